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

#include <gtkmm/menu.h>
#include <gtkmm/separatormenuitem.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library/CLDefaultTableController.h"
#include "library/CLDefaultTableView.h"
#include "library/CLTableBinding.h"

class CLGameTableBinding : public CLTableBinding {
 public:
  // Rows are as tall as the box shots.
  static constexpr int kRowHeight = CLDefaultTableController::kImageCellDrawSize;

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
  void moveColumn(int from, int to) override;
  void setIndicatorImage(const std::string& columnIdentifier, const std::string& imageName) override;

  // ---- Columns ----
  // The single move of one column that turns the order `before` into `after`
  // (old index, new index); nothing when the orders differ otherwise.
  static std::optional<std::pair<int, int>> columnMove(const std::vector<std::string>& before,
                                                       const std::vector<std::string>& after);

  // ---- Row menu ----
  // Brings the menu up to date for the selected row: separators where the
  // list puts them, every item shown, hidden and retitled as the list says.
  void updateRowMenu() override;

  // ---- Drops ----
  // A drop that arrived: the types the drag offers, the type of the data and
  // the data, at (x, y) in the table widget's coordinates. Hands it to the
  // list as "on a row" or "above a row" and answers the list's answer.
  bool dropReceived(const std::vector<std::string>& offeredTypes, const std::string& type, const std::string& data,
                    int x, int y);
  // The dragged rows as they travel, and back (nothing from anything else).
  static std::string encodeRows(const std::vector<int64_t>& rows);
  static std::optional<std::vector<int64_t>> decodeRows(const std::string& data);

  // The image an image cell shows for a list's answer: a file of the images
  // folder (decoded once while the file stays as it was; one that does not
  // decode shows "tbl_boxshot_missing"), a placeholder, or a bundle image.
  static platform::ui::PixbufRef imageForContent(const CLImageCellContent& content);
  // An image file of the images folder, decoded as for the image column; empty
  // when it is not there or does not decode.
  static platform::ui::PixbufRef imageOfFile(const std::string& path);

  CLDefaultTableView* view() const { return static_cast<CLDefaultTableView*>(view_); }
  std::shared_ptr<CLDefaultTableController> controller() const { return controller_.lock(); }

 protected:
  int numberOfRows() override;
  std::shared_ptr<CLMouseOverTableController> mouseController() const override { return controller(); }
  void sendAction(const std::string& action) override;

 private:
  CLGameTableBinding(CLDefaultTableView& view, const std::shared_ptr<CLDefaultTableController>& controller);
  void addColumn(const CLGameTableColumn& spec);
  void setUpDragAndDrop();
  void connectSignals();
  void onColumnsChanged();

  std::weak_ptr<CLDefaultTableController> controller_;
  std::vector<std::string> columnOrder_;
  // Destroyed before the base class lets go of the menu, so they leave it first.
  Gtk::SeparatorMenuItem mSeparator1;
  Gtk::SeparatorMenuItem mSeparator2;
};
