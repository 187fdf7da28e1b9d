// What the list tests share: a table that records what its controller asks of
// it, a plain list with its profile file in the temporary home, and records of
// the kinds the lists hold.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/CLAlertManager.h"
#include "core/CLConfigurationManager.h"
#include "core/CLGame.h"
#include "library/CLDefaultTableController.h"
#include "library/CLTableViewInterface.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

namespace listtest {

// A table as the GTK binding drives it: moving a column reports the move, as
// the tree view's "columns-changed" does for every move, the controller's own
// included.
class FakeTableView : public CLTableViewInterface {
 public:
  void reloadData() override { ++reloads; }
  void setNeedsDisplay() override { ++redraws; }
  void setNeedsDisplayInRow(int row) override { rowRedraws.push_back(row); }
  void setNeedsDisplayInColumn(const std::string& identifier) override { columnRedraws.push_back(identifier); }
  int selectedRow() const override { return selected; }
  void selectRow(int row) override { selected = row; }
  void deselectAll() override {
    selected = -1;
    ++deselects;
  }
  int clickedRow() const override { return clicked; }
  std::string clickedColumn() const override { return clickedColumnId; }
  std::vector<std::string> columnIdentifiers() const override { return columns; }
  void moveColumn(int from, int to) override {
    std::string id = columns[static_cast<size_t>(from)];
    columns.erase(columns.begin() + from);
    columns.insert(columns.begin() + to, id);
    ++moves;
    platform::NotificationCenter::defaultCenter().post(
        NSTableViewColumnDidMoveNotification, platform::Value(shared_from_this()),
        platform::Dictionary{{NSOldColumn, platform::Value(from)}, {NSNewColumn, platform::Value(to)}});
  }
  void setIndicatorImage(const std::string& column, const std::string& image) override { indicators[column] = image; }

  int reloads = 0, redraws = 0, deselects = 0, moves = 0;
  std::vector<int> rowRedraws;
  std::vector<std::string> columnRedraws;
  int selected = -1, clicked = -1;
  std::string clickedColumnId;
  std::vector<std::string> columns{kCLColumnImage, kCLColumnTitle, kCLColumnLast, kCLColumnGenre, kCLColumnAction};
  std::map<std::string, std::string> indicators;
};

// A list as a concrete list class sets itself up: its own file and drag type.
class TestList : public CLDefaultTableController {
 public:
  explicit TestList(std::string path, std::string dataType = "TestTableViewDataType") {
    mProfilePath = std::move(path);
    mTableViewDataType = std::move(dataType);
  }
  void setItems(std::vector<CLGameRef> items) {
    std::lock_guard lock(_itemsLock);
    _items = std::move(items);
  }
  std::recursive_mutex& itemsLock() { return _itemsLock; }
};

inline CLGameRef makeGame(const std::string& productID, const std::string& title, const char* status = "",
                          const std::string& boxshot = "", const std::string& appType = "A") {
  CLGameRef g = CLGame::initWithProductID(productID, title, false, appType, boxshot, "");
  if (*status) g->setStatus(status);
  return g;
}

// The titles of the records a profile file holds, in file order.
inline std::vector<std::string> savedTitles(const std::string& path) {
  std::vector<std::string> out;
  auto root = platform::readPropertyListFile(path);
  if (!root || !root->array()) return out;
  for (const platform::Value& v : *root->array())
    if (const platform::Data* d = v.data()) out.push_back(CLGame::gameWithArchivedData(*d)->title());
  return out;
}

// The alerts queued after a point: each is answered once by newAlerts().
class AlertWatch {
 public:
  // Everything queued until now counts as seen.
  AlertWatch() { newAlerts(); }
  static AlertWatch fromNow() { return AlertWatch(); }
  std::vector<CLAlertContextRef> newAlerts() {
    std::vector<CLAlertContextRef> out;
    for (const auto& a : CLAlertManager::panelManager()->queuedAlerts())
      if (seen_.insert(a.get()).second) out.push_back(a);
    return out;
  }
  std::vector<std::string> newAlertTitles() {
    std::vector<std::string> titles;
    for (const auto& a : newAlerts()) titles.push_back(a->mTitle);
    return titles;
  }

 private:
  std::set<const CLAlertManagerContextInfo*> seen_;
};

// A temporary home with the configuration manager following it, the status rows
// built (the shell builds them when the main window starts) and the defaults
// left as they were found.
class ListTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    platform::UserDefaults::resetStandardUserDefaults();
    CLConfigurationManager::resetDefaultManager();
    CLGame::loadStatusImages();
  }
  void TearDown() override {
    CLConfigurationManager::resetDefaultManager();
    platform::UserDefaults::resetStandardUserDefaults();
    TempHomeTest::TearDown();
  }
  std::string profilePath(const std::string& name = "Games.plist") {
    return *CLConfigurationManager::defaultManager()->gamesPlistDirectory() + "/" + name;
  }
  // A list with a table, as the layout connects them.
  std::shared_ptr<TestList> makeList(const std::string& name = "Games.plist",
                                     const std::string& dataType = "TestTableViewDataType") {
    auto list = std::make_shared<TestList>(profilePath(name), dataType);
    auto view = std::make_shared<FakeTableView>();
    list->setTableView(view);
    views.push_back(view);
    return list;
  }
  FakeTableView& viewOf(const std::shared_ptr<TestList>& list) {
    return *std::static_pointer_cast<FakeTableView>(list->tableView());
  }
  static std::vector<std::string> titles(const CLDefaultTableController& list) {
    std::vector<std::string> out;
    for (const CLGameRef& g : list.copyItems()) out.push_back(g->title());
    return out;
  }

  std::vector<std::shared_ptr<FakeTableView>> views;
};

}  // namespace listtest
