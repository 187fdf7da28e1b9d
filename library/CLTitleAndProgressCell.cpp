#include "library/CLTitleAndProgressCell.h"

using platform::ui::CellRect;

CLTitleAndProgressCell::CLTitleAndProgressCell(std::string text)
    : CLCenteredTextFieldCell(std::move(text)),
      bar_{"", 0, CLProgressCell::defaultTextAttributes(), CLProgressCell::defaultImages().track,
           CLProgressCell::defaultImages().queued} {}

CellRect CLTitleAndProgressCell::barRect(const CellRect& frame, platform::ui::CellSize track) {
  return progressBarRect(frame, track).offsetBy(0, 14);
}

void CLTitleAndProgressCell::drawInteriorWithFrame(cairo_t* cr, const CellRect& frame,
                                                   const platform::ui::CellDrawState& state) {
  CLCenteredTextFieldCell::drawInteriorWithFrame(cr, frame, state);
  bar_.draw(cr, barRect(frame, platform::ui::pixbufSize(bar_.mBackground)), frame.width);
}
