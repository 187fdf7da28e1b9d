// The downloads list on its two tables: the GTK side of CLDownloadController.
// The list is no game list (it has no profile file, no sorting and no drag
// and drop, and its rows are download jobs), so it has a binding of its own
// beside CLGameTableBinding, on the same base:
//
// - the Downloads table has the columns "image", "title", "progress" and
//   "action"; its rows can be selected, the pointer reports the row under the
//   mouse, its map and unmap start and stop the list's ring timer, a press on
//   the action cell's first segment performs the row's default action on
//   release and one on its second segment opens the row menu;
// - the sidebar's table has the one column "globalProgress" with the overall
//   progress cell; nothing in it can be selected.
//
// A window layout binds both tables once they exist, then wakes the list:
//
//     CLDownloadTableBinding::bindDownloadsTable(downloadsView, list, &rowMenu);  // or nullptr
//     CLDownloadTableBinding::bindGlobalProgressTable(sidebarProgressView, list);
//     list->awakeFromNib();
//
// Row-menu items carry their tags through CLTableBinding::setMenuItemTag:
// kMenuTagToggle pauses and resumes, kMenuTagRetry retries, kMenuTagCancel
// asks to cancel.
#pragma once

#include <gtkmm/menu.h>
#include <gtkmm/treeview.h>

#include <memory>
#include <string>
#include <vector>

#include "library/CLDefaultTableView.h"
#include "library/CLDownloadController.h"
#include "library/CLTableBinding.h"

class CLProgressCell;
class CLGlobalProgressCell;

class CLDownloadTableBinding : public CLTableBinding {
 public:
  // Rows of the Downloads table are as tall as the box shots.
  static constexpr int kRowHeight = CLDefaultTableController::kImageCellDrawSize;
  // The row menu's cancel item; its tag is none of those the list validates.
  static constexpr int kMenuTagCancel = 2;

  // The four columns of the Downloads table, in their order.
  static std::vector<CLGameTableColumn> downloadsColumns();
  // The action a row-menu item of that tag sends, or "" for none.
  static std::string actionForMenuTag(int tag);

  // Connects the list and its Downloads table: the list's table outlet, the
  // columns and their cells, the row menu (nullptr: the standard one, owned
  // by the binding) and the in-window reports.
  static std::shared_ptr<CLDownloadTableBinding> bindDownloadsTable(CLDefaultTableView& view,
                                                                    const std::shared_ptr<CLDownloadController>& list,
                                                                    Gtk::Menu* rowMenu = nullptr);
  // Connects the list and the sidebar's overall-progress table.
  static std::shared_ptr<CLDownloadTableBinding> bindGlobalProgressTable(
      Gtk::TreeView& view, const std::shared_ptr<CLDownloadController>& list);
  // The binding of a table, or null.
  static std::shared_ptr<CLDownloadTableBinding> forView(Gtk::TreeView& view);

  // ---- CLTableViewInterface ----
  // The columns stay where the layout put them; there is no sorting.
  void moveColumn(int, int) override {}
  void setIndicatorImage(const std::string&, const std::string&) override {}

  // Every item shown first, then hidden and disabled, or retitled, as the
  // list says for the selected row.
  void updateRowMenu() override;

  Gtk::TreeView* view() const { return view_; }
  std::shared_ptr<CLDownloadController> controller() const { return controller_.lock(); }
  CLProgressCell* progressCell() const { return progressCell_; }
  CLGlobalProgressCell* globalProgressCell() const { return globalProgressCell_; }

 protected:
  int numberOfRows() override;
  std::shared_ptr<CLMouseOverTableController> mouseController() const override { return controller(); }
  void sendAction(const std::string& action) override;

 private:
  CLDownloadTableBinding(Gtk::TreeView& view, const std::shared_ptr<CLDownloadController>& list);
  static std::shared_ptr<CLDownloadTableBinding> make(Gtk::TreeView& view,
                                                      const std::shared_ptr<CLDownloadController>& list);
  void addColumn(const CLGameTableColumn& spec);

  std::weak_ptr<CLDownloadController> controller_;
  CLProgressCell* progressCell_ = nullptr;
  CLGlobalProgressCell* globalProgressCell_ = nullptr;
};
