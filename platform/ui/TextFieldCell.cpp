#include "platform/ui/TextFieldCell.h"

#include <algorithm>

namespace platform::ui {

CellRect standardTitleRect(const CellRect& bounds) {
  const double inset = TextFieldCell::kTitleInset;
  return {bounds.x + inset, bounds.y, std::max(0.0, bounds.width - 2 * inset), bounds.height};
}

void TextFieldCell::drawWithFrame(cairo_t* cr, const CellRect& frame, const CellDrawState& state) {
  drawInteriorWithFrame(cr, frame, state);
}

void TextFieldCell::drawInteriorWithFrame(cairo_t* cr, const CellRect& frame, const CellDrawState& state) {
  drawTitle(cr, titleRectForBounds(frame), titleColor(state));
}

CellTextAttributes TextFieldCell::titleLayoutAttributes() const {
  CellTextAttributes attributes = attributes_;
  attributes.truncatesTail = attributes.truncatesTail || truncatesTail_;
  return attributes;
}

CellColor TextFieldCell::titleColor(const CellDrawState& state) const {
  CellColor color = attributes_.color;
  if (state.highlighted && highlightTurnsTitleWhite(state)) color = CellColor{1, 1, 1, color.alpha};
  if (!isEnabled()) color.alpha *= 0.5;
  return color;
}

void TextFieldCell::drawTitle(cairo_t* cr, const CellRect& rect, const CellColor& color) const {
  if (text_.empty() || rect.isEmpty()) return;
  // The rectangle is at least as wide as the measured lines, so they break as
  // they did when measured.
  LayoutPtr layout = textLayout(cr, text_, titleLayoutAttributes(), rect.width, rect.height);
  cairo_save(cr);
  cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
  cairo_clip(cr);
  drawLayout(cr, layout.get(), rect.x, rect.y, color);
  cairo_restore(cr);
}

CellSize TextFieldCell::cellSize() const {
  if (text_.empty()) return {};
  LayoutPtr layout = textLayout(nullptr, text_, titleLayoutAttributes());
  CellSize text = layoutSize(layout.get());
  return {text.width + 2 * kTitleInset, text.height};
}

}  // namespace platform::ui
