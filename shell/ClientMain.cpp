#include "shell/ClientMain.h"

#include <gtkmm.h>

#include <cstdlib>

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Strings.h"

int ClientMain(int argc, char** argv) {
  // Window placement and pointer queries need the X11 backend.
  setenv("GDK_BACKEND", "x11", 0);
  platform::markMainThread();
  platform::setLogIdentity("Varnholt");
  platform::initStringTables();

  auto app = Gtk::Application::create(argc, argv, platform::Bundle::mainBundle().bundleIdentifier().empty()
                                                      ? VH_CLIENT_ID
                                                      : platform::Bundle::mainBundle().bundleIdentifier());
  Gtk::Window window;
  window.set_title("Varnholt");
  window.set_default_size(1024, 700);
  CLLog("Varnholt %s is launching...", VH_VERSION);
  int status = app->run(window);
  CLLog("Varnholt %s has quit", VH_VERSION);
  return status;
}
