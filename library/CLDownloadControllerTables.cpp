// What the Downloads table and the sidebar's overall-progress row show. Until
// the tables are built the Downloads table has one plain row per job, the
// sidebar row stays hidden and the menu items are invalid.
#include "library/CLDownloadController.h"

void CLDownloadController::setTableViewIsInWindow(bool) {}

void CLDownloadController::animateActionColumn() {}

int CLDownloadController::numberOfRowsInTableView(const CLTableViewInterface& table) {
  return &table == tableView().get() ? static_cast<int>(count()) : 0;
}

bool CLDownloadController::shouldSelectRow(const CLTableViewInterface& table, int) const {
  return &table == tableView().get();
}

std::optional<std::string> CLDownloadController::objectValueForTableColumn(const CLTableViewInterface&,
                                                                           const std::string&, int) const {
  return std::nullopt;
}

std::optional<CLImageCellContent> CLDownloadController::imageCellForRow(int) const { return std::nullopt; }

std::optional<CLDownloadProgressCellContent> CLDownloadController::progressCellForRow(int) const {
  return std::nullopt;
}

std::optional<CLActionCellContent> CLDownloadController::actionCellForRow(int) const { return std::nullopt; }

CLDownloadProgressCellContent CLDownloadController::globalProgressCell() const { return {}; }

CLDownloadMenuItemState CLDownloadController::validateMenuItem(int) const { return {}; }
