#include "library/CLMouseOverTableController.h"

void CLMouseOverTableController::mouseEntered(int row) {
  if (row < 0) {
    mouseExited();
    return;
  }
  if (row == mMouseOverRow) return;
  int left = mMouseOverRow;
  mMouseOverRow = row;
  if (auto view = tableView()) {
    if (left >= 0) view->setNeedsDisplayInRow(left);
    view->setNeedsDisplayInRow(row);
  }
}

void CLMouseOverTableController::mouseExited() {
  int left = mMouseOverRow;
  mMouseOverRow = -1;
  if (left < 0) return;
  if (auto view = tableView()) view->setNeedsDisplayInRow(left);
}
