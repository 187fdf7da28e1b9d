// How rows enter the downloads list: the admission check, the store's redirect
// headers, order replies (by hand and from the local store), helper requests
// and the partial downloads of the last run. The purchases, demos and
// hand-added lists are fakes with real records; jobs are fake and logged.
#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/CLAlertManager.h"
#include "core/CLGlobals.h"
#include "core/CLUserManager.h"
#include "core/WebPageProtocol.h"
#include "platform/AlertPresenter.h"
#include "platform/Log.h"
#include "platform/StoreSettings.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/library/DownloadListTestSupport.h"
#include "tests/library/ListFakes.h"

using listtest::DownloadListAlert;
using listtest::FakeJob;
using listtest::kGiB;
using listtest::makeGame;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

using listtest::FlyInRecorder;

class FakeProfileList : public listtest::FakeSuperProfileList<CLProfileControllerInterface> {
 public:
  using FakeSuperProfileList::FakeSuperProfileList;
  bool insertDemoWithDict(const CLGameRef& g) override {
    record("insertDemoWithDict", g);
    return answer;
  }
  void reinstallOrUpdateWithProductID(const std::string& p) override { record("reinstallOrUpdateWithProductID", p); }
  void reinstallFromDMGWithProductID(const std::string& p) override { record("reinstallFromDMGWithProductID", p); }
};

class FakeLocalList : public listtest::FakeSuperProfileList<CLLocalControllerInterface> {
 public:
  using FakeSuperProfileList::FakeSuperProfileList;
  bool containsLinkedGameWithProductID(const std::string& p) const override {
    return std::find(linked.begin(), linked.end(), p) != linked.end();
  }
  void auditCloudLinks() override {}
  void linkOrUnlinkWithProductDict(const CLGameRef&) override {}
  void addLocalGameWithCloudProductDict(const CLGameRef&) override {}
  void onActionAddLocalGame(const Value&) override {}
  void hideHelpWindow() override {}
  void updateHelpWindow() override {}

  std::vector<std::string> linked;
};

// Application-modal panels answered by the test.
class AnsweringPanels : public platform::AlertPresenter {
 public:
  bool hasSheet() const override { return false; }
  void present(const platform::AlertContent&, Ended, Gone) override {}
  void setSheetEndedHandler(std::function<void()>) override {}
  std::optional<platform::AlertResult> runModal(const platform::AlertContent& content) override {
    shown.push_back(content);
    return platform::AlertResult{answer, false};
  }
  platform::AlertButton answer = platform::AlertButton::Default;
  std::vector<platform::AlertContent> shown;
};

const char* const kDownloading = "This game is currently downloading.";
const char* const kDemoDownloaded =
    "The demo for this game has already been downloaded. Go to \"My Games - Demos\" to play it.";
const char* const kPurchased =
    "This game has already been purchased and downloaded. Go to \"My Games - Purchases\" to play it.";
const char* const kCloudLinked =
    "This game is already installed and has been Cloud Linked to your account. Go to \"My Games - Locals\" to play "
    "it.\n\nIf you want to download and install the game from the Cloud, you'll first need to locate it in My Games "
    "and use the Action menu to either \"Remove Game\" or \"Unlink from Cloud Game\".";
const char* const kPowerPC =
    "This game requires a PowerPC processor and cannot be played on your Mac (which has an Intel processor).";

std::string base64(const std::string& s) {
  gchar* e = g_base64_encode(reinterpret_cast<const guchar*>(s.data()), s.size());
  std::string out = e;
  g_free(e);
  return out;
}

class DownloadEntryTest : public listtest::DownloadListTest {
 protected:
  void SetUp() override {
    DownloadListTest::SetUp();
    demos = std::make_shared<listtest::FakeDemoList>(profilePath("Demos.plist"));
    purchases = std::make_shared<FakeProfileList>(profilePath("Games.plist"));
    locals = std::make_shared<FakeLocalList>(profilePath("Locals.plist"));
    sidebar = std::make_shared<FlyInRecorder>();
    connectLists();
    panels = std::make_shared<AnsweringPanels>();
    CLAlertManager::setPanelPresenter(panels);
    account = std::make_shared<CLUserManager>();
    account->awakeFromNib();
  }
  void TearDown() override {
    CLAlertManager::setPanelPresenter(nullptr);
    account.reset();
    DownloadListTest::TearDown();
  }
  void connectLists() {
    list->setDemoController(demos);
    list->setProfileController(purchases);
    list->setLocalController(locals);
    list->setCategorySource(sidebar);
  }
  void freshList() {
    makeList();
    connectLists();
    sidebar->flyIns.clear();
  }

  // A store redirect as the main web view hands it over: from the store over
  // HTTPS unless another address is given.
  static CLURLResponse redirect(std::vector<std::pair<std::string, std::string>> headers,
                                const std::string& url = platform::storeHTTPSBase() + kXAPIPath()) {
    CLURLResponse r;
    r.url = url;
    r.isHTTP = true;
    r.statusCode = 302;
    r.headers = {{"Location", platform::storeHTTPSBase() + "/downloads/Game.dmg"}};
    r.headers.insert(r.headers.end(), headers.begin(), headers.end());
    return r;
  }
  static std::string kXAPIPath() { return "/api_clientapp/xapi.php?appaction=downloadfile"; }
  static std::vector<std::pair<std::string, std::string>> downloadFile(const std::string& productID,
                                                                       const std::string& title,
                                                                       const std::string& type = "purchase") {
    return {{"X-VNTCLIENT-ACTION", "downloadfile"}, {"X-VNTCLIENT-PID", productID},
            {"X-VNTCLIENT-TITLE64", base64(title)}, {"X-VNTCLIENT-TYPE", type},
            {"X-VNTCLIENT-CPUREQ", "Intel"},       {"X-VNTCLIENT-BOXSHOT", productID + ".png"}};
  }

  // The alerts since the last call, as "title: text".
  std::vector<std::string> alertLines() {
    std::vector<std::string> out;
    for (const DownloadListAlert& a : newAlerts()) out.push_back(a.title + ": " + a.message);
    return out;
  }

  std::shared_ptr<listtest::FakeDemoList> demos;
  std::shared_ptr<FakeProfileList> purchases;
  std::shared_ptr<FakeLocalList> locals;
  std::shared_ptr<FlyInRecorder> sidebar;
  std::shared_ptr<AnsweringPanels> panels;
  std::shared_ptr<CLUserManager> account;
};

// ---------------------------------------------------------------- admission

TEST_F(DownloadEntryTest, TheAdmissionCheckRefusesInItsOrder) {
  enum Holder { Row, Demos, ReadyDemo, Purchases, Linked };
  struct Case {
    const char* name;
    bool isDemo;
    const char* cpuReq;
    std::vector<Holder> holders;
    bool answer;
    bool pushDemo;
    std::optional<std::string> alert;  // "title: text"
  };
  const std::string title = "Harbour Lights";
  const Case cases[] = {
      {"downloading", false, "ppc", {Row, Purchases}, false, false, title + ": " + kDownloading},
      {"demo in the demos list", true, "Intel", {Demos, Purchases}, false, false, title + ": " + kDemoDownloaded},
      {"demo already purchased", true, "Intel", {Purchases, Linked}, false, false, title + ": " + kPurchased},
      {"game already purchased", false, "Intel", {Purchases, ReadyDemo}, false, false, title + ": " + kPurchased},
      {"game whose demo is ready", false, "Intel", {ReadyDemo, Linked}, true, true, std::nullopt},
      {"game linked to a hand-added one", false, "Intel", {Linked}, false, false, title + ": " + kCloudLinked},
      {"PowerPC game", false, "ppc", {}, false, false, std::string("PowerPC Not Supported: ") + kPowerPC},
      {"new game", false, "Intel", {}, true, false, std::nullopt},
      // Beside the eight: a demo is not checked against the hand-added games,
      // and a demo that is not ready does not stand for the game.
      {"demo of a linked game", true, "Intel", {Linked}, true, false, std::nullopt},
      {"game whose demo is not ready", false, "Intel", {Demos}, true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshList();
    demos->setItems({});
    purchases->setItems({});
    locals->linked.clear();
    for (Holder h : c.holders) {
      if (h == Row) row("1001", FakeJob::State::Downloading, true);
      if (h == Demos) demos->setItems({makeGame("1001", title)});
      if (h == ReadyDemo) demos->setItems({makeGame("1001", title, CLStatusDemoReady.data())});
      if (h == Purchases) purchases->setItems({makeGame("1001", title, CLStatusGameReady.data())});
      if (h == Linked) locals->linked = {"1001"};
    }
    bool pushDemo = !c.pushDemo;
    EXPECT_EQ(list->shouldDownload("1001", title, c.cpuReq, c.isDemo, &pushDemo), c.answer);
    EXPECT_EQ(pushDemo, c.pushDemo);
    EXPECT_EQ(alertLines(), c.alert ? std::vector<std::string>{*c.alert} : std::vector<std::string>{});
    // The out-flag may be left out.
    EXPECT_EQ(list->shouldDownload("1001", title, c.cpuReq, c.isDemo, nullptr), c.answer);
    newAlerts();
  }
}

// ---------------------------------------------------------------- store redirects

TEST_F(DownloadEntryTest, ADownloadFileRedirectMakesOneJobOfItsKind) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> jobs;
    std::vector<std::optional<std::string>> flyIns;
  };
  auto with = [](std::vector<std::pair<std::string, std::string>> h, const std::string& name,
                 const std::optional<std::string>& value) {
    std::erase_if(h, [&](const auto& p) { return p.first == name; });
    if (value) h.emplace_back(name, *value);
    return h;
  };
  auto game = downloadFile("1001", "Harbour Lights");
  const Case cases[] = {
      {"a purchase", game, {"game 1001"}, {"1001.png"}},
      {"a demo", downloadFile("1003", "The Lantern Keeper", "demo"), {"demo 1003"}, {"1003.png"}},
      {"lower-case header names", {{"x-vntclient-action", "downloadfile"}, {"x-vntclient-pid", "1001"},
                                   {"x-vntclient-title64", base64("Harbour Lights")}},
       {"game 1001"}, {std::nullopt}},
      {"a box shot that is not a file name", with(game, "X-VNTCLIENT-BOXSHOT", "../../etc/x.png"), {"game 1001"}, {""}},
      {"a hostile product ID", with(game, "X-VNTCLIENT-PID", "../1001"), {}, {}},
      {"a product ID too long", with(game, "X-VNTCLIENT-PID", std::string(65, '1')), {}, {}},
      {"no product ID", with(game, "X-VNTCLIENT-PID", std::nullopt), {}, {}},
      {"a title that is not Base64", with(game, "X-VNTCLIENT-TITLE64", "not base64!"), {}, {}},
      {"a title that is not UTF-8", with(game, "X-VNTCLIENT-TITLE64", "/w=="), {}, {}},
      {"no title", with(game, "X-VNTCLIENT-TITLE64", std::nullopt), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshList();
    platform::LogCapture logged;
    int reloads = table->reloads, globalReloads = globalTable->reloads;
    list->downloadWillSendRequest(redirect(c.headers));
    EXPECT_EQ(takeLog(), c.jobs);
    EXPECT_EQ(rows().size(), c.jobs.size());
    EXPECT_EQ(sidebar->flyIns, c.flyIns);
    EXPECT_TRUE(newAlerts().empty());
    EXPECT_EQ(logged.contains("CLDownloadController ignoring"), c.jobs.empty() || c.flyIns[0] == "");
    EXPECT_EQ(table->reloads > reloads && globalTable->reloads > globalReloads, !c.jobs.empty());
  }
}

TEST_F(DownloadEntryTest, AStoreRedirectRefreshesTheAccountAndOnlyTheStoresHeadersCount) {
  auto headers = downloadFile("1001", "Harbour Lights");
  headers.emplace_back("X-VNTCLIENT-UID", "7");
  headers.emplace_back("X-VNTCLIENT-UNAME64", base64("Ada Ström"));

  // The same headers from anywhere but the store over HTTPS are not the store's.
  platform::LogCapture logged;
  const std::string path = kXAPIPath();
  for (const std::string& url : {platform::storeHTTPBase() + path, "https://elsewhere.example" + path}) {
    SCOPED_TRACE(url);
    list->downloadWillSendRequest(redirect(headers, url));
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(account->isLoggedIn());
  }
  EXPECT_TRUE(logged.contains("CLDownloadController willSendRequest unknown action (null)"));

  list->downloadWillSendRequest(redirect(headers));
  EXPECT_EQ(rows(), std::vector<std::string>{"1001"});
  EXPECT_EQ(account->userID(), std::optional<std::string>("7"));

  // A second redirect for the product: refused, no second row.
  list->downloadWillSendRequest(redirect(headers));
  EXPECT_EQ(rows(), std::vector<std::string>{"1001"});
  EXPECT_EQ(alertLines(), std::vector<std::string>{std::string("Harbour Lights: ") + kDownloading});

  // An action this list does not know, or none, is logged.
  logged.clear();
  list->downloadWillSendRequest(redirect({{"X-VNTCLIENT-ACTION", "userlogin"}}));
  list->downloadWillSendRequest(redirect({}));
  EXPECT_TRUE(logged.contains("CLDownloadController willSendRequest unknown action userlogin"));
  EXPECT_EQ(rows(), std::vector<std::string>{"1001"});
}

TEST_F(DownloadEntryTest, APurchaseOfAReadyDemoThatIsTheFullGameMovesTheDemo) {
  struct Case {
    const char* demoIsFull;
    bool demosAccept;
    std::vector<std::string> calls;
    std::vector<std::string> jobs;
  };
  const Case cases[] = {
      {"true", true, {"pushDemoToMyGamesWithProductID 1002"}, {}},
      {"1", false, {"pushDemoToMyGamesWithProductID 1002"}, {"game 1002"}},
      {"false", true, {}, {"game 1002"}},
      {"0", true, {}, {"game 1002"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.demoIsFull);
    freshList();
    demos->calls.clear();
    demos->answer = c.demosAccept;
    demos->setItems({makeGame("1002", "Copper Valley Rally", CLStatusDemoReady.data())});
    auto headers = downloadFile("1002", "Copper Valley Rally");
    headers.emplace_back("X-VNTCLIENT-DEMOISFULL", c.demoIsFull);
    list->downloadWillSendRequest(redirect(headers));
    EXPECT_EQ(demos->calls, c.calls);
    EXPECT_EQ(takeLog(), c.jobs);
    EXPECT_EQ(sidebar->flyIns.size(), c.jobs.size());
    EXPECT_TRUE(newAlerts().empty());
  }
}

// ---------------------------------------------------------------- order replies

TEST_F(DownloadEntryTest, OrderRepliesMakeGameJobsAndDemosThatAreTheFullGameComeLast) {
  auto item = [](const std::string& productID, const std::string& title, const char* demoIsFull = "0") {
    return Value(Dictionary{{"ProductID", productID}, {"Title", title}, {"CPUReq", "Intel"}, {"DemoIsFull", demoIsFull}});
  };
  demos->setItems({makeGame("1002", "Copper Valley Rally", CLStatusDemoReady.data())});
  const Array reply{item("1002", "Copper Valley Rally", "1"), item("1001", "Harbour Lights"),
                    Value(Dictionary{{"Title", "No ID"}}), Value(Dictionary{{"ProductID", "1005"}}),
                    item("1;drop", "Hostile"), Value("not a record"), item("1003", "The Lantern Keeper")};
  struct Case {
    int32_t type;
    Dictionary userInfo;
    bool demosAccept;
    std::vector<std::string> jobs;
  };
  const Case cases[] = {
      {kCLMsgTypeOrderDetails, {{CLUserID, "7"}, {CLOrderID, "5002"}}, false, {"game 1001", "game 1003", "game 1002"}},
      {kCLMsgTypeOrderDetails, {{CLUserID, "7"}, {CLOrderID, "5002"}}, true, {"game 1001", "game 1003"}},
      // An account game's order: only that product, with its position.
      {kCLMsgTypeAccountOrderDetails,
       {{CLUserID, "7"}, {CLPreOrderProductID, "1003"}, {CLOrderID, "5002"}, {CLMetaIndex, 4}}, false,
       {"game 1003 @4"}},
      {kCLMsgTypeAccountOrderDetails, {{CLUserID, "7"}, {CLPreOrderProductID, "1002"}, {CLOrderID, "5002"}}, false,
       {"game 1002"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobs.front());
    freshList();
    demos->answer = c.demosAccept;
    demos->calls.clear();
    platform::LogCapture logged;
    EXPECT_TRUE(list->didUpdateData(reply, c.type, Value(c.userInfo)));
    EXPECT_EQ(takeLog(), c.jobs);
    EXPECT_EQ(demos->calls, c.jobs.back() == "game 1003 @4" ? std::vector<std::string>{}
                                                            : std::vector<std::string>{"pushDemoToMyGamesWithProductID 1002"});
    EXPECT_TRUE(newAlerts().empty());
    EXPECT_TRUE(sidebar->flyIns.empty());
    if (c.type == kCLMsgTypeOrderDetails) {
      EXPECT_TRUE(logged.contains("ignoring an order item without ProductID"));
      EXPECT_TRUE(logged.contains("ignoring an order item without Title"));
      EXPECT_TRUE(logged.contains("the product ID 1;drop is not an identifier"));
    }
  }
}

TEST_F(DownloadEntryTest, EmptyErrorAndUnknownReplies) {
  EXPECT_TRUE(list->didUpdateData(Array{}, kCLMsgTypeOrderDetails, Value(Dictionary{{CLOrderID, "5002"}})));
  EXPECT_TRUE(newAlerts().empty());

  const Array error{Value(Dictionary{{"result", "-1"}, {"message", "Unknown order"}}),
                    Value(Dictionary{{"ProductID", "1001"}, {"Title", "Harbour Lights"}})};
  list->didUpdateData(error, kCLMsgTypeOrderDetails, Value(Dictionary{{CLUserID, "7"}, {CLOrderID, "5002"}}));
  std::vector<DownloadListAlert> alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Order Details Unavailable");
  EXPECT_EQ(alerts[0].message, "The order information could not be retrieved for this game (5002).");
  EXPECT_EQ(alerts[0].defButton, "OK");

  platform::LogCapture logged;
  list->didUpdateData(Array{Value(Dictionary{{"ProductID", "1001"}, {"Title", "Harbour Lights"}})}, 1012,
                      Value(Dictionary{}));
  alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "XML RPC Undefined Callback Code");
  EXPECT_TRUE(alerts[0].critical);
  EXPECT_TRUE(logged.contains(
      "XML RPC Undefined Callback Code: Object TestDownloadList received undefined callback code = 1012"));
  EXPECT_TRUE(rows().empty());
}

// ---------------------------------------------------------------- helper requests

TEST_F(DownloadEntryTest, HelperRequestsRunOnlyTheDuplicateChecksAndMakeDemoJobs) {
  row("1001", FakeJob::State::Downloading, true);
  purchases->setItems({makeGame("1002", "Copper Valley Rally", CLStatusGameReady.data())});
  demos->setItems({makeGame("1003", "The Lantern Keeper", CLStatusDemoReady.data())});
  locals->linked = {"1004"};
  struct Case {
    std::string productID;
    std::vector<std::string> jobs;
    std::optional<std::string> alert;
  };
  const Case cases[] = {
      {"1001", {}, std::string("Varnholt: ") + kDownloading},
      {"1002", {}, std::string("Varnholt: ") + kPurchased},
      {"1003", {}, std::string("Varnholt: ") + kDemoDownloaded},
      // No link or processor check.
      {"1004", {"demo 1004"}, std::nullopt},
      {"game_5-b", {"demo game_5-b"}, std::nullopt},
      {"", {}, std::nullopt},
      {"../1005", {}, std::nullopt},
      {"1005 1006", {}, std::nullopt},
      {"1005\n", {}, std::nullopt},
      {std::string(65, 'a'), {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.productID);
    takeLog();
    list->downloadWithProductID(c.productID);
    EXPECT_EQ(takeLog(), c.jobs);
    EXPECT_EQ(alertLines(), c.alert ? std::vector<std::string>{*c.alert} : std::vector<std::string>{});
  }
  EXPECT_EQ(rows(), (std::vector<std::string>{"1001", "1004", "game_5-b"}));
  EXPECT_TRUE(sidebar->flyIns.empty());
}

// ---------------------------------------------------------------- partial downloads

TEST_F(DownloadEntryTest, PartialDownloadsResumeInTheirOrderAndTakeTheThreePlaces) {
  struct Case {
    const char* name;
    uint64_t freeBytes;
    platform::AlertButton answer;
    bool panel;
    std::vector<std::string> made;
  };
  const Case cases[] = {
      {"Resume",
       50 * kGiB,
       platform::AlertButton::Default,
       true,
       {"saved 2001 game", "start 2001", "saved 2002 game", "start 2002", "saved 3001 demo", "start 3001",
        "saved 3002 demo"}},
      {"Maybe Later",
       50 * kGiB,
       platform::AlertButton::Alternate,
       true,
       {"saved 2001 game", "saved 2002 game", "saved 3001 demo", "saved 3002 demo"}},
      {"1 GiB free", kGiB, platform::AlertButton::Default, false,
       {"saved 2001 game", "saved 2002 game", "saved 3001 demo", "saved 3002 demo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshList();
    freeBytes = c.freeBytes;
    panels->shown.clear();
    panels->answer = c.answer;
    // Two paused games (one was still downloading when the client quit), two
    // queued demos, and records the resume leaves alone.
    CLGameRef paused = makeGame("2001", "Paused", CLStatusDownloadStop.data());
    CLGameRef downloading = makeGame("2002", "Downloading", CLStatusDownloadStart.data());
    purchases->setItems({makeGame("2000", "Ready", CLStatusGameReady.data()), paused, downloading,
                         makeGame("2003", "Verifying", CLStatusDownloadVerify.data())});
    demos->setItems({makeGame("3001", "Queued", CLStatusDownloadInitialized.data()),
                     makeGame("3002", "Queued too", CLStatusDownloadInitialized.data()),
                     makeGame("3003", "Ready demo", CLStatusDemoReady.data())});

    list->resumePartialDownloads();
    EXPECT_EQ(takeLog(), c.made);
    EXPECT_TRUE(downloading->isDownloadStop());
    EXPECT_EQ(rows(), (std::vector<std::string>{"2001", "2002", "3001", "3002"}));
    EXPECT_EQ(active(), (std::vector<std::string>{"2001", "2002", "3001"}));
    ASSERT_EQ(panels->shown.size(), c.panel ? 1u : 0u);
    if (c.panel) {
      EXPECT_EQ(panels->shown[0].title, "Varnholt");
      EXPECT_EQ(panels->shown[0].message,
                "You have one or more downloads in progress. Do you want to resume all downloads?");
      EXPECT_EQ(panels->shown[0].defaultButton, "Resume");
      EXPECT_EQ(panels->shown[0].alternateButton, std::optional<std::string>("Maybe Later"));
    }

    // The second queued demo waits for a free place; the first, when it took
    // a place without starting, never starts by itself.
    freeBytes = 50 * kGiB;
    tick();
    EXPECT_EQ(takeLog(), std::vector<std::string>{});
    auto first = std::static_pointer_cast<FakeJob>(list->copyItems()[0]);
    first->state = FakeJob::State::Killed;
    paused->setStatus(CLStatusDownloadFinish);
    first->post(CLDownloadFinish);
    tick();
    EXPECT_EQ(takeLog(), std::vector<std::string>{"start 3002"});

    // Going online again in the same launch adds rows only for records without one.
    demos->setItems({makeGame("3001", "Queued", CLStatusDownloadInitialized.data()),
                     makeGame("3004", "Queued later", CLStatusDownloadInitialized.data())});
    list->resumePartialDownloads();
    // The three places are taken, so it waits whatever the answer.
    EXPECT_EQ(takeLog(), std::vector<std::string>{"saved 3004 demo"});
    EXPECT_EQ(rows(), (std::vector<std::string>{"2002", "3001", "3002", "3004"}));
  }
}

TEST_F(DownloadEntryTest, NothingToResumeShowsNoPanelAndSavedRecordsNeedAnIdentifier) {
  purchases->setItems({makeGame("2000", "Ready", CLStatusGameReady.data())});
  list->resumePartialDownloads();
  EXPECT_TRUE(panels->shown.empty());
  EXPECT_TRUE(rows().empty());

  platform::LogCapture logged;
  purchases->setItems({makeGame("", "No ID", CLStatusDownloadStop.data()),
                       makeGame("20/01", "Slash", CLStatusDownloadStop.data())});
  list->resumePartialDownloads();
  EXPECT_TRUE(panels->shown.empty());
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(logged.contains("the product ID 20/01 is not an identifier"));
}

// ---------------------------------------------------------------- with the local store

class DownloadEntryStoreTest : public DownloadEntryTest {
 protected:
  void SetUp() override {
    DownloadEntryTest::SetUp();
    std::string error;
    ASSERT_TRUE(store.start(&error)) << error;
    storeEnvironment = store.exportClientEnvironment();
    gOnline = true;
    // One order of three items.
    Dictionary root = store.catalogue().root();
    Dictionary orders = *root.get("Orders").dictionary();
    orders.set("5002", Array{"1001", "1002", "1003"});
    root.set("Orders", orders);
    store.catalogue().set(root);
  }
  void TearDown() override {
    EXPECT_TRUE(testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; }, 10));
    gOnline = false;
    store.stop();
    storeEnvironment.restore();
    DownloadEntryTest::TearDown();
  }
  bool waitForJobs(size_t n) {
    return testsupport::runMainLoopUntil([&] { return log.size() >= n; }, 20);
  }

  teststore::StoreServer store{teststore::StoreServer::Options{VH_TEST_STORE_CATALOGUE, ""}};
  testsupport::ScopedEnvironment storeEnvironment;
};

TEST_F(DownloadEntryStoreTest, AnOrderInstallAsksForTheOrdersItems) {
  purchases->setItems({makeGame("1002", "Copper Valley Rally", CLStatusGameReady.data())});
  list->downloadWillSendRequest(redirect({{"X-VNTCLIENT-ACTION", "orderinstall"},
                                          {"X-VNTCLIENT-UID", "7"},
                                          {"X-VNTCLIENT-OID", "5002"},
                                          {"X-VNTCLIENT-BOXSHOT", "1001.png"}},
                                         store.httpsBase() + kXAPIPath()));
  EXPECT_EQ(sidebar->flyIns, (std::vector<std::optional<std::string>>{"1001.png"}));
  EXPECT_EQ(account->userID(), std::optional<std::string>("7"));
  ASSERT_TRUE(waitForJobs(2));
  ASSERT_TRUE(testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; }, 10));
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"game 1001", "game 1003"}));
  EXPECT_EQ(alertLines(), std::vector<std::string>{std::string("Copper Valley Rally: ") + kPurchased});
  bool asked = false;
  for (const auto& r : store.requests())
    asked = asked || (r.body.find("vnt_rpc.getOrderDetails") != std::string::npos &&
                      r.body.find(">7<") != std::string::npos && r.body.find(">5002<") != std::string::npos);
  EXPECT_TRUE(asked);

  // Without a user or an order nothing is asked.
  store.clearRequests();
  list->downloadWillSendRequest(redirect({{"X-VNTCLIENT-ACTION", "orderinstall"}, {"X-VNTCLIENT-OID", "5002"}},
                                         store.httpsBase() + kXAPIPath()));
  list->downloadWillSendRequest(redirect({{"X-VNTCLIENT-ACTION", "orderinstall"}, {"X-VNTCLIENT-UID", "7"}},
                                         store.httpsBase() + kXAPIPath()));
  EXPECT_EQ(CLXMLRPCParser::liveCount(), 0);
  EXPECT_TRUE(store.requests().empty());
}

TEST_F(DownloadEntryStoreTest, AnAccountDownloadAsksForItsOrderAndTakesOnlyItsProduct) {
  account->loginWithResponseHeadersDict(Dictionary{{kXAPIHeaderUID, "7"}});
  CLGameRef preOrder = makeGame("1003", "The Lantern Keeper");
  preOrder->setValueForKey("orderID", Value("5002"));
  preOrder->setMetaIndex(4);
  list->downloadFromAccount(preOrder);
  ASSERT_TRUE(waitForJobs(1));
  ASSERT_TRUE(testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; }, 10));
  EXPECT_EQ(takeLog(), std::vector<std::string>{"game 1003 @4"});
  EXPECT_TRUE(newAlerts().empty());

  // Its row is there now: the pre-order alert, and nothing is asked.
  list->downloadFromAccount(preOrder);
  EXPECT_EQ(alertLines(), std::vector<std::string>{"Pre-Order Downloading: This game is currently downloading. Please "
                                                   "wait until the download is complete and the game is installed."});
  EXPECT_EQ(CLXMLRPCParser::liveCount(), 0);

  // An order the store does not know: its error alert names the order.
  CLGameRef unknown = makeGame("1001", "Harbour Lights");
  unknown->setValueForKey("orderID", Value("9999"));
  list->downloadFromAccount(unknown);
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [&] {
        for (const auto& a : alertManager->queuedAlerts())
          if (!alertsBefore.count(a.get())) return true;
        return false;
      },
      20));
  EXPECT_EQ(alertLines(), std::vector<std::string>{
                              "Order Details Unavailable: The order information could not be retrieved for this game "
                              "(9999)."});
  EXPECT_TRUE(takeLog().empty());

  // Signed out, or a record without an order, asks nothing.
  CLGameRef noOrder = makeGame("1002", "Copper Valley Rally");
  list->downloadFromAccount(noOrder);
  account->logout();
  list->downloadFromAccount(unknown);
  EXPECT_EQ(CLXMLRPCParser::liveCount(), 0);
}

}  // namespace
