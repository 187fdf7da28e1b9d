// The makers of the main window layout's controllers, one line each as their
// parts are built, e.g.
//   makers.downloadController = [](CLMorvalenLayout& layout, Gtk::Box* page) { ... };
// A controller without a maker is null: its page stays empty and the main
// window controller passes over its calls.
#include "shell/CLMorvalenLayout.h"

#include "shell/CLBackgroundUpdater.h"

CLMorvalenMakers CLStandardMorvalenMakers() {
  CLMorvalenMakers makers;
  makers.backgroundUpdater = CLBackgroundUpdaterMaker();
  return makers;
}
