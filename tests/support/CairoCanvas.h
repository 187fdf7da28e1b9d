// A cairo image surface to paint cells on and read pixels back, and solid
// images to stand in for artwork. Needs no display.
#pragma once

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <ostream>

#include "platform/ui/CellDrawing.h"

namespace testsupport {

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
  // Each channel within tolerance.
  bool near(const Rgba& o, int tolerance = 2) const {
    auto close = [tolerance](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return close(r, o.r) && close(g, o.g) && close(b, o.b) && close(a, o.a);
  }
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

class CairoCanvas {
 public:
  // Filled with the background colour (opaque white unless told otherwise).
  CairoCanvas(int width, int height, Rgba background = {255, 255, 255, 255})
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {
    cairo_set_source_rgba(cr_, background.r / 255.0, background.g / 255.0, background.b / 255.0, background.a / 255.0);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  }
  ~CairoCanvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  cairo_t* cr() const { return cr_; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }

  void writePNG(const char* path) const { cairo_surface_write_to_png(surface_, path); }

  // The pixel, un-premultiplied.
  Rgba pixel(int x, int y) const {
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
    int a = (v >> 24) & 0xff;
    auto channel = [a](uint32_t c) { return a == 0 ? 0 : static_cast<int>((c * 255 + a / 2) / a); };
    return {channel((v >> 16) & 0xff), channel((v >> 8) & 0xff), channel(v & 0xff), a};
  }

  // How many pixels of a rectangle satisfy the test.
  template <class Test>
  int count(int x0, int y0, int w, int h, Test test) const {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) n += test(pixel(x, y)) ? 1 : 0;
    return n;
  }
  template <class Test>
  int count(Test test) const {
    return count(0, 0, width(), height(), test);
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// An opaque image of one colour.
inline platform::ui::PixbufRef solidImage(int width, int height, Rgba c) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(p, (static_cast<guint32>(c.r) << 24) | (static_cast<guint32>(c.g) << 16) |
                         (static_cast<guint32>(c.b) << 8) | static_cast<guint32>(c.a));
  return platform::ui::adoptPixbuf(p);
}

}  // namespace testsupport
