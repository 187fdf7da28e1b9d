#include "core/CLConfigurationManager.h"

#include <fcntl.h>
#include <glib.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/CLAlertManager.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ProcessState.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWebFolder = "VarnholtWeb";
constexpr const char* kHiddenFolder = ".varnholt";
constexpr const char* kInstallFolder = "Varnholt";
constexpr const char* kOlderProductFolder = "Tamberlin";

std::mutex gSharedMutex;
std::shared_ptr<CLConfigurationManager> gShared;
std::optional<CLConfigurationManager::Environment> gSharedEnvironment;

// The folders are found afresh, in the standard environment.
const platform::ProcessStateReset kReset([] { CLConfigurationManager::resetDefaultManager(); });

// Makes the folder and those above it; true when it is a folder afterwards.
bool makeFolder(const std::string& path, std::error_code& ec) {
  ec.clear();
  fs::create_directories(path, ec);
  if (ec) return false;
  if (!fs::is_directory(path, ec)) {
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  return true;
}

// An install root is made only where the folder above it exists: a stored root
// on a disk that is not mounted must not be re-made as an empty folder on
// another disk, where games would then be installed and later hidden.
bool makeInstallFolder(const std::string& root, const std::string& subdir, std::error_code& ec) {
  fs::path parent = fs::path(root).parent_path();
  if (!parent.empty() && !fs::is_directory(parent, ec)) {
    if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  return makeFolder(subdir.empty() ? root : root + "/" + subdir, ec);
}

}  // namespace

CLConfigurationManager::Environment CLConfigurationManager::standardEnvironment() {
  Environment env;
  env.applicationSupport = platform::dataHome();
  env.caches = platform::cacheHome();
  env.localApplications = "/opt";
  env.userApplications = platform::homeDirectory() + "/Applications";
  env.bundleIdentifier = platform::Bundle::mainBundle().bundleIdentifier();
  env.isAdministrator = &CLConfigurationManager::currentUserIsAdministrator;
  return env;
}

std::shared_ptr<CLConfigurationManager> CLConfigurationManager::defaultManager() {
  std::lock_guard lock(gSharedMutex);
  if (!gShared) gShared = std::make_shared<CLConfigurationManager>(gSharedEnvironment ? *gSharedEnvironment
                                                                                     : standardEnvironment());
  return gShared;
}

void CLConfigurationManager::resetDefaultManager(std::optional<Environment> environment) {
  std::lock_guard lock(gSharedMutex);
  gShared.reset();
  gSharedEnvironment = std::move(environment);
}

CLConfigurationManager::CLConfigurationManager(Environment environment) : env_(std::move(environment)) {
  mUserHasAdminRights = env_.isAdministrator ? env_.isAdministrator() : false;
  if (!createInstallDirectory(true)) CLLog("Cannot write to any install folders!");
}

CLConfigurationManager::~CLConfigurationManager() = default;

bool CLConfigurationManager::currentUserIsAdministrator() {
  struct passwd* pw = getpwuid(geteuid());
  if (!pw || !pw->pw_name) return false;
  std::string name = pw->pw_name;
  gid_t primary = pw->pw_gid;
  int count = 32;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<size_t>(count));
  for (const char* admin : {"sudo", "admin", "wheel"}) {
    struct group* g = getgrnam(admin);
    if (!g) continue;
    for (gid_t gid : groups)
      if (gid == g->gr_gid) return true;
  }
  return false;
}

platform::UserDefaults& CLConfigurationManager::defaults() const {
  return env_.defaults ? *env_.defaults : platform::UserDefaults::standardUserDefaults();
}

std::optional<std::string> CLConfigurationManager::storedRoot() const {
  auto root = defaults().stringForKey(VNTInstallDirectory);
  if (!root || root->empty()) return std::nullopt;
  return root;
}

void CLConfigurationManager::storeRoot(const std::string& root) {
  defaults().setString(root, VNTInstallDirectory);
  // The choice is written at once, so a crash does not lose it.
  defaults().synchronize();
}

bool CLConfigurationManager::writeTest(const std::string& folder) const {
  gchar* uuid = g_uuid_string_random();
  std::string path = folder + "/." + uuid;
  g_free(uuid);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(path.c_str());
  return true;
}

bool CLConfigurationManager::userCanWriteToGlobalApplicationsFolder() const {
  if (!mUserHasAdminRights) return false;
  std::error_code ec;
  return fs::is_directory(env_.localApplications, ec) && writeTest(env_.localApplications);
}

bool CLConfigurationManager::makeInstallDirectoryAndTestForWrite(const std::string& path) const {
  std::error_code ec;
  return makeFolder(path, ec) && writeTest(path);
}

bool CLConfigurationManager::createInstallDirectory(bool atCreation) {
  // 1. The stored root, when it can still be written.
  if (auto root = storedRoot()) {
    std::error_code ec;
    if (makeInstallFolder(*root, "", ec) && writeTest(*root)) return true;
  }
  // 2. A client that ran before may have installed into an earlier layout.
  if (atCreation && defaults().boolForKey(AppFirstLaunch)) {
    std::string apps = mUserHasAdminRights ? env_.localApplications : env_.userApplications;
    std::string earlier = apps + "/" + kWebFolder;
    std::error_code ec;
    if (fs::is_directory(earlier + "/Demos", ec) || fs::is_directory(earlier + "/Games", ec)) {
      storeRoot(earlier);
      return true;
    }
  }
  // 3. The local domain's Applications folder, for an administrator.
  if (mUserHasAdminRights) {
    std::string root = env_.localApplications + "/" + kInstallFolder;
    if (makeInstallDirectoryAndTestForWrite(root)) {
      storeRoot(root);
      return true;
    }
  }
  // 4. The user's own Applications folder.
  std::string root = env_.userApplications + "/" + kInstallFolder;
  if (makeInstallDirectoryAndTestForWrite(root)) {
    storeRoot(root);
    return true;
  }
  return false;
}

std::optional<std::string> CLConfigurationManager::resetInstallDirectory() {
  defaults().removeObjectForKey(VNTInstallDirectory);
  if (createInstallDirectory(false)) return storedRoot();
  CLLog("Cannot write to any install folders!");
  return std::nullopt;
}

std::optional<std::string> CLConfigurationManager::applicationSupportSubDirectory(
    const std::string& relativePath) const {
  std::string path = env_.applicationSupport + "/" + kWebFolder + "/" + relativePath;
  std::error_code ec;
  if (makeFolder(path, ec)) return path;
  CLLog("CLConfigurationManager: Unable to find or create Application Support/%@\n%@", relativePath,
        ec.message());
  // The alert queue holds alerts that come before the main window until it can
  // show them, so a disk fault at start-up never stops the program.
  CLQueueAlertSheet(ec.message(), "", "OK");
  return std::nullopt;
}

std::optional<std::string> CLConfigurationManager::applicationSupportHiddenDirectory() const {
  std::string path = env_.applicationSupport + "/" + kHiddenFolder;
  std::error_code ec;
  if (makeFolder(path, ec)) {
    // The machine identity lives here; it is nobody else's business.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ec);
    return path;
  }
  CLLog("CLConfigurationManager: Unable to find or create Application Support/%@\n%@", kHiddenFolder, ec.message());
  return std::nullopt;
}

std::optional<std::string> CLConfigurationManager::webKitCacheDirectory() const {
  std::string path = env_.caches + "/" + env_.bundleIdentifier;
  std::error_code ec;
  if (!env_.bundleIdentifier.empty() && makeFolder(path, ec)) return path;
  if (env_.bundleIdentifier.empty()) ec = std::make_error_code(std::errc::invalid_argument);
  CLLog("Unable to find or create ~/Library/Caches/%@ directory: %@", env_.bundleIdentifier, ec.message());
  return std::nullopt;
}

std::optional<std::string> CLConfigurationManager::tamberlinDirectory(const std::string& name) const {
  std::error_code ec;
  if (!makeFolder(env_.applicationSupport, ec)) {
    CLLog("CLConfigurationManager: Unable to find or create Application Support/%@\n%@", std::string(""),
          ec.message());
    return std::nullopt;
  }
  return env_.applicationSupport + "/" + kOlderProductFolder + "/" + name;
}

std::optional<std::string> CLConfigurationManager::fullInstallPathForSubdir(const std::string& subdir) {
  if (auto root = storedRoot()) {
    std::error_code ec;
    if (makeInstallFolder(*root, subdir, ec)) return *root + "/" + subdir;
    CLLog("Problem creating directory %@ (%@). Using install dir defaults instead", *root + "/" + subdir,
          ec.message());
  }
  struct Candidate {
    bool allowed;
    std::string applications;
    const char* failure;
  };
  const Candidate candidates[] = {
      {mUserHasAdminRights, env_.localApplications, "Unable to find or create /Applications/%@ directory: %@"},
      {true, env_.userApplications, "Unable to find or create ~/Applications/%@ directory: %@"},
  };
  for (const auto& c : candidates) {
    if (!c.allowed) continue;
    std::string root = c.applications + "/" + kInstallFolder;
    std::error_code ec;
    if (makeFolder(root + "/" + subdir, ec)) {
      storeRoot(root);
      return root + "/" + subdir;
    }
    CLLog(c.failure, std::string(kInstallFolder), ec.message());
  }
  CLLog("Cannot write to any install folders!");
  return std::nullopt;
}

std::optional<std::string> CLConfigurationManager::installDirectoryWithNotice(const std::string& subdir) {
  auto folder = fullInstallPathForSubdir(subdir);
  if (!folder) return folder;
  std::string name = CLLocalizedString(kCLInstallFolderNoticeName);
  std::string target = *folder + "/" + name;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(target, ec))) {
    std::string source = env_.noticeResourcePath;
    if (source.empty()) source = platform::Bundle::mainBundle().pathForResource(name);
    if (source.empty()) source = platform::Bundle::mainBundle().pathForResource(kCLInstallFolderNoticeName);
    // A notice that cannot be copied is no reason to refuse the folder.
    if (!source.empty()) fs::copy_file(source, target, fs::copy_options::skip_existing, ec);
  }
  return folder;
}
