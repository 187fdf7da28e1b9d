// The sidebar as the user and the rest of the client work it, on fake tables:
// the first selection after a build, parent and child choices, the shortcuts,
// the badges and what each row shows.
#include <gtest/gtest.h>

#include "core/CLGlobals.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLLibraryNotifications.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/CLCategorySource.h"
#include "shell/CLPreferences.h"
#include "tests/library/ListFakes.h"
#include "tests/library/SuperProfileTestSupport.h"
#include "tests/shell/SidebarTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using Switch = listtest::FakeUIController::Switch;

Dictionary node(std::string name, std::initializer_list<Dictionary::Entry> more = {}) {
  Dictionary d{{kCatName, std::move(name)}};
  for (const auto& [k, v] : more) d.set(k, v);
  return d;
}

// A store group, My Games, and a help group with a page that is not there yet
// and an entry from the store without a view.
Array description() {
  return Array{
      Array{node("Store", {{kCatIcon, "sb_store"}, {kCatURL, "https://store.test/"}, {kCatOnline, "1"}}),
            node("Home", {{kCatView, "0"}, {kCatURL, "https://store.test/"}, {kCatFlag, "2"}, {kCatOnline, "1"}}),
            node("Deals", {{kCatView, "0"}, {kCatURL, "https://store.test/deals/"}, {kCatOnline, "1"}})},
      Array{node("My Games", {{kCatIcon, "sb_mygames"}, {kCatFlag, "1"}}), node("My Games", {{kCatView, "1"}}),
            node("Purchases", {{kCatView, "3"}, {kCatFlag, "3"}}), node("Demos", {{kCatView, "5"}, {kCatFlag, "4"}}),
            node("Downloads", {{kCatView, "7"}, {kCatFlag, "5"}})},
      Array{node("Help", {{kCatIcon, "sb_help"}}),
            node("Store Help", {{kCatView, "0"}, {kCatURL, "https://store.test/help/"}, {kCatFlag, "8"}}),
            node("Forum", {{kCatView, "0"}, {kCatURL, "https://store.test/forum/"}, {kCatFlag, "6"}}),
            node("Preferences", {{kCatView, "8"}, {kCatFlag, "9"}}), node("Chat", {{kCatView, "0"}, {kCatFlag, "99"}}),
            node("Amended", {})}};
}

constexpr int kStore = 0, kMyGames = 1, kHelp = 2;

class SidebarControllerTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    gOnline = false;
    ui = std::make_shared<listtest::FakeUIController>();
    purchases = std::make_shared<listtest::FakeProfileList>(tempPath("Games.plist"));
    demos = std::make_shared<listtest::FakeDemoList>(tempPath("Demos.plist"));
    downloads = std::make_shared<listtest::FakeDownloadList>();
    source = CLCategorySource::create();
    tables.attach(*source);
    source->setUIController(ui);
    source->setProfileController(purchases);
    source->setDemoController(demos);
    source->setDownloadController(downloads);
  }
  void TearDown() override {
    source.reset();
    gOnline = false;
    TempHomeTest::TearDown();
  }
  // The small tree built, parent 0 current, nothing recorded yet.
  void build() {
    source->didUpdateData(description(), kCLMsgTypeSidebarDescription);
    tables.forget();
    ui->switches.clear();
  }
  void clickParent(int row) {
    tables.parent->selected = row;
    source->onParentSelected();
  }
  void clickChild(int row) {
    sidebartest::FakeSidebarTable& t = source->childTableOnScreen() == 1 ? *tables.child1 : *tables.child2;
    t.selected = row;
    source->onChildSelected(source->childTableOnScreen());
  }
  CLCategoryRef child(int parent, int row) {
    std::lock_guard lock(source->itemsLock());
    return (*source->items()[static_cast<size_t>(parent)]->children())[static_cast<size_t>(row)];
  }
  uint32_t badge(int table, int row) { return source->rowLook(table, row).value().badge; }
  static void expectSwitch(const Switch& s, int view, std::optional<std::string> url, bool fromSidebar) {
    EXPECT_EQ(s.view, view);
    EXPECT_EQ(s.url, url);
    EXPECT_EQ(s.fromSidebar, fromSidebar);
  }

  std::shared_ptr<listtest::FakeUIController> ui;
  std::shared_ptr<listtest::FakeProfileList> purchases;
  std::shared_ptr<listtest::FakeDemoList> demos;
  std::shared_ptr<listtest::FakeDownloadList> downloads;
  std::shared_ptr<CLCategorySource> source;
  sidebartest::SidebarTables tables;
};

// ---------------------------------------------------------------- the first selection

TEST_F(SidebarControllerTest, TheFirstSelectionFollowsDefaultCategoryOnlineAndMyGamesOffline) {
  struct Case {
    const char* name;
    bool online;
    int64_t defaultCategory;
    bool expectedResult;
    uint32_t expectedParent;
    std::vector<int> expectedViews;  // what the sidebar switched to
    bool logged;
  };
  // The shipped file: Store, My Games, Help.
  const Case cases[] = {
      {"store group: already current", true, 0, false, 0, {}, false},
      {"My Games", true, 1, true, 1, {1}, false},
      {"help group", true, 2, false, 2, {0}, false},
      {"past the last group", true, 3, false, 0, {}, true},
      {"negative", true, -1, false, 0, {}, true},
      {"offline", false, 2, true, 1, {1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source = CLCategorySource::create();
    tables = {};
    tables.attach(*source);
    source->setUIController(ui);
    ui->switches.clear();
    platform::UserDefaults::standardUserDefaults().setInteger(c.defaultCategory, DefaultCategory);
    platform::LogCapture log;
    EXPECT_EQ(source->createItemList(c.online), c.expectedResult);
    EXPECT_EQ(source->selectedParentIndex(), c.expectedParent);
    std::vector<int> views;
    for (const Switch& s : ui->switches) {
      views.push_back(s.view);
      EXPECT_TRUE(s.fromSidebar);
    }
    EXPECT_EQ(views, c.expectedViews);
    EXPECT_EQ(log.count("names no sidebar group; the first is shown") > 0, c.logged);
    // The chosen group's children are on screen, its remembered child selected.
    sidebartest::FakeSidebarTable& onScreen = source->childTableOnScreen() == 1 ? *tables.child1 : *tables.child2;
    EXPECT_EQ(source->childItems(source->childTableOnScreen()).size(),
              source->items()[c.expectedParent]->children()->size());
    if (c.expectedParent != 0) {
      EXPECT_EQ(onScreen.selected, 1);
    }
  }
}

// ---------------------------------------------------------------- choosing

TEST_F(SidebarControllerTest, ChoosingAParentSwapsInItsChildrenAndShowsTheRememberedChild) {
  build();
  ASSERT_EQ(source->childTableOnScreen(), 1);
  std::vector<int> shown;
  source->setChildTableShown([&](int table) { shown.push_back(table); });

  clickParent(kHelp);
  // The second table took the help group, selected its remembered child and
  // showed that page; then it came on screen.
  EXPECT_EQ(source->childTableOnScreen(), 2);
  EXPECT_EQ(shown, std::vector<int>{2});
  EXPECT_EQ(sidebartest::rowNames(source->items()[kHelp]).size(), source->childItems(2).size());
  EXPECT_EQ(tables.child2->selected, 1);
  ASSERT_EQ(ui->switches.size(), 1u);
  expectSwitch(ui->switches[0], 0, "https://store.test/help/", true);
  EXPECT_EQ(source->selectedParentIndex(), static_cast<uint32_t>(kHelp));

  // The same parent again does nothing; a row outside the parents neither.
  tables.forget();
  for (int row : {kHelp, -1, 3}) {
    clickParent(row);
    EXPECT_TRUE(tables.child1->calls.empty() && tables.child2->calls.empty()) << row;
  }
  EXPECT_EQ(ui->switches.size(), 1u);
  EXPECT_EQ(source->childTableOnScreen(), 2);

  // Back up to the store group: the first table comes back on screen.
  clickParent(kStore);
  EXPECT_EQ(source->childTableOnScreen(), 1);
  EXPECT_EQ(shown, (std::vector<int>{2, 1}));
  expectSwitch(ui->switches.back(), 0, "https://store.test/", true);
}

TEST_F(SidebarControllerTest, ChoosingAChildShowsItsViewAndIsRemembered) {
  build();
  clickChild(2);
  ASSERT_EQ(ui->switches.size(), 1u);
  expectSwitch(ui->switches[0], 0, "https://store.test/deals/", true);
  EXPECT_EQ(source->items()[kStore]->selectedChildIndex(), 2u);

  // The header row is never selectable, nor chosen when a table reports it.
  EXPECT_FALSE(source->shouldSelectRow(1, 0));
  EXPECT_TRUE(source->shouldSelectRow(1, 1));
  EXPECT_TRUE(source->shouldSelectRow(kCLSidebarParentTable, 0));
  for (int row : {-1, 3}) clickChild(row);
  EXPECT_EQ(ui->switches.size(), 1u);
  // A table the sidebar does not have does nothing.
  source->onChildSelected(kCLSidebarParentTable);
  source->onChildSelected(7);
  EXPECT_EQ(ui->switches.size(), 1u);
}

TEST_F(SidebarControllerTest, ANotImplementedChildAlertsAndAChildWithoutAViewIsNotShown) {
  build();
  clickParent(kHelp);
  const uint32_t remembered = source->items()[kHelp]->selectedChildIndex();
  ui->switches.clear();
  listtest::AlertWatch alerts;
  clickChild(4);  // "Chat"
  EXPECT_EQ(alerts.newAlertTitles(), std::vector<std::string>{"Not Implemented"});
  ASSERT_EQ(ui->switches.size(), 1u);
  expectSwitch(ui->switches[0], 0, "about:blank", true);
  EXPECT_EQ(source->items()[kHelp]->selectedChildIndex(), remembered);

  platform::LogCapture log;
  clickChild(5);  // "Amended": no view
  EXPECT_EQ(ui->switches.size(), 1u);
  EXPECT_EQ(log.count("Sidebar entry Amended has the view -1, which is not shown"), 1u);
  EXPECT_EQ(source->items()[kHelp]->selectedChildIndex(), remembered);
}

TEST_F(SidebarControllerTest, OfflineStoreRowsAreDrawnDisabledAndStillChosen) {
  build();
  gOnline = false;
  EXPECT_FALSE(source->rowLook(kCLSidebarParentTable, kStore)->enabled);
  EXPECT_TRUE(source->rowLook(kCLSidebarParentTable, kMyGames)->enabled);
  EXPECT_FALSE(source->rowLook(1, 2)->enabled);
  clickChild(2);
  ASSERT_EQ(ui->switches.size(), 1u);
  expectSwitch(ui->switches[0], 0, "https://store.test/deals/", true);
  gOnline = true;
  EXPECT_TRUE(source->rowLook(kCLSidebarParentTable, kStore)->enabled);
  EXPECT_TRUE(source->rowLook(1, 2)->enabled);
}

// ---------------------------------------------------------------- shortcuts

TEST_F(SidebarControllerTest, ShortcutsSelectTheirRowWithoutAnimationAndShowTheView) {
  struct Case {
    const char* name;
    std::function<void(CLCategorySource&)> run;
    int parent, row;
    int view;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {"downloads", [](CLCategorySource& s) { s.onShowDownloads(Value()); }, kMyGames, 4, 7, std::nullopt},
      {"preferences", [](CLCategorySource& s) { s.onShowPreferences(platform::Value()); }, kHelp, 3, 8, std::nullopt},
      {"help", [](CLCategorySource& s) { s.onShowVNTHelp(platform::Value()); }, kHelp, 1, 0, "https://store.test/help/"},
      {"forum", [](CLCategorySource& s) { s.onShowVNTForum(platform::Value()); }, kHelp, 2, 0, "https://store.test/forum/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build();
    int swaps = 0;
    source->setChildTableShown([&](int) { ++swaps; });
    c.run(*source);
    EXPECT_EQ(swaps, 0);
    EXPECT_EQ(source->selectedParentIndex(), static_cast<uint32_t>(c.parent));
    EXPECT_EQ(tables.parent->selected, c.parent);
    EXPECT_FALSE(tables.parent->allowsEmpty);
    EXPECT_EQ(tables.child1->selected, c.row);
    EXPECT_FALSE(tables.child1->allowsEmpty);
    EXPECT_EQ(source->items()[static_cast<size_t>(c.parent)]->selectedChildIndex(), static_cast<uint32_t>(c.row));
    ASSERT_EQ(ui->switches.size(), 1u);
    expectSwitch(ui->switches[0], c.view, c.url, false);
  }

  // Without the roles the shortcuts do nothing.
  source->didUpdateData(Array{Array{node("Store", {{kCatIcon, "sb_store"}}), node("Home", {{kCatView, "0"}})}},
                        kCLMsgTypeSidebarDescription);
  tables.forget();
  ui->switches.clear();
  for (const Case& c : cases) c.run(*source);
  EXPECT_TRUE(ui->switches.empty());
  EXPECT_TRUE(tables.untouched());
}

// ---------------------------------------------------------------- badges and looks

TEST_F(SidebarControllerTest, BadgesFollowFlyInsReadyCountsAndTheDownloads) {
  build();
  // Fly-in requests count even when no box shot is found; in the corner of My Games.
  source->animateBoxshotWithName(std::nullopt);
  platform::NotificationCenter::defaultCenter().post(CLAnimateBoxshot, Value(std::string("missing.jpg")));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return source->myGamesBadgeValue() == 2; }));
  std::optional<CLSidebarRowLook> myGames = source->rowLook(kCLSidebarParentTable, kMyGames);
  EXPECT_EQ(myGames->badge, 2u);
  EXPECT_TRUE(myGames->badgeInCorner);
  EXPECT_EQ(badge(kCLSidebarParentTable, kStore), 0u);

  // Choosing My Games clears it; Purchases, Demos and Downloads show their lists.
  purchases->readyCount = 3;
  demos->readyCount = 12;
  downloads->rows = {"1001", "1002"};
  clickParent(kMyGames);
  EXPECT_EQ(source->myGamesBadgeValue(), 0u);
  EXPECT_GT(tables.parent->reloads, 0);
  const int t = source->childTableOnScreen();
  EXPECT_EQ(badge(t, 1), 0u);
  EXPECT_EQ(badge(t, 2), 3u);
  EXPECT_EQ(badge(t, 3), 12u);
  EXPECT_EQ(badge(t, 4), 2u);
  EXPECT_FALSE(source->rowLook(t, 4)->badgeInCorner);

  // A download notice redraws the parent table and, under My Games, the child table.
  tables.forget();
  downloads->rows.push_back("1003");
  platform::NotificationCenter::defaultCenter().post(CLDownloadFinish);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return tables.child2->reloads > 0; }));
  EXPECT_GT(tables.parent->reloads, 0);
  EXPECT_EQ(badge(t, 4), 3u);

  // Choosing Purchases, then Demos, clears their counts.
  tables.forget();
  clickChild(2);
  EXPECT_EQ(badge(t, 2), 0u);
  EXPECT_EQ(badge(t, 3), 12u);
  EXPECT_GT(tables.child2->reloads, 0);
  clickChild(3);
  EXPECT_EQ(badge(t, 3), 0u);

  // The shortcut to Downloads clears the fly-in count too.
  source->animateBoxshotWithName(std::string("a.jpg"));
  clickParent(kStore);
  source->onShowDownloads(Value());
  EXPECT_EQ(source->myGamesBadgeValue(), 0u);
}

TEST_F(SidebarControllerTest, RowsShowTheirNamesFontsAndHeights) {
  build();
  CLSidebarRowLook parent = *source->rowLook(kCLSidebarParentTable, kHelp);
  EXPECT_EQ(parent.name, " ");
  EXPECT_EQ(parent.icon, "sb_help");
  CLSidebarRowLook header = *source->rowLook(1, 0);
  EXPECT_EQ(header.name, "Store");
  EXPECT_TRUE(header.header);
  EXPECT_EQ(header.fontSize, 14);
  CLSidebarRowLook row = *source->rowLook(1, 2);
  EXPECT_EQ(row.name, "Deals");
  EXPECT_FALSE(row.header);
  EXPECT_EQ(row.fontSize, 10);
  EXPECT_EQ(source->heightOfRow(1, 0, 17), 25);
  EXPECT_EQ(source->heightOfRow(1, 1, 17), 17);
  EXPECT_EQ(source->heightOfRow(kCLSidebarParentTable, 0, 56), 56);
  EXPECT_EQ(source->numberOfRows(kCLSidebarParentTable), 3);
  EXPECT_EQ(source->numberOfRows(1), 3);
  EXPECT_EQ(source->numberOfRows(2), 0);
  EXPECT_EQ(source->numberOfRows(5), 0);
  // Rows outside the lists are left alone.
  EXPECT_FALSE(source->rowLook(kCLSidebarParentTable, 3));
  EXPECT_FALSE(source->rowLook(1, 3));
  EXPECT_FALSE(source->rowLook(2, 0));
  EXPECT_FALSE(source->rowLook(1, -1));
}

TEST_F(SidebarControllerTest, TheOverallProgressRowIsShownOnceAndHiddenOnce) {
  std::vector<bool> shown;
  source->setGlobalProgressView([&](bool show) { shown.push_back(show); });
  for (bool show : {true, true, false, false, true}) source->showGlobalProgress(show);
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(source->globalProgressVisible());
}

}  // namespace
