// What the table cells draw with: plain rectangles, shared pixbufs, images and
// text painted on a cairo context, and the texture fill. Nothing here needs a
// display, so every cell can paint into an image surface as well as a window.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <memory>
#include <string>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

namespace platform::ui {

struct CellPoint {
  double x = 0, y = 0;
  bool operator==(const CellPoint&) const = default;
};

struct CellSize {
  double width = 0, height = 0;
  bool operator==(const CellSize&) const = default;
};

// A rectangle in y-down coordinates (the origin is the top-left corner).
struct CellRect {
  double x = 0, y = 0, width = 0, height = 0;

  bool isEmpty() const { return width <= 0 || height <= 0; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  bool contains(double px, double py) const { return !isEmpty() && px >= x && px < maxX() && py >= y && py < maxY(); }
  CellRect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
  // The common part; an empty rectangle when there is none.
  CellRect intersection(const CellRect& other) const;
  bool operator==(const CellRect&) const = default;
};

struct CellColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  // Components of 0 ... 255, as colours are given in device RGB.
  static constexpr CellColor fromBytes(int r, int g, int b, int a = 255) {
    return {r / 255.0, g / 255.0, b / 255.0, a / 255.0};
  }
  CellColor withAlpha(double a) const { return {red, green, blue, a}; }
  bool operator==(const CellColor&) const = default;
};

// A shared image. Copies share the pixbuf; the last one releases it.
using PixbufRef = std::shared_ptr<GdkPixbuf>;
// Takes over the caller's reference (nullptr stays empty).
PixbufRef adoptPixbuf(GdkPixbuf* pixbuf);
// Adds a reference of its own.
PixbufRef retainPixbuf(GdkPixbuf* pixbuf);
CellSize pixbufSize(const PixbufRef& pixbuf);
// A bundle image by resource name (PNG, else SVG); empty, with a log line,
// when the bundle has none that loads.
PixbufRef bundlePixbuf(const std::string& name);

// Composites the image into the rectangle (scaled to its size), source-over
// at the given opacity. Nothing for an empty image or rectangle.
void drawPixbuf(cairo_t* cr, const PixbufRef& pixbuf, const CellRect& rect, double alpha = 1.0);

// Fills the rectangle with the image tiled from the phase point, so that
// neighbouring fills with the same phase line up.
void fillWithPattern(cairo_t* cr, const PixbufRef& pixbuf, const CellRect& rect, CellPoint phase);

// A font of the client's family at an absolute size (1 pt = 1 px).
struct CellFont {
  double size = 13;
  bool bold = false;
  bool operator==(const CellFont&) const = default;
};

// The font and colour of a text, as a cell keeps them.
struct CellTextAttributes {
  CellFont font;
  CellColor color;
  PangoAlignment alignment = PANGO_ALIGN_LEFT;
  bool underline = false;
  // Each line is cut short with an ellipsis at the width instead of wrapping.
  bool truncatesTail = false;
  bool operator==(const CellTextAttributes&) const = default;
};

// One stretch of a text with several looks: its font, colour and underline,
// raised above the line's baseline by baselineOffset points.
struct TextRun {
  std::string text;
  CellTextAttributes attributes;
  double baselineOffset = 0;
  bool operator==(const TextRun&) const = default;
};

struct LayoutDeleter {
  void operator()(PangoLayout* layout) const;
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// A layout of the text for drawing on cr, or for measuring only when cr is
// null. A width above 0 wraps the text at that width (or cuts each line short
// there, for attributes that truncate the tail); a height above 0 also ends a
// wrapped text with an ellipsis on the last line that fits.
LayoutPtr textLayout(cairo_t* cr, const std::string& text, const CellTextAttributes& attributes, double width = 0,
                     double height = 0);
// A layout of the runs one after the other, on one line unless a width above 0
// wraps them; the first run's alignment serves the whole text.
LayoutPtr attributedTextLayout(cairo_t* cr, const std::vector<TextRun>& runs, double width = 0);
// The size the layout's text takes (its logical extents, whole pixels).
CellSize layoutSize(PangoLayout* layout);
// Draws the layout with its top-left corner at (x, y) in the colour.
void drawLayout(cairo_t* cr, PangoLayout* layout, double x, double y, const CellColor& color);

// The middle piece's width of a bar drawn from a track, a 4-point left
// piece, a stretched middle and a 4-point right piece, at a fraction of 0 ... 1
// (outside it counts as the nearer end, NaN as 0): the fraction plus 0.01, at
// most 1, of the track's width less 10, in whole points, at most the track's
// width less 2.
int progressFillWidth(double fraction, double trackWidth);

}  // namespace platform::ui
