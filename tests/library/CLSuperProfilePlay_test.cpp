// Playing a list's records with real application bundles whose programs record
// their launch, the launch report reaching the local store: a launch, a moved
// application found again, the cases that launch nothing, missing records
// found again, and the row actions (double click per column, the missing
// record's action).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "core/CLAlertManager.h"
#include "library/CLApplicationRegistry.h"
#include "library/CLSuperProfile.h"
#include "platform/Log.h"
#include "platform/Timers.h"
#include "tests/core/StoreClientTest.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/library/PollingWait.h"
#include "tests/library/SuperProfileTestSupport.h"
#include "tests/fixtures/store/StoreXMLRPC.h"
#include "tests/library/LaunchTestSupport.h"
#include "tests/library/ListTestSupport.h"

namespace fs = std::filesystem;
using listtest::waitUntilPolled;
using platform::Value;

namespace {

const platform::Date kNow{1.8e9};

using listtest::SuperProfileList;
using PlayList = SuperProfileList;

using PlayDemoList = listtest::DemoSuperProfileList;

// A list whose own play step only records the record it was given.
class RecordingPlayList : public PlayList {
 public:
  using SuperProfileList::SuperProfileList;
  void playWithProductDict(const CLGameRef& game) override { played.push_back(game); }
  std::vector<CLGameRef> played;
};

class PlayTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    platform::UserDefaults::resetStandardUserDefaults();
    CLGame::loadStatusImages();
    platform::setTimerSource(std::make_shared<platform::ManualTimerSource>(kNow));
    CLApplicationRegistry::setSearchRoots(std::vector<std::string>{games(), tempPath("Demos", true)});
  }
  void TearDown() override {
    EXPECT_TRUE(listtest::settleXMLRPCCalls());
    CLApplicationRegistry::setSearchRoots(std::nullopt);
    platform::setTimerSource(nullptr);
    platform::UserDefaults::resetStandardUserDefaults();
    StoreClientTest::TearDown();
  }

  std::string games() { return tempPath("Games", true); }
  std::string gamesFile() { return *CLConfigurationManager::defaultManager()->gamesPlistDirectory() + "/Games.plist"; }

  // <folder>/Harbour.app with that identifier; its program records launches
  // in <folder>/Harbour.launched.
  std::string app(const std::string& folder, const std::string& identifier, bool executable = true) {
    return testimages::makeGameBundle(folder, {.name = "Harbour", .identifier = identifier, .executableBit = executable});
  }
  static std::string launches(const std::string& appPath) {
    return testimages::launchedLines(fs::path(appPath).parent_path().string(), "Harbour");
  }

  static CLGameRef record(const std::string& appPath, const std::string& bundleID,
                          std::string_view status = CLStatusGameReady) {
    CLGameRef g = listtest::makeGame("1001", "Harbour Lights", status.data());
    g->setAppPath(appPath);
    g->setBundleID(bundleID);
    return g;
  }
  template <class List = PlayList>
  std::shared_ptr<List> listWith(const CLGameRef& game) {
    auto list = std::make_shared<List>(gamesFile());
    list->setItems({game});
    list->table->selected = 0;
    return list;
  }
  // The list as the next launch reads it; nothing when it was never saved.
  std::optional<CLGameRef> saved() {
    if (!fs::exists(gamesFile())) return std::nullopt;
    PlayList reread(gamesFile());
    reread.loadProfile();
    auto items = reread.copyItems();
    if (items.size() != 1) return nullptr;
    return items[0];
  }

  std::vector<CLAlertContextRef> newAlerts() { return alerts.newAlerts(); }
  std::vector<std::string> newAlertTitles() { return alerts.newAlertTitles(); }
  std::vector<teststore::XMLRPCCall> launchReports() { return listtest::launchReports(store); }

  listtest::AlertWatch alerts;
};

TEST_F(PlayTest, ALaunchStoresTheDateSavesTheListAndReportsIt) {
  std::string harbour = app(games() + "/Harbour", "com.test.harbour");
  CLGameRef game = record(harbour, "com.test.harbour");
  auto list = listWith(game);
  platform::LogCapture log;
  list->onActionPlay(Value());

  EXPECT_TRUE(waitUntilPolled([&] { return launches(harbour) == "launched \n"; }));
  EXPECT_EQ(game->lastPlayed(), kNow);
  auto file = saved();
  ASSERT_TRUE(file && *file);
  EXPECT_EQ((*file)->lastPlayed(), kNow);
  auto reports = launchReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].parameters, (std::vector<std::string>{"1001", "com.test.harbour", "0", "0", "0"}));
  EXPECT_TRUE(log.contains("Play function called for: Harbour Lights"));
  EXPECT_TRUE(log.contains("Play function complete"));
  EXPECT_TRUE(newAlerts().empty());
}

TEST_F(PlayTest, AMovedApplicationIsLaunchedFromItsNewPlaceAndThePathKept) {
  std::string before = app(games() + "/Old", "com.test.moved");
  CLGameRef game = record(before, "com.test.moved");
  fs::create_directories(games() + "/New");
  const std::string after = games() + "/New/Harbour.app";
  fs::rename(before, after);
  auto list = listWith(game);
  platform::LogCapture log;
  list->playWithProductDict(game);

  EXPECT_TRUE(waitUntilPolled([&] { return launches(after) == "launched \n"; }));
  EXPECT_EQ(game->appPath(), after);
  EXPECT_EQ(game->lastPlayed(), kNow);
  auto file = saved();
  ASSERT_TRUE(file && *file);
  EXPECT_EQ((*file)->appPath(), after);
  EXPECT_TRUE(log.contains("Play function repaired path for: Harbour Lights"));
  EXPECT_EQ(launchReports().size(), 1u);
  EXPECT_TRUE(newAlerts().empty());
  EXPECT_EQ(game->status(), CLStatusGameReady);
}

TEST_F(PlayTest, WhatLaunchesNothing) {
  const std::string gone = games() + "/Gone/Harbour.app";
  struct Case {
    const char* name;
    // Makes the files and the record; answers the copies that must not run.
    std::function<CLGameRef(std::vector<std::string>& idle)> make;
    std::vector<std::string> alerts;
    std::string_view statusAfter;
    bool saved;
  } cases[] = {
      {"deleted, no other copy",
       [&](auto&) { return record(gone, "com.test.none.1"); },
       {"Game Not Found"}, CLStatusGameReady, false},
      {"deleted, no bundle identifier",
       [&](auto&) { return record(gone, ""); },
       {"Game Not Found"}, CLStatusGameReady, false},
      {"a plain file at the path: no search",
       [&](std::vector<std::string>& idle) {
         fs::create_directories(games() + "/Plain");
         std::ofstream(games() + "/Plain/Harbour.app") << "not a bundle";
         idle.push_back(app(games() + "/PlainCopy", "com.test.none.3"));
         return record(games() + "/Plain/Harbour.app", "com.test.none.3");
       },
       {"Game Not Found"}, CLStatusGameReady, false},
      {"the only copy outside the searched folders",
       [&](std::vector<std::string>& idle) {
         idle.push_back(app(tempPath("Elsewhere/Harbour4"), "com.test.none.4"));
         return record(gone, "com.test.none.4");
       },
       {"Game Not Found"}, CLStatusGameReady, false},
      {"PowerPC only",
       [&](std::vector<std::string>& idle) {
         idle.push_back(app(games() + "/Old5", "com.test.none.5"));
         CLGameRef g = record(idle.back(), "com.test.none.5");
         g->setCpuReq("ppc");
         return g;
       },
       {"PowerPC Not Supported"}, CLStatusGameReady, false},
      {"refused at its path",
       [&](std::vector<std::string>& idle) {
         idle.push_back(app(games() + "/Old6", "com.test.none.6", false));
         return record(idle.back(), "com.test.none.6");
       },
       {"Game Failed To Launch"}, CLStatusGameReady, false},
      {"found again but refused",
       [&](std::vector<std::string>& idle) {
         idle.push_back(app(games() + "/Found7", "com.test.none.7", false));
         return record(gone, "com.test.none.7");
       },
       {"Game Failed To Launch", "Game Not Found"}, CLStatusMissing, true},
      {"not installed yet",
       [&](auto&) { return record("", "", CLStatusDownloadFinish); },
       {"Game Not Ready"}, CLStatusDownloadFinish, false},
      {"missing, several applications",
       [&](std::vector<std::string>& idle) {
         idle.push_back(app(games() + "/Old9", "com.test.none.9"));
         CLGameRef g = record(idle.back(), "com.test.none.9", CLStatusMissing);
         g->setValueForKey("isMultipleBinary", Value(true));
         return g;
       },
       {"Game Not Ready"}, CLStatusMissing, false},
      {"missing and not found",
       [&](auto&) { return record(gone, "com.test.none.10", CLStatusMissing); },
       {"Game Not Ready"}, CLStatusMissing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(gamesFile());
    std::vector<std::string> idle;
    CLGameRef game = c.make(idle);
    const std::string appPath = game->appPath();
    auto list = listWith(game);
    list->onActionPlay(Value());

    EXPECT_EQ(newAlertTitles(), c.alerts);
    EXPECT_EQ(game->status(), c.statusAfter);
    EXPECT_EQ(game->appPath(), appPath);
    EXPECT_FALSE(game->lastPlayed());
    auto file = saved();
    EXPECT_EQ(file.has_value(), c.saved);
    if (file && *file) {
      EXPECT_EQ((*file)->status(), c.statusAfter);
    }
    for (const std::string& copy : idle) EXPECT_EQ(launches(copy), "") << copy;
  }
  EXPECT_TRUE(launchReports().empty());
}

TEST_F(PlayTest, TheNotReadyAlertNamesTheGame) {
  auto list = listWith(record("", "", CLStatusInstallBegin));
  list->onActionPlay(Value());
  auto alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->mMsg,
            "Harbour Lights is not ready to be played. Please make sure the game has been downloaded and installed "
            "before trying again.");
  EXPECT_EQ(alerts[0]->mDefButton, "OK");
  EXPECT_FALSE(alerts[0]->mIsCritical);
}

TEST_F(PlayTest, AMissingRecordThatIsThereAgainBecomesReadyWithoutLaunching) {
  struct Case {
    const char* name;
    bool demos;
    bool moved;  // found by its identifier rather than at its path
    std::string_view readyStatus;
  } cases[] = {
      {"at its old path", false, false, CLStatusGameReady},
      {"by its identifier", false, true, CLStatusGameReady},
      {"in the demos list", true, false, CLStatusDemoReady},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(gamesFile());
    const std::string id = "com.test.missing." + std::to_string(++n);
    std::string path = app(games() + "/Missing" + std::to_string(n), id);
    CLGameRef game = record(path, id, CLStatusMissing);
    if (c.moved) {
      fs::create_directories(games() + "/Back" + std::to_string(n));
      const std::string back = games() + "/Back" + std::to_string(n) + "/Harbour.app";
      fs::rename(path, back);
      path = back;
    }
    std::shared_ptr<PlayList> list;
    if (c.demos)
      list = listWith<PlayDemoList>(game);
    else
      list = listWith(game);
    const int reloads = list->table->reloads;
    list->onActionPlay(Value());

    EXPECT_EQ(game->status(), c.readyStatus);
    EXPECT_EQ(game->appPath(), path);
    EXPECT_GT(list->table->reloads, reloads);
    auto file = saved();
    ASSERT_TRUE(file && *file);
    EXPECT_EQ((*file)->status(), c.readyStatus);
    EXPECT_TRUE(newAlerts().empty());
    EXPECT_FALSE(game->lastPlayed());

    // Now it plays.
    list->onActionPlay(Value());
    EXPECT_TRUE(waitUntilPolled([&] { return launches(path) == "launched \n"; }));
    EXPECT_EQ(game->lastPlayed(), kNow);
  }
}

TEST_F(PlayTest, TheMissingRecordsAction) {
  struct Case {
    const char* name;
    std::string_view status;
    bool severalApplications;
    bool present;  // the application is at the record's path
    int selected;
    bool found;
  } cases[] = {
      {"found", CLStatusMissing, false, true, 0, true},
      {"nothing selected", CLStatusMissing, false, true, -1, false},
      {"not missing", CLStatusGameReady, false, true, 0, false},
      {"several applications", CLStatusMissing, true, true, 0, false},
      {"not found", CLStatusMissing, false, false, 0, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "com.test.action." + std::to_string(++n);
    std::string path = games() + "/Action" + std::to_string(n) + "/Harbour.app";
    if (c.present) app(games() + "/Action" + std::to_string(n), id);
    CLGameRef game = record(path, id, c.status);
    if (c.severalApplications) game->setValueForKey("isMultipleBinary", Value(true));
    auto list = listWith(game);
    list->table->selected = c.selected;
    const int reloads = list->table->reloads;
    list->onActionMissing(Value());

    if (c.found) {
      EXPECT_TRUE(newAlerts().empty());
      EXPECT_EQ(game->status(), CLStatusGameReady);
      EXPECT_GT(list->table->reloads, reloads);
    } else {
      EXPECT_EQ(newAlertTitles(), std::vector<std::string>{"Game Missing"});
      EXPECT_EQ(game->status(), c.status);
    }
  }
}

TEST_F(PlayTest, ADoubleClickPlaysOnTheImageAndTitleColumnsOnly) {
  struct Case {
    const char* column;
    int selected, clicked;
    bool plays;
  } cases[] = {
      {kCLColumnImage, 0, 0, true},  {kCLColumnTitle, 0, 0, true},   {kCLColumnLast, 0, 0, false},
      {kCLColumnGenre, 0, 0, false}, {kCLColumnAction, 0, 0, false}, {kCLColumnTitle, 0, 1, false},
      {kCLColumnTitle, -1, -1, false}, {kCLColumnTitle, 1, 1, false},  // no row, or outside the list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " " + std::to_string(c.selected) + "/" + std::to_string(c.clicked));
    CLGameRef game = record(games() + "/Harbour.app", "com.test.click");
    auto list = listWith<RecordingPlayList>(game);
    list->table->selected = c.selected;
    list->table->clicked = c.clicked;
    list->table->clickedColumnId = c.column;
    list->onDoubleClick(Value());
    EXPECT_EQ(list->played, c.plays ? std::vector<CLGameRef>{game} : std::vector<CLGameRef>{});
  }
}

}  // namespace
