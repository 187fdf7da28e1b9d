// Finding widgets inside a window, and pressing on them, for window tests.
#pragma once

#include <gtkmm.h>

#include <functional>

namespace testsupport {

// The first widget of type W below `root` (itself included) that `match` accepts.
template <class W>
W* findWidget(Gtk::Widget& root, const std::function<bool(W&)>& match) {
  if (auto* w = dynamic_cast<W*>(&root); w && match(*w)) return w;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : container->get_children())
      if (W* found = findWidget<W>(*child, match)) return found;
  return nullptr;
}

// A press or release of the first mouse button at (x, y) of the table's bin
// window (its rows), delivered to the table as the pointer would.
inline void sendButton(Gtk::TreeView& table, GdkEventType type, double x, double y) {
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(table.get_bin_window()->gobj()));
  event->button.button = 1;
  event->button.x = x;
  event->button.y = y;
  event->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(GTK_WIDGET(table.gobj()), event);
  gdk_event_free(event);
}

}  // namespace testsupport
