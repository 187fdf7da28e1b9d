#include "library/CLCenteredTextFieldCell.h"

#include <algorithm>

using platform::ui::CellPoint;
using platform::ui::CellRect;
using platform::ui::CellSize;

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
  if (!stringValue().empty()) {
    platform::ui::LayoutPtr layout =
        platform::ui::textLayout(nullptr, stringValue(), titleLayoutAttributes(), standard.width, standard.height);
    text = platform::ui::layoutSize(layout.get());
  }
  return centeredTitleRect(bounds, standard, text, offset_);
}
