#include "helper/HelperMain.h"

#include <filesystem>

#include "helper/Varnholt_HelperAppDelegate.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

int HelperMain(int argc, char** argv) {
  platform::markMainThread();
  platform::setLogIdentity("Varnholt Helper");
  // The helper is always the bundle its program lies in; where it was copied
  // to decides where it runs from.
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    if (auto bundle = platform::Bundle::bundlePathContaining(exe.string()))
      platform::Bundle::setMainBundlePath(*bundle);
  }
  std::string id = platform::Bundle::mainBundle().bundleIdentifier();
  platform::UserDefaults::setApplicationDomainName(id.empty() ? VH_HELPER_ID : id);
  Varnholt_HelperAppDelegate delegate(platform::UserDefaults::argumentDomainFromCommandLine(argc, argv),
                                      platform::UserDefaults::standardUserDefaults());
  return delegate.run();
}
