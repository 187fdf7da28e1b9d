#include "platform/Bundle.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "platform/PropertyList.h"
#include "platform/SafePath.h"

namespace fs = std::filesystem;

namespace platform {

Bundle::Bundle(std::string path) : path_(std::move(path)) {
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  if (auto v = readPropertyListFile(path_ + "/Contents/Info.plist"); v && v->isDictionary()) info_ = *v->dictionary();
}

namespace {
std::mutex gMainMutex;
std::unique_ptr<Bundle>& mainSlot() {
  static std::unique_ptr<Bundle>* slot = new std::unique_ptr<Bundle>;
  return *slot;
}
}  // namespace

std::optional<std::string> Bundle::bundlePathContaining(const std::string& file) {
  fs::path p(file);
  for (p = p.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    if (p.extension() == ".app") return p.string();
  }
  return std::nullopt;
}

const Bundle& Bundle::mainBundle() {
  std::lock_guard lock(gMainMutex);
  auto& slot = mainSlot();
  if (!slot) {
    std::string path;
    if (const char* env = std::getenv("VARNHOLT_BUNDLE"); env && *env) {
      path = env;
    } else {
      std::error_code ec;
      fs::path exe = fs::read_symlink("/proc/self/exe", ec);
      if (!ec) {
        if (auto found = bundlePathContaining(exe.string())) path = *found;
        else path = exe.parent_path().string();
      }
    }
    slot = std::make_unique<Bundle>(path);
  }
  return *slot;
}

void Bundle::setMainBundlePath(const std::string& path) {
  std::lock_guard lock(gMainMutex);
  mainSlot() = std::make_unique<Bundle>(path);
}

std::string Bundle::bundleIdentifier() const { return info_.get("CFBundleIdentifier").toString(); }
std::string Bundle::version() const { return info_.get("CFBundleVersion").toString(); }
std::string Bundle::shortVersion() const { return info_.get("CFBundleShortVersionString").toString(); }

std::string Bundle::executablePath() const {
  // The name comes from a file inside the bundle; it may only name a file in
  // Contents/MacOS.
  std::string exe = info_.get("CFBundleExecutable").toString();
  if (!isSafeFileNameComponent(exe)) return "";
  return path_ + "/Contents/MacOS/" + exe;
}

std::optional<std::string> Bundle::executablePathOfBundle(const std::string& givenPath) {
  std::string path = givenPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string name = fs::path(path).filename().string();
  if (name.size() <= 4 || g_ascii_strcasecmp(name.c_str() + name.size() - 4, ".app") != 0) return std::nullopt;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  Bundle bundle(path);
  std::string exe = bundle.executablePath();
  if (!bundle.isValid() || exe.empty()) return std::nullopt;
  if (::stat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return exe;
}

std::optional<std::string> Bundle::bundleIdentifierOfBundle(const std::string& path) {
  Bundle bundle(path);
  const Value& id = bundle.objectForInfoDictionaryKey("CFBundleIdentifier");
  if (!id.isString() || id.toString().empty()) return std::nullopt;
  return id.toString();
}

std::string Bundle::resourcePath() const { return path_ + "/Contents/Resources"; }

std::string Bundle::pathForResource(const std::string& name, const std::string& extension,
                                    const std::string& subfolder) const {
  // A resource name is one file-name component; anything else finds nothing.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return "";
  fs::path p = fs::path(resourcePath());
  if (!subfolder.empty()) p /= subfolder;
  p /= extension.empty() ? name : name + "." + extension;
  std::error_code ec;
  return fs::is_regular_file(p, ec) ? p.string() : "";
}

std::string Bundle::pathForImageResource(const std::string& name) const {
  for (const char* ext : {"png", "svg"}) {
    std::string p = pathForResource(name, ext, "images");
    if (!p.empty()) return p;
  }
  return "";
}

}  // namespace platform
