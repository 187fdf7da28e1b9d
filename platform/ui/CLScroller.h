// The scroll knob drawn from three images: a start cap, a body stretched
// along the knob and an end cap, set in from the knob's ends. The web engine
// draws its own scroll bars, so the main and manual web views take the knob
// as a user style sheet on their top frame's scroll bars; the geometry below
// is the one that sheet follows.
#pragma once

#include <string>

#include "platform/ui/CellDrawing.h"

typedef struct _WebKitWebView WebKitWebView;

namespace platform::ui {

enum class ScrollerControlSize { Regular, Small, Mini };

// Where the three pieces of a knob go (y-down). Horizontal knobs run from
// the start piece at the left to the end piece at the right; vertical knobs
// have their start piece at the bottom and their end piece at the top.
struct ScrollerKnobGeometry {
  bool drawn = false;  // no knob for a size without images
  CellRect start, body, end;
  bool operator==(const ScrollerKnobGeometry&) const = default;
};
ScrollerKnobGeometry scrollerKnobGeometry(const CellRect& knob, bool horizontal, ScrollerControlSize size);

// The images of one size: start, body and end of each orientation.
struct ScrollerImages {
  PixbufRef horizontalStart, horizontalBody, horizontalEnd;
  PixbufRef verticalStart, verticalBody, verticalEnd;
};

class CLScroller {
 public:
  // The bar's thickness at the regular size, in points.
  static constexpr int kThickness = 15;

  // The style sheet for these images (the regular size's pieces): the bars'
  // thickness and the knob's three pieces as data addresses. Empty when an
  // image is missing: the engine's own knob is better than a broken one.
  static std::string styleSheetForImages(const ScrollerImages& images);
  // The sheet for the bundle's regular images ("HScrollerLeft", ...), made
  // once. The bundle's small set has no use here: web views know no sizes.
  static const std::string& styleSheet();
  // Adds the style sheet to the view's user content, for its top frame.
  static void applyToWebView(WebKitWebView* view);
  static void applyToWebView(WebKitWebView* view, const std::string& styleSheet);

  // The bundle's images of a size ("_small" for the small one).
  static ScrollerImages bundleImages(ScrollerControlSize size);
};

}  // namespace platform::ui
