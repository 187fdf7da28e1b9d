// The programs started when the user logs in: XDG autostart entries
// ($XDG_CONFIG_HOME/autostart/*.desktop). Entries made here name their bundle
// in the key X-Varnholt-Bundle; entries of other programs are never touched.
#pragma once

#include <string>
#include <vector>

namespace platform {

class LoginItems {
 public:
  // Adds an entry that starts the bundle's program (Bundle::executablePath)
  // without arguments; false, with a log line, for a bundle that names none.
  static bool addAppToLoginItems(const std::string& bundlePath);
  // Removes every entry of ours whose bundle has the same file name as this one
  // (so a copy of the same program elsewhere goes too).
  static void deleteAppFromLoginItems(const std::string& bundlePath);
  // The bundles our entries start, in file-name order.
  static std::vector<std::string> loginItemBundles();

  static std::string autostartFolder();
  static constexpr const char* kBundleKey = "X-Varnholt-Bundle";
};

}  // namespace platform
