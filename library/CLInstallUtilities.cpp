#include "library/CLInstallUtilities.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include "core/CLConfigurationManager.h"
#include "core/CLGame.h"
#include "core/CLSynchronousTask.h"
#include "core/NSStringExtensions.h"
#include "platform/Bundle.h"
#include "platform/DirectoryWalk.h"
#include "platform/DiskImage.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/SafePath.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

namespace CLInstallUtilities {

using platform::DirectoryWalkEntry;
using platform::DirectoryWalkStep;

namespace {

// An icon file bigger than this is no icon.
constexpr size_t kMaxIconFileBytes = 16 * 1024 * 1024;
constexpr int kIconSide = 50;

bool hasPrefix(const platform::Data& data, std::string_view prefix) {
  return data.size() >= prefix.size() && std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

bool isPackageName(const std::string& path) {
  std::string ext = extensionOf(path);
  return NSStringExtensions::isEqualToStringIgnoringCase(ext, "pkg") ||
         NSStringExtensions::isEqualToStringIgnoringCase(ext, "mpkg");
}

// Rules 1 and 2 of the application searches: hidden items and (when a test is
// given) store applications are passed over, and folders among them not entered.
std::optional<DirectoryWalkStep> passOver(const DirectoryWalkEntry& e, const StoreAppTest* isStoreApp) {
  if (pathComponentBeginsWithDot(e.relativePath) || (isStoreApp && (*isStoreApp)(e.relativePath)))
    return e.isDirectory() ? DirectoryWalkStep::SkipDescendants : DirectoryWalkStep::Continue;
  return std::nullopt;
}

// The icon file an application names, decoded; null when there is none. Only
// the formats icons come in are decoded: the file comes from a downloaded image.
GdkPixbuf* applicationIcon(const std::string& appPath) {
  platform::Bundle bundle(appPath);
  std::string file = bundle.objectForInfoDictionaryKey("CFBundleIconFile").toString();
  if (file.empty()) return nullptr;
  // The name may leave out its ".icns".
  std::string path = bundle.pathForResource(file);
  if (path.empty() && !NSStringExtensions::isEqualToStringIgnoringCase(extensionOf(file), "icns"))
    path = bundle.pathForResource(file, "icns");
  if (path.empty()) return nullptr;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) > kMaxIconFileBytes) return nullptr;
  auto bytes = platform::readFileBytes(path);
  if (!bytes) return nullptr;
  const char* type = nullptr;
  if (hasPrefix(*bytes, "icns"))
    type = "icns";
  else if (hasPrefix(*bytes, "\x89PNG"))
    type = "png";
  else if (hasPrefix(*bytes, "\xff\xd8\xff"))
    type = "jpeg";
  if (!type) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  bool written = gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), nullptr);
  if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

std::optional<platform::Data> iconTIFF(GdkPixbuf* icon) {
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(icon, kIconSide, kIconSide, GDK_INTERP_HYPER);
  if (!scaled) return std::nullopt;
  gchar* buffer = nullptr;
  gsize size = 0;
  bool saved = gdk_pixbuf_save_to_buffer(scaled, &buffer, &size, "tiff", nullptr, nullptr);
  g_object_unref(scaled);
  if (!saved) return std::nullopt;
  platform::Data data(reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + size);
  g_free(buffer);
  return data;
}

std::string lastComponent(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string extensionOf(const std::string& path) {
  std::string name = lastComponent(path);
  auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
}

std::string nameWithoutExtension(const std::string& path) {
  std::string name = lastComponent(path);
  auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool isTamberlin(std::string_view nameOrRelativePath) {
  return NSStringExtensions::containsStringIgnoringCase(nameOrRelativePath, "Tamberlin") ||
         NSStringExtensions::containsStringIgnoringCase(nameOrRelativePath, "Varnholt");
}

StoreAppTest storeAppTestWithWords(std::vector<std::string> allOf, std::vector<std::string> anyOf) {
  return [allOf = std::move(allOf), anyOf = std::move(anyOf)](std::string_view text) {
    for (const auto& w : allOf)
      if (!NSStringExtensions::containsStringIgnoringCase(text, w)) return false;
    if (anyOf.empty()) return true;
    for (const auto& w : anyOf)
      if (NSStringExtensions::containsStringIgnoringCase(text, w)) return true;
    return false;
  };
}

bool isAliasAtPath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return true;
  if (!S_ISREG(st.st_mode)) return false;
  static constexpr char kMagic[12] = {'b', 'o', 'o', 'k', 0, 0, 0, 0, 'm', 'a', 'r', 'k'};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[sizeof kMagic];
  bool alias = std::fread(head, 1, sizeof head, f) == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0;
  std::fclose(f);
  return alias;
}

bool isApplicationAtPath(const std::string& path) { return platform::Bundle::isApplicationAtPath(path); }

bool launchApplication(const std::string& appPath) {
  std::string error;
  if (platform::Workspace::launchApplication(appPath, {}, &error)) return true;
  CLLog("Launching %@ failed: %@", appPath, error);
  return false;
}

bool pathComponentBeginsWithDot(std::string_view path) {
  size_t start = 0;
  while (start < path.size()) {
    if (path[start] == '.') return true;
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return false;
}

std::optional<std::string> locateGameAppInFolder(const std::string& folder, std::vector<std::string>* findAllApps,
                                                 const StoreAppTest& isStoreApp) {
  std::optional<std::string> found;
  platform::walkDirectory(folder, [&](const DirectoryWalkEntry& e) {
    if (auto step = passOver(e, &isStoreApp)) return *step;
    // What lies inside an application found is part of it. The separator
    // matters: "Game.app Extras" is not inside "Game.app".
    if (findAllApps && found && e.path.starts_with(*found + "/")) return DirectoryWalkStep::SkipDescendants;
    if (isApplicationAtPath(e.path)) {
      found = e.path;
      if (!findAllApps) return DirectoryWalkStep::Stop;
      findAllApps->push_back(e.path);
    }
    return DirectoryWalkStep::Continue;
  });
  return found;
}

std::optional<std::string> locateInstallerInFolder(const std::string& folder, const StoreAppTest& isStoreApp) {
  std::optional<std::string> package, app;
  platform::walkDirectory(folder, [&](const DirectoryWalkEntry& e) {
    if (auto step = passOver(e, nullptr)) return *step;
    if (isPackageName(e.relativePath)) {
      package = e.path;
      return DirectoryWalkStep::Stop;
    }
    if (isApplicationAtPath(e.path)) {
      if (!isStoreApp(e.relativePath)) app = e.path;
      return DirectoryWalkStep::SkipDescendants;
    }
    return DirectoryWalkStep::Continue;
  });
  return package ? package : app;
}

platform::Array locateMultipleBinariesInFolder(const std::string& folder, const StoreAppTest& isStoreApp) {
  platform::Array entries;
  platform::walkDirectory(folder, [&](const DirectoryWalkEntry& e) {
    if (auto step = passOver(e, &isStoreApp)) return *step;
    if (!isApplicationAtPath(e.path)) return DirectoryWalkStep::Continue;
    std::string title = nameWithoutExtension(e.path);
    platform::Dictionary entry;
    entry.set(std::string(CLMultiAppTitle), title);
    entry.set(std::string(CLMultiAppPath), e.path);
    if (auto id = platform::Bundle::bundleIdentifierOfBundle(e.path)) entry.set(std::string(CLMultiAppBundleID), *id);
    if (auto icon = cacheImageForGameAtPath(e.path, title)) entry.set(std::string(CLMultiAppIcon), *icon);
    entries.push_back(platform::Value(std::move(entry)));
    return DirectoryWalkStep::SkipDescendants;
  });
  return entries;
}

int64_t nextMyGamesUniqueID() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  int64_t next = defaults.integerForKey(MyGamesUniqueID) + 1;
  defaults.setInteger(next, MyGamesUniqueID);
  defaults.synchronize();
  return next;
}

std::optional<std::string> cacheImageForGameAtPath(const std::string& appPath, const std::string& title) {
  GdkPixbuf* icon = applicationIcon(appPath);
  if (!icon) return std::nullopt;
  auto tiff = iconTIFF(icon);
  g_object_unref(icon);
  if (!tiff) return std::nullopt;
  std::string name = platform::format("loc_product_%@_%d_I.icns", title, nextMyGamesUniqueID());
  // The name is joined to the cache folder here and when the game is removed.
  if (!platform::isSafeFileNameComponent(name)) {
    CLLog("cacheImageForGameAtPath: no icon for %@: the title %@ cannot be part of a file name", appPath, title);
    return std::nullopt;
  }
  std::string error;
  auto folder = CLConfigurationManager::defaultManager()->imageCacheDirectory();
  if (!folder)
    CLLog("cacheImageForGameAtPath: no image cache folder for %@", name);
  else if (!platform::writeFileAtomically(*folder + "/" + name, *tiff, &error))
    CLLog("cacheImageForGameAtPath: cannot write %@: %@", name, error);
  return name;
}

bool mountDMG(const std::string& imagePath, const std::string& mountPoint) {
  return platform::DiskImage::attach(
      imagePath, mountPoint, [](const std::string& tool, const std::string& directory, const std::vector<std::string>& args) {
        // Empty input: 7-Zip would take anything written to it as a password.
        return CLSynchronousTask::task(tool, directory, args, platform::Data{}).has_value();
      });
}

}  // namespace CLInstallUtilities
