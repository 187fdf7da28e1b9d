// The column header of the list tables: a textured fill, the title in black
// and then in white over it, and the sort indicator at the right. A tree view
// keeps one header cell per column and paints them over its header buttons,
// which still take the clicks, so the header looks the same under every theme.
#pragma once

#include <gtkmm/treeview.h>
#include <gtkmm/treeviewcolumn.h>

#include <string>

#include "platform/ui/CellDrawing.h"

namespace platform::ui {

// Where title, its dark copy and the indicator go. frame and origin (the
// header's top-left corner) are in the same coordinates. The title starts 3
// points in, 49 in the table's first column (room for the box shots under
// it); the column with an indicator is the sorted one, its title underlined.
struct TableHeaderGeometry {
  CellRect title;
  CellRect titleShadow;
  CellRect indicator;  // empty without an indicator
  bool underlined = false;
};
TableHeaderGeometry tableHeaderGeometry(const CellRect& frame, CellPoint origin, CellSize titleSize, bool hasIndicator,
                                        bool firstColumn);

// Paints one header cell with the given texture; the texture's phase is the
// header's origin, so it lines up across all cells of the header.
void drawTableHeader(cairo_t* cr, const CellRect& frame, CellPoint origin, const std::string& title,
                     const PixbufRef& indicator, const PixbufRef& texture, bool firstColumn);

class CLTableHeaderCell {
 public:
  // The header's height in points.
  static constexpr int kHeight = 17;

  // Made with the column's title.
  explicit CLTableHeaderCell(std::string title) : title_(std::move(title)) {}

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  // The column's sort indicator; empty while the column is not sorted.
  void setIndicatorImage(PixbufRef image) { indicator_ = std::move(image); }
  const PixbufRef& indicatorImage() const { return indicator_; }

  // Draws the whole header cell with the "tbl_header_texture" fill.
  void drawWithFrame(cairo_t* cr, const CellRect& frame, CellPoint origin, bool firstColumn) const;

  // The 10-point title attributes: white, or black for its dark copy; plain
  // or underlined.
  static const CellTextAttributes& titleAttributes(bool underlined = false);
  static const CellTextAttributes& shadowAttributes(bool underlined = false);
  // "tbl_header_texture", loaded once.
  static const PixbufRef& texture();

  // Gives every column of the view (also those added later) a header cell
  // made with its title, and paints them over the view's header.
  static void installOnTreeView(Gtk::TreeView& view);
  // The column's header cell; null before installOnTreeView.
  static CLTableHeaderCell* forColumn(Gtk::TreeViewColumn& column);

 private:
  std::string title_;
  PixbufRef indicator_;
};

}  // namespace platform::ui
