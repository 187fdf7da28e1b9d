// The background update checker on a real window with its sheet from the
// layout file, the local store's update feed, fake lists and a manual clock;
// and its daily timer started by going online in the whole main window.
#include "shell/CLBackgroundUpdater.h"

#include <gtest/gtest.h>

#include "core/CLAlertManager.h"
#include "platform/Bundle.h"
#include "platform/Timers.h"
#include "platform/Workspace.h"
#include "platform/ui/SheetHost.h"
#include "shell/CLOlderBuilds.h"
#include "shell/CLPreferences.h"
#include "shell/CLUpdateCheck.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/fixtures/store/StorePages.h"
#include "tests/library/ListFakes.h"
#include "tests/shell/MainWindowTestSupport.h"
#include "tests/support/ScriptedAlertWindow.h"

using platform::AlertButton;
using platform::ui::SheetHost;

namespace {

constexpr double kHour = 3600;

size_t feedRequests(const teststore::StoreServer& store) {
  size_t n = 0;
  for (const teststore::Request& r : store.requests())
    if (r.path == teststore::kUpdateFeedPath) ++n;
  return n;
}

class VerifyingDownloads : public listtest::FakeDownloadList {
 public:
  bool isDownloadVerifying() const override { return verifying; }
  bool verifying = false;
};

// The window and the store of the main window's tests, without the layout.
class BackgroundUpdaterTest : public shelltest::MainWindowLayoutTest {
 protected:
  void SetUp() override {
    MainWindowLayoutTest::SetUp();
    store.switches().set(teststore::kSwitchUpdateFeed, 51);
    platform::setTimerSource(clock);
    alertWindow = std::make_shared<testsupport::ScriptedAlertWindow>();
    alerts = std::make_shared<CLAlertManager>();
    alerts->setMainWindow(alertWindow);
    alerts->awakeFromNib();
    platform::Workspace::setURLOpenerForTesting([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });

    main = std::make_unique<Gtk::Window>();
    main->set_default_size(600, 400);
    main->show();
    auto builder = Gtk::Builder::create_from_file(
        platform::Bundle::mainBundle().pathForResource(kCLMainWindowLayoutName, "ui", "ui"),
        "mBackgroundUpdaterWindow");
    updater = std::make_shared<CLBackgroundUpdater>();
    ASSERT_TRUE(updater->connectSheet(builder));
    updater->mMainWindow = main.get();
    updater->mProfileController = purchases;
    updater->mDemoController = demos;
    updater->mDownloadController = downloads;
  }
  void TearDown() override {
    updater.reset();
    main.reset();
    alerts.reset();
    platform::Workspace::setURLOpenerForTesting(nullptr);
    platform::setTimerSource(nullptr);
    MainWindowLayoutTest::TearDown();
  }

  // An update found, as the feed's check answers it.
  void found() { updater->updaterDidFindValidUpdate(CLUpdateItem{"2.4.51", "2.4.51", store.httpsBase() + "/app"}); }
  bool sheetShown() { return updater->isSheetShown() && updater->mBackgroundUpdaterWindow->get_visible(); }

  std::shared_ptr<platform::ManualTimerSource> clock = std::make_shared<platform::ManualTimerSource>();
  std::shared_ptr<testsupport::ScriptedAlertWindow> alertWindow;
  std::shared_ptr<CLAlertManager> alerts;
  std::vector<std::string> opened;
  std::shared_ptr<listtest::FakeProfileList> purchases = std::make_shared<listtest::FakeProfileList>(tempPath("Games.plist"));
  std::shared_ptr<listtest::FakeDemoList> demos = std::make_shared<listtest::FakeDemoList>(tempPath("Demos.plist"));
  std::shared_ptr<VerifyingDownloads> downloads = std::make_shared<VerifyingDownloads>();
  std::unique_ptr<Gtk::Window> main;
  std::shared_ptr<CLBackgroundUpdater> updater;
};

TEST_F(BackgroundUpdaterTest, TheTimerProbesTenSecondsAfterEachInterval) {
  updater->scheduleRepeatingTimerInHours(24);
  EXPECT_EQ(updater->timerHours(), 24);
  clock->advance(24 * kHour - 1);
  clock->advance(1 + 9.9);
  testsupport::runMainLoopUntil([] { return false; }, 0.2);
  EXPECT_EQ(feedRequests(store), 0u);
  clock->advance(0.1);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return sheetShown(); }));
  EXPECT_EQ(feedRequests(store), 1u);
  // While the sheet is up nothing is checked.
  EXPECT_FALSE(updater->isTimerScheduled());
  clock->advance(48 * kHour);
  testsupport::runMainLoopUntil([] { return false; }, 0.2);
  EXPECT_EQ(feedRequests(store), 1u);

  // Nothing offered: the timer goes on and no sheet comes.
  updater->mIgnoreButton->clicked();
  store.switches().set(teststore::kSwitchUpdateFeed, 0);
  clock->advance(24 * kHour + 10);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return feedRequests(store) == 2; }));
  testsupport::runMainLoopUntil([] { return false; }, 0.2);
  EXPECT_FALSE(sheetShown());
  EXPECT_EQ(updater->timerHours(), 24);
}

TEST_F(BackgroundUpdaterTest, ACriticalOperationOrAnotherSheetPostponesByThreeHours) {
  struct Case {
    const char* what;
    std::function<void(bool)> set;
  };
  Gtk::Window foreign;
  const Case cases[] = {
      {"another sheet",
       [&](bool on) {
         if (on)
           ASSERT_TRUE(SheetHost::forWindow(*main).beginSheet(foreign));
         else
           SheetHost::forWindow(*main).endSheet(foreign);
       }},
      {"a game installing", [&](bool on) { purchases->answer = on; }},
      {"a demo installing", [&](bool on) { demos->answer = on; }},
      {"a download verifying", [&](bool on) { downloads->verifying = on; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    updater->scheduleRepeatingTimerInHours(24);
    c.set(true);
    found();
    EXPECT_FALSE(updater->isSheetShown());
    EXPECT_EQ(updater->timerHours(), 3);
    c.set(false);
  }
  // Nothing in the way: the sheet, and no timer while it is up.
  found();
  EXPECT_TRUE(sheetShown());
  EXPECT_FALSE(updater->isTimerScheduled());
  EXPECT_EQ(updater->mTitle->get_text(), "Software Update Found");
  // Found again while our own sheet is up: nothing changes.
  found();
  EXPECT_TRUE(sheetShown());
  EXPECT_FALSE(updater->isTimerScheduled());
}

TEST_F(BackgroundUpdaterTest, TheFourthSheetCannotBePostponed) {
  for (int shown = 1; shown <= 4; ++shown) {
    SCOPED_TRACE(shown);
    found();
    ASSERT_TRUE(sheetShown());
    if (shown == 4) break;
    EXPECT_TRUE(updater->mIgnoreButton->get_visible());
    EXPECT_EQ(updater->mMessage->get_text(),
              "An update to the Varnholt software is now available. Do you want to install it now?");
    updater->mIgnoreButton->clicked();
    EXPECT_FALSE(updater->isSheetShown());
    EXPECT_FALSE(updater->mBackgroundUpdaterWindow->get_visible());
    EXPECT_EQ(updater->timerHours(), 24);
    EXPECT_EQ(updater->numDelays(), shown);
  }
  EXPECT_FALSE(updater->mIgnoreButton->get_visible());
  EXPECT_EQ(updater->mMessage->get_text(), "An update to the Varnholt software is now available.");
  EXPECT_TRUE(updater->mUpdateButton->get_visible());
}

TEST_F(BackgroundUpdaterTest, UpdateWaitsForCriticalWorkThenOffersTheNewVersion) {
  found();
  purchases->answer = true;
  updater->mUpdateButton->clicked();
  testsupport::drainMainLoop();
  EXPECT_FALSE(updater->isSheetShown());
  ASSERT_EQ(alertWindow->shown.size(), 1u);
  EXPECT_EQ(alertWindow->shown[0].title, "Software Update Unavailable");
  EXPECT_EQ(alertWindow->shown[0].message,
            "The update process cannot be started at this time because a critical operation is in progress.");
  EXPECT_TRUE(alertWindow->shown[0].critical);
  EXPECT_EQ(updater->timerHours(), 3);
  EXPECT_TRUE(updater->isProbing());
  EXPECT_TRUE(downloads->calls.empty());
  alertWindow->press(AlertButton::Default);

  purchases->answer = false;
  found();
  const size_t before = feedRequests(store);
  updater->mUpdateButton->clicked();
  EXPECT_EQ(downloads->calls, (std::vector<std::string>{"pauseAllDownloads"}));
  EXPECT_FALSE(updater->isProbing());
  // Offers that come meanwhile are not this checker's business.
  found();
  EXPECT_FALSE(updater->isSheetShown());
  // The update's own check, then its offer among the alerts.
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return alertWindow->shown.size() == 2; }));
  EXPECT_EQ(feedRequests(store), before + 1);
  EXPECT_EQ(alertWindow->shown[1].title, "A New Version of Varnholt Is Available");
  EXPECT_TRUE(main->get_visible());
  alertWindow->press(AlertButton::Default);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return updater->isProbing(); }));
  EXPECT_EQ(opened, (std::vector<std::string>{store.httpsBase() + "/app"}));
  EXPECT_EQ(updater->timerHours(), 24);
  EXPECT_TRUE(main->get_visible());

  // The offer gone by the time of the second check: back to daily checks.
  found();
  store.switches().set(teststore::kSwitchUpdateFeed, 0);
  updater->mUpdateButton->clicked();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return updater->isProbing(); }));
  EXPECT_EQ(alertWindow->shown.size(), 2u);
  EXPECT_EQ(updater->timerHours(), 24);
}

// ---- In the main window ----

class BackgroundUpdaterLayoutTest : public shelltest::MainWindowLayoutTest {
 protected:
  void SetUp() override {
    MainWindowLayoutTest::SetUp();
    CLOlderBuildsQuery::setSearchRootsForTesting(std::vector<std::string>{});
    platform::setTimerSource(clock);
  }
  void TearDown() override {
    MainWindowLayoutTest::TearDown();
    platform::setTimerSource(nullptr);
    CLOlderBuildsQuery::setSearchRootsForTesting(std::nullopt);
  }
  std::shared_ptr<platform::ManualTimerSource> clock = std::make_shared<platform::ManualTimerSource>();
};

TEST_F(BackgroundUpdaterLayoutTest, GoingOnlineChecksADayAndTenSecondsLater) {
  // Without the sidebar: its hourly request for the store's amendments would
  // fire 24 times at once when the clock jumps a day ahead.
  CLMorvalenMakers makers = CLStandardMorvalenMakers();
  makers.categorySource = nullptr;
  load(makers);
  ASSERT_TRUE(waitUntilShown());
  ASSERT_TRUE(ui->mBackgroundUpdater);
  EXPECT_EQ(ui->mBackgroundUpdaterWindow, ui->mBackgroundUpdater->mBackgroundUpdaterWindow);
  // The daily timer starts as the client goes online, which may come after the
  // window shows: the clock moves only from then.
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return ui->launchChainComplete(); }));
  EXPECT_EQ(ui->mBackgroundUpdater->timerHours(), 24);
  const size_t atLaunch = feedRequests(store);
  store.switches().set(teststore::kSwitchUpdateFeed, 51);
  clock->advance(24 * kHour + 9.9);
  testsupport::runMainLoopUntil([] { return false; }, 0.2);
  EXPECT_EQ(feedRequests(store), atLaunch);
  clock->advance(0.1);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return ui->mBackgroundUpdater->isSheetShown(); }));
  EXPECT_EQ(feedRequests(store), atLaunch + 1);
  EXPECT_EQ(SheetHost::forWindow(*layout->mainWindow).sheet(), ui->mBackgroundUpdaterWindow->gobj());
}

TEST_F(BackgroundUpdaterLayoutTest, GoingOnlineLooksForOlderCopiesUnlessTold) {
  const std::string folder = tempPath("Downloads", true);
  testimages::makeGameBundle(folder, {.name = "Varnholt Old", .identifier = VH_CLIENT_ID, .version = "2.3"});
  CLOlderBuildsQuery::setSearchRootsForTesting(std::vector<std::string>{folder});
  struct Case {
    const char* what;
    bool updaterParent;
    bool skipFlag;
    bool searched;
  } cases[] = {
      {"a normal launch", false, false, true},
      {"relaunched by the updater", true, false, false},
      {"the debug flag", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    delegate->setParentProcessIsUpdaterOrUnknown(c.updaterParent);
    defaults().setBool(c.skipFlag, DebugSkipSearchForOldBuilds);
    load();
    ASSERT_TRUE(waitUntilShown());
    auto offered = [&] {
      for (const CLAlertContextRef& a : layout->alertManager->queuedAlerts())
        if (a->mTitle == "You are currently running Varnholt version 2.4.50") return true;
      return false;
    };
    if (c.searched) {
      EXPECT_TRUE(testsupport::runMainLoopUntil(offered));
    } else {
      EXPECT_FALSE(ui->mOlderBuildsQuery);
      EXPECT_FALSE(offered());
    }
    unload();
  }
}

}  // namespace
