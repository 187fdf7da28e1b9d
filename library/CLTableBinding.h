// What every list table of the library shares on its GTK side, whatever list
// drives it: CLTableViewInterface over a Gtk::TreeView whose model is one int
// column (the row index, sized to the list's row count on every reload), the
// columns found by their identifiers, the row under the pointer reported to
// the list, and the action cell's buttons: a press on the first segment
// performs the cell's action on release on the same segment, one on the
// second opens the row menu, brought up to date for the selected row just
// before.
//
// CLGameTableBinding (the game lists) and CLDownloadTableBinding (the
// downloads list) build their columns and menus on this. The table owns its
// binding; both go when the table is destroyed.
#pragma once

#include <gtkmm/liststore.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library/CLDefaultTableController.h"
#include "library/CLMouseOverTableController.h"
#include "library/CLTableViewInterface.h"

#include "library/CLSegmentedCell.h"
#include "platform/ui/CLImageCell.h"

// One column a binding makes: its identifier, header title and width.
struct CLGameTableColumn {
  std::string identifier;
  std::string title;
  int width = 100;
};

class CLTableBinding : public CLTableViewInterface {
 public:
  // The action the action cell's first segment sends.
  static constexpr const char* kStatusDefaultAction = "onActionStatusDefault:";

  ~CLTableBinding() override;

  // The binding of a table, or null.
  static std::shared_ptr<CLTableBinding> bindingOf(Gtk::TreeView& view);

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

  // ---- Columns ----
  static std::string columnIdentifier(Gtk::TreeViewColumn& column);
  Gtk::TreeViewColumn* columnWithIdentifier(const std::string& identifier) const;

  // ---- Row menu ----
  // The tag of a row-menu item (-1: none). Items of a layout's menu carry
  // their tags this way; the binding sends each tagged item's action.
  static void setMenuItemTag(Gtk::MenuItem& item, int tag);
  static int menuItemTag(Gtk::MenuItem& item);
  Gtk::Menu& rowMenu() { return *menu_; }
  // Brings the menu up to date for the selected row.
  virtual void updateRowMenu() = 0;

  CLSegmentedCell* actionCell() const { return actionCell_; }
  platform::ui::CLImageCell* imageCell() const { return imageCell_; }

 protected:
  class Columns : public Gtk::TreeModel::ColumnRecord {
   public:
    Columns() { add(row); }
    Gtk::TreeModelColumn<int> row;
  };

  explicit CLTableBinding(Gtk::TreeView& view);
  // Gives the binding to its table (no table has two) and the table its
  // model: one row per list row, one selected at most.
  static void attach(const std::shared_ptr<CLTableBinding>& binding, Gtk::TreeView& view);
  // Lets go of the table: signals, and the menu attached to it.
  void detach();

  // What the list answers: its row count for this table, the row under the
  // pointer, and the actions the buttons and menu items send.
  virtual int numberOfRows() = 0;
  virtual std::shared_ptr<CLMouseOverTableController> mouseController() const = 0;
  virtual void sendAction(const std::string& action) = 0;

  // A column with its identifier, fixed width and title, not yet added.
  static Gtk::TreeViewColumn* newColumn(const CLGameTableColumn& spec);
  // The image cell at the lists' draw size with their mask, packed into the column.
  platform::ui::CLImageCellRenderer& packImageCell(Gtk::TreeViewColumn& column);
  // The action cell, packed into the column, which becomes the action column.
  CLSegmentedCellRenderer& packActionCell(Gtk::TreeViewColumn& column);

  // The cell-data function of one column: `set(list, row)` sets the column's
  // one cell up for the row about to be drawn, while the binding and its
  // list are there.
  template <class Self, class Set>
  Gtk::TreeViewColumn::SlotTreeCellData cellData(Set set) {
    std::weak_ptr<Self> weak = std::static_pointer_cast<Self>(shared_from_this());
    return [weak, set](Gtk::CellRenderer*, const Gtk::TreeModel::iterator& it) {
      auto self = weak.lock();
      if (auto list = self ? self->controller() : nullptr) set(*list, self->rowOf(it));
    };
  }

  // A double click on a row: it becomes the clicked row and column, then
  // `activated(list, sender)` runs, the binding as sender, while the binding
  // and its list are there.
  template <class Self, class Activated>
  void connectDoubleClick(Activated activated) {
    std::weak_ptr<Self> weak = std::static_pointer_cast<Self>(shared_from_this());
    connections_.push_back(view_->signal_row_activated().connect(
        [weak, activated](const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn* column) {
          auto self = weak.lock();
          auto list = self ? self->controller() : nullptr;
          if (!list) return;
          self->clickedRow_ = path.empty() ? -1 : path[0];
          self->clickedColumn_ = column ? columnIdentifier(*column) : "";
          activated(*list, platform::Value(self->shared_from_this()));
        }));
  }
  // A click on the column's header is the list's didClickTableColumn.
  template <class Self>
  void connectHeaderClick(Gtk::TreeViewColumn& column) {
    std::weak_ptr<Self> weak = std::static_pointer_cast<Self>(shared_from_this());
    connections_.push_back(column.signal_clicked().connect([weak, id = columnIdentifier(column)] {
      if (auto self = weak.lock())
        if (auto list = self->controller()) list->didClickTableColumn(id);
    }));
  }

  // The row menu: the layout's, or one made of the standard entries (tag,
  // title); every tagged item sends `actionForTag(tag)` when it is not empty.
  void setUpRowMenu(Gtk::Menu* rowMenu, const std::vector<std::pair<int, std::string>>& standardEntries,
                    const std::function<std::string(int)>& actionForTag);
  // The presses on the action cell, and the pointer's row.
  void connectMouse();

  int rowCount() const;
  int rowOf(const Gtk::TreeModel::iterator& it) const;
  // The row at (x, y) of the bin window and its column, or -1.
  int rowAt(double x, double y, Gtk::TreeViewColumn** column = nullptr) const;
  bool isBinWindow(GdkWindow* window) const;
  platform::ui::CellRect actionCellFrame(int row);
  // The row whose first segment is held down, -1 for none.
  int pressedRow() const { return pressedRow_; }

  Gtk::TreeView* view_;
  // The same table, for letting go of it while it is destroyed.
  GtkTreeView* viewObject_;
  Columns columns_;
  Glib::RefPtr<Gtk::ListStore> store_;
  Gtk::TreeViewColumn* actionColumn_ = nullptr;
  CLSegmentedCell* actionCell_ = nullptr;
  platform::ui::CLImageCell* imageCell_ = nullptr;
  int clickedRow_ = -1;
  std::string clickedColumn_;
  std::unique_ptr<Gtk::Menu> ownMenu_;
  Gtk::Menu* menu_ = nullptr;
  std::vector<sigc::connection> connections_;

 private:
  bool onButtonPress(GdkEventButton* event);
  bool onButtonRelease(GdkEventButton* event);

  int pressedRow_ = -1;
};
