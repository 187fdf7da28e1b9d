#include "library/CLTexturedView.h"

void CLTexturedView::setTexture(platform::ui::PixbufRef texture) {
  mColorPattern = std::move(texture);
  queue_draw();
}

void CLTexturedView::drawTexture(cairo_t* cr, const platform::ui::PixbufRef& texture, double width, double height) {
  platform::ui::fillWithPattern(cr, texture, {0, 0, width, height}, {0, 0});
}

bool CLTexturedView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  drawTexture(cr->cobj(), mColorPattern, get_allocated_width(), get_allocated_height());
  return Gtk::DrawingArea::on_draw(cr);
}
