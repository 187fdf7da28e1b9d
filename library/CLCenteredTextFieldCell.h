// Text cells of the list tables whose title sits in the middle of the row:
// plain here, with a shadow in CLShadowedTextFieldCell, and as a date in
// CLLastPlayedTextFieldCell. Further cells derive from them and draw their
// own pieces around the title.
#pragma once

#include <string>

#include "platform/ui/DrawnCellRenderer.h"

// The standard title rectangle: the bounds less the text cell's inset.
platform::ui::CellRect standardTitleRect(const platform::ui::CellRect& bounds);

// The centred title rectangle for bounds, given the standard rectangle and the
// size the text takes in it: centred vertically when the standard rectangle is
// taller than the text, no wider than the text, then moved by offset.
platform::ui::CellRect centeredTitleRect(const platform::ui::CellRect& bounds, const platform::ui::CellRect& standard,
                                         platform::ui::CellSize text, platform::ui::CellPoint offset);

class CLCenteredTextFieldCell : public platform::ui::DrawnCell {
 public:
  static constexpr double kTitleInset = 2;

  explicit CLCenteredTextFieldCell(std::string text = "") : text_(std::move(text)) {}

  void setStringValue(std::string text) { text_ = std::move(text); }
  const std::string& stringValue() const { return text_; }
  // Font, colour and alignment of the title.
  void setTextAttributes(const platform::ui::CellTextAttributes& attributes) { attributes_ = attributes; }
  const platform::ui::CellTextAttributes& textAttributes() const { return attributes_; }

  platform::ui::CellPoint offset() const { return offset_; }
  void setOffset(platform::ui::CellPoint offset) { offset_ = offset; }
  // Turn the title white in a selected row on a light selection as well.
  bool highlightIgnoresBackgroundStyle() const { return highlightIgnoresBackgroundStyle_; }
  void setHighlightIgnoresBackgroundStyle(bool ignores) { highlightIgnoresBackgroundStyle_ = ignores; }

  // Where the title goes in these bounds (the text is measured at the
  // standard rectangle's size, its last visible line truncated).
  virtual platform::ui::CellRect titleRectForBounds(const platform::ui::CellRect& bounds) const;

  void drawWithFrame(cairo_t* cr, const platform::ui::CellRect& frame,
                     const platform::ui::CellDrawState& state) override;
  virtual void drawInteriorWithFrame(cairo_t* cr, const platform::ui::CellRect& frame,
                                     const platform::ui::CellDrawState& state);
  platform::ui::CellSize cellSize() const override;

 protected:
  // The colour the title is drawn in for this row: white in a highlighted row
  // on a dark selection (or always, when told to ignore the style), and at
  // half opacity while the cell is disabled.
  platform::ui::CellColor titleColor(const platform::ui::CellDrawState& state) const;
  // Draws the title, laid out as titleRectForBounds measured it, in rect.
  void drawTitle(cairo_t* cr, const platform::ui::CellRect& rect, const platform::ui::CellColor& color) const;

 private:
  std::string text_;
  platform::ui::CellTextAttributes attributes_;
  platform::ui::CellPoint offset_;
  bool highlightIgnoresBackgroundStyle_ = false;
};

using CLCenteredTextFieldCellRenderer = platform::ui::CellRendererFor<CLCenteredTextFieldCell>;
