#include "platform/ui/CLScroller.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "platform/Format.h"
#include "platform/Log.h"

namespace platform::ui {
namespace {

// The pieces of a size along the knob: the start piece begins startInset in
// from the knob's start, the body at bodyStart for the knob's length less
// bodyShrink, and the end piece endFromEnd before the knob's end.
struct KnobMetrics {
  double thickness, startInset, startLength, bodyStart, bodyShrink, endFromEnd, endLength;
  // How far the end piece stops before the knob's end.
  double endInset() const { return endFromEnd - endLength; }
};

std::optional<KnobMetrics> metricsFor(ScrollerControlSize size) {
  switch (size) {
    case ScrollerControlSize::Regular: return KnobMetrics{15, 2, 7, 9, 16, 7, 5};
    case ScrollerControlSize::Small: return KnobMetrics{11, 1, 5, 6, 11, 5, 4};
    case ScrollerControlSize::Mini: return std::nullopt;
  }
  return std::nullopt;
}

// A data address of the image as PNG.
std::string dataAddress(const PixbufRef& image) {
  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(image.get(), &buffer, &size, "png", nullptr, nullptr)) return {};
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(buffer), size);
  std::string address = std::string("url(\"data:image/png;base64,") + encoded + "\")";
  g_free(encoded);
  g_free(buffer);
  return address;
}

}  // namespace

ScrollerKnobGeometry scrollerKnobGeometry(const CellRect& k, bool horizontal, ScrollerControlSize size) {
  std::optional<KnobMetrics> m = metricsFor(size);
  if (!m) return {};
  ScrollerKnobGeometry g;
  g.drawn = true;
  if (horizontal) {
    g.start = {k.x + m->startInset, k.y, m->startLength, m->thickness};
    g.body = {k.x + m->bodyStart, k.y, k.width - m->bodyShrink, m->thickness};
    g.end = {k.maxX() - m->endFromEnd, k.y, m->endLength, m->thickness};
  } else {
    // The knob's start is its bottom end: each piece mirrored top to bottom.
    g.start = {k.x, k.maxY() - m->startInset - m->startLength, m->thickness, m->startLength};
    g.body = {k.x, k.y + m->bodyShrink - m->bodyStart, m->thickness, k.height - m->bodyShrink};
    g.end = {k.x, k.y + m->endInset(), m->thickness, m->endLength};
  }
  return g;
}

std::string CLScroller::styleSheetForImages(const ScrollerImages& images) {
  const PixbufRef* pieces[] = {&images.horizontalStart, &images.horizontalBody, &images.horizontalEnd,
                               &images.verticalStart,   &images.verticalBody,   &images.verticalEnd};
  std::string url[6];
  for (int i = 0; i < 6; ++i) {
    if (*pieces[i]) url[i] = dataAddress(*pieces[i]);
    if (url[i].empty()) {
      CLLog("Scroller images are missing; web views keep their own scroll bars");
      return {};
    }
  }
  const KnobMetrics m = *metricsFor(ScrollerControlSize::Regular);
  // Only the top document's own bars: the root element is their style's source.
  return platform::format(
      "html::-webkit-scrollbar { width: %dpx; height: %dpx; }\n"
      "html::-webkit-scrollbar-thumb:horizontal { background:"
      " %@ left %dpx top 0 / %dpx %dpx no-repeat,"
      " %@ left %dpx top 0 / calc(100%% - %dpx) %dpx no-repeat,"
      " %@ right %dpx top 0 / %dpx %dpx no-repeat; }\n"
      "html::-webkit-scrollbar-thumb:vertical { background:"
      " %@ left 0 bottom %dpx / %dpx %dpx no-repeat,"
      " %@ left 0 top %dpx / %dpx calc(100%% - %dpx) no-repeat,"
      " %@ left 0 top %dpx / %dpx %dpx no-repeat; }\n",
      int(m.thickness), int(m.thickness),
      url[0], int(m.startInset), int(m.startLength), int(m.thickness),
      url[1], int(m.bodyStart), int(m.bodyShrink), int(m.thickness),
      url[2], int(m.endInset()), int(m.endLength), int(m.thickness),
      url[3], int(m.startInset), int(m.thickness), int(m.startLength),
      url[4], int(m.bodyShrink - m.bodyStart), int(m.thickness), int(m.bodyShrink),
      url[5], int(m.endInset()), int(m.thickness), int(m.endLength));
}

ScrollerImages CLScroller::bundleImages(ScrollerControlSize size) {
  const std::string suffix = size == ScrollerControlSize::Small ? "_small" : "";
  return {bundlePixbuf("HScrollerLeft" + suffix),   bundlePixbuf("HScrollerBody" + suffix),
          bundlePixbuf("HScrollerRight" + suffix),  bundlePixbuf("VScrollerBottom" + suffix),
          bundlePixbuf("VScrollerBody" + suffix),   bundlePixbuf("VScrollerTop" + suffix)};
}

const std::string& CLScroller::styleSheet() {
  static const std::string sheet = styleSheetForImages(bundleImages(ScrollerControlSize::Regular));
  return sheet;
}

void CLScroller::applyToWebView(WebKitWebView* view) { applyToWebView(view, styleSheet()); }

void CLScroller::applyToWebView(WebKitWebView* view, const std::string& sheet) {
  if (!view || sheet.empty()) return;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  WebKitUserStyleSheet* style = webkit_user_style_sheet_new(sheet.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, style);
  webkit_user_style_sheet_unref(style);
}

}  // namespace platform::ui
