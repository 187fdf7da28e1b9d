// The plain text cell of our tables: a text in one font and colour, drawn
// from the top of its title rectangle (the frame less a small inset at each
// side), white in a selected row on a dark selection. The list cells that
// place or decorate their title differently derive from it.
#pragma once

#include <string>

#include "platform/ui/DrawnCellRenderer.h"

namespace platform::ui {

// The standard title rectangle: the bounds less the text cell's inset.
CellRect standardTitleRect(const CellRect& bounds);

class TextFieldCell : public DrawnCell {
 public:
  static constexpr double kTitleInset = 2;

  explicit TextFieldCell(std::string text = "") : text_(std::move(text)) {}

  void setStringValue(std::string text) { text_ = std::move(text); }
  const std::string& stringValue() const { return text_; }
  // Font, colour and alignment of the title.
  void setTextAttributes(const CellTextAttributes& attributes) { attributes_ = attributes; }
  const CellTextAttributes& textAttributes() const { return attributes_; }
  // Long lines are cut short with an ellipsis instead of wrapping.
  void setTruncatesTail(bool truncates) { truncatesTail_ = truncates; }
  bool truncatesTail() const { return truncatesTail_; }

  // Where the title goes in these bounds.
  virtual CellRect titleRectForBounds(const CellRect& bounds) const { return standardTitleRect(bounds); }

  void drawWithFrame(cairo_t* cr, const CellRect& frame, const CellDrawState& state) override;
  // Draws the title in its rectangle for the frame.
  virtual void drawInteriorWithFrame(cairo_t* cr, const CellRect& frame, const CellDrawState& state);
  CellSize cellSize() const override;

 protected:
  // The colour the title is drawn in for this row: white where the row's
  // highlight turns it white, and at half opacity while the cell is disabled.
  CellColor titleColor(const CellDrawState& state) const;
  // Whether a highlighted row draws the title white: on a dark selection.
  virtual bool highlightTurnsTitleWhite(const CellDrawState& state) const { return state.darkBackground; }
  // The attributes the title is laid out with: the text attributes and the
  // cell's line breaking.
  CellTextAttributes titleLayoutAttributes() const;
  // Draws the title, laid out at the rectangle's size, in rect.
  void drawTitle(cairo_t* cr, const CellRect& rect, const CellColor& color) const;

 private:
  std::string text_;
  CellTextAttributes attributes_;
  bool truncatesTail_ = false;
};

}  // namespace platform::ui
