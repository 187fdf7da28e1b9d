// A game list on its table: the GTK side of CLDefaultTableController. The
// binding implements CLTableViewInterface over a CLDefaultTableView and feeds
// the view from the list:
//
// - the view's model is one int column, the row index, sized to the list's
//   count on every reload; each column's cell-data function asks the list for
//   that row (the text, the image and the action cell's state) and sets up the
//   column's one cell;
// - columns are found by their identifiers ("image", "title", "last",
//   "genre", "action"); header clicks sort, and the sort indicator shows in
//   the column's header cell;
// - pointer motion and leaving the rows report the row under the mouse; the
//   table's map and unmap start and stop the list's ring timer;
// - a press on the action cell's first segment performs the row's status
//   action on release, one on its second segment opens the row menu, brought
//   up to date for the selected row just before; a double click sends
//   "onDoubleClick:";
// - rows are dragged within the table under the list's own drag type (same
//   widget only, the row index as decimal text); file drops ("text/uri-list")
//   are handed to the list as file names;
// - a column the user moves is reported on the default centre as
//   NSTableViewColumnDidMoveNotification, so the other lists' tables follow.
//
// A window layout binds each list once its table and row menu exist, then
// wakes the list:
//
//     CLGameTableBinding::bind(tableView, list, &rowMenu);   // or nullptr: the standard menu
//     list->awakeFromNib();                                   // loads the file, reloads the table
//
// The table owns its binding; both go when the table is destroyed. The list
// is not owned (the layout owns it) and hears nothing after it has gone.
#pragma once

#include <gtkmm/liststore.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/separatormenuitem.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library/CLDefaultTableController.h"
#include "library/CLDefaultTableView.h"
#include "library/CLTableViewInterface.h"

class CLSegmentedCell;
namespace platform::ui {
class CLImageCell;
}

// One column the binding makes: its identifier, header title and width.
struct CLGameTableColumn {
  std::string identifier;
  std::string title;
  int width = 100;
};

class CLGameTableBinding : public CLTableViewInterface {
 public:
  // Rows are as tall as the box shots.
  static constexpr int kRowHeight = CLDefaultTableController::kImageCellDrawSize;
  // The action the action cell's first segment sends.
  static constexpr const char* kStatusDefaultAction = "onActionStatusDefault:";

  // The five columns of the game lists, in their first order.
  static std::vector<CLGameTableColumn> standardColumns();

  // Connects the list and its table: the list's table outlet, the columns and
  // their cells (the image cell at the list's draw size with its mask), the
  // drag types, the double click, the row menu (nullptr: the standard one,
  // owned by the binding) and the in-window reports. The list must have its
  // drag type. Call the list's awakeFromNib afterwards.
  static std::shared_ptr<CLGameTableBinding> bind(CLDefaultTableView& view,
                                                  const std::shared_ptr<CLDefaultTableController>& controller,
                                                  Gtk::Menu* rowMenu = nullptr,
                                                  const std::vector<CLGameTableColumn>& columns = standardColumns());
  // The binding of a table, or null.
  static std::shared_ptr<CLGameTableBinding> forView(Gtk::TreeView& view);

  ~CLGameTableBinding() override;

  // ---- CLTableViewInterface ----
  void reloadData() override;
  void setNeedsDisplay() override;
  void setNeedsDisplayInRow(int row) override;
  void setNeedsDisplayInColumn(const std::string& identifier) override;
  int selectedRow() const override;
  void selectRow(int row) override;
  void deselectAll() override;
  int clickedRow() const override { return clickedRow_; }
  std::string clickedColumn() const override { return clickedColumn_; }
  std::vector<std::string> columnIdentifiers() const override;
  void moveColumn(int from, int to) override;
  void setIndicatorImage(const std::string& columnIdentifier, const std::string& imageName) override;

  // ---- Columns ----
  static std::string columnIdentifier(Gtk::TreeViewColumn& column);
  Gtk::TreeViewColumn* columnWithIdentifier(const std::string& identifier) const;
  // The single move of one column that turns the order `before` into `after`
  // (old index, new index); nothing when the orders differ otherwise.
  static std::optional<std::pair<int, int>> columnMove(const std::vector<std::string>& before,
                                                       const std::vector<std::string>& after);

  // ---- Row menu ----
  // The tag of a row-menu item (-1: none). Items of a layout's menu carry
  // their tags this way; the binding sends each tagged item's action.
  static void setMenuItemTag(Gtk::MenuItem& item, int tag);
  static int menuItemTag(Gtk::MenuItem& item);
  Gtk::Menu& rowMenu() { return *menu_; }
  // Brings the menu up to date for the selected row: separators where the
  // list puts them, every item shown, hidden and retitled as the list says.
  void updateRowMenu();

  // ---- Drops ----
  // A drop that arrived: the types the drag offers, the type of the data and
  // the data, at (x, y) in the table widget's coordinates. Hands it to the
  // list as "on a row" or "above a row" and answers the list's answer.
  bool dropReceived(const std::vector<std::string>& offeredTypes, const std::string& type, const std::string& data,
                    int x, int y);
  // The dragged rows as they travel, and back (nothing from anything else).
  static std::string encodeRows(const std::vector<int64_t>& rows);
  static std::optional<std::vector<int64_t>> decodeRows(const std::string& data);

  CLDefaultTableView* view() const { return view_; }
  std::shared_ptr<CLDefaultTableController> controller() const { return controller_.lock(); }
  CLSegmentedCell* actionCell() const { return actionCell_; }
  platform::ui::CLImageCell* imageCell() const { return imageCell_; }

 private:
  class Columns : public Gtk::TreeModel::ColumnRecord {
   public:
    Columns() { add(row); }
    Gtk::TreeModelColumn<int> row;
  };

  CLGameTableBinding(CLDefaultTableView& view, const std::shared_ptr<CLDefaultTableController>& controller);
  void addColumn(const CLGameTableColumn& spec);
  template <class Set>
  Gtk::TreeViewColumn::SlotTreeCellData cellData(Set set);
  void setUpDragAndDrop();
  void setUpRowMenu(Gtk::Menu* rowMenu);
  void connectSignals();
  void detach();
  int rowCount() const;
  int rowOf(const Gtk::TreeModel::iterator& it) const;
  // The row at (x, y) of the bin window and its column, or -1.
  int rowAt(double x, double y, Gtk::TreeViewColumn** column = nullptr) const;
  bool isBinWindow(GdkWindow* window) const;
  platform::ui::CellRect actionCellFrame(int row);
  bool onButtonPress(GdkEventButton* event);
  bool onButtonRelease(GdkEventButton* event);
  void onColumnsChanged();

  CLDefaultTableView* view_;
  // The same table, for letting go of it while it is destroyed.
  GtkTreeView* viewObject_;
  std::weak_ptr<CLDefaultTableController> controller_;
  Columns columns_;
  Glib::RefPtr<Gtk::ListStore> store_;
  Gtk::TreeViewColumn* actionColumn_ = nullptr;
  CLSegmentedCell* actionCell_ = nullptr;
  platform::ui::CLImageCell* imageCell_ = nullptr;
  std::vector<std::string> columnOrder_;
  int clickedRow_ = -1;
  std::string clickedColumn_;
  // The action cell's first segment while the mouse is down on it.
  int pressedRow_ = -1;
  std::unique_ptr<Gtk::Menu> ownMenu_;
  Gtk::Menu* menu_ = nullptr;
  // Declared after the menu, so they leave it before it goes.
  Gtk::SeparatorMenuItem mSeparator1;
  Gtk::SeparatorMenuItem mSeparator2;
  std::vector<sigc::connection> connections_;
};
