// Finding widgets inside a window, for window tests that press buttons.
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

}  // namespace testsupport
