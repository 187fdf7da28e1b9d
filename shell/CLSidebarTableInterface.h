// What the sidebar controller asks of each of its three tables (the parent
// column and the two child lists). The GTK tables implement it; the sidebar's
// own logic runs headless against small fakes.
//
// Rows are numbered from 0; -1 means "no row". Main thread only.
#pragma once

class CLSidebarTableInterface {
 public:
  virtual ~CLSidebarTableInterface() = default;

  // Asks the sidebar again for the row count and every shown row.
  virtual void reloadData() = 0;
  virtual int selectedRow() const = 0;
  // Selects that row alone, replacing the selection. A selection made in code
  // never runs the table's action: only the user's clicks do.
  virtual void selectRow(int row) = 0;
  virtual void deselectAll() = 0;
  // Whether the user may leave the table with no row selected.
  virtual void setAllowsEmptySelection(bool allow) = 0;

  // Selects `row` and keeps the table from being left without a selection.
  void selectRowForbiddingEmpty(int row) {
    selectRow(row);
    setAllowsEmptySelection(false);
  }
  // Allows an empty selection and clears it.
  void clearSelection() {
    setAllowsEmptySelection(true);
    deselectAll();
  }
};
