// Text cells of the list tables whose title sits in the middle of the row:
// plain here, with a shadow in CLShadowedTextFieldCell, and as a date in
// CLLastPlayedTextFieldCell. Further cells derive from them and draw their
// own pieces around the title.
#pragma once

#include <string>

#include "platform/ui/TextFieldCell.h"

using platform::ui::standardTitleRect;

// The centred title rectangle for bounds, given the standard rectangle and the
// size the text takes in it: centred vertically when the standard rectangle is
// taller than the text, no wider than the text, then moved by offset.
platform::ui::CellRect centeredTitleRect(const platform::ui::CellRect& bounds, const platform::ui::CellRect& standard,
                                         platform::ui::CellSize text, platform::ui::CellPoint offset);

class CLCenteredTextFieldCell : public platform::ui::TextFieldCell {
 public:
  using platform::ui::TextFieldCell::TextFieldCell;

  platform::ui::CellPoint offset() const { return offset_; }
  void setOffset(platform::ui::CellPoint offset) { offset_ = offset; }
  // Turn the title white in a selected row on a light selection as well.
  bool highlightIgnoresBackgroundStyle() const { return highlightIgnoresBackgroundStyle_; }
  void setHighlightIgnoresBackgroundStyle(bool ignores) { highlightIgnoresBackgroundStyle_ = ignores; }

  // Where the title goes in these bounds (the text is measured at the
  // standard rectangle's size, its last visible line truncated).
  platform::ui::CellRect titleRectForBounds(const platform::ui::CellRect& bounds) const override;

 protected:
  bool highlightTurnsTitleWhite(const platform::ui::CellDrawState& state) const override {
    return state.darkBackground || highlightIgnoresBackgroundStyle_;
  }

 private:
  platform::ui::CellPoint offset_;
  bool highlightIgnoresBackgroundStyle_ = false;
};

using CLCenteredTextFieldCellRenderer = platform::ui::CellRendererFor<CLCenteredTextFieldCell>;
