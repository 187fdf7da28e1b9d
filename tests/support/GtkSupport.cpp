// The toolkit's part of the test support, for window test programs only.
#include <gtkmm.h>

#include <cstdlib>

#include "tests/support/TestSupport.h"

namespace testsupport {

bool initGtk() {
  static bool ok = [] {
    // Window placement and pointer queries need the X11 backend, as in the programs.
    setenv("GDK_BACKEND", "x11", 1);
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  return ok;
}

}  // namespace testsupport
