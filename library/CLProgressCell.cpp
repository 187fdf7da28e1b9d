#include "library/CLProgressCell.h"

#include <algorithm>
#include <cmath>

#include "library/CLCellImages.h"

using platform::ui::CellColor;
using platform::ui::CellRect;
using platform::ui::CellSize;
using platform::ui::CellTextAttributes;

namespace {
constexpr double kCapWidth = 4;
}

CellRect progressBarRect(const CellRect& frame, CellSize track) {
  return {frame.x, frame.y + std::floor(frame.height / 2 - track.height / 2), track.width, track.height};
}

CLProgressBarGeometry progressBarGeometry(const CellRect& bar, double fraction, bool hasQueuedImage) {
  // A negative fraction would give a negative fill; NaN counts as nothing done.
  fraction = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
  CLProgressBarGeometry g;
  g.track = bar;
  g.queued = fraction == 0 && hasQueuedImage;
  g.fill = fraction != 0;
  if (!g.fill) return g;
  g.fillWidth = platform::ui::progressFillWidth(fraction, bar.width);
  g.left = {bar.x + 1, bar.y, kCapWidth, bar.height};
  if (g.fillWidth != 0) g.middle = {bar.x + 5, bar.y, static_cast<double>(g.fillWidth), bar.height};
  g.right = {bar.x + 5 + g.fillWidth, bar.y, kCapWidth, bar.height};
  return g;
}

void drawProgressBar(cairo_t* cr, const CellRect& bar, double fraction, const CLProgressBarImages& images) {
  CLProgressBarGeometry g = progressBarGeometry(bar, fraction, images.queued != nullptr);
  platform::ui::drawPixbuf(cr, g.queued ? images.queued : images.track, g.track);
  if (!g.fill) return;
  platform::ui::drawPixbuf(cr, images.left, g.left);
  platform::ui::drawPixbuf(cr, images.middle, g.middle);
  platform::ui::drawPixbuf(cr, images.right, g.right);
}

void drawProgressText(cairo_t* cr, const CellRect& bar, double frameWidth, const std::string& text,
                      const CellTextAttributes& attributes) {
  if (text.empty()) return;
  platform::ui::LayoutPtr layout = platform::ui::textLayout(cr, text, attributes);
  CellSize size = platform::ui::layoutSize(layout.get());
  CellRect rect{bar.x, bar.y + 1 + size.height, std::min(size.width, frameWidth), size.height};
  cairo_save(cr);
  cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
  cairo_clip(cr);
  platform::ui::drawLayout(cr, layout.get(), rect.x, rect.y, attributes.color);
  cairo_restore(cr);
}

void CLProgressBarFields::setPercentComplete(double fraction) {
  mPercentComplete = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
}

void CLProgressBarFields::draw(cairo_t* cr, const CellRect& bar, double frameWidth) const {
  CLProgressBarImages images = CLProgressCell::defaultImages();
  images.track = mBackground;
  images.queued = mQueued;
  drawProgressBar(cr, bar, mPercentComplete, images);
  drawProgressText(cr, bar, frameWidth, mProgressInWords, mTextAttrs);
}

CLProgressCell::CLProgressCell(std::string text)
    : bar_{std::move(text), 0, defaultTextAttributes(), defaultImages().track, defaultImages().queued} {}

void CLProgressCell::drawWithFrame(cairo_t* cr, const CellRect& frame, const platform::ui::CellDrawState& state) {
  drawInteriorWithFrame(cr, frame, state);
}

void CLProgressCell::drawInteriorWithFrame(cairo_t* cr, const CellRect& frame,
                                           const platform::ui::CellDrawState& /*state*/) {
  bar_.draw(cr, progressBarRect(frame, platform::ui::pixbufSize(bar_.mBackground)), frame.width);
}

// The bar decides the width; the row height is the table's.
CellSize CLProgressCell::cellSize() const { return {platform::ui::pixbufSize(bar_.mBackground).width, 0}; }

const CLProgressBarImages& CLProgressCell::defaultImages() {
  static const CLProgressBarImages images{
      CLCellImages::imageNamed("tbl_progress_back"), CLCellImages::imageNamed("tbl_progress_back_queued"),
      CLCellImages::imageNamed("tbl_progress_left"), CLCellImages::imageNamed("tbl_progress_mid"),
      CLCellImages::imageNamed("tbl_progress_right")};
  return images;
}

const CellTextAttributes& CLProgressCell::defaultTextAttributes() {
  static const CellTextAttributes attrs{{10, false}, CellColor::fromBytes(70, 83, 98), PANGO_ALIGN_LEFT};
  return attrs;
}
