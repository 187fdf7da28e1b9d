#include "shell/CLMoveToApplications.h"

#include <glib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

#include "core/CLCommon.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SafePath.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"
#include "shell/CLPreferences.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMoveButton = "Move to Applications Folder";

// A path with its links resolved as far as it exists. The running program's
// path comes resolved from the system while the user's folders may be reached
// through links (a linked home or Applications folder), so every comparison of
// places is made between resolved paths.
fs::path resolvedPath(const std::string& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) resolved = fs::absolute(path, ec).lexically_normal();
  return resolved;
}

bool isSameOrInside(const fs::path& path, const fs::path& root) {
  return path == root || platform::isPathInside(path.string(), root.string());
}

}  // namespace

CLMoveToApplications::Environment CLMoveToApplications::standardEnvironment(
    std::shared_ptr<platform::AlertPresenter> panels) {
  Environment env;
  env.bundlePath = platform::Bundle::mainBundle().bundlePath();
  env.userApplications = platform::homeDirectory() + "/Applications";
  env.localApplications = "/opt";
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  env.downloadsFolder = downloads ? downloads : platform::homeDirectory() + "/Downloads";
  env.isReadOnlyMount = [](const std::string& path) {
    struct statvfs st {};
    return statvfs(path.c_str(), &st) == 0 && (st.f_flag & ST_RDONLY) != 0;
  };
  env.isWritable = [](const std::string& path) { return access(path.c_str(), W_OK) == 0; };
  env.panels = std::move(panels);
  return env;
}

CLMoveToApplications::CLMoveToApplications(Environment environment) : env_(std::move(environment)) {}

platform::UserDefaults& CLMoveToApplications::defaults() const {
  return env_.defaults ? *env_.defaults : platform::UserDefaults::standardUserDefaults();
}

bool CLMoveToApplications::isInApplicationsFolder() const {
  const std::string bundle = resolvedPath(env_.bundlePath).string();
  return platform::isPathInside(bundle, resolvedPath(env_.userApplications).string()) ||
         platform::isPathInside(bundle, resolvedPath(env_.localApplications).string());
}

bool CLMoveToApplications::isClientBundle() const {
  // Only the client's own bundle is moved: a program started outside one has
  // the folder it lies in as its bundle path, and that folder is not ours to move.
  const std::string& path = env_.bundlePath;
  return platform::Bundle::isApplicationAtPath(path) &&
         platform::Bundle::bundleIdentifierOfBundle(path) == std::string(VH_CLIENT_ID);
}

bool CLMoveToApplications::isOnReadOnlyMount() const {
  return env_.isReadOnlyMount && env_.isReadOnlyMount(env_.bundlePath);
}

std::string CLMoveToApplications::targetFolder() const {
  if (env_.isWritable && env_.isWritable(env_.localApplications)) return env_.localApplications;
  return env_.userApplications;
}

platform::AlertContent CLMoveToApplications::offerContent() const {
  const bool inHome = targetFolder() == env_.userApplications;
  platform::AlertContent content;
  content.defaultButton = kMoveButton;
  if (isOnReadOnlyMount()) {
    content.title = inHome ? "Move to Applications folder in your Home folder" : "Move to Applications folder";
    content.message = "I will move myself to the Applications folder.";
    content.alternateButton = CLLocalizedString("Quit", "Alerts");
  } else {
    content.title = inHome ? "Move to Applications folder in your Home folder?" : "Move to Applications folder?";
    content.message = "I can move myself to the Applications folder if you'd like.";
    if (!env_.downloadsFolder.empty() && platform::isPathInside(env_.bundlePath, env_.downloadsFolder))
      content.message += " This will keep your Downloads folder uncluttered.";
    content.alternateButton = "Do Not Move";
    content.suppressionTitle = "Do not ask again";
  }
  return content;
}

CLMoveToApplications::Outcome CLMoveToApplications::offer() {
  if (defaults().boolForKey(DebugSkipMoveOffer)) return Outcome::NotOffered;
  if (env_.bundlePath.empty() || isInApplicationsFolder()) return Outcome::NotOffered;
  if (!isClientBundle()) {
    CLLog("Move to Applications folder not offered: %@ is not the client's bundle", env_.bundlePath);
    return Outcome::NotOffered;
  }
  const bool readOnly = isOnReadOnlyMount();
  if (!readOnly && defaults().boolForKey(kDontAskAgainKey)) return Outcome::NotOffered;
  if (!env_.panels) {
    CLLog("Move to Applications folder not offered: no display");
    return Outcome::NotOffered;
  }
  std::optional<platform::AlertResult> answer = env_.panels->runModal(offerContent());
  if (!answer) return readOnly ? Outcome::Quit : Outcome::Stay;
  if (answer->button != platform::AlertButton::Default) {
    if (readOnly) return Outcome::Quit;
    if (answer->suppressionTicked) {
      defaults().setBool(true, kDontAskAgainKey);
      defaults().synchronize();
    }
    return Outcome::Stay;
  }
  if (!moveBundle()) {
    showFailure();
    return Outcome::Stay;
  }
  return Outcome::Moved;
}

bool CLMoveToApplications::moveBundle() {
  fs::path source = resolvedPath(env_.bundlePath);
  if (!source.has_filename()) source = source.parent_path();
  const std::string name = source.filename().string();
  if (!platform::isSafeFileNameComponent(name)) return false;
  const fs::path folder = targetFolder();
  const fs::path destination = folder / name;
  // Moving a bundle onto itself would put the running copy in the Trash and
  // then the fresh one after it; a target inside the bundle would copy into
  // itself. Neither is a move.
  const fs::path resolvedFolder = resolvedPath(folder.string());
  std::error_code same;
  if (isSameOrInside(resolvedFolder / name, source) || isSameOrInside(source, resolvedFolder / name) ||
      fs::equivalent(source, destination, same)) {
    CLLog("Could not move %@ to %@: it is the same place or inside it", source.string(), destination.string());
    return false;
  }
  // The copy is made under a name of its own and put in place whole, so a
  // failed copy never leaves half a bundle where the client is looked for.
  const fs::path staging = folder / (".moving-" + std::to_string(getpid()) + "-" + name);
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::remove_all(staging, ec);
  ec.clear();
  fs::copy(source, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    CLLog("Could not copy %@ to %@: %@", source.string(), staging.string(), ec.message());
    fs::remove_all(staging, ec);
    return false;
  }
  // An older copy in the way goes to the Trash, as the user would have done.
  if (fs::symlink_status(destination, ec).type() != fs::file_type::not_found && MoveItemToTrash(destination) != 0) {
    fs::remove_all(staging, ec);
    return false;
  }
  fs::rename(staging, destination, ec);
  if (ec) {
    CLLog("Could not move %@ to %@: %@", staging.string(), destination.string(), ec.message());
    fs::remove_all(staging, ec);
    return false;
  }
  movedTo_ = destination.string();
  // From a read-only mount the original stays; from anywhere else it was moved.
  if (!isOnReadOnlyMount()) MoveItemToTrash(source.string());
  return true;
}

void CLMoveToApplications::showFailure() const {
  platform::AlertContent content;
  content.title = "Could not move to Applications folder";
  content.defaultButton = CLLocalizedString("OK", "Alerts");
  env_.panels->runModal(content);
}
