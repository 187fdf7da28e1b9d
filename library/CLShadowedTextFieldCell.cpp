#include "library/CLShadowedTextFieldCell.h"

void CLShadowedTextFieldCell::drawInteriorWithFrame(cairo_t* cr, const platform::ui::CellRect& frame,
                                                    const platform::ui::CellDrawState& state) {
  if (shadowColor_ && shadowOffset_ != platform::ui::CellPoint{0, 0})
    drawTitle(cr, titleRectForBounds(frame).offsetBy(shadowOffset_.x, shadowOffset_.y), *shadowColor_);
  CLCenteredTextFieldCell::drawInteriorWithFrame(cr, frame, state);
}
