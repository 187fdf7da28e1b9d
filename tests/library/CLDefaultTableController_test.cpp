#include "library/CLDefaultTableController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/CLDownloadListHook.h"
#include "core/CLImageDownloader.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Timers.h"
#include "tests/core/StoreClientTest.h"
#include "tests/library/ListFakes.h"

namespace fs = std::filesystem;
using listtest::FakeTableView;
using listtest::makeGame;
using listtest::savedTitles;
using platform::Value;

namespace {

class TableControllerTest : public listtest::ListTest {};

TEST_F(TableControllerTest, RecordQueriesGoByIdentityOrProductID) {
  auto list = makeList();
  CLGameRef a = makeGame("1001", "Alpha");
  CLGameRef b = makeGame("1002", "Beta");
  list->setItems({a, b});
  EXPECT_TRUE(list->containsProductDict(*a));
  // Equal fields do not make the same record.
  EXPECT_FALSE(list->containsProductDict(*a->copy()));
  EXPECT_TRUE(list->containsGameWithProductID("1002"));
  EXPECT_FALSE(list->containsGameWithProductID("1003"));
  EXPECT_EQ(list->titleForProductID("1002"), "Beta");
  EXPECT_EQ(list->titleForProductID("1003"), std::nullopt);
  EXPECT_EQ(list->countItems(), 2u);
  EXPECT_EQ(list->numberOfRowsInTableView(), 2);
  EXPECT_EQ(list->itemAtRow(1), b);
  EXPECT_EQ(list->itemAtRow(2), nullptr);
  EXPECT_EQ(list->itemAtRow(-1), nullptr);
  // The copy shares the records but not the array.
  std::vector<CLGameRef> copy = list->copyItems();
  copy.pop_back();
  EXPECT_EQ(list->countItems(), 2u);
  EXPECT_EQ(copy[0], a);
  platform::Array pruned = list->itemsAsPrunedDictionaries();
  ASSERT_EQ(pruned.size(), 2u);
  for (const auto& [key, value] : *pruned[0].dictionary()) EXPECT_FALSE(value.isNull()) << key;
  EXPECT_EQ(pruned[1].dictionary()->get("productID"), Value("1002"));
}

TEST_F(TableControllerTest, SortsByTheClickedColumnInItsOwnDirection) {
  auto list = makeList();
  CLGameRef b = makeGame("2", "beta");
  CLGameRef c = makeGame("3", "Gamma");
  CLGameRef a = makeGame("1", "alpha");
  b->setCategoryName("Strategy");
  c->setCategoryName("Action");
  a->setCategoryName("Puzzle");
  list->setItems({b, c, a});
  FakeTableView& view = viewOf(list);
  struct Click {
    const char* column;
    std::vector<std::string> order;
    const char* indicator;  // on the clicked column; "" when the click did not sort
  } clicks[] = {
      {"title", {"alpha", "beta", "Gamma"}, "tbl_sort_ascending"},
      {"title", {"Gamma", "beta", "alpha"}, "tbl_sort_descending"},
      {"title", {"alpha", "beta", "Gamma"}, "tbl_sort_ascending"},
      // Another column sorts in its own stored direction.
      {"genre", {"Gamma", "alpha", "beta"}, "tbl_sort_ascending"},
      {"genre", {"beta", "alpha", "Gamma"}, "tbl_sort_descending"},
      // A column that does not sort only becomes the last clicked one...
      {"image", {"beta", "alpha", "Gamma"}, ""},
      // ...so genre next is a first click again: its stored direction, not inverted.
      {"genre", {"beta", "alpha", "Gamma"}, "tbl_sort_descending"},
  };
  int saves = 0;
  for (const Click& click : clicks) {
    SCOPED_TRACE(click.column);
    view.selected = 1;
    int reloads = view.reloads;
    list->didClickTableColumn(click.column);
    EXPECT_EQ(titles(*list), click.order);
    bool sorted = *click.indicator != 0;
    EXPECT_EQ(view.reloads, reloads + (sorted ? 1 : 0));
    if (!sorted) {
      EXPECT_EQ(view.selected, 1);
      continue;
    }
    ++saves;
    EXPECT_EQ(view.selected, -1);
    EXPECT_EQ(savedTitles(list->profilePath()), click.order);
    for (const char* column : {"title", "last", "genre", "action"})
      EXPECT_EQ(view.indicators[column], std::string(column) == click.column ? click.indicator : "") << column;
  }
  EXPECT_EQ(saves, 6);

  // Last played sorts too; a record never played counts as played in 2000.
  a->setLastPlayed(platform::Date{2e9});
  c->setLastPlayed(platform::Date{1e9});
  list->didClickTableColumn("last");
  EXPECT_EQ(titles(*list), (std::vector<std::string>{"beta", "Gamma", "alpha"}));
}

TEST_F(TableControllerTest, DropsMoveTheFirstDraggedRowOnlyWithinTheList) {
  const std::string type = "TestTableViewDataType";
  struct Case {
    const char* name;
    std::vector<std::string> types;
    std::vector<int64_t> rows;
    int target;
    CLDropOperation operation;
    bool accepted;
    std::vector<int> order;  // of the records 0..7 afterwards; empty: unchanged and not saved
  } cases[] = {
      {"row 2 on row 5 exchanges them", {type}, {2}, 5, CLDropOperation::On, true, {0, 1, 5, 3, 4, 2, 6, 7}},
      {"row 2 above row 5", {type}, {2}, 5, CLDropOperation::Above, true, {0, 1, 3, 4, 2, 5, 6, 7}},
      {"row 5 above row 2", {type}, {5}, 2, CLDropOperation::Above, true, {0, 1, 5, 2, 3, 4, 6, 7}},
      {"only the first dragged row moves", {type}, {5, 6}, 2, CLDropOperation::Above, true, {0, 1, 5, 2, 3, 4, 6, 7}},
      {"above the end", {type}, {2}, 8, CLDropOperation::Above, true, {0, 1, 3, 4, 5, 6, 7, 2}},
      {"on itself", {type}, {3}, 3, CLDropOperation::On, true, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"no rows: saved and reloaded", {type}, {}, 3, CLDropOperation::Above, true, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"a dragged row outside the list", {type}, {8}, 3, CLDropOperation::On, true, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"on a row past the end", {type}, {2}, 8, CLDropOperation::On, false, {}},
      {"above a row past the end", {type}, {2}, 9, CLDropOperation::Above, false, {}},
      {"on row -1", {type}, {2}, -1, CLDropOperation::On, false, {}},
      {"rows of another list", {"DemoTableViewDataType"}, {2}, 5, CLDropOperation::On, false, {}},
      {"files only", {"text/uri-list"}, {}, 5, CLDropOperation::On, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = makeList(std::string(c.name) + ".plist");
    std::vector<CLGameRef> records;
    for (int i = 0; i < 8; ++i) records.push_back(makeGame(std::to_string(i), std::to_string(i)));
    list->setItems(records);
    EXPECT_EQ(list->writeRowsWithIndexes(c.rows).type, type);
    EXPECT_EQ(list->acceptDrop(CLTableDrop{c.types, c.rows, {}}, c.target, c.operation), c.accepted);
    std::vector<std::string> expected;
    for (int i : c.order) expected.push_back(std::to_string(i));
    if (c.order.empty()) {
      EXPECT_EQ(titles(*list), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
      EXPECT_FALSE(fs::exists(list->profilePath()));
      EXPECT_EQ(viewOf(list).reloads, 0);
    } else {
      EXPECT_EQ(titles(*list), expected);
      EXPECT_EQ(savedTitles(list->profilePath()), expected);
      EXPECT_EQ(viewOf(list).reloads, 1);
    }
  }

  // An empty list takes a drop without rows: it saves and reloads.
  auto empty = makeList("Empty.plist");
  EXPECT_TRUE(empty->acceptDrop(CLTableDrop{{type}, {}, {}}, 0, CLDropOperation::Above));
  EXPECT_EQ(platform::readPropertyListFile(empty->profilePath()), Value(platform::Array{Value("2")}));
}

TEST_F(TableControllerTest, RowTextsAndImagesFollowTheRecordKind) {
  const std::string images = *CLConfigurationManager::defaultManager()->imageCacheDirectory();
  for (const char* name : {"both.png", "both_m.png", "mono_m.png", "colour.jpg", "icon.icns"})
    ASSERT_TRUE(platform::writeFileAtomically(images + "/" + name, platform::Data{1}));
  // A file one folder up that an unsafe name would reach.
  ASSERT_TRUE(platform::writeFileAtomically(fs::path(images).parent_path().string() + "/outside.png", platform::Data{1}));
  auto downloads = std::make_shared<listtest::FakeDownloadList>();
  downloads->rows = {"listed"};
  CLDownloadListHook::setSharedController(downloads);

  using Source = CLImageCellContent::Source;
  struct Case {
    const char* name;
    std::function<CLGameRef()> make;
    std::string title;
    Source source;
    std::string image;  // file name in the images folder, or the bundle image
    std::string badge;
    bool enabled;
  } cases[] = {
      {"ready game", [] { return makeGame("1", "Ready", CLStatusGameReady.data(), "both.png"); }, "Ready", Source::File,
       "both.png", "", true},
      {"downloading game", [] { return makeGame("1", "Busy", CLStatusDownloadStart.data(), "both.png"); }, "Busy",
       Source::File, "both_m.png", "", false},
      {"account game",
       [] {
         CLGameRef g = makeGame("1", "Cloud", "", "both.png");
         g->setIsAccountGame(true);
         return g;
       },
       "Cloud", Source::File, "both_m.png", "tbl_cloud_badge", false},
      {"back-order",
       [] {
         CLGameRef g = makeGame("1", "Later", "", "mono.png");
         g->setValueForKey("isBackOrder", Value(true));
         return g;
       },
       "Later", Source::File, "mono_m.png", "tbl_cloud_badge", false},
      {"Steam game", [] { return makeGame("1", "Steam", "", "mono.png", "S"); }, "Steam", Source::File, "mono_m.png",
       "tbl_cloud_badge", false},
      {"not playable, colour only", [] { return makeGame("1", "C", CLStatusDownloadStop.data(), "colour.jpg"); }, "C",
       Source::File, "colour.jpg", "", false},
      {"self-installer to install", [] { return makeGame("1", "Own", CLStatusDownloadFinish.data(), "both.png", "I"); },
       "Own\nDouble-click to begin installation.", Source::File, "both.png", "", true},
      {"self-installer to find", [] { return makeGame("1", "Own", CLStatusInstallBegin.data(), "both.png", "J"); },
       "Own\nDouble-click to complete installation.", Source::File, "both.png", "", true},
      {"ready demo", [] { return makeGame("1", "Try", CLStatusDemoReady.data(), "both.png"); }, "Try (demo)",
       Source::File, "both.png", "", true},
      {"purchased demo",
       [] {
         CLGameRef g = makeGame("1", "Bought", CLStatusGameReady.data(), "both.png");
         g->setIsPurchasedDemo(true);
         return g;
       },
       "Bought (demo)", Source::File, "both.png", "", true},
      {"failed download with a row", [] { return makeGame("listed", "Fail", CLStatusDownloadFail.data(), "both.png"); },
       "Fail\nThe download has failed. Select Retry to try again.", Source::File, "both_m.png", "", false},
      {"failed download without a row", [] { return makeGame("gone", "Fail", CLStatusDownloadFail.data(), "both.png"); },
       "Fail", Source::File, "both_m.png", "", false},
      {"hand-added game with its icon",
       [] {
         CLGameRef g = makeGame("", "Mine", CLStatusGameReady.data());
         g->setLocalGameIcon("icon.icns");
         return g;
       },
       "Mine", Source::File, "icon.icns", "", true},
      {"hand-added game whose icon is gone",
       [] {
         CLGameRef g = makeGame("", "Mine", CLStatusGameReady.data());
         g->setLocalGameIcon("gone.icns");
         return g;
       },
       "Mine", Source::BundleImage, "tbl_boxshot_missing", "", true},
      {"no box shot, no icon", [] { return makeGame("", "Bare", CLStatusGameReady.data()); }, "Bare",
       Source::BundleImage, "tbl_boxshot_missing", "", true},
      {"box-shot name leaving the folder", [] { return makeGame("1", "X", CLStatusGameReady.data(), "../outside.png"); },
       "X", Source::BundleImage, "tbl_boxshot_missing", "", true},
      {"icon name leaving the folder",
       [] {
         CLGameRef g = makeGame("", "Y", CLStatusGameReady.data());
         g->setLocalGameIcon("../outside.png");
         return g;
       },
       "Y", Source::BundleImage, "tbl_boxshot_missing", "", true},
  };
  auto list = makeList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list->setItems({c.make()});
    EXPECT_EQ(list->objectValueForTableColumn("title", 0), c.title);
    std::optional<CLImageCellContent> image = list->imageCellForRow(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->source, c.source);
    EXPECT_EQ(image->name, c.source == Source::File ? images + "/" + c.image : c.image);
    EXPECT_EQ(image->badge, c.badge);
    EXPECT_EQ(list->textCellEnabledForRow(0), c.enabled);
    EXPECT_EQ(list->actionCellForRow(0)->inCloud, !c.enabled);
    // Nothing here is fetched: every box shot named is on disk or refused.
    EXPECT_FALSE(CLImageDownloader::isInFlight(list->itemAtRow(0)->boxshot()));
  }
  CLDownloadListHook::setSharedController(nullptr);

  // The other text columns; rows outside the list have no values.
  CLGameRef g = makeGame("1", "T", CLStatusGameReady.data());
  g->setCategoryName("Action");
  list->setItems({g, makeGame("2", "U")});
  EXPECT_EQ(list->objectValueForTableColumn("genre", 0), "Action");
  EXPECT_EQ(list->objectValueForTableColumn("genre", 1), "");
  EXPECT_EQ(list->objectValueForTableColumn("last", 0), "");
  g->setLastPlayed(platform::Date{1.6e9});
  EXPECT_EQ(list->objectValueForTableColumn("last", 0), g->lastPlayedAsString());
  EXPECT_NE(g->lastPlayedAsString(), "");
  EXPECT_EQ(list->objectValueForTableColumn("image", 0), std::nullopt);
  EXPECT_EQ(list->objectValueForTableColumn("action", 0), std::nullopt);
  for (int row : {-1, 2}) {
    EXPECT_EQ(list->objectValueForTableColumn("title", row), std::nullopt);
    EXPECT_FALSE(list->imageCellForRow(row));
    EXPECT_FALSE(list->textCellEnabledForRow(row));
    EXPECT_FALSE(list->actionCellForRow(row));
  }
}

TEST_F(TableControllerTest, TheActionCellFollowsTheStatusAndTheMouse) {
  struct Case {
    const char* status;
    bool downloadingRow;  // the shared "Downloading" row instead of the record's own
    bool ring, segment0, segment1;
  } cases[] = {
      {CLStatusDownloadInitialized.data(), true, false, true, false},
      {CLStatusDownloadStart.data(), true, false, true, false},
      {CLStatusDownloadStop.data(), true, false, true, false},
      {CLStatusDownloadVerify.data(), false, true, false, false},
      {CLStatusInstallBegin.data(), false, true, false, false},
      {CLStatusInstallFinish.data(), false, true, false, false},
      {CLStatusDownloadFail.data(), false, false, true, true},
      {CLStatusGameReady.data(), false, false, true, true},
      {CLStatusMissing.data(), false, false, true, true},
  };
  auto list = makeList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    CLGameRef g = makeGame("1", "T", c.status);
    list->setItems({g});
    std::optional<CLActionCellContent> cell = list->actionCellForRow(0);
    ASSERT_TRUE(cell && cell->statusDict);
    EXPECT_EQ(cell->statusDict, c.downloadingRow ? &CLGame::downloadingStatusDict() : &g->statusDict());
    EXPECT_EQ(cell->showProgressIndicator, c.ring);
    EXPECT_EQ(cell->segment0Enabled, c.segment0);
    EXPECT_EQ(cell->segment1Enabled, c.segment1);
    EXPECT_FALSE(cell->hidden);
  }

  // With "DynamicActionButtons", only the row under the mouse shows its buttons.
  list->setItems({makeGame("1", "A", CLStatusGameReady.data()), makeGame("2", "B", CLStatusGameReady.data()),
                  makeGame("3", "C", CLStatusGameReady.data())});
  platform::UserDefaults::standardUserDefaults().setBool(true, CLDefaultTableController::kDynamicActionButtonsKey);
  FakeTableView& view = viewOf(list);
  auto hidden = [&] {
    std::vector<bool> out;
    for (int row = 0; row < 3; ++row) out.push_back(list->actionCellForRow(row)->hidden);
    return out;
  };
  EXPECT_EQ(hidden(), (std::vector<bool>{true, true, true}));
  list->mouseEntered(1);
  EXPECT_EQ(hidden(), (std::vector<bool>{true, false, true}));
  list->mouseEntered(2);
  EXPECT_EQ(hidden(), (std::vector<bool>{true, true, false}));
  list->mouseExited();
  EXPECT_EQ(list->mouseOverRow(), -1);
  EXPECT_EQ(view.rowRedraws, (std::vector<int>{1, 1, 2, 2}));
  platform::UserDefaults::standardUserDefaults().setBool(false, CLDefaultTableController::kDynamicActionButtonsKey);
  list->mouseEntered(0);
  EXPECT_EQ(hidden(), (std::vector<bool>{false, false, false}));
}

TEST_F(TableControllerTest, TheSelectionIsTheOneTheTableLastReported) {
  auto list = makeList();
  list->setItems({makeGame("1", "A"), makeGame("2", "B")});
  FakeTableView& view = viewOf(list);
  EXPECT_EQ(list->lastSelectedRow(), -2);
  struct Case {
    int tableRow;
    int stored;
  } cases[] = {{1, 1}, {0, 0}, {-1, -2}, {2, -2}, {7, -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tableRow);
    view.selected = c.tableRow;
    list->tableViewSelectionDidChange();
    EXPECT_EQ(list->lastSelectedRow(), c.stored);
    EXPECT_EQ(list->allowCellInput(), c.tableRow == c.stored);
  }
  view.selected = 1;
  list->tableViewSelectionDidChange();
  view.selected = 0;
  EXPECT_FALSE(list->allowCellInput());
}

TEST_F(TableControllerTest, ColumnMovesAreMirroredInTablesOfTheSameShapeOnly) {
  auto purchases = makeList("Games.plist", "ProfileTableViewDataType");
  auto demos = makeList("Demos.plist", "DemoTableViewDataType");
  auto narrow = makeList("Other.plist", "OtherTableViewDataType");
  viewOf(narrow).columns = {"image", "title", "last", "action"};
  // The user drags "title" to the fourth place of the purchases table.
  viewOf(purchases).moveColumn(1, 3);
  const std::vector<std::string> moved{"image", "last", "genre", "title", "action"};
  EXPECT_EQ(viewOf(purchases).columns, moved);
  EXPECT_EQ(viewOf(demos).columns, moved);
  EXPECT_EQ(viewOf(narrow).columns, (std::vector<std::string>{"image", "title", "last", "action"}));
  // Nothing moved back: the demos table's own report of its move found every
  // other table in order already.
  EXPECT_EQ(viewOf(purchases).moves, 1);
  EXPECT_EQ(viewOf(demos).moves, 1);

  // A table whose columns are in another order does not follow a move whose
  // identifiers do not match.
  viewOf(demos).columns = {"action", "image", "last", "genre", "title"};
  viewOf(purchases).moveColumn(0, 4);
  EXPECT_EQ(viewOf(demos).columns, (std::vector<std::string>{"action", "image", "last", "genre", "title"}));
  // Reports without indexes, or with indexes outside the table, are ignored.
  platform::NotificationCenter::defaultCenter().post(NSTableViewColumnDidMoveNotification,
                                                     Value(purchases->tableView()), platform::Dictionary{});
  platform::NotificationCenter::defaultCenter().post(
      NSTableViewColumnDidMoveNotification, Value(purchases->tableView()),
      platform::Dictionary{{NSOldColumn, Value(9)}, {NSNewColumn, Value(0)}});
  EXPECT_EQ(viewOf(demos).moves, 1);
}

TEST_F(TableControllerTest, TheRingTimerGoesFastOnlyWhileARecordVerifiesOrInstalls) {
  auto clock = std::make_shared<platform::ManualTimerSource>();
  platform::setTimerSource(clock);
  auto list = makeList();
  CLGameRef g = makeGame("1", "A", CLStatusDownloadStart.data());
  list->setItems({makeGame("2", "B", CLStatusGameReady.data()), g});
  FakeTableView& view = viewOf(list);
  EXPECT_EQ(list->actionColumnAnimationInterval(), 0);

  list->setTableViewIsInWindow(true);
  list->setTableViewIsInWindow(true);
  EXPECT_EQ(clock->pendingCount(), 1u);
  EXPECT_EQ(list->actionColumnAnimationInterval(), 1.0);
  clock->advance(3.0);
  EXPECT_EQ(list->actionColumnAnimationInterval(), 1.0);
  EXPECT_TRUE(view.columnRedraws.empty());

  // Verifying: the next idle tick switches to twelve ticks a second, each one a
  // spoke further and a redraw of the action column only.
  g->setStatus(CLStatusDownloadVerify);
  clock->advance(1.0);
  EXPECT_NEAR(list->actionColumnAnimationInterval(), 1.0 / 12, 1e-9);
  EXPECT_NEAR(list->progressIndicatorValue(), 1.0 / 12, 1e-9);
  EXPECT_EQ(view.columnRedraws, std::vector<std::string>{"action"});
  for (int i = 0; i < 11; ++i) clock->advance(1.0 / 12);
  EXPECT_EQ(list->progressIndicatorValue(), 0.0);
  EXPECT_EQ(view.columnRedraws.size(), 12u);
  EXPECT_EQ(list->actionCellForRow(1)->progressIndicatorValue, 0.0);
  clock->advance(1.0 / 12);
  EXPECT_NEAR(list->actionCellForRow(1)->progressIndicatorValue, 1.0 / 12, 1e-9);
  EXPECT_EQ(clock->pendingCount(), 1u);

  // Installing keeps it fast; the next fast tick after the last one finished
  // goes back to one a second.
  g->setStatus(CLStatusInstallBegin);
  clock->advance(1.0 / 12);
  EXPECT_NEAR(list->actionColumnAnimationInterval(), 1.0 / 12, 1e-9);
  g->setStatus(CLStatusGameReady);
  size_t redraws = view.columnRedraws.size();
  clock->advance(1.0 / 12);
  EXPECT_EQ(list->actionColumnAnimationInterval(), 1.0);
  EXPECT_EQ(view.columnRedraws.size(), redraws);
  EXPECT_EQ(clock->pendingCount(), 1u);

  // Out of the window the timer stops; an empty list idles.
  list->setTableViewIsInWindow(false);
  EXPECT_EQ(clock->pendingCount(), 0u);
  EXPECT_EQ(list->actionColumnAnimationInterval(), 0);
  list->setItems({});
  list->setTableViewIsInWindow(true);
  clock->advance(5.0);
  EXPECT_EQ(list->actionColumnAnimationInterval(), 1.0);
  // A list that goes away takes its timer with it.
  list.reset();
  EXPECT_EQ(clock->pendingCount(), 0u);
  platform::setTimerSource(nullptr);
}

// Box shots that are not on disk yet, fetched from the local store.
class TableControllerStoreTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    platform::UserDefaults::resetStandardUserDefaults();
    CLGame::loadStatusImages();
    CLImageDownloader::forgetFailures();
  }
  void TearDown() override {
    platform::UserDefaults::resetStandardUserDefaults();
    StoreClientTest::TearDown();
  }
};

TEST_F(TableControllerStoreTest, AMissingBoxShotIsFetchedAndTheTableRedrawnWhenItArrives) {
  const std::string images = *CLConfigurationManager::defaultManager()->imageCacheDirectory();
  auto list = std::make_shared<listtest::TestList>(tempPath("Games.plist"));
  auto view = std::make_shared<FakeTableView>();
  list->setTableView(view);
  CLGameRef ready = makeGame("1001", "Ready", CLStatusGameReady.data(), "1001.png");
  CLGameRef paused = makeGame("1001", "Paused", CLStatusDownloadStop.data(), "1001.png");
  list->setItems({ready, paused});

  std::optional<CLImageCellContent> cell = list->imageCellForRow(0);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->source, CLImageCellContent::Source::Placeholder);
  EXPECT_EQ(cell->name, "1001.png");
  ASSERT_TRUE(cell->placeholder);
  EXPECT_EQ(cell->placeholder->name(), "tbl_boxshot_missing");
  // Asking again while it is fetched starts nothing more.
  list->imageCellForRow(1);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return view->redraws > 0; }));
  EXPECT_EQ(view->redraws, 1);
  size_t fetches = 0;
  for (const auto& r : store.requests()) fetches += r.path == "/images_boxshots/1001.png";
  EXPECT_EQ(fetches, 1u);

  cell = list->imageCellForRow(0);
  EXPECT_EQ(cell->source, CLImageCellContent::Source::File);
  EXPECT_EQ(cell->name, images + "/1001.png");
  cell = list->imageCellForRow(1);
  EXPECT_EQ(cell->source, CLImageCellContent::Source::File);
  EXPECT_EQ(cell->name, images + "/1001_m.png");
}

}  // namespace
