// A text cell for texts of several lines in a fixed row: the text is pushed
// down by 15 points less 5 for each line feed it holds, and its frame loses
// 15 points plus 5 for each, so one line sits low in the row and more lines
// start higher.
#pragma once

#include "platform/ui/TextFieldCell.h"

namespace platform::ui {

// The frame the text is drawn in, for a text with that many line feeds.
CellRect textFieldCellTextFrame(const CellRect& frame, size_t lineFeeds);

class CLTextFieldCell : public TextFieldCell {
 public:
  using TextFieldCell::TextFieldCell;

  void drawInteriorWithFrame(cairo_t* cr, const CellRect& frame, const CellDrawState& state) override;
};

using CLTextFieldCellRenderer = CellRendererFor<CLTextFieldCell>;

}  // namespace platform::ui
