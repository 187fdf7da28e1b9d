// The status setter's rules, the status rows and the rule order that picks them.
#include <gtest/gtest.h>

#include <thread>

#include "core/CLDownloadListHook.h"
#include "core/CLGame.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

using platform::Dictionary;
using platform::Value;

namespace {

TEST(CLGameStatusTest, SetterRules) {
  struct Case {
    std::string_view from, to;
    const char* violation;  // nullptr: accepted
  };
  const Case cases[] = {
      {"", CLStatusDownloadInitialized, nullptr},
      {"", CLStatusDownloadDestroy, nullptr},
      {CLStatusGameReady, CLStatusDownloadInitialized, "status == nil"},
      {CLStatusDownloadStop, CLStatusDownloadDestroy, "status == nil"},
      {CLStatusDownloadStart, CLStatusDownloadStart, "[status isEqualToString:newStatus] == NO"},
      {CLStatusDownloadInitialized, CLStatusDownloadInitialized, "status == nil"},
      {CLStatusPrimordial, CLStatusPrimordial, nullptr},
      {CLStatusDownloadStart, CLStatusDownloadStop, nullptr},
      {CLStatusDownloadStop, CLStatusDownloadStart, nullptr},
      {CLStatusGameReady, "", nullptr},
      {"", "", nullptr},
      {"", "Ready", "[newStatus hasPrefix:@\"CLStatus\"]"},
      {"", "clstatusGameReady", "[newStatus hasPrefix:@\"CLStatus\"]"},
      // Only the setter's own rules are checked; the cycle's order is not.
      {CLStatusGameReady, CLStatusDownloadStart, nullptr},
      {"", "CLStatusSomethingNew", nullptr},
  };
  for (const auto& c : cases) {
    auto v = CLGame::statusRuleViolation(c.from, c.to);
    if (c.violation) {
      EXPECT_EQ(v, std::optional<std::string>(c.violation)) << c.from << " -> " << c.to;
    } else {
      EXPECT_FALSE(v) << c.from << " -> " << c.to << ": " << v.value_or("");
    }
    // Values from files and records follow the same rules without stopping.
    CLGame g;
    if (!c.from.empty()) g.setStatus(c.from);
    platform::LogCapture log;
    EXPECT_EQ(g.setStatusFromStoredValue(c.to), c.violation == nullptr) << c.from << " -> " << c.to;
    EXPECT_EQ(g.status(), std::string(c.violation ? c.from : c.to));
    EXPECT_EQ(log.contains("refused status"), c.violation != nullptr);
  }
}

TEST(CLGameStatusTest, BrokenRulesFromCallersStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CLGame g;
  g.setStatus(CLStatusDownloadStart);
  EXPECT_DEATH(g.setStatus(CLStatusDownloadStart), "isEqualToString:newStatus");
  EXPECT_DEATH(g.setStatus(CLStatusDownloadInitialized), "status == nil");
  EXPECT_DEATH(g.setStatus("Downloading"), "hasPrefix");
}

TEST(CLGameStatusTest, RemoveStatusClearsWithoutNotice) {
  CLGame g;
  int notices = 0;
  g.addObserver("status", [&](CLGame&, const std::string&, const Value&, const Value&) { ++notices; });
  g.setStatus(CLStatusGameReady);
  EXPECT_EQ(notices, 1);
  g.removeStatus();
  EXPECT_TRUE(g.isStatusNil());
  EXPECT_EQ(notices, 1);
  // Queuing again is accepted after the clear.
  g.setStatus(CLStatusDownloadInitialized);
  EXPECT_EQ(notices, 2);
  // The same value again where that is allowed changes nothing.
  CLGame p;
  p.setStatus(CLStatusPrimordial);
  int pNotices = 0;
  p.addObserver("status", [&](CLGame&, const std::string&, const Value&, const Value&) { ++pNotices; });
  p.setStatus(CLStatusPrimordial);
  EXPECT_EQ(pNotices, 0);
}

TEST(CLGameStatusTest, StatusRulesHoldAcrossThreads) {
  // Many threads race to queue the same record from none: exactly one wins; the
  // others see a status that is no longer none and are refused.
  for (int round = 0; round < 50; ++round) {
    CLGame g;
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&] {
        if (g.setStatusFromStoredValue(CLStatusDownloadInitialized)) ++accepted;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(accepted, 1);
  }
}

struct FakeDownloads : CLDownloadListHook {
  bool containsGameWithProductID(const std::string& productID) const override { return productID == listed; }
  std::string listed;
};

class CLStatusRowsTest : public ::testing::Test {
 protected:
  void SetUp() override { CLGame::loadStatusImages(); }
};

TEST_F(CLStatusRowsTest, RowsHaveFourBundleImagesAndTheirActions) {
  const Dictionary& ready = CLGame::gameReadyStatusDict();
  EXPECT_EQ(ready.get(CLStatusDescription), Value("Ready"));
  EXPECT_EQ(ready.get(CLStatusLabel), Value("Play"));
  EXPECT_EQ(ready.get(CLStatusSelector), Value("onActionPlay:"));
  EXPECT_EQ(ready.get(CLStatusSelector2), Value("playGame:"));
  const auto* images = ready.get(CLStatusImages).array();
  ASSERT_TRUE(images);
  ASSERT_EQ(images->size(), 4u);
  EXPECT_EQ((*images)[0], Value("tbl_status_checkmark_0"));
  EXPECT_EQ((*images)[1], Value("tbl_status_checkmark_1"));
  EXPECT_EQ((*images)[2], Value("tbl_status_menu_normal_0"));
  EXPECT_EQ((*images)[3], Value("tbl_status_menu_normal_1"));

  const Dictionary& unknown = CLGame::unknownStatusDict();
  EXPECT_EQ(unknown.size(), 3u);
  EXPECT_FALSE(unknown.contains(CLStatusSelector2));
  const Dictionary& downloads = CLGame::downloadingStatusDict();
  EXPECT_EQ(downloads.get(CLStatusLabel), Value("Downloads"));
  EXPECT_EQ((*downloads.get(CLStatusImages).array())[2], Value("tbl_status_menu_normal_2"));
  EXPECT_EQ((*downloads.get(CLStatusImages).array())[3], Value("tbl_status_menu_normal_2"));

  // Every image any row names is among the bundle's resources.
  for (const char* base : {"tbl_status_clock", "tbl_status_pause", "tbl_status_arrow_down", "tbl_status_red_alert",
                           "tbl_status_red_unknown", "tbl_status_circle_arrows", "tbl_status_checkmark_local",
                           "tbl_status_checkmark_links", "tbl_status_greenbuy", "tbl_status_checkmark",
                           "tbl_status_cloud", "tbl_status_cloud_arrow", "tbl_status_steam", "tbl_status_origin"})
    for (const char* suffix : {"_0", "_1"})
      EXPECT_FALSE(platform::Bundle::mainBundle().pathForImageResource(std::string(base) + suffix).empty())
          << base << suffix;
  // A second load changes nothing.
  const Dictionary* before = &CLGame::gameReadyStatusDict();
  CLGame::loadStatusImages();
  EXPECT_EQ(before, &CLGame::gameReadyStatusDict());
}

TEST_F(CLStatusRowsTest, RuleOrderPicksTheRow) {
  auto downloads = std::make_shared<FakeDownloads>();
  downloads->listed = "listed";
  CLDownloadListHook::setSharedController(downloads);

  struct Case {
    const char* name;
    std::function<void(CLGame&)> setup;
    const char* description;
    const char* label;
    const char* selector2;  // "" when absent
  };
  auto status = [](std::string_view s) { return [s](CLGame& g) { g.setStatus(s); }; };
  const Case cases[] = {
      {"queued", status(CLStatusDownloadInitialized), "Queued", "Queued", "whatsThisForGame:"},
      {"handshake", status(CLStatusDownloadHandshake), "Queued", "Queued", "whatsThisForGame:"},
      {"downloading", status(CLStatusDownloadStart), "Downloading", "Pause", "pauseDownloadForGame:"},
      {"paused", status(CLStatusDownloadStop), "Paused", "Resume", "resumeDownloadForGame:"},
      {"verify", status(CLStatusDownloadVerify), "Validating File", "Validating", "whatsThisForGame:"},
      {"failed", status(CLStatusDownloadFail), "Download Failed", "Download Failed", "retryDownloadForGame:"},
      {"failed listed",
       [](CLGame& g) {
         g.setProductID("listed");
         g.setStatus(CLStatusDownloadFail);
       },
       "Download Failed", "Retry", "retryDownloadForGame:"},
      {"finish", status(CLStatusDownloadFinish), "Finish Install", "Finish Install", "finishInstallForGame:"},
      {"installer downloaded",
       [](CLGame& g) {
         g.setAppType("I");
         g.setStatus(CLStatusDownloadFinish);
       },
       "Launch Installer", "Launch Installer", "playGame:"},
      {"installer launched",
       [](CLGame& g) {
         g.setAppType("J");
         g.setStatus(CLStatusInstallBegin);
       },
       "Launch Installer", "Launch Installer", "playGame:"},
      {"installing", status(CLStatusInstallBegin), "Installing", "Installing", "whatsThisForGame:"},
      {"installed", status(CLStatusInstallFinish), "Installing", "Installing", "whatsThisForGame:"},
      {"install failed", status(CLStatusInstallFail), "Install Failed", "Install Failed", "whatsThisForGame:"},
      {"missing", status(CLStatusMissing), "Missing", "Missing", "findMissingGame:"},
      {"update",
       [](CLGame& g) {
         g.setStatus(CLStatusGameReady);
         g.setUpdateVersionInt("2");
       },
       "Update Available", "Update", "updateGame:"},
      {"local, no status", [](CLGame& g) { g.setIsLocalGame(true); }, "Ready", "Play", "playGame:"},
      {"local, failed download",
       [](CLGame& g) {
         g.setIsLocalGame(true);
         g.setStatus(CLStatusDownloadFail);
       },
       "Download Failed", "Download Failed", "retryDownloadForGame:"},
      {"local, linked",
       [](CLGame& g) {
         g.setIsLocalGame(true);
         g.setLocalCloudLinkedProductID("9");
       },
       "Ready", "Play", "playGame:"},
      {"demo ready", status(CLStatusDemoReady), "Demo Ready", "Buy Now", "buyGame:"},
      {"purchased demo on hold",
       [](CLGame& g) {
         g.setStatus(CLStatusDemoReady);
         g.setIsPurchasedDemo(true);
       },
       "On Hold", "On Hold", "whatsThisForGame:"},
      {"purchased demo ready",
       [](CLGame& g) {
         g.setStatus(CLStatusDemoReady);
         g.setIsPurchasedDemo(true);
         g.setIsInstallReady(true);
       },
       "Purchased", "Apply Purchase", "applyPurchaseForGame:"},
      {"ready", status(CLStatusGameReady), "Ready", "Play", "playGame:"},
      {"back order", [](CLGame& g) { g.setValueForKey("isBackOrder", Value(true)); }, "On Hold", "On Hold",
       "whatsThisForGame:"},
      {"account pre-order of kind S",
       [](CLGame& g) {
         g.setIsAccountGame(true);
         g.setValueForKey("isPreOrder", Value(true));
         g.setAppType("S");
       },
       "Pre-Ordered", "Pre-Ordered", "whatsThisForGame:"},
      {"account steam",
       [](CLGame& g) {
         g.setIsAccountGame(true);
         g.setAppType("S");
       },
       "Play on Steam", "Play on Steam", "playGame:"},
      {"account origin",
       [](CLGame& g) {
         g.setIsAccountGame(true);
         g.setAppType("O");
       },
       "Play on Origin", "Play on Origin", "playGame:"},
      {"account with download", [](CLGame& g) { g.setIsAccountGame(true); }, "Ready For Install", "Install",
       "installGame:"},
      {"account of kind H",
       [](CLGame& g) {
         g.setIsAccountGame(true);
         g.setAppType("H");
       },
       "Unknown", "Unknown", ""},
      {"killed", status(CLStatusDownloadKill), "Unknown", "Unknown", ""},
      {"nothing", [](CLGame&) {}, "Unknown", "Unknown", ""},
  };
  for (const auto& c : cases) {
    CLGame g;
    g.setTitle("T");
    c.setup(g);
    const Dictionary& row = g.statusDict();
    EXPECT_EQ(row.get(CLStatusDescription), Value(c.description)) << c.name;
    EXPECT_EQ(row.get(CLStatusLabel), Value(c.label)) << c.name;
    EXPECT_EQ(row.get(CLStatusSelector2).toString(), c.selector2) << c.name;
    EXPECT_EQ(g.statusDescription(), c.description) << c.name;
  }
  CLDownloadListHook::setSharedController(nullptr);
}

TEST_F(CLStatusRowsTest, UnknownRowIsLoggedExceptForProductsWithoutDownload) {
  platform::LogCapture log;
  CLGame killed;
  killed.setTitle("Gone");
  killed.setProductID("41");
  killed.setStatus(CLStatusDownloadKill);
  killed.statusDict();
  EXPECT_TRUE(log.contains("CLGame stutus is unknown. title = Gone PID = 41"));
  log.clear();
  CLGame h;
  h.setIsAccountGame(true);
  h.setAppType("H");
  h.statusDict();
  EXPECT_FALSE(log.contains("stutus is unknown"));
}

TEST_F(CLStatusRowsTest, SortingByStatusGroupsEqualDescriptions) {
  std::vector<std::shared_ptr<CLGame>> games;
  for (auto s : {CLStatusGameReady, CLStatusDownloadStart, CLStatusGameReady, CLStatusDemoReady}) {
    auto g = std::make_shared<CLGame>();
    g->setStatus(s);
    g->statusDict();
    games.push_back(g);
  }
  std::stable_sort(games.begin(), games.end(),
                   [](const auto& a, const auto& b) { return a->statusComparator(*b) < 0; });
  std::vector<std::string> order;
  for (const auto& g : games) order.push_back(g->statusDescription());
  EXPECT_EQ(order, (std::vector<std::string>{"Demo Ready", "Downloading", "Ready", "Ready"}));
}

}  // namespace
