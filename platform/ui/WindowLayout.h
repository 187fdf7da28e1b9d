// Window layouts: the GtkBuilder files of the bundle's "ui" folder, found by
// name ("AddLocalGame" is ui/AddLocalGame.ui). A layout that is missing or
// cannot be read is logged as "Unable to load the window layout <name>: ..."
// and its window is simply not there; the program goes on.
#pragma once

#include <gtkmm/builder.h>

#include <string>

namespace platform::ui {

// The layout's objects; empty (logged) when it cannot be loaded.
Glib::RefPtr<Gtk::Builder> loadWindowLayout(const std::string& name);
// The log line for a layout that lacks one of the objects its owner needs.
void logWindowLayoutIncomplete(const std::string& name);

}  // namespace platform::ui
