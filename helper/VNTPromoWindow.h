// The promotion window: no border and no title bar, on a visual with an alpha
// channel, painting nothing of its own, so only the picture and the buttons it
// holds show.
#pragma once

#include <gtkmm/window.h>

class VNTPromoWindow : public Gtk::Window {
 public:
  VNTPromoWindow();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
};
