#include "platform/ui/CellDrawing.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/ui/TitleBarWidgets.h"

namespace platform::ui {

CellRect CellRect::intersection(const CellRect& o) const {
  double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

PixbufRef adoptPixbuf(GdkPixbuf* pixbuf) {
  if (!pixbuf) return {};
  return PixbufRef(pixbuf, [](GdkPixbuf* p) { g_object_unref(p); });
}

PixbufRef retainPixbuf(GdkPixbuf* pixbuf) {
  if (!pixbuf) return {};
  return adoptPixbuf(GDK_PIXBUF(g_object_ref(pixbuf)));
}

CellSize pixbufSize(const PixbufRef& pixbuf) {
  if (!pixbuf) return {};
  return {static_cast<double>(gdk_pixbuf_get_width(pixbuf.get())),
          static_cast<double>(gdk_pixbuf_get_height(pixbuf.get()))};
}

PixbufRef bundlePixbuf(const std::string& name) {
  std::string path = platform::Bundle::mainBundle().pathForImageResource(name);
  GdkPixbuf* pixbuf = path.empty() ? nullptr : gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!pixbuf) CLLog("Image %@ could not be loaded from the bundle", name);
  return adoptPixbuf(pixbuf);
}

void drawPixbuf(cairo_t* cr, const PixbufRef& pixbuf, const CellRect& rect, double alpha) {
  if (!pixbuf || rect.isEmpty() || alpha <= 0) return;
  CellSize size = pixbufSize(pixbuf);
  cairo_save(cr);
  cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
  cairo_clip(cr);
  cairo_translate(cr, rect.x, rect.y);
  cairo_scale(cr, rect.width / size.width, rect.height / size.height);
  gdk_cairo_set_source_pixbuf(cr, pixbuf.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Stretched pieces (a bar's 1-point middle) keep their edge pixels' colour
  // to the rectangle's edge instead of fading out.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

void fillWithPattern(cairo_t* cr, const PixbufRef& pixbuf, const CellRect& rect, CellPoint phase) {
  if (!pixbuf || rect.isEmpty()) return;
  cairo_save(cr);
  gdk_cairo_set_source_pixbuf(cr, pixbuf.get(), phase.x, phase.y);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

void LayoutDeleter::operator()(PangoLayout* layout) const {
  if (layout) g_object_unref(layout);
}

namespace {

// A layout for drawing on cr, or for measuring only when cr is null.
PangoLayout* newLayout(cairo_t* cr) {
  PangoLayout* layout = nullptr;
  if (cr) {
    layout = pango_cairo_create_layout(cr);
  } else {
    // Measuring only: a context of the default font map, without a surface.
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    layout = pango_layout_new(context);
    g_object_unref(context);
  }
  // Text is measured and drawn with the same metrics on every surface, so a
  // rectangle measured without a surface fits the text drawn on one.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  cairo_font_options_destroy(options);
  pango_layout_context_changed(layout);
  return layout;
}

PangoFontDescription* fontDescription(const CellFont& cellFont) {
  PangoFontDescription* font = pango_font_description_from_string(kTitleBarFontFamily);
  pango_font_description_set_weight(font, cellFont.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(font, cellFont.size * PANGO_SCALE);
  return font;
}

void setWidth(PangoLayout* layout, double width) {
  if (width <= 0) return;
  pango_layout_set_width(layout, static_cast<int>(std::floor(width * PANGO_SCALE)));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
}

guint16 colourComponent(double c) { return static_cast<guint16>(std::lround(std::clamp(c, 0.0, 1.0) * 65535)); }

}  // namespace

LayoutPtr textLayout(cairo_t* cr, const std::string& text, const CellTextAttributes& attributes, double width,
                     double height) {
  PangoLayout* layout = newLayout(cr);
  PangoFontDescription* font = fontDescription(attributes.font);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_alignment(layout, attributes.alignment);
  if (attributes.underline) {
    PangoAttrList* list = pango_attr_list_new();
    pango_attr_list_insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);
  }
  if (attributes.truncatesTail && width > 0) {
    pango_layout_set_width(layout, static_cast<int>(std::floor(width * PANGO_SCALE)));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  } else {
    setWidth(layout, width);
  }
  if (height > 0 && !attributes.truncatesTail) {
    pango_layout_set_height(layout, static_cast<int>(std::floor(height * PANGO_SCALE)));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  return LayoutPtr(layout);
}

LayoutPtr attributedTextLayout(cairo_t* cr, const std::vector<TextRun>& runs, double width) {
  PangoLayout* layout = newLayout(cr);
  std::string text;
  PangoAttrList* list = pango_attr_list_new();
  for (const TextRun& run : runs) {
    const guint start = static_cast<guint>(text.size());
    text += run.text;
    const guint end = static_cast<guint>(text.size());
    auto add = [&](PangoAttribute* attribute) {
      attribute->start_index = start;
      attribute->end_index = end;
      pango_attr_list_insert(list, attribute);
    };
    PangoFontDescription* font = fontDescription(run.attributes.font);
    add(pango_attr_font_desc_new(font));
    pango_font_description_free(font);
    const CellColor& c = run.attributes.color;
    add(pango_attr_foreground_new(colourComponent(c.red), colourComponent(c.green), colourComponent(c.blue)));
    add(pango_attr_foreground_alpha_new(colourComponent(c.alpha)));
    if (run.attributes.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (run.baselineOffset != 0) add(pango_attr_rise_new(static_cast<int>(std::lround(run.baselineOffset * PANGO_SCALE))));
  }
  if (!runs.empty()) {
    PangoFontDescription* font = fontDescription(runs.front().attributes.font);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_alignment(layout, runs.front().attributes.alignment);
  }
  setWidth(layout, width);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  pango_layout_set_attributes(layout, list);
  pango_attr_list_unref(list);
  return LayoutPtr(layout);
}

CellSize layoutSize(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  return {static_cast<double>(logical.width), static_cast<double>(logical.height)};
}

void drawLayout(cairo_t* cr, PangoLayout* layout, double x, double y, const CellColor& color) {
  cairo_save(cr);
  cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
  cairo_move_to(cr, x, y);
  pango_cairo_update_layout(cr, layout);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
}

int progressFillWidth(double fraction, double trackWidth) {
  fraction = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
  double p = std::min(fraction + 0.01, 1.0);
  double fill = std::min(std::floor(p * (trackWidth - 10)), std::floor(trackWidth - 2));
  return std::max(static_cast<int>(fill), 0);
}

}  // namespace platform::ui
