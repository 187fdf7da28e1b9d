// Application bundles: a folder X.app with Contents/Info.plist,
// Contents/MacOS/<CFBundleExecutable> and Contents/Resources.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Value.h"

namespace platform {

class Bundle {
 public:
  // A bundle at a path; infoDictionary() is empty when it has no readable Info.plist.
  explicit Bundle(std::string path);

  // The bundle of the running program: found from the executable's location
  // (.../X.app/Contents/MacOS/exe), or set by setMainBundlePath (tests, tools).
  static const Bundle& mainBundle();
  static void setMainBundlePath(const std::string& path);

  // The bundle folder that holds a file inside it (the nearest ".app" above it).
  static std::optional<std::string> bundlePathContaining(const std::string& file);

  // What makes a folder an application, one rule for every caller: a folder
  // X.app (".app" in any case; not a link) whose Contents/Info.plist reads as a
  // dictionary and whose Contents/MacOS/<CFBundleExecutable> is a regular file.
  // The exec bit is not asked for, since some image formats lose it.
  // The application's program, or nothing when `path` is not an application.
  static std::optional<std::string> executablePathOfBundle(const std::string& path);
  static bool isApplicationAtPath(const std::string& path) { return executablePathOfBundle(path).has_value(); }
  // CFBundleIdentifier of the bundle at `path`; nothing when it has none.
  static std::optional<std::string> bundleIdentifierOfBundle(const std::string& path);

  const std::string& bundlePath() const { return path_; }
  const Dictionary& infoDictionary() const { return info_; }
  const Value& objectForInfoDictionaryKey(std::string_view key) const { return info_.get(key); }
  std::string bundleIdentifier() const;
  std::string version() const;  // CFBundleVersion
  std::string shortVersion() const;
  // The bundle's program, the one rule for starting any application (the
  // workspace, games): Contents/MacOS/<CFBundleExecutable of its Info.plist>.
  // Empty when the Info.plist names none, or names anything but one file name.
  std::string executablePath() const;
  std::string resourcePath() const;
  // A resource file by name and extension ("" when the name already has it);
  // empty when there is no such file.
  std::string pathForResource(const std::string& name, const std::string& extension = "",
                              const std::string& subfolder = "") const;
  // An image by resource name: Resources/images/<name>.png or .svg.
  std::string pathForImageResource(const std::string& name) const;
  bool isValid() const { return !info_.empty(); }

 private:
  std::string path_;
  Dictionary info_;
};

}  // namespace platform
