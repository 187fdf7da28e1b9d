// The main window's launch chain against the local store: the probe's answers,
// resends and time-outs, the progress window and its Cancel, the update check
// at launch, going online (in order, at a first and a later launch, with the
// older product's migration) and going offline, and the alerts that wait for
// the window.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>

#include "core/CLAlertManager.h"
#include "core/CLConfigurationManager.h"
#include "core/CLGlobals.h"
#include "core/CLUIControllerHook.h"
#include "core/CLXMLRPCParser.h"
#include "library/CLProfileControllerInterface.h"
#include "library/NSWorkspaceEx.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/StoreSession.h"
#include "platform/Timers.h"
#include "platform/Workspace.h"
#include "shell/CLAppDelegate.h"
#include "shell/CLFeedbackReporter.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLLaunchChain.h"
#include "shell/CLMorvalenLayout.h"
#include "shell/CLPreferences.h"
#include "shell/CLSoftwareUpdater.h"
#include "shell/CLUIController.h"
#include "shell/CLUserAgent.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/fixtures/store/StorePages.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/fixtures/store/StoreWebProtocol.h"
#include "tests/fixtures/store/StoreXMLRPC.h"
#include "tests/library/ListFakes.h"
#include "tests/shell/MainWindowTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetSearch.h"

namespace fs = std::filesystem;
using platform::AlertButton;
using platform::Value;

namespace {

constexpr const char* kXAPI = "/api_clientapp/xapi.php";

void writeBytes(const std::string& path, size_t size) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << std::string(size, 'x');
}

// A file in the helper's request folder that no request is made of: the log
// line of the pass that removes it tells when the pass ran.
std::string requestPassMarker() {
  writeBytes(CLConfigurationManager::defaultManager()->notificationsDirectory().value() + "/pass-marker", 1);
  return "Processing pass-marker";
}

// ---- Lists that say in the log what they were asked ----

class LoggingDownloads : public listtest::FakeDownloadList {
 public:
  void resumePartialDownloads() override { CLLog("fake: downloads resumePartialDownloads"); }
};

// How a list's migration part goes when its file is there: its request to the
// store, to an address where nothing answers, or no request (nothing in the
// file to ask about). Without its file a list sends nothing.
enum class Migration { ToStore, ToNowhere, Nothing };

// The request the library's lists send for the older product's games, with the
// main window controller as the delegate.
bool sendMigrationRequest(const CLXMLRPCParserDelegate& list, const std::string& path, Migration how) {
  if (!fs::exists(path) || how == Migration::Nothing) return false;
  const std::string server =
      how == Migration::ToStore ? CLXMLRPCServerURL() : "https://127.0.0.1:1/api_clientapp/xmlrpcapi.php";
  return CLXMLRPCParser::parserWithDictionary(
             platform::Dictionary{{CLServerNameKey, server},
                                  {CLServerFunctionNameKey, "vnt_rpc.getMultiProductDetails"},
                                  {CLFunctionParameterNameKey, platform::Array{"1001,1003"}}},
             CLUIControllerHook::sharedController(), kCLMsgTypeMultiProductDetails,
             Value(platform::Dictionary{{kCLMigrationControllerKey, CLXMLRPCDelegateClassName(&list)}})) != nullptr;
}

class FakeProfileList : public listtest::FakeSuperProfileList<CLProfileControllerInterface> {
 public:
  using FakeSuperProfileList::FakeSuperProfileList;
  bool insertDemoWithDict(const CLGameRef&) override { return false; }
  void reinstallOrUpdateWithProductID(const std::string&) override {}
  void reinstallFromDMGWithProductID(const std::string&) override {}
};

// A list whose version check and migration say in the log what they were
// asked; its migration reply comes back through the main window controller.
template <class List>
class LoggingList : public List, public CLXMLRPCParserDelegate {
 public:
  LoggingList(std::string path, std::string label) : List(std::move(path)), label_(std::move(label)) {}
  void updateSoftware() override { CLLog("fake: %@ updateSoftware", label_); }
  bool migrateTMB(const std::string& path, const std::shared_ptr<CLSuperProfileInterface>& other) override {
    CLLog("fake: %@ migrateTMB %@ alternate %s", label_, fs::path(path).filename().string(), other ? "set" : "none");
    return sendMigrationRequest(*this, path, how);
  }
  using CLXMLRPCParserDelegate::didUpdateData;
  bool didUpdateData(const platform::Array& data, int32_t, const Value&) override {
    CLLog("fake: %@ migration reply of %u records", label_, static_cast<unsigned>(data.size()));
    return true;
  }
  Migration how = Migration::ToStore;

 private:
  std::string label_;
};
using FakePurchases = LoggingList<FakeProfileList>;
using FakeDemos = LoggingList<listtest::FakeDemoList>;

// Whether lines holding each of `wanted` come in that order (other lines between).
::testing::AssertionResult inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  size_t at = 0;
  for (const std::string& w : wanted) {
    while (at < lines.size() && lines[at].find(w) == std::string::npos) ++at;
    if (at == lines.size()) return ::testing::AssertionFailure() << "\"" << w << "\" missing or out of order";
    ++at;
  }
  return ::testing::AssertionSuccess();
}

// ---- The fixture ----

class LaunchChainTest : public shelltest::MainWindowLayoutTest {
 protected:
  void SetUp() override {
    MainWindowLayoutTest::SetUp();
    platform::Workspace::setURLOpenerForTesting([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    MainWindowLayoutTest::TearDown();
    platform::setTimerSource(nullptr);
    platform::Workspace::setURLOpenerForTesting(nullptr);
  }

  // Until the client is online or offline.
  bool waitForDecision(double seconds = 30) {
    return testsupport::runMainLoopUntil([&] { return ui->launchChainComplete(); }, seconds);
  }
  size_t requestsTo(const std::string& path) {
    size_t n = 0;
    for (const teststore::Request& r : store.requests())
      if (r.path == path) ++n;
    return n;
  }
  std::vector<std::string> userActions() {
    std::vector<std::string> out;
    for (const teststore::XMLRPCCall& c : teststore::xmlrpcCalls(store))
      if (c.method.ends_with("logUserAction")) out.push_back(c.parameters.empty() ? "" : c.parameters[0]);
    return out;
  }
  std::vector<std::string> panelTitles() const {
    std::vector<std::string> out;
    for (const platform::AlertContent& c : panels->shown) out.push_back(c.title);
    return out;
  }
  std::string tamberlin() {
    return testimages::makeGameBundle(home() + "/Applications",
                                      {.name = "Tamberlin", .identifier = CLOlderProductBundleIdentifier()});
  }
  // The makers of the downloads list and the two lists that migrate.
  CLMorvalenMakers fakeMakers() {
    CLMorvalenMakers makers;
    makers.downloadController = [this](CLMorvalenLayout&, Gtk::Box*) {
      return CLMorvalenObject<CLDownloadControllerInterface>{downloads, {}};
    };
    makers.profileController = [this](CLMorvalenLayout&, Gtk::Box*) {
      return CLMorvalenObject<CLProfileControllerInterface>{purchases, {}};
    };
    makers.demoController = [this](CLMorvalenLayout&, Gtk::Box*) {
      return CLMorvalenObject<CLDemoControllerInterface>{demos, {}};
    };
    return makers;
  }
  void makeFakes() {
    downloads = std::make_shared<LoggingDownloads>();
    purchases = std::make_shared<FakePurchases>(tempPath("Games.plist"), "purchases");
    demos = std::make_shared<FakeDemos>(tempPath("Demos.plist"), "demos");
  }

  std::vector<std::string> opened;
  std::shared_ptr<LoggingDownloads> downloads;
  std::shared_ptr<FakePurchases> purchases;
  std::shared_ptr<FakeDemos> demos;
};

const std::string kOfflineText =
    "The Varnholt is temporarily unavailable. Please enjoy playing your currently installed Games and Demos.";

TEST_F(LaunchChainTest, TheProbesAnswerDecidesOnlineOrOffline) {
  struct Case {
    const char* name;
    int64_t result;  // the store's switch: 0 unset ("1"), -1 "0"
    int64_t form;
    bool online;
    bool forceOffline = false;
  } cases[] = {
      {"1", 0, 0, true},
      {"0", -1, 0, false},
      {"7, unknown", 7, 0, false},
      {"-3, unknown", -3, 0, false},
      {"not a number", 0, teststore::kAppLaunchTextResult, false},
      {"no result", 0, teststore::kAppLaunchNoResult, false},
      {"no applaunch action", 0, teststore::kAppLaunchNoAction, false},
      {"1, forced offline", 0, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::LogCapture log;
    store.clearRequests();
    store.switches().set(teststore::kSwitchAppLaunchResult, c.result);
    store.switches().set(teststore::kSwitchAppLaunchForm, c.form);
    defaults().setBool(c.forceOffline, DebugForceOfflineMode);
    panels->shown.clear();
    load();
    EXPECT_FALSE(layout->mainWindow->get_visible());
    ASSERT_TRUE(waitForDecision());
    ASSERT_TRUE(waitUntilShown());
    EXPECT_EQ(requestsTo(kXAPI), 1u);
    // The update check ran after the probe, whatever it said.
    EXPECT_EQ(requestsTo(teststore::kUpdateFeedPath), 1u);
    EXPECT_TRUE(inOrder(log.lines(), {"Beginning XStartup...", "XStartup complete", "Beginning software update...",
                                      "Software update not found", "Software update complete",
                                      c.online ? "appLaunch success" : (c.result == 7 || c.result == -3
                                                                            ? "appLaunch result"
                                                                            : "appLaunch failure"),
                                      c.online ? "Client going online" : "Client going offline"}));
    EXPECT_EQ(gOnline, c.online);
    if (c.online) {
      EXPECT_TRUE(panels->shown.empty());
      EXPECT_TRUE(ui->mSearchFieldText->get_sensitive());
      EXPECT_EQ(ui->webViewRequestedURL(), store.httpsBase() + "/");
      EXPECT_EQ(ui->currentView(), 0);
    } else {
      ASSERT_EQ(panels->shown.size(), 1u);
      EXPECT_EQ(panels->shown[0].title, "VarnholtWeb Is Currently Unavailable");
      EXPECT_EQ(panels->shown[0].message, kOfflineText);
      EXPECT_FALSE(ui->mSearchFieldText->get_sensitive());
      EXPECT_FALSE(ui->mLoginNameBtn->get_sensitive());
      EXPECT_EQ(ui->currentView(), 1);
      EXPECT_FALSE(ui->webViewRequestedURL());
      EXPECT_FALSE(ui->passedResumePartialDownloadsCheck());
    }
    unload();
  }
}

TEST_F(LaunchChainTest, FailedProbesAreSentAgainSevenTimesInAll) {
  struct Case {
    int64_t drops;
    bool online;
  } cases[] = {{2, true}, {7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drops);
    platform::LogCapture log;
    store.clearRequests();
    store.switches().set(teststore::dropSwitchFor(kXAPI), c.drops);
    panels->shown.clear();
    load();
    ASSERT_TRUE(waitForDecision());
    EXPECT_EQ(gOnline, c.online);
    EXPECT_EQ(requestsTo(kXAPI), c.online ? 3u : 7u);
    EXPECT_EQ(ui->xStartupRetryCount(), c.online ? 2 : 6);
    EXPECT_EQ(log.count("XStartup failure: domain = NSURLErrorDomain code = "), c.online ? 2u : 7u);
    if (!c.online) {
      // The last failure's description, in brackets.
      ASSERT_EQ(panels->shown.size(), 1u);
      EXPECT_EQ(panels->shown[0].message, CLOfflineAlert(platform::urlError(platform::kURLErrorNetworkConnectionLost))
                                              .message);
      EXPECT_EQ(requestsTo(teststore::kUpdateFeedPath), 0u);
    }
    ASSERT_TRUE(waitUntilShown());
    unload();
  }
}

TEST_F(LaunchChainTest, ASilentStoreTimesOutEachAttemptAfterTheProgressWindowCame) {
  auto manual = std::make_shared<platform::ManualTimerSource>();
  platform::setTimerSource(manual);
  store.switches().set(teststore::kSwitchSlowMilliseconds, 600000);
  platform::LogCapture log;
  load();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return requestsTo(kXAPI) == 1; }));
  manual->advance(4.9);
  testsupport::drainMainLoop();
  EXPECT_FALSE(ui->mXStartupWindow->get_visible());
  manual->advance(0.1);
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return ui->mXStartupWindow->get_mapped(); }));
  EXPECT_TRUE(ui->mXStartupProgressIndicator->property_active());
  const char* timedOut = "XStartup failure: domain = NSURLErrorDomain code = -1001";
  for (size_t attempt = 1; attempt <= 7; ++attempt) {
    SCOPED_TRACE(attempt);
    // The first attempt went out at 0 s, each later one when the one before failed.
    manual->advance(attempt == 1 ? 4.9 : 9.9);
    testsupport::drainMainLoop();
    EXPECT_EQ(log.count(timedOut), attempt - 1);
    manual->advance(0.1);
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return log.count(timedOut) == attempt; }));
  }
  ASSERT_TRUE(waitForDecision());
  EXPECT_FALSE(gOnline);
  // Seven attempts in all (an attempt the session held back for a free
  // connection may time out before the store saw it).
  EXPECT_EQ(ui->xStartupRetryCount(), 6);
  EXPECT_LE(requestsTo(kXAPI), 7u);
  EXPECT_FALSE(ui->mXStartupWindow->get_visible());
  ASSERT_EQ(panels->shown.size(), 1u);
  EXPECT_EQ(panels->shown[0].message,
            "The Varnholt is temporarily unavailable (The request timed out.). Please enjoy playing your currently "
            "installed Games and Demos.");
}

TEST_F(LaunchChainTest, CancelInTheProgressWindowMakesTheAttemptInFlightTheLast) {
  auto manual = std::make_shared<platform::ManualTimerSource>();
  platform::setTimerSource(manual);
  store.switches().set(teststore::kSwitchSlowMilliseconds, 600000);
  load();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return requestsTo(kXAPI) == 1; }));
  manual->advance(5);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return ui->mXStartupWindow->get_mapped(); }));
  auto* cancel = testsupport::findWidget<Gtk::Button>(*ui->mXStartupWindow, [](Gtk::Button&) { return true; });
  ASSERT_NE(cancel, nullptr);
  cancel->clicked();
  EXPECT_FALSE(ui->mXStartupWindow->get_visible());
  EXPECT_FALSE(ui->mXStartupProgressIndicator->property_active());
  EXPECT_EQ(ui->xStartupRetryCount(), 6);
  // The attempt goes on; when it fails, the client is offline at once.
  manual->advance(5);
  ASSERT_TRUE(waitForDecision());
  EXPECT_FALSE(gOnline);
  EXPECT_EQ(requestsTo(kXAPI), 1u);
  ASSERT_EQ(panels->shown.size(), 1u);
  EXPECT_NE(panels->shown[0].message.find("(The request timed out.)"), std::string::npos);
}

TEST_F(LaunchChainTest, DebugSkipAppLaunchGoesOnlineWithoutAskingTheStore) {
  defaults().setBool(true, DebugSkipAppLaunch);
  platform::LogCapture log;
  load();
  ASSERT_TRUE(waitForDecision());
  EXPECT_TRUE(gOnline);
  EXPECT_EQ(requestsTo(kXAPI), 0u);
  EXPECT_EQ(requestsTo(teststore::kUpdateFeedPath), 0u);
  EXPECT_FALSE(log.contains("Software update"));
  EXPECT_EQ(ui->appLaunchResponseHeaders(), (platform::Dictionary{{"X-VNTCLIENT-RESULT", "1"}}));
  // A check that ends later (the background checker's) does not decide again.
  platform::NotificationCenter::defaultCenter().post(CLSoftwareUpdater::kDidFinishUpdateCycleNotification);
  testsupport::drainMainLoop();
  EXPECT_EQ(log.count("appLaunch success"), 1u);
  EXPECT_EQ(log.count("Client going online"), 1u);
}

TEST_F(LaunchChainTest, TheUpdateCheckAtLaunchOffersAnUpdateAndGoesOn) {
  struct Case {
    const char* name;
    int64_t feed;
    bool skipFlag;
    std::optional<AlertButton> answer;  // to the update panel, when one comes
    std::vector<std::string> lines;
  } cases[] = {
      {"found, later", 51, false, AlertButton::Alternate, {"Software update found", "appLaunch success"}},
      {"found, download", 51, false, AlertButton::Default, {"Software update found", "appLaunch success"}},
      {"not found", 0, false, std::nullopt,
       {"Software update not found", "Software update complete", "appLaunch success"}},
      {"broken feed", teststore::kUpdateFeedBroken, false, std::nullopt,
       {"Software update complete", "Software update not found", "appLaunch success"}},
      {"skipped", 51, true, std::nullopt, {"Beginning software update...", "appLaunch success"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::LogCapture log;
    store.clearRequests();
    store.switches().set(teststore::kSwitchUpdateFeed, c.feed);
    defaults().setBool(c.skipFlag, DebugSkipUpdateCheck);
    panels->shown.clear();
    opened.clear();
    if (c.answer) panels->answers.push_back({*c.answer, false});
    load();
    ASSERT_TRUE(waitForDecision());
    EXPECT_TRUE(gOnline);
    EXPECT_TRUE(inOrder(log.lines(), c.lines));
    EXPECT_EQ(requestsTo(teststore::kUpdateFeedPath), c.skipFlag ? 0u : 1u);
    if (c.answer) {
      ASSERT_EQ(panels->shown.size(), 1u);
      EXPECT_EQ(panels->shown[0].title, "A New Version of Varnholt Is Available");
      EXPECT_NE(panels->shown[0].message.find("Varnholt 2.4.51 is available"), std::string::npos);
      EXPECT_EQ(opened, c.answer == AlertButton::Default ? std::vector<std::string>{store.httpsBase() + "/app"}
                                                         : std::vector<std::string>{});
      EXPECT_FALSE(log.contains("Software update complete"));
    } else {
      EXPECT_TRUE(panels->shown.empty());
    }
    EXPECT_TRUE(ui->updateCheckAtLaunchComplete());
    ASSERT_TRUE(waitUntilShown());
    unload();
  }
}

// Result "2" ends the program; the child process of a death test shows it.
TEST_F(LaunchChainTest, AClientThatMustBeUpdatedOpensTheClientPageAndQuits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  store.switches().set(teststore::kSwitchAppLaunchResult, 2);
  EXPECT_EXIT(
      {
        load();
        testsupport::runMainLoopUntil([] { return false; }, 30);
      },
      ::testing::ExitedWithCode(0),
      "QAS Ttl: Software Update Required.*Opening http://127\\.0\\.0\\.1:[0-9]+/app in the browser.*"
      "Varnholt 2\\.4\\.50 is shutting down\\.");
}

TEST_F(LaunchChainTest, GoingOnlineAtALaterLaunchInOrder) {
  defaults().setString("1", AppFirstLaunch);
  writeBytes(CLLeftoverDataFolderPath() + "/Cookies", 9999);
  const std::string pass = requestPassMarker();
  makeFakes();
  platform::LogCapture log;
  load(fakeMakers());
  ASSERT_TRUE(waitForDecision());
  EXPECT_TRUE(inOrder(log.lines(),
                      {"Client going online", "fake: downloads resumePartialDownloads", "Calling logUserAction",
                       "Calling getLinkWhiteList", "CLCategorySource yet; createItemList",
                       "fake: demos updateSoftware", "fake: purchases updateSoftware",
                       pass, "scheduleRepeatingTimerInHours"}));
  EXPECT_FALSE(log.contains("migrateTMB"));
  EXPECT_TRUE(ui->passedResumePartialDownloadsCheck());
  EXPECT_TRUE(windowShown());
  EXPECT_FALSE(fs::exists(CLLeftoverDataFolderPath()));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return userActions().size() == 1; }));
  EXPECT_EQ(userActions(), std::vector<std::string>{"App Launched"});

  // The store's home page, over the store's own certificate.
  EXPECT_EQ(ui->webViewRequestedURL(), store.httpsBase() + "/");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
    const char* title = webkit_web_view_get_title(ui->mL1WebView);
    return title && std::string(title) == "VarnholtWeb";
  }));
  EXPECT_EQ(ui->mMainViewContainer->get_visible_child_name(), "web");

  // The feedback dialog asks the controller about the lists.
  std::shared_ptr<CLFeedbackReporterDelegate> feedback = CLFeedbackReporter::sharedReporter().delegate();
  ASSERT_TRUE(feedback);
  demos->setItems({listtest::makeGame("1003", "The Lantern Keeper")});
  platform::Dictionary parameters = feedback->customParametersForFeedbackReport();
  EXPECT_EQ(parameters.get("Demos_plist"), Value(Value(demos->itemsAsPrunedDictionaries()).description()));
  EXPECT_NE(parameters.get("Demos_plist").toString().find("The Lantern Keeper"), std::string::npos);
  EXPECT_TRUE(parameters.contains("Games_plist"));
  EXPECT_TRUE(parameters.contains("Download_data"));
  platform::Dictionary preferences{{"VNTHelper", true}};
  EXPECT_EQ(feedback->anonymizePreferencesForFeedbackReport(preferences), preferences);
}

TEST_F(LaunchChainTest, GoingOnlineAtAFirstLaunchAfterAnUpdate) {
  delegate->setParentProcessIsUpdaterOrUnknown(true);
  writeBytes(CLLeftoverDataFolderPath() + "/Cookies", 9999);
  const std::string pass = requestPassMarker();
  makeFakes();
  platform::LogCapture log;
  load(fakeMakers());
  ASSERT_TRUE(waitForDecision());
  EXPECT_TRUE(inOrder(log.lines(), {"Client going online", "Calling logUserAction", "fake: demos updateSoftware",
                                    "fake: purchases updateSoftware", pass}));
  // No older product here: nothing offered, nothing resumed.
  EXPECT_TRUE(panels->shown.empty());
  EXPECT_FALSE(log.contains("resumePartialDownloads"));
  EXPECT_TRUE(defaults().objectForKey(TMBMigration).isNull());
  // Launched by the updater: the leftover folder is not even measured.
  EXPECT_TRUE(fs::exists(CLLeftoverDataFolderPath()));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return userActions().size() == 1; }));
  EXPECT_EQ(userActions(), std::vector<std::string>{"First Run"});
}

TEST_F(LaunchChainTest, AnAcceptedMigrationTakesTheRequestsOnlyAtItsEnd) {
  const std::string pass = "Processing pass-marker";
  struct Case {
    const char* name;
    bool games, demosFile;
    Migration purchasesHow;
    std::vector<std::string> online;  // lines of going online, in order
    std::vector<std::string> after;   // lines after the window showed, in order
    size_t storeRequests;             // migration requests the store received
  } cases[] = {
      {"both lists",
       true,
       true,
       Migration::ToStore,
       {"fake: purchases migrateTMB Profile.plist alternate set", "Calling logUserAction", "Calling logUserAction",
        "Calling getLinkWhiteList"},
       {"fake: purchases migration reply of 2 records", "fake: demos migrateTMB Demos.plist alternate set",
        "fake: demos migration reply of 2 records", pass},
       2},
      {"only Demos.plist",
       false,
       true,
       Migration::ToStore,
       {"fake: purchases migrateTMB Profile.plist", "fake: demos migrateTMB Demos.plist", "Calling logUserAction"},
       {"fake: demos migration reply of 2 records", pass},
       1},
      {"the purchases request fails",
       true,
       true,
       Migration::ToNowhere,
       {"fake: purchases migrateTMB Profile.plist", "Calling logUserAction"},
       {"*** FAILURE ***", "fake: demos migrateTMB Demos.plist", "fake: demos migration reply", pass},
       1},
      {"nothing to ask",
       true,
       true,
       Migration::Nothing,
       {"fake: purchases migrateTMB Profile.plist", "fake: demos migrateTMB Demos.plist", "Calling getLinkWhiteList",
        pass},
       {},
       0},
  };
  tamberlin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults().removeObjectForKey(TMBMigration);
    fs::remove_all(fs::path(CLOlderProductGamesListPath()).parent_path().parent_path());
    if (c.games) writeBytes(CLOlderProductGamesListPath(), 100);
    if (c.demosFile) writeBytes(CLOlderProductDemosListPath(), 100);
    store.clearRequests();
    panels->shown.clear();
    requestPassMarker();
    // The running check sees every process of the machine: the fake older
    // product of a test running alongside would add its warning here.
    ASSERT_TRUE(testsupport::runMainLoopUntil(
        [] { return NSWorkspaceEx::isApplicationRunning(CLOlderProductBundleIdentifier(), false) == 0; }, 90));
    makeFakes();
    purchases->how = c.purchasesHow;
    if (c.purchasesHow == Migration::Nothing) demos->how = Migration::Nothing;
    platform::LogCapture log;
    load(fakeMakers());
    ASSERT_TRUE(waitForDecision());
    EXPECT_EQ(panelTitles(), std::vector<std::string>{"Add Your Games and Demos to Varnholt?"});
    EXPECT_TRUE(ui->migrateTMBAccepted());
    EXPECT_EQ(defaults().stringForKey(TMBMigration), std::optional<std::string>("1"));
    EXPECT_TRUE(inOrder(log.lines(), c.online));
    // No version checks in the launch that migrates.
    EXPECT_FALSE(log.contains("updateSoftware"));
    std::vector<std::string> shownAt = log.lines();
    if (std::string(c.name) == "nothing to ask") {
      // Going online took the requests itself, once.
      EXPECT_EQ(log.count(pass), 1u);
    } else {
      EXPECT_EQ(log.count(pass), 0u) << "taken before the migration ended";
      ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return log.contains(pass); }));
      std::vector<std::string> lines = log.lines();
      EXPECT_TRUE(inOrder(std::vector<std::string>(lines.begin() + static_cast<long>(shownAt.size()), lines.end()),
                          c.after));
    }
    size_t migrations = 0;
    for (const teststore::XMLRPCCall& call : teststore::xmlrpcCalls(store))
      if (call.method.ends_with("getMultiProductDetails")) ++migrations;
    EXPECT_EQ(migrations, c.storeRequests);
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return userActions().size() == 2; }));
    EXPECT_EQ(userActions(), (std::vector<std::string>{"TMB Migrate", "First Run"}));
    unload();
  }
}

TEST_F(LaunchChainTest, TheMigrationIsOfferedOnceWhenTheOlderProductAndItsListsAreThere) {
  // A later launch: going online makes no offer of its own here.
  defaults().setString("1", AppFirstLaunch);
  defaults().setBool(true, DebugSkipAppLaunch);
  load();
  ASSERT_TRUE(waitForDecision());
  const std::string offer = "Add Your Games and Demos to Varnholt?";

  // Each condition ends the offer with nothing shown and nothing stored.
  struct Case {
    const char* name;
    bool flag, done, app, games, demosFile;
  } cases[] = {
      {"debug flag", true, false, true, true, true},  {"offered before", false, true, true, true, true},
      {"no older application", false, false, false, true, true}, {"no lists", false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home() + "/Applications");
    fs::remove_all(fs::path(CLOlderProductGamesListPath()).parent_path().parent_path());
    defaults().setBool(c.flag, DebugSkipTMBMigration);
    if (c.done)
      defaults().setString("1", TMBMigration);
    else
      defaults().removeObjectForKey(TMBMigration);
    if (c.app) tamberlin();
    if (c.games) writeBytes(CLOlderProductGamesListPath(), 10);
    if (c.demosFile) writeBytes(CLOlderProductDemosListPath(), 10);
    panels->shown.clear();
    ui->migrateTMB();
    EXPECT_TRUE(panels->shown.empty());
    EXPECT_EQ(defaults().stringForKey(TMBMigration), c.done ? std::optional<std::string>("1") : std::nullopt);
    EXPECT_FALSE(ui->migrateTMBAccepted());
  }

  // Only "Demos.plist", declined: asked once, remembered, not accepted.
  defaults().setBool(false, DebugSkipTMBMigration);
  defaults().removeObjectForKey(TMBMigration);
  const std::string app = tamberlin();
  writeBytes(CLOlderProductDemosListPath(), 10);
  panels->shown.clear();
  panels->answers.push_back({AlertButton::Alternate, false});
  ui->migrateTMB();
  ASSERT_EQ(panels->shown.size(), 1u);
  EXPECT_EQ(panels->shown[0].title, offer);
  EXPECT_EQ(panels->shown[0].defaultButton, "Add My Games & Demos");
  EXPECT_EQ(panels->shown[0].alternateButton, "No Thanks");
  EXPECT_EQ(defaults().stringForKey(TMBMigration), std::optional<std::string>("1"));
  EXPECT_FALSE(ui->migrateTMBAccepted());
  ui->migrateTMB();
  EXPECT_EQ(panels->shown.size(), 1u);

  // Accepted while the older product runs: warned once, then accepted.
  defaults().removeObjectForKey(TMBMigration);
  const std::string script = app + "/Contents/MacOS/Tamberlin";
  // Short sleeps: what is left of the script once it is killed below ends
  // within a second instead of holding the test's output open for a minute.
  std::ofstream(script) << "#!/bin/sh\nwhile :; do sleep 1; done\n";
  std::optional<pid_t> running = platform::Workspace::launchExecutable(script, {});
  ASSERT_TRUE(running);
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [&] { return NSWorkspaceEx::isApplicationRunning(CLOlderProductBundleIdentifier(), false) > 0; }));
  panels->shown.clear();
  ui->migrateTMB();
  EXPECT_EQ(panelTitles(), (std::vector<std::string>{offer, "Tamberlin Active"}));
  EXPECT_TRUE(ui->migrateTMBAccepted());
  EXPECT_EQ(defaults().stringForKey(TMBMigration), std::optional<std::string>("1"));
  platform::Workspace::killProcess(*running);
}

TEST_F(LaunchChainTest, AlertsQueuedBeforeTheWindowShowsWaitForIt) {
  store.switches().set(teststore::kSwitchSlowMilliseconds, 600);
  load();
  CLQueueAlertSheet("Early", "Queued while the client starts.", "OK");
  auto sheet = [] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (auto* d = dynamic_cast<Gtk::MessageDialog*>(w); d && d->get_mapped()) return d;
    return static_cast<Gtk::MessageDialog*>(nullptr);
  };
  testsupport::runMainLoopUntil([] { return false; }, 0.3);
  EXPECT_FALSE(ui->launchChainComplete());
  EXPECT_EQ(sheet(), nullptr);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return sheet() != nullptr; }));
  EXPECT_TRUE(windowShown());
  EXPECT_EQ(sheet()->get_transient_for(), layout->mainWindow.get());
  sheet()->response(1);
  testsupport::drainMainLoop();
}

TEST_F(LaunchChainTest, TheHelperStartsWhenItIsOn) {
  defaults().setBool(true, DebugSkipAppLaunch);
  // A client bundle of the test's own, with a helper that notes how it was started.
  const std::string bundle = tempPath("Client.app", true);
  const std::string resources = bundle + "/Contents/Resources";
  testimages::makeGameBundle(resources, {.name = "Varnholt Helper", .identifier = VH_HELPER_ID});
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    defaults().setBool(on, VNTHelper);
    load();
    platform::Bundle::setMainBundlePath(bundle);
    ASSERT_TRUE(waitForDecision());
    platform::Bundle::setMainBundlePath(testsupport::clientBundlePath());
    if (on)
      EXPECT_TRUE(testsupport::runMainLoopUntil(
          [&] { return testimages::launchedLines(resources, "Varnholt Helper") == "launched -command start\n"; }));
    else
      EXPECT_EQ(testimages::launchedLines(resources, "Varnholt Helper"), "");
    unload();
  }
}

}  // namespace
