#include "library/CLCenteredTextFieldCell.h"

#include <algorithm>

using platform::ui::CellColor;
using platform::ui::CellDrawState;
using platform::ui::CellPoint;
using platform::ui::CellRect;
using platform::ui::CellSize;

CellRect standardTitleRect(const CellRect& bounds) {
  const double inset = CLCenteredTextFieldCell::kTitleInset;
  return {bounds.x + inset, bounds.y, std::max(0.0, bounds.width - 2 * inset), bounds.height};
}

CellRect centeredTitleRect(const CellRect& bounds, const CellRect& standard, CellSize text, CellPoint offset) {
  CellRect r = standard;
  if (r.height > text.height) {
    r.y = bounds.y + (bounds.height - text.height) / 2;
    r.height = text.height;
  }
  r.width = std::min(r.width, text.width);
  return r.offsetBy(offset.x, offset.y);
}

CellRect CLCenteredTextFieldCell::titleRectForBounds(const CellRect& bounds) const {
  CellRect standard = standardTitleRect(bounds);
  CellSize text;
  if (!text_.empty()) {
    platform::ui::LayoutPtr layout =
        platform::ui::textLayout(nullptr, text_, attributes_, standard.width, standard.height);
    text = platform::ui::layoutSize(layout.get());
  }
  return centeredTitleRect(bounds, standard, text, offset_);
}

void CLCenteredTextFieldCell::drawWithFrame(cairo_t* cr, const CellRect& frame, const CellDrawState& state) {
  drawInteriorWithFrame(cr, frame, state);
}

void CLCenteredTextFieldCell::drawInteriorWithFrame(cairo_t* cr, const CellRect& frame, const CellDrawState& state) {
  drawTitle(cr, titleRectForBounds(frame), titleColor(state));
}

CellColor CLCenteredTextFieldCell::titleColor(const CellDrawState& state) const {
  CellColor color = attributes_.color;
  if (state.highlighted && (state.darkBackground || highlightIgnoresBackgroundStyle_))
    color = CellColor{1, 1, 1, color.alpha};
  if (!isEnabled()) color.alpha *= 0.5;
  return color;
}

void CLCenteredTextFieldCell::drawTitle(cairo_t* cr, const CellRect& rect, const CellColor& color) const {
  if (text_.empty() || rect.isEmpty()) return;
  // The rectangle is at least as wide as the measured lines, so they break as
  // they did when measured.
  platform::ui::LayoutPtr layout = platform::ui::textLayout(cr, text_, attributes_, rect.width, rect.height);
  cairo_save(cr);
  cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
  cairo_clip(cr);
  platform::ui::drawLayout(cr, layout.get(), rect.x, rect.y, color);
  cairo_restore(cr);
}

CellSize CLCenteredTextFieldCell::cellSize() const {
  if (text_.empty()) return {};
  platform::ui::LayoutPtr layout = platform::ui::textLayout(nullptr, text_, attributes_);
  CellSize text = platform::ui::layoutSize(layout.get());
  return {text.width + 2 * kTitleInset, text.height};
}
