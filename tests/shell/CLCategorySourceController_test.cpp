// The sidebar as the user and the rest of the client work it, on fake tables:
// the first selection after a build, parent and child choices, the shortcuts,
// the badges and what each row shows.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/CLBoxshotCache.h"
#include "core/CLGlobals.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLLibraryNotifications.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/CLCategorySource.h"
#include "shell/CLPreferences.h"
#include "tests/fixtures/store/StoreWebProtocol.h"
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

// Views that record what the sidebar asks of them; an animation runs until the
// test or the sidebar stops it.
class FakeSidebarViews : public CLSidebarViewsInterface {
 public:
  void setUpAppearance() override { calls.push_back("set up"); }
  void placeParentTableFadeOut(uint32_t parents) override {
    calls.push_back("fade-out below " + std::to_string(parents));
  }
  void animateTransition(int incoming, bool topDown, double duration) override {
    calls.push_back("swap in " + std::to_string(incoming) + (topDown ? " down" : " up"));
    swappedIn.push_back(incoming);
    durations.push_back(duration);
    running[CLSidebarAnimation::TableSwap] = true;
  }
  void animateGlobalProgress(bool show, double duration) override {
    calls.push_back(show ? "progress in" : "progress out");
    durations.push_back(duration);
    running[CLSidebarAnimation::GlobalProgress] = true;
  }
  void flyBoxshot(const NSImageEx::ImageRef& image, platform::ui::CellPoint from, uint32_t row,
                  double duration) override {
    calls.push_back("fly " + std::to_string(gdk_pixbuf_get_width(image->pixbuf())) + " from " +
                    CLStringFromPoint(from) + " to row " + std::to_string(row));
    durations.push_back(duration);
    running[CLSidebarAnimation::BoxshotFlyIn] = true;
  }
  bool isAnimating(CLSidebarAnimation a) const override { return running.count(a) && running.at(a); }
  void stopAnimation(CLSidebarAnimation a) override {
    calls.push_back("stop " + std::to_string(static_cast<int>(a)));
    running[a] = false;
  }
  std::optional<platform::ui::CellPoint> pointerLocation() const override { return pointer; }
  bool shiftKeyDown() const override { return shift; }

  std::vector<std::string> calls;
  std::vector<int> swappedIn;
  std::vector<double> durations;
  std::map<CLSidebarAnimation, bool> running;
  std::optional<platform::ui::CellPoint> pointer = platform::ui::CellPoint{120, 45.5};
  bool shift = false;
};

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
  auto views = std::make_shared<FakeSidebarViews>();
  source->setViews(views);

  clickParent(kHelp);
  // The second table took the help group, selected its remembered child and
  // showed that page; then it came on screen.
  EXPECT_EQ(source->childTableOnScreen(), 2);
  EXPECT_EQ(views->swappedIn, std::vector<int>{2});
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
  EXPECT_EQ(views->swappedIn, (std::vector<int>{2, 1}));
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
    auto views = std::make_shared<FakeSidebarViews>();
    source->setViews(views);
    c.run(*source);
    EXPECT_TRUE(views->swappedIn.empty());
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
  platform::NotificationCenter::defaultCenter().post(CLAnimateBoxshot, Value(),
                                                     Dictionary{{CLBoxshotName, Value(std::string("missing.jpg"))}});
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

}  // namespace

// ---------------------------------------------------------------- animations

namespace {

class SidebarAnimationTest : public SidebarControllerTest {
 protected:
  void SetUp() override {
    SidebarControllerTest::SetUp();
    views = std::make_shared<FakeSidebarViews>();
    source->setViews(views);
    CLBoxshotCache::clear();
  }
  void TearDown() override {
    CLBoxshotCache::clear();
    SidebarControllerTest::TearDown();
  }
  std::shared_ptr<FakeSidebarViews> views;
};

}  // namespace

TEST(SidebarGeometry, FramesOfTheSwapTheFlyInTheProgressRowAndTheFadeOut) {
  using platform::ui::CellRect;
  // y grows downwards: a choice above the current parent moves both lists down.
  const CellRect container{30, 0, 140, 400};
  const CLSidebarSwapFrames down = CLSidebarSwapFramesFor(container, true);
  EXPECT_EQ(down.outStart, (CellRect{0, 0, 140, 400}));
  EXPECT_EQ(down.outEnd, (CellRect{0, 400, 140, 400}));
  EXPECT_EQ(down.inStart, (CellRect{0, -400, 140, 400}));
  EXPECT_EQ(down.inEnd, (CellRect{0, 0, 140, 400}));
  const CLSidebarSwapFrames up = CLSidebarSwapFramesFor(container, false);
  EXPECT_EQ(up.outEnd, (CellRect{0, -400, 140, 400}));
  EXPECT_EQ(up.inStart, (CellRect{0, 400, 140, 400}));
  EXPECT_EQ(up.inEnd, up.outStart);

  EXPECT_EQ(CLBoxshotStartFrame({100, 50}, {40, 60}), (CellRect{80, 20, 40, 60}));
  EXPECT_EQ(CLBoxshotEndFrame({0, 56, 60, 56}), (CellRect{25, 79, 10, 10}));

  // The row waits with its top on the base's foot and rises until its foot is 6 above it.
  const CellRect base{0, 0, 200, 600}, row{0, 17, 200, 30};
  EXPECT_EQ(CLGlobalProgressHiddenFrame(base, row), (CellRect{0, 600, 200, 30}));
  EXPECT_EQ(CLGlobalProgressShownFrame(base, row), (CellRect{0, 564, 200, 30}));

  EXPECT_EQ(CLSidebarFadeOutY(3, 56), 168);
  EXPECT_EQ(CLSidebarFadeOutY(0, 56), 0);
}

TEST(SidebarGeometry, DurationsFollowThePreferenceAndShift) {
  struct Case {
    CLSidebarAnimation animation;
    bool preference, shift;
    double seconds;
  };
  const Case cases[] = {
      {CLSidebarAnimation::TableSwap, true, false, 0.25},       {CLSidebarAnimation::TableSwap, false, false, 0},
      {CLSidebarAnimation::TableSwap, false, true, 4},          {CLSidebarAnimation::TableSwap, true, true, 4},
      {CLSidebarAnimation::BoxshotFlyIn, true, false, 0.5},     {CLSidebarAnimation::BoxshotFlyIn, false, false, 0.5},
      {CLSidebarAnimation::BoxshotFlyIn, false, true, 4},       {CLSidebarAnimation::GlobalProgress, true, false, 0.25},
      {CLSidebarAnimation::GlobalProgress, false, false, 0.25}, {CLSidebarAnimation::GlobalProgress, true, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.animation) << " pref " << c.preference << " shift "
                                    << c.shift);
    EXPECT_EQ(CLSidebarAnimationDuration(c.animation, c.preference, c.shift), c.seconds);
  }
}

TEST(SidebarGeometry, PointsAsText) {
  EXPECT_EQ(CLStringFromPoint({120, 45.5}), "{120, 45.5}");
  EXPECT_EQ(CLPointFromString("{120, 45.5}"), (platform::ui::CellPoint{120, 45.5}));
  EXPECT_EQ(CLPointFromString(" {-3,7} "), (platform::ui::CellPoint{-3, 7}));
  for (const char* bad : {"", "{1}", "1, 2", "{1, 2", "{1, 2} x", "{nan, 2}", "{a, b}"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(CLPointFromString(bad));
  }
}

TEST_F(SidebarAnimationTest, AParentChoiceStopsTheAnimationsAndSlidesTheListsItsWay) {
  // Every build puts the fade-out below the last parent.
  build();
  EXPECT_EQ(views->calls, (std::vector<std::string>{"fade-out below 3"}));

  struct Case {
    const char* name;
    bool preference, shift;
    int parent;
    std::vector<std::string> calls;
    double seconds;
  };
  // From the store group (0): down the list slides the lists up, and back.
  const Case cases[] = {
      {"below", true, false, kHelp, {"swap in 2 up"}, 0.25},
      {"above, while the last swap runs", true, false, kMyGames, {"stop 0", "swap in 1 down"}, 0.25},
      {"animations off", false, false, kStore, {"stop 0", "swap in 2 down"}, 0},
      {"Shift held", false, true, kHelp, {"stop 0", "swap in 1 up"}, 4},
  };
  source->setSelectedParentIndex(kStore);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::UserDefaults::standardUserDefaults().setBool(c.preference, SidebarAnimations);
    views->shift = c.shift;
    views->calls.clear();
    views->durations.clear();
    clickParent(c.parent);
    EXPECT_EQ(views->calls, c.calls);
    EXPECT_EQ(views->durations, std::vector<double>{c.seconds});
  }
  // The same parent again: nothing moves.
  views->calls.clear();
  clickParent(kHelp);
  EXPECT_TRUE(views->calls.empty());
}

TEST_F(SidebarAnimationTest, StopAnimationStopsWhatRunsInOrderAndThenTheProgressController) {
  int controllerStops = 0;
  source->setGlobalProgressController([&] {
    views->calls.push_back("controller");
    ++controllerStops;
  });
  source->stopAnimation();
  EXPECT_EQ(views->calls, (std::vector<std::string>{"controller"}));
  views->calls.clear();
  views->running = {{CLSidebarAnimation::GlobalProgress, true},
                    {CLSidebarAnimation::TableSwap, true},
                    {CLSidebarAnimation::BoxshotFlyIn, true}};
  source->stopAnimation();
  EXPECT_EQ(views->calls, (std::vector<std::string>{"stop 0", "stop 1", "stop 2", "controller"}));
  // Without a progress controller the sidebar's own stop still works.
  source->setGlobalProgressController(nullptr);
  views->running[CLSidebarAnimation::BoxshotFlyIn] = true;
  source->stopAnimation();
  EXPECT_EQ(controllerStops, 2);
  EXPECT_FALSE(views->isAnimating(CLSidebarAnimation::BoxshotFlyIn));
}

TEST_F(SidebarAnimationTest, TheProgressRowAnimatesOnlyOnAChangeAndTurnsBackFromItsStart) {
  source->showGlobalProgress(true);
  source->showGlobalProgress(true);
  EXPECT_EQ(views->calls, (std::vector<std::string>{"progress in"}));
  // Hidden again during the slide-in: that one stops and the row slides out.
  source->showGlobalProgress(false);
  EXPECT_EQ(views->calls, (std::vector<std::string>{"progress in", "stop 2", "progress out"}));
  EXPECT_FALSE(source->globalProgressVisible());
  views->shift = true;
  views->running.clear();
  source->showGlobalProgress(true);
  EXPECT_EQ(views->durations, (std::vector<double>{0.25, 0.25, 4}));
}

TEST_F(SidebarAnimationTest, AFlyInRequestCarriesTheNameAndThePointerAndRaisesTheBadge) {
  build();
  views->calls.clear();
  std::vector<platform::Notification> posted;
  platform::ObserverScope watch;
  watch.add(CLAnimateBoxshot, Value(), [&](const platform::Notification& n) { posted.push_back(n); });
  CLBoxshotCache::cacheRequest("https://store.test/images_boxshots/1001-S-front.png");
  CLBoxshotCache::setResponseBody("https://store.test/images_boxshots/1001-S-front.png",
                                  teststore::solidPNG(7, 9, 1, 2, 3, 255));

  source->animateBoxshotWithName(std::string("1001-S-front.png"));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(posted[0].object.isNull());
  EXPECT_EQ(posted[0].userInfo.get(CLBoxshotName).toString(), "1001-S-front.png");
  EXPECT_EQ(posted[0].userInfo.get(CLMouseLocation).toString(), "{120, 45.5}");
  EXPECT_EQ(views->calls, (std::vector<std::string>{"fly 7 from {120, 45.5} to row 1"}));
  EXPECT_EQ(views->durations, std::vector<double>{0.5});
  EXPECT_EQ(source->myGamesBadgeValue(), 1u);
  EXPECT_GT(tables.parent->reloads, 0);

  // No name and no box shot: the missing-box-shot image flies, for 4 s with
  // Shift; a second request does not stop the first.
  views->shift = true;
  source->animateBoxshotWithName(std::nullopt);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].userInfo.get(CLBoxshotName).toString(), "");
  ASSERT_EQ(views->calls.size(), 2u);
  EXPECT_EQ(views->calls[1].rfind("fly ", 0), 0u);
  EXPECT_EQ(views->durations.back(), 4);
  EXPECT_EQ(source->myGamesBadgeValue(), 2u);

  // Without views, without a My Games group or with a pointer place that
  // cannot be read, only the badge changes.
  source->setViews(nullptr);
  source->animateBoxshotWithName(std::string("1001-S-front.png"));
  source->setViews(views);
  source->didUpdateData(Array{Array{node("Store", {{kCatIcon, "sb_store"}}), node("Home", {{kCatView, "0"}})}},
                        kCLMsgTypeSidebarDescription);
  source->animateBoxshotWithName(std::string("1001-S-front.png"));
  EXPECT_EQ(source->myGamesBadgeValue(), 4u);
  EXPECT_EQ(std::count_if(views->calls.begin(), views->calls.end(),
                          [](const std::string& c) { return c.rfind("fly ", 0) == 0; }),
            2);
}

TEST_F(SidebarAnimationTest, TheViewsAreSetUpOnceAndFollowEveryBuild) {
  source->awakeFromNib();
  source->awakeFromNib();
  EXPECT_EQ(views->calls, (std::vector<std::string>{"set up"}));
  source->didUpdateData(Array{Array{node("Store", {{kCatIcon, "sb_store"}}), node("Home", {{kCatView, "0"}})}},
                        kCLMsgTypeSidebarDescription);
  EXPECT_EQ(views->calls.back(), "fade-out below 1");
}
