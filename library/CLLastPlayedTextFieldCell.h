// The "last" column's cell: a centred text cell that shows a date in the
// user's medium date style, as the shared last-played formatter writes it.
#pragma once

#include "library/CLCenteredTextFieldCell.h"
#include "platform/Value.h"

class CLLastPlayedTextFieldCell : public CLCenteredTextFieldCell {
 public:
  using CLCenteredTextFieldCell::CLCenteredTextFieldCell;

  // A date is shown in the medium date style, a text as it is; anything else
  // (no value) shows nothing.
  void setObjectValue(const platform::Value& value);
};

using CLLastPlayedTextFieldCellRenderer = platform::ui::CellRendererFor<CLLastPlayedTextFieldCell>;
