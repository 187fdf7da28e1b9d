#include "platform/ui/CLTextFieldCell.h"

#include <algorithm>

namespace platform::ui {

CellRect textFieldCellTextFrame(const CellRect& frame, size_t lineFeeds) {
  const double n = static_cast<double>(lineFeeds);
  return {frame.x, frame.y + 15 - 5 * n, frame.width, frame.height - (15 + 5 * n)};
}

void CLTextFieldCell::drawInteriorWithFrame(cairo_t* cr, const CellRect& frame, const CellDrawState& state) {
  const std::string& text = stringValue();
  TextFieldCell::drawInteriorWithFrame(cr, textFieldCellTextFrame(frame, std::count(text.begin(), text.end(), '\n')),
                                       state);
}

}  // namespace platform::ui
