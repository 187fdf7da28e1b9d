#include "shell/ClientMain.h"

#include <cstdlib>
#include <memory>

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"
#include "shell/CLAppDelegate.h"

int ClientMain(int argc, char** argv) {
  // Window placement and pointer queries need the X11 backend.
  setenv("GDK_BACKEND", "x11", 0);
  platform::markMainThread();
  platform::setLogIdentity("Varnholt");
  platform::initStringTables();
  // "-key value" pairs on the command line stand above every stored preference
  // for this run ("-DebugSkipMoveOffer YES").
  platform::UserDefaults::standardUserDefaults().setArgumentDomain(
      platform::UserDefaults::argumentDomainFromCommandLine(argc, argv));
  auto delegate = std::make_shared<CLAppDelegate>();
  return delegate->run();
}
