// Showing and hiding a menu item, as the menus built from layouts need it.
#pragma once

#include <gtkmm/widget.h>

namespace NSMenuItemSetVisible {

inline void setVisible(Gtk::Widget& item, bool visible) { item.set_visible(visible); }

}  // namespace NSMenuItemSetVisible
