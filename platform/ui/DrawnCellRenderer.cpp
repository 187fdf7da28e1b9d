#include "platform/ui/DrawnCellRenderer.h"

#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>

#include <cmath>

namespace platform::ui {

DrawnCellRenderer::DrawnCellRenderer(std::shared_ptr<DrawnCell> cell) : cell_(std::move(cell)) {
  property_xpad() = 0;
  property_ypad() = 0;
}

bool selectionIsDark(Gtk::Widget& widget) {
  Glib::RefPtr<Gtk::StyleContext> style = widget.get_style_context();
  style->context_save();
  style->set_state(Gtk::STATE_FLAG_SELECTED);
  Gdk::RGBA text = style->get_color(Gtk::STATE_FLAG_SELECTED);
  style->context_restore();
  double luminance = 0.299 * text.get_red() + 0.587 * text.get_green() + 0.114 * text.get_blue();
  return luminance > 0.5;
}

void DrawnCellRenderer::render_vfunc(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget,
                                     const Gdk::Rectangle& /*background_area*/, const Gdk::Rectangle& cell_area,
                                     Gtk::CellRendererState flags) {
  CellDrawState state;
  state.highlighted = (flags & Gtk::CELL_RENDERER_SELECTED) != 0;
  state.darkBackground = state.highlighted && selectionIsDark(widget);
  CellRect frame{static_cast<double>(cell_area.get_x()), static_cast<double>(cell_area.get_y()),
                 static_cast<double>(cell_area.get_width()), static_cast<double>(cell_area.get_height())};
  cairo_t* c = cr->cobj();
  cairo_save(c);
  cairo_rectangle(c, frame.x, frame.y, frame.width, frame.height);
  cairo_clip(c);
  bool wasEnabled = cell_->isEnabled();
  // The column or the whole table may be insensitive as well.
  if ((flags & Gtk::CELL_RENDERER_INSENSITIVE) || !property_sensitive()) cell_->setEnabled(false);
  cell_->drawWithFrame(c, frame, state);
  cell_->setEnabled(wasEnabled);
  cairo_restore(c);
}

void DrawnCellRenderer::get_preferred_width_vfunc(Gtk::Widget& /*widget*/, int& minimum, int& natural) const {
  int fixedWidth = 0, fixedHeight = 0;
  get_fixed_size(fixedWidth, fixedHeight);
  minimum = natural = fixedWidth > 0 ? fixedWidth : static_cast<int>(std::ceil(cell_->cellSize().width));
}

void DrawnCellRenderer::get_preferred_height_vfunc(Gtk::Widget& /*widget*/, int& minimum, int& natural) const {
  int fixedWidth = 0, fixedHeight = 0;
  get_fixed_size(fixedWidth, fixedHeight);
  minimum = natural = fixedHeight > 0 ? fixedHeight : static_cast<int>(std::ceil(cell_->cellSize().height));
}

void DrawnCellRenderer::get_preferred_height_for_width_vfunc(Gtk::Widget& widget, int /*width*/, int& minimum,
                                                             int& natural) const {
  get_preferred_height_vfunc(widget, minimum, natural);
}

}  // namespace platform::ui
