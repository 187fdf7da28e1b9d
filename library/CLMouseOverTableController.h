// The base of every controller that drives a table: it holds the table and
// tracks the row under the mouse, which the action column uses to show its
// buttons on that row only (the "DynamicActionButtons" preference).
#pragma once

#include <memory>

#include "library/CLTableViewInterface.h"
#include "platform/Value.h"

class CLMouseOverTableController : public platform::Object {
 public:
  CLMouseOverTableController() = default;
  ~CLMouseOverTableController() override = default;
  CLMouseOverTableController(const CLMouseOverTableController&) = delete;
  CLMouseOverTableController& operator=(const CLMouseOverTableController&) = delete;

  // The table outlet; not owned.
  void setTableView(const std::shared_ptr<CLTableViewInterface>& tableView) { mTableView = tableView; }
  std::shared_ptr<CLTableViewInterface> tableView() const { return mTableView.lock(); }

  // The row under the mouse, -1 when none. The table reports the pointer
  // entering a row and leaving the rows; both redraw the rows concerned.
  int mouseOverRow() const { return mMouseOverRow; }
  void mouseEntered(int row);
  void mouseExited();

 protected:
  std::weak_ptr<CLTableViewInterface> mTableView;
  int mMouseOverRow = -1;
};
