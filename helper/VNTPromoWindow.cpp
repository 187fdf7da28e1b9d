#include "helper/VNTPromoWindow.h"

#include <gdkmm/screen.h>

VNTPromoWindow::VNTPromoWindow() : Gtk::Window(Gtk::WINDOW_TOPLEVEL) {
  set_decorated(false);
  set_resizable(false);
  set_app_paintable(true);
  // Without a compositor there is no alpha visual; the window is then opaque
  // behind its picture.
  if (auto visual = get_screen()->get_rgba_visual()) gtk_widget_set_visual(GTK_WIDGET(gobj()), visual->gobj());
}

bool VNTPromoWindow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->save();
  cr->set_source_rgba(0, 0, 0, 0);
  cr->set_operator(Cairo::OPERATOR_SOURCE);
  cr->paint();
  cr->restore();
  return Gtk::Window::on_draw(cr);
}
