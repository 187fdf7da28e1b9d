// The chooser of a game with several applications, without its window: how it
// sizes and fills the sheet, what its table shows, and launching entries of
// real application bundles, a moved one found again by its identifier and
// saved in the purchases list's file, the alerts in their order, and the
// launch report reaching the local store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "core/CLAlertManager.h"
#include "core/CLXMLRPCParser.h"
#include "library/CLApplicationRegistry.h"
#include "library/CLMultipleBinaryTableViewController.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "tests/core/StoreClientTest.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/fixtures/store/StoreXMLRPC.h"
#include "tests/library/LaunchTestSupport.h"
#include "tests/library/ListTestSupport.h"
#include "tests/library/PollingWait.h"
#include "tests/library/ProfileControllerTestSupport.h"

namespace fs = std::filesystem;
using listtest::multiAppEntry;
using listtest::waitUntilPolled;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// The sheet as the chooser drives it, with fixed table measures.
class FakeSheet : public CLMultipleBinaryWindowInterface {
 public:
  double contentWidth() override { return 400; }
  void setContentSize(double w, double h) override { sizes.push_back({w, h}); }
  void setTitle(const std::string& t) override { title = t; }
  bool beginSheet() override {
    ++begun;
    return beginAnswer;
  }
  void endSheet() override { ++ended; }
  double tableHeaderHeight() override { return 20; }
  double tableRowHeight() override { return 50; }
  double tableIntercellSpacingHeight() override { return 1; }

  std::vector<std::pair<double, double>> sizes;
  std::string title;
  int begun = 0, ended = 0;
  bool beginAnswer = true;
};

// The purchases list, recording what it is asked to reveal.
class RevealingPurchases : public listtest::Purchases {
 public:
  void revealInFinderWithProductDict(const CLGameRef& game) override { revealed.push_back(game); }
  std::vector<CLGameRef> revealed;
};

std::string pathOf(const Value& v) { return v.dictionary()->get(CLMultiAppPath).toString(); }

class ChooserTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    platform::UserDefaults::resetStandardUserDefaults();
    CLGame::loadStatusImages();
    CLApplicationRegistry::setSearchRoots(std::vector<std::string>{games()});
    // Its file is in the temporary home.
    purchases = std::make_shared<RevealingPurchases>();
    chooser = std::make_shared<CLMultipleBinaryTableViewController>();
    chooser->setTableView(table);
    chooser->setMultipleBinaryWindow(sheet);
    chooser->setProfileController(purchases);
  }
  void TearDown() override {
    EXPECT_TRUE(listtest::settleXMLRPCCalls());
    CLApplicationRegistry::setSearchRoots(std::nullopt);
    platform::UserDefaults::resetStandardUserDefaults();
    StoreClientTest::TearDown();
  }

  std::string games() { return tempPath("Games", true); }
  std::string app(const std::string& folder, const std::string& name, const std::string& identifier,
                  bool executable = true) {
    return testimages::makeGameBundle(folder, {.name = name, .identifier = identifier, .executableBit = executable});
  }
  static std::string launches(const std::string& appPath) {
    return testimages::launchedLines(fs::path(appPath).parent_path().string(),
                                     fs::path(appPath).stem().string());
  }
  // A ready game of the purchases list with those entries, shown in the chooser.
  CLGameRef show(const Array& entries, const std::string& cpuReq = "") {
    CLGameRef game = listtest::makeGame("1001", "Harbour Collection", CLStatusGameReady.data());
    game->setValueForKey("isMultipleBinary", Value(true));
    game->setMultipleBinaryArray(entries);
    game->setCpuReq(cpuReq);
    purchases->setItems({game});
    chooser->displayMultiBinSheetWithArray(entries, game);
    return game;
  }
  std::vector<std::string> newAlertTitles() { return alerts.newAlertTitles(); }
  std::vector<teststore::XMLRPCCall> launchReports() { return listtest::launchReports(store); }
  std::optional<Array> savedEntries() {
    listtest::Purchases reread;
    reread.loadProfile();
    auto items = reread.copyItems();
    if (items.size() != 1) return std::nullopt;
    return items[0]->multipleBinaryArray();
  }
  std::string gamesFile() { return *CLConfigurationManager::defaultManager()->gamesPlistDirectory() + "/Games.plist"; }

  std::shared_ptr<listtest::FakeTableView> table = std::make_shared<listtest::FakeTableView>();
  std::shared_ptr<FakeSheet> sheet = std::make_shared<FakeSheet>();
  std::shared_ptr<RevealingPurchases> purchases;
  std::shared_ptr<CLMultipleBinaryTableViewController> chooser;
  listtest::AlertWatch alerts;
};

TEST_F(ChooserTest, TheSheetIsSizedForAtMostEightRowsAndTitledWithTheGame) {
  struct Case {
    size_t entries;
    double height;
  } cases[] = {{1, 20 + 51 + 41}, {3, 20 + 3 * 51 + 41}, {8, 20 + 8 * 51 + 41}, {12, 20 + 8 * 51 + 41}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    Array entries;
    for (size_t i = 0; i < c.entries; ++i) entries.push_back(multiAppEntry("App " + std::to_string(i), "/nowhere", ""));
    sheet->sizes.clear();
    const int reloads = table->reloads;
    CLGameRef game = show(entries);
    ASSERT_EQ(sheet->sizes.size(), 1u);
    EXPECT_EQ(sheet->sizes[0], std::make_pair(400.0, c.height));
    EXPECT_EQ(sheet->title, "Harbour Collection");
    EXPECT_EQ(chooser->items(), entries);
    EXPECT_EQ(chooser->productDict(), game);
    EXPECT_EQ(chooser->numberOfRowsInTableView(), static_cast<int>(c.entries));
    EXPECT_EQ(table->reloads, reloads + 1);
  }
  EXPECT_EQ(sheet->begun, 4);
  EXPECT_EQ(chooser->getContentHeightForRowCount(0), 20);

  // A main window carrying another sheet keeps it; the chooser only says so.
  sheet->beginAnswer = false;
  platform::LogCapture log;
  show(Array{multiAppEntry("App", "/nowhere", "")});
  EXPECT_TRUE(log.contains("the main window carries another sheet"));
}

TEST_F(ChooserTest, TheTableShowsEachEntrysIconTitleAndPlayButton) {
  const std::string images = *CLConfigurationManager::defaultManager()->imageCacheDirectory();
  std::ofstream(images + "/loc_product_Editor_1_I.icns") << "icon";
  show(Array{multiAppEntry("Editor", "/a", "", "loc_product_Editor_1_I.icns"), multiAppEntry("Server", "/b", "", "missing.icns"),
             multiAppEntry("Tools", "/c", "", "../Games.plist"), multiAppEntry("Bare", "/d", "")});

  EXPECT_EQ(chooser->objectValueForTableColumn(kCLColumnTitle, 1), "Server");
  EXPECT_EQ(chooser->objectValueForTableColumn(kCLColumnImage, 1), std::nullopt);
  EXPECT_EQ(chooser->objectValueForTableColumn(kCLColumnTitle, 4), std::nullopt);
  EXPECT_EQ(chooser->objectValueForTableColumn(kCLColumnTitle, -1), std::nullopt);
  EXPECT_EQ(chooser->imageFileForRow(0), images + "/loc_product_Editor_1_I.icns");
  for (int row : {1, 2, 3, 4}) EXPECT_EQ(chooser->imageFileForRow(row), std::nullopt) << row;

  for (bool dynamic : {false, true}) {
    SCOPED_TRACE(dynamic);
    platform::UserDefaults::standardUserDefaults().setBool(dynamic, CLDefaultTableController::kDynamicActionButtonsKey);
    chooser->mouseEntered(2);
    for (int row = 0; row < 4; ++row) {
      auto cell = chooser->actionCellForRow(row);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->statusDict, &CLGame::gameReadyStatusDict());
      EXPECT_FALSE(cell->showProgressIndicator);
      EXPECT_TRUE(cell->segment0Enabled && cell->segment1Enabled);
      EXPECT_EQ(cell->hidden, dynamic && row != 2) << row;
    }
    EXPECT_FALSE(chooser->actionCellForRow(4));
  }
  EXPECT_EQ(CLGame::gameReadyStatusDict().get(CLStatusLabel).toString(), "Play");

  table->selected = 1;
  chooser->didClickTableColumn(kCLColumnTitle);
  EXPECT_EQ(table->selected, -1);
  EXPECT_TRUE(chooser->validateMenuItem(0));
}

TEST_F(ChooserTest, TheSelectedEntryIsLaunchedAndReportedWithoutChangingTheRecord) {
  const std::string editor = app(games() + "/Multi", "Editor", "com.test.editor");
  const std::string server = app(games() + "/Multi", "Server", "com.test.server");
  CLGameRef game = show(Array{multiAppEntry("Editor", editor, "com.test.editor"), multiAppEntry("Server", server, "com.test.server")});
  table->selected = 1;
  platform::LogCapture log;
  chooser->onActionPlay(Value());

  EXPECT_TRUE(waitUntilPolled([&] { return launches(server) == "launched \n"; }));
  EXPECT_EQ(launches(editor), "");
  auto reports = launchReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].parameters, (std::vector<std::string>{"1001", "com.test.server", "0", "1", "0"}));
  EXPECT_TRUE(log.contains("Play function called for multibin game: Server"));
  EXPECT_TRUE(log.contains("Play function complete"));
  EXPECT_TRUE(newAlertTitles().empty());
  EXPECT_FALSE(game->lastPlayed());
  EXPECT_EQ(game->status(), CLStatusGameReady);
  EXPECT_FALSE(fs::exists(gamesFile()));
  // The sheet stays up.
  EXPECT_EQ(sheet->ended, 0);
}

TEST_F(ChooserTest, AMovedApplicationIsLaunchedFromItsNewPlaceAndThePlaceSaved) {
  const std::string editor = app(games() + "/Multi", "Editor", "com.test.editor");
  const std::string before = app(games() + "/Multi", "Server", "com.test.server");
  CLGameRef game = show(Array{multiAppEntry("Editor", editor, "com.test.editor"), multiAppEntry("Server", before, "com.test.server")});
  fs::create_directories(games() + "/Moved");
  const std::string after = games() + "/Moved/Server.app";
  fs::rename(before, after);
  table->selected = 1;
  platform::LogCapture log;
  chooser->onActionPlay(Value());

  EXPECT_TRUE(waitUntilPolled([&] { return launches(after) == "launched \n"; }));
  EXPECT_EQ(pathOf(chooser->items()[1]), after);
  EXPECT_EQ(pathOf(game->multipleBinaryArray()[1]), after);
  EXPECT_EQ(pathOf(game->multipleBinaryArray()[0]), editor);
  auto saved = savedEntries();
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 2u);
  EXPECT_EQ(pathOf((*saved)[1]), after);
  EXPECT_TRUE(log.contains("Play function repaired path for: Server"));
  EXPECT_EQ(launchReports().size(), 1u);
  EXPECT_TRUE(newAlertTitles().empty());
  EXPECT_FALSE(game->lastPlayed());
}

TEST_F(ChooserTest, WhatLaunchesNothing) {
  const std::string gone = games() + "/Gone/Server.app";
  struct Case {
    const char* name;
    // Makes the files and the entry; answers the copies that must not run.
    std::function<Value(std::vector<std::string>& idle)> make;
    std::string cpuReq;
    std::vector<std::string> alerts;
  } cases[] = {
      {"PowerPC only",
       [&](std::vector<std::string>& idle) {
         idle.push_back(app(games() + "/PPC", "Server", "com.test.ppc"));
         return multiAppEntry("Server", idle.back(), "com.test.ppc");
       },
       "ppc", {"PowerPC Not Supported"}},
      {"refused at its path",
       [&](std::vector<std::string>& idle) {
         idle.push_back(app(games() + "/Refused", "Server", "com.test.refused", false));
         return multiAppEntry("Server", idle.back(), "com.test.refused");
       },
       "", {"Game Failed To Launch (MultiBin)"}},
      {"found again but refused",
       [&](std::vector<std::string>& idle) {
         idle.push_back(app(games() + "/Found", "Server", "com.test.found", false));
         return multiAppEntry("Server", gone, "com.test.found");
       },
       "", {"Game Failed To Launch (MultiBin)", "Game Not Found (MultiBin)"}},
      {"gone, no bundle identifier", [&](auto&) { return multiAppEntry("Server", gone, ""); }, "",
       {"Game Not Found (MultiBin)"}},
      {"gone, nothing with its identifier", [&](auto&) { return multiAppEntry("Server", gone, "com.test.nowhere"); }, "",
       {"Game Not Found (MultiBin)"}},
      {"a plain file at its path: no search",
       [&](std::vector<std::string>& idle) {
         fs::create_directories(games() + "/Plain");
         std::ofstream(games() + "/Plain/Server.app") << "not a bundle";
         idle.push_back(app(games() + "/PlainCopy", "Server", "com.test.plain"));
         return multiAppEntry("Server", games() + "/Plain/Server.app", "com.test.plain");
       },
       "", {"Game Not Found (MultiBin)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> idle;
    const Value made = c.make(idle);
    CLGameRef game = show(Array{made}, c.cpuReq);
    table->selected = 0;
    chooser->onActionPlay(Value());

    EXPECT_EQ(newAlertTitles(), c.alerts);
    EXPECT_EQ(chooser->items()[0], made);
    EXPECT_EQ(game->multipleBinaryArray()[0], made);
    EXPECT_FALSE(fs::exists(gamesFile()));
    for (const std::string& copy : idle) EXPECT_EQ(launches(copy), "") << copy;
  }
  EXPECT_TRUE(launchReports().empty());

  // Nothing selected: nothing happens at all.
  show(Array{multiAppEntry("Server", gone, "")});
  table->selected = -1;
  platform::LogCapture log;
  chooser->onActionPlay(Value());
  EXPECT_TRUE(newAlertTitles().empty());
  EXPECT_FALSE(log.contains("Play function"));
}

TEST_F(ChooserTest, TheRowActions) {
  const std::string server = app(games() + "/Multi", "Server", "com.test.server");
  show(Array{multiAppEntry("Editor", games() + "/Multi/Editor.app", ""), multiAppEntry("Server", server, "com.test.server")});
  struct Case {
    const char* action;
    int selected, clicked;
    bool plays;
  } cases[] = {
      {"onDoubleClick:", 1, 0, false},
      {"onDoubleClick:", -1, -1, false},
      {"onDoubleClick:", 1, 1, true},
      {"onActionStatusDefault:", 1, -1, true},
      {"onActionPlay:", 1, -1, true},
  };
  int launched = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.selected) + "/" + std::to_string(c.clicked));
    table->selected = c.selected;
    table->clicked = c.clicked;
    EXPECT_TRUE(chooser->performAction(c.action, Value()));
    if (c.plays) ++launched;
    std::string expected;
    for (int i = 0; i < launched; ++i) expected += "launched \n";
    EXPECT_TRUE(waitUntilPolled([&] { return launches(server) == expected; })) << launches(server);
  }
  EXPECT_EQ(newAlertTitles(), std::vector<std::string>{});

  // Show in Folder asks the purchases list to show the entry's application.
  table->selected = 1;
  EXPECT_TRUE(chooser->performAction("onActionRevealInFinder:", Value()));
  ASSERT_EQ(purchases->revealed.size(), 1u);
  EXPECT_EQ(purchases->revealed[0]->appPath(), server);
  EXPECT_EQ(purchases->revealed[0]->title(), "Harbour Collection");
  table->selected = -1;
  chooser->onActionRevealInFinder(Value());
  EXPECT_EQ(purchases->revealed.size(), 1u);

  EXPECT_TRUE(chooser->performAction("onMultipleBinaryWindowClose:", Value()));
  EXPECT_EQ(sheet->ended, 1);
}

}  // namespace
