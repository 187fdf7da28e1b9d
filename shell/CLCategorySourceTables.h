// The sidebar's three tables as GTK tree views: the parent table of group
// icons at the left, and beside it the two child tables, one on screen at a
// time. Each is one column drawn by a CLImageAndTextCell that the sidebar sets
// up for every row. A click on a row runs the table's action; rows selected in
// code, by the keyboard or by a reload run none.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "shell/CLSidebarTableInterface.h"

class CLCategorySource;

// One sidebar table over its tree view. The model holds only row numbers; the
// sidebar answers what each row shows.
class CLSidebarTable : public CLSidebarTableInterface {
 public:
  // `table` is 0 for the parent table, 1 or 2 for the child tables.
  CLSidebarTable(Gtk::TreeView& view, const std::shared_ptr<CLCategorySource>& source, int table, int rowHeight);
  ~CLSidebarTable() override;

  void reloadData() override;
  int selectedRow() const override;
  void selectRow(int row) override;
  void deselectAll() override;
  void setAllowsEmptySelection(bool allow) override;

  Gtk::TreeView& view() { return view_; }
  int rowHeight() const { return rowHeight_; }

 private:
  void setUpRow(Gtk::CellRenderer* renderer, const Gtk::TreeModel::iterator& row);
  bool onButtonRelease(GdkEventButton* event);

  Gtk::TreeView& view_;
  std::weak_ptr<CLCategorySource> source_;
  int table_;
  int rowHeight_;
  Gtk::TreeModelColumn<int> rowColumn_;
  Gtk::TreeModelColumnRecord record_;
  Glib::RefPtr<Gtk::ListStore> store_;
  Gtk::TreeViewColumn* column_ = nullptr;
  Gtk::CellRenderer* renderer_ = nullptr;
  std::vector<sigc::connection> connections_;
  sigc::connection pendingAction_;
};

// The sidebar's widgets inside its place in the main window, with the tables
// connected to the sidebar controller.
class CLSidebarTables {
 public:
  static constexpr int kParentRowHeight = 56;
  static constexpr int kParentTableWidth = 60;
  static constexpr int kChildRowHeight = 22;

  CLSidebarTables(Gtk::Box& place, const std::shared_ptr<CLCategorySource>& source);
  ~CLSidebarTables();
  CLSidebarTables(const CLSidebarTables&) = delete;
  CLSidebarTables& operator=(const CLSidebarTables&) = delete;

  Gtk::TreeView& parentView() { return parentView_; }
  Gtk::TreeView& childView(int table) { return table == 1 ? child1View_ : child2View_; }
  Gtk::Stack& childStack() { return childStack_; }

 private:
  std::weak_ptr<CLCategorySource> source_;
  Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::TreeView parentView_;
  Gtk::Stack childStack_;
  Gtk::ScrolledWindow child1Scroll_, child2Scroll_;
  Gtk::TreeView child1View_, child2View_;
  std::shared_ptr<CLSidebarTable> parent_, child1_, child2_;
};
