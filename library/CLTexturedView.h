// A view that tiles a texture image over its whole area, the pattern starting
// at its top-left corner.
#pragma once

#include <gtkmm/drawingarea.h>

#include "platform/ui/CellDrawing.h"

class CLTexturedView : public Gtk::DrawingArea {
 public:
  CLTexturedView() = default;
  explicit CLTexturedView(platform::ui::PixbufRef texture) : mColorPattern(std::move(texture)) {}

  void setTexture(platform::ui::PixbufRef texture);
  const platform::ui::PixbufRef& texture() const { return mColorPattern; }

  // The fill, on any cairo context; the view's bounds are (0, 0, width, height).
  static void drawTexture(cairo_t* cr, const platform::ui::PixbufRef& texture, double width, double height);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  platform::ui::PixbufRef mColorPattern;
};
