// What a list controller asks of the table it drives. The controllers are plain
// C++ and run headless; the GTK table (a Gtk::TreeView with one renderer per
// column, set up per row) implements this, and tests use small fakes.
//
// Rows are numbered from 0; -1 means "no row". Columns are named by their
// identifiers ("image", "title", "last", "genre", "action", ...).
#pragma once

#include <string>
#include <vector>

#include "platform/Value.h"

// Posted on the default notification centre by a table whose user moved a
// column, with the table as object and the two indexes under these keys.
inline constexpr const char* NSTableViewColumnDidMoveNotification = "NSTableViewColumnDidMoveNotification";
inline constexpr const char* NSOldColumn = "NSOldColumn";
inline constexpr const char* NSNewColumn = "NSNewColumn";

class CLTableViewInterface : public platform::Object {
 public:
  // Asks the data source for the row count and every shown cell again.
  virtual void reloadData() = 0;
  // Redraws without asking for the row count: the whole table, one row, or the
  // column with that identifier.
  virtual void setNeedsDisplay() = 0;
  virtual void setNeedsDisplayInRow(int row) = 0;
  virtual void setNeedsDisplayInColumn(const std::string& identifier) = 0;

  virtual int selectedRow() const = 0;
  virtual void selectRow(int row) = 0;
  virtual void deselectAll() = 0;
  // The row and the column of the last click (a double click's row and column).
  virtual int clickedRow() const = 0;
  virtual std::string clickedColumn() const = 0;

  // The column identifiers in their shown order, and moving one column.
  virtual std::vector<std::string> columnIdentifiers() const = 0;
  virtual void moveColumn(int from, int to) = 0;
  // The header's sort indicator of a column: a bundle image name, or "" for none.
  virtual void setIndicatorImage(const std::string& columnIdentifier, const std::string& imageName) = 0;
};
