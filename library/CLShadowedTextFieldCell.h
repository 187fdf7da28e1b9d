// A centred text cell whose title has a shadow: a copy in the shadow colour,
// moved by the shadow offset, under the title.
#pragma once

#include <optional>

#include "library/CLCenteredTextFieldCell.h"

class CLShadowedTextFieldCell : public CLCenteredTextFieldCell {
 public:
  using CLCenteredTextFieldCell::CLCenteredTextFieldCell;

  // No colour, or an offset of (0, 0), draws no shadow.
  std::optional<platform::ui::CellColor> shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<platform::ui::CellColor> color) { shadowColor_ = color; }
  platform::ui::CellPoint shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(platform::ui::CellPoint offset) { shadowOffset_ = offset; }

  void drawInteriorWithFrame(cairo_t* cr, const platform::ui::CellRect& frame,
                             const platform::ui::CellDrawState& state) override;

 private:
  std::optional<platform::ui::CellColor> shadowColor_;
  platform::ui::CellPoint shadowOffset_;
};

using CLShadowedTextFieldCellRenderer = platform::ui::CellRendererFor<CLShadowedTextFieldCell>;
