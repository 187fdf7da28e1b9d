// A table column whose cell may differ from row to row: the table's delegate
// picks, row by row, the cell that draws the column (a plain title, a title
// with a progress bar, a title with a buy button); rows it does not answer for
// are drawn by the column's own data cell.
//
// As with every column here, one cell serves all the rows it draws and is set
// up for each row just before it draws or measures it: the column's set-up
// function gets the chosen cell and the row.
#pragma once

#include <gtkmm/cellrenderer.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/treeview.h>
#include <gtkmm/treeviewcolumn.h>

#include <functional>
#include <memory>

#include "platform/Value.h"

namespace platform::ui {

class CLVariableCellColumn;

// What a table's delegate adopts to choose the cells of variable-cell columns.
class CLVariableCellColumnDelegate {
 public:
  virtual ~CLVariableCellColumnDelegate() = default;
  // The cell that draws `row` of `column` in `tableView` (null: the column's
  // own data cell).
  virtual Gtk::CellRenderer* tableColumn(CLVariableCellColumn& column, Gtk::TreeView& tableView, int row) = 0;
};

// A table view's delegate, held weakly: any object. Columns ask it only for
// what it adopts.
void setTableViewDelegate(Gtk::TreeView& tableView, const std::shared_ptr<platform::Object>& delegate);
std::shared_ptr<platform::Object> tableViewDelegate(Gtk::TreeView& tableView);

class CLVariableCellColumn : public Gtk::TreeViewColumn {
 public:
  // Sets `cell` up to draw `row` (the column's cell-data function).
  using CellSetUp = std::function<void(Gtk::CellRenderer& cell, const Gtk::TreeModel::iterator& row)>;

  explicit CLVariableCellColumn(const Glib::ustring& title = "");
  ~CLVariableCellColumn() override;

  // The column's own data cell (not owned); a text cell until one is set.
  void setDataCell(Gtk::CellRenderer& cell);
  Gtk::CellRenderer& dataCell() const;

  // The cell that draws `row`: the one the table's delegate answers when it
  // adopts CLVariableCellColumnDelegate, otherwise the data cell.
  Gtk::CellRenderer& dataCellForRow(int row);

  void setCellSetUp(CellSetUp setUp) { setUp_ = std::move(setUp); }

 private:
  class RowCell;
  void prepareRow(const Gtk::TreeModel::iterator& row);

  Gtk::CellRendererText defaultCell_;
  Gtk::CellRenderer* dataCell_ = &defaultCell_;
  std::unique_ptr<RowCell> rowCell_;
  CellSetUp setUp_;
};

}  // namespace platform::ui
