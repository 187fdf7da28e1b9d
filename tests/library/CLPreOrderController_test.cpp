// The pre-orders and account games list against the local store: the
// account's purchases asked for at sign-in and taken in the reply's steps
// (purchases on the side, linked products and bought demos dropped, records
// updated, added and removed), empty and error replies, the file read and
// written only for a signed-in account, the view-switch throttle on a manual
// clock, downloads and removals, installs, Steam and Origin records, and the
// record actions. The other lists are fakes with real files.
#include "library/CLPreOrderController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/CLAlertManager.h"
#include "core/CLUserManager.h"
#include "core/WebPageProtocol.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLLibraryNotifications.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/StoreSettings.h"
#include "platform/Timers.h"
#include "tests/core/StoreClientTest.h"
#include "tests/fixtures/store/StoreXMLRPC.h"
#include "tests/library/ListFakes.h"
#include "tests/library/ListTestSupport.h"
#include "tests/library/SuperProfileTestSupport.h"

namespace fs = std::filesystem;
using listtest::FakeTableView;
using listtest::makeGame;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

const char* const kReady = CLStatusGameReady.data();
const char* const kDemoReady = CLStatusDemoReady.data();

// The main window, with the manuals it was asked to show.
class UIController : public listtest::FakeUIController {
 public:
  void showManualWindowForURLString(const std::string& url) override { manuals.push_back(url); }
  std::vector<std::string> manuals;
};

class FakeLauncher : public CLSteamDownloaderInterface {
 public:
  void launchOrDownloadSteam(const CLGameRef& g) override { calls.push_back("steam " + g->productID()); }
  void launchOrDownloadOrigin(const CLGameRef& g) override { calls.push_back("origin " + g->productID()); }
  std::vector<std::string> calls;
};

// An account's purchase as the store's account data lists it.
Dictionary purchase(const std::string& productID, const std::string& title = "", bool preOrder = false,
                    bool installReady = true, Dictionary more = {}) {
  Dictionary d{{"ProductID", productID}, {"IsPreOrder", preOrder ? "1" : "0"}, {"InstallReady", installReady ? "1" : "0"}};
  if (!title.empty()) d.set("Title", title);
  for (const auto& [k, v] : more) d.set(k, v);
  return d;
}

// A record of this list, as a reply made it.
CLGameRef accountRecord(Dictionary reply) {
  CLGameRef g = CLGame::initWithXMLRPCDictionary(reply);
  g->setIsAccountGame(true);
  return g;
}

CLGameRef linkedLocal(const std::string& productID) {
  CLGameRef g = CLGame::initAsLocalWithAppPath("/opt/games/Linked " + productID + ".app", "Linked " + productID, "");
  g->setLocalCloudLinkedProductID(productID);
  return g;
}

class PreOrderListTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    platform::UserDefaults::resetStandardUserDefaults();
    CLGame::loadStatusImages();
    alerts = listtest::AlertWatch::fromNow();
    account = std::make_shared<CLUserManager>();
    account->awakeFromNib();
    const std::string folder = *CLConfigurationManager::defaultManager()->gamesPlistDirectory();
    purchases = std::make_shared<listtest::FakeProfileList>(folder + "/Games.plist", "ProfileTableViewDataType");
    demos = std::make_shared<listtest::FakeDemoList>(folder + "/Demos.plist", "DemoTableViewDataType");
    locals = std::make_shared<listtest::FakeLocalList>(folder + "/LocalGames.plist", "LocalTableViewDataType");
    platform::NotificationCenter::defaultCenter().addObserver(this, CLPreOrdersUpdated,
                                                              [this](const platform::Notification& n) {
                                                                if (n.object.object() == list) ++updatedNotices;
                                                              });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    settle();
    list.reset();
    account.reset();
    platform::setTimerSource(nullptr);
    platform::UserDefaults::resetStandardUserDefaults();
    StoreClientTest::TearDown();
  }

  void settle() { EXPECT_TRUE(testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; })); }
  void signIn(const std::string& userID = "42") {
    account->loginWithResponseHeadersDict(Dictionary{{kXAPIHeaderUID, userID}});
  }

  // The list as the layout makes it: outlets, table, then the wake-up.
  std::shared_ptr<CLPreOrderController> makeList(bool awake = true) {
    list = std::make_shared<CLPreOrderController>();
    list->setTableView(table);
    list->setUIController(ui);
    list->setProfileController(purchases);
    list->setDemoController(demos);
    list->setLocalController(locals);
    list->setDownloadController(downloads);
    list->setSteamDownloader(launcher);
    if (awake) list->awakeFromNib();
    return list;
  }

  // The store's account data: the purchases of one account, or the account gone.
  void setAccount(const std::string& userID, std::optional<std::vector<Dictionary>> purchases) {
    Dictionary root = store.catalogue().root();
    Dictionary accounts = root.get("Accounts").dictionary() ? *root.get("Accounts").dictionary() : Dictionary{};
    if (purchases) {
      Array entries;
      for (const Dictionary& d : *purchases) entries.push_back(Value(d));
      accounts.set(userID, Value(entries));
    } else {
      accounts.remove(userID);
    }
    root.set("Accounts", Value(accounts));
    store.catalogue().set(root);
  }

  static std::string preOrdersFile() {
    return *CLConfigurationManager::defaultManager()->preOrdersPlistDirectory() + "/PreOrders.plist";
  }
  // Writes the list's file as an earlier session left it.
  static void writeFile(std::vector<CLGameRef> records) {
    listtest::TestList writer(preOrdersFile(), "PreOrdersTableViewDataType");
    writer.setItems(std::move(records));
    writer.saveProfile();
  }
  static std::optional<std::string> fileBytes() {
    auto bytes = platform::readFileBytes(preOrdersFile());
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }
  // The product IDs in the list's file; nothing when it was not written.
  static std::optional<std::vector<std::string>> savedIDs() {
    auto root = platform::readPropertyListFile(preOrdersFile());
    if (!root || !root->array()) return std::nullopt;
    std::vector<std::string> out;
    for (const Value& v : *root->array())
      if (const platform::Data* d = v.data()) out.push_back(CLGame::gameWithArchivedData(*d)->productID());
    return out;
  }
  static std::vector<std::string> ids(const CLDefaultTableController& l) {
    std::vector<std::string> out;
    for (const CLGameRef& g : l.copyItems()) out.push_back(g->productID());
    return out;
  }
  size_t accountCalls() const {
    size_t n = 0;
    for (const auto& c : teststore::xmlrpcCalls(store))
      if (c.method == "vnt_rpc.getAccountPurchases") ++n;
    return n;
  }
  CLGameRef record(const std::string& productID) {
    for (const CLGameRef& g : list->copyItems())
      if (g->isProductID(productID)) return g;
    return nullptr;
  }

  std::shared_ptr<CLUserManager> account;
  std::shared_ptr<UIController> ui = std::make_shared<UIController>();
  std::shared_ptr<FakeTableView> table = std::make_shared<FakeTableView>();
  std::shared_ptr<listtest::FakeProfileList> purchases;
  std::shared_ptr<listtest::FakeDemoList> demos;
  std::shared_ptr<listtest::FakeLocalList> locals;
  std::shared_ptr<listtest::FakeDownloadList> downloads = std::make_shared<listtest::FakeDownloadList>();
  std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
  std::shared_ptr<CLPreOrderController> list;
  listtest::AlertWatch alerts;
  int updatedNotices = 0;
};

// ---------------------------------------------------------------- the reply

TEST_F(PreOrderListTest, TheAccountsPurchasesAreSortedIntoTheListTheSideArrayAndTheOtherLists) {
  purchases->setItems({makeGame("1001", "Harbour Lights", kReady), makeGame("2004", "Both", kReady)});
  locals->setItems({linkedLocal("1003"), linkedLocal("2004")});
  demos->setItems({makeGame("1002", "Copper Valley Rally", kDemoReady)});
  demos->answer = true;
  setAccount("42", std::vector<Dictionary>{
                       purchase("1001"),                            // in the purchases list
                       purchase("1003", "", true, false),           // a hand-added game stands for it
                       purchase("1002"),                            // its ready demo was bought
                       purchase("2004", "Both"),                    // purchased and linked: dropped once
                       purchase("2001", "Night Ferry: Deluxe", true, false),  // listed, changed
                       purchase("2002", "Salt Marsh", false, true,
                                Dictionary{{"AppType", "1"}, {"OrderID", "5002"}, {"FolderPath", "/etc"}}),  // new
                   });
  // The file of the last session: a record the account no longer has, and one it has.
  CLGameRef stale = accountRecord(purchase("2003", "Gone", true, false));
  CLGameRef listed = accountRecord(purchase("2001", "Night Ferry", true, false));
  writeFile({stale, listed});
  makeList();
  EXPECT_TRUE(ids(*list).empty()) << "signed out, the file is not read";

  signIn();
  EXPECT_EQ(ids(*list), (std::vector<std::string>{"2003", "2001"})) << "the file is read at sign-in";
  const CLGameRef before2001 = record("2001");
  settle();

  EXPECT_EQ(accountCalls(), 1u);
  EXPECT_EQ(teststore::xmlrpcCalls(store).back().parameters, std::vector<std::string>{"42"});
  EXPECT_EQ(ids(*list), (std::vector<std::string>{"2001", "2002"}));
  EXPECT_EQ(savedIDs(), (std::vector<std::string>{"2001", "2002"}));
  EXPECT_EQ(updatedNotices, 1);

  // The listed record was updated in place; the new one is an account record
  // that takes no path from the store.
  CLGameRef updated = record("2001");
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated, before2001);
  EXPECT_EQ(updated->title(), "Night Ferry: Deluxe");
  EXPECT_EQ(updated->statusDict().get(CLStatusDescription).toString(), "Pre-Ordered");
  CLGameRef added = record("2002");
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->isAccountGame());
  EXPECT_EQ(added->orderID(), "5002");
  EXPECT_EQ(added->folderPath(), "");
  EXPECT_EQ(added->statusDict().get(CLStatusDescription).toString(), "Ready For Install");

  // Purchased games only on the side; the purchases list reads them there.
  EXPECT_TRUE(list->isProfileListPopulated());
  for (auto [productID, held] : {std::pair{"1001", true}, {"2004", true}, {"1003", false}, {"2001", false}}) {
    SCOPED_TRACE(productID);
    EXPECT_EQ(list->containsProfiledGameWithProductID(productID), held);
  }
  EXPECT_EQ(locals->calls, std::vector<std::string>{"auditCloudLinks"});
  EXPECT_EQ(demos->calls, std::vector<std::string>{"setPurchasedDemo 1002 ready"});
}

TEST_F(PreOrderListTest, ABoughtGameIsADemosOnlyWhenItIsNoPreOrderAndTheDemosListTakesIt) {
  struct Case {
    const char* name;
    bool preOrder;
    const char* demoStatus;
    bool demosAnswer;
    std::vector<std::string> demoCalls;
    std::vector<std::string> listed;
  };
  const std::vector<Case> cases = {
      {"taken", false, kDemoReady, true, {"setPurchasedDemo 1002 on hold"}, {}},
      {"refused", false, kDemoReady, false, {"setPurchasedDemo 1002 on hold"}, {"1002"}},
      {"a pre-order", true, kDemoReady, true, {}, {"1002"}},
      {"demo not ready", false, CLStatusDownloadStart.data(), true, {}, {"1002"}},
  };
  setAccount("42", std::vector<Dictionary>{purchase("1002", "", false, false)});
  signIn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setAccount("42", std::vector<Dictionary>{purchase("1002", "", c.preOrder, false)});
    demos->setItems({makeGame("1002", "Copper Valley Rally", c.demoStatus)});
    demos->answer = c.demosAnswer;
    demos->calls.clear();
    updatedNotices = 0;
    makeList();
    list->updatePreOrders();
    settle();
    EXPECT_EQ(demos->calls, c.demoCalls);
    EXPECT_EQ(ids(*list), c.listed);
    EXPECT_EQ(updatedNotices, 1);
  }
}

TEST_F(PreOrderListTest, AnEmptyReplyEmptiesTheListAndSavesIt) {
  writeFile({accountRecord(purchase("2001", "Night Ferry")), accountRecord(purchase("2003", "Gone"))});
  setAccount("42", std::vector<Dictionary>{});
  makeList();
  signIn();
  settle();
  EXPECT_TRUE(ids(*list).empty());
  EXPECT_EQ(savedIDs(), std::vector<std::string>{});
  EXPECT_EQ(updatedNotices, 1);

  // Nothing listed and nothing in the reply: nothing to save or tell.
  const int reloads = table->reloads;
  list->updatePreOrders();
  settle();
  EXPECT_EQ(accountCalls(), 2u);
  EXPECT_EQ(updatedNotices, 1);
  EXPECT_EQ(table->reloads, reloads);
}

TEST_F(PreOrderListTest, AnErrorOrNoReplyLeavesTheListTheSideArrayAndTheFileAsTheyWere) {
  purchases->setItems({makeGame("1001", "Harbour Lights", kReady)});
  setAccount("42", std::vector<Dictionary>{purchase("1001"), purchase("2001", "Night Ferry", true, false)});
  makeList();
  signIn();
  settle();
  ASSERT_EQ(ids(*list), std::vector<std::string>{"2001"});
  const CLGameRef listed = record("2001");
  const auto bytes = fileBytes();
  ASSERT_TRUE(bytes);

  struct Case {
    const char* name;
    std::function<void()> breakStore;
    const char* logged;
  };
  const std::vector<Case> cases = {
      // The store answers an account it does not know with an error record.
      {"unknown account", [&] { setAccount("42", std::nullopt); },
       "the store did not answer the account's purchases: Unknown account 42"},
      {"fault", [&] { store.switches().set(teststore::kSwitchXMLRPCFault, 1); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.breakStore();
    updatedNotices = 0;
    platform::LogCapture log;
    list->updatePreOrders();
    settle();
    EXPECT_EQ(list->copyItems(), std::vector<CLGameRef>{listed});
    EXPECT_TRUE(list->containsProfiledGameWithProductID("1001"));
    EXPECT_EQ(fileBytes(), bytes);
    EXPECT_EQ(updatedNotices, 0);
    if (*c.logged) {
      EXPECT_TRUE(log.contains(c.logged));
    }
  }
  EXPECT_EQ(accountCalls(), 3u);
}

TEST_F(PreOrderListTest, OtherRepliesAreUndefinedCallbacks) {
  makeList();
  list->didUpdateData(Array{}, 1017);
  auto queued = alerts.newAlerts();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]->mTitle, "XML RPC Undefined Callback Code");
  EXPECT_EQ(queued[0]->mMsg, "Object CLPreOrderController received undefined callback code = 1017");
  EXPECT_TRUE(queued[0]->mIsCritical);
}

// ---------------------------------------------------------------- signed in and out

TEST_F(PreOrderListTest, SignedOutTheFileIsNeitherReadNorWrittenAndNothingIsAsked) {
  writeFile({accountRecord(purchase("2001", "Night Ferry"))});
  const auto bytes = fileBytes();
  makeList();
  EXPECT_TRUE(ids(*list).empty());
  ui->view = 4;
  list->updatePreOrders();
  list->updatePreOrdersFromGUI();
  list->installWithProductID("2001");
  list->onDownloadKilled(platform::Notification{CLDownloadKill, Value(), Dictionary{{CLIsDemo, false}}});
  // My Games saves every list on each rebuild.
  list->saveProfile();
  settle();
  EXPECT_EQ(accountCalls(), 0u);
  EXPECT_FALSE(list->lastPreOrdersUpdateTime());
  EXPECT_TRUE(downloads->calls.empty());
  EXPECT_EQ(fileBytes(), bytes);

  // Signed in before this list read the file, it does not write it either.
  list.reset();
  signIn();
  makeList(false);
  list->saveProfile();
  EXPECT_EQ(fileBytes(), bytes);
  list->awakeFromNib();
  EXPECT_EQ(ids(*list), std::vector<std::string>{"2001"});
}

TEST_F(PreOrderListTest, SigningOutEmptiesTheListButKeepsTheFileForTheNextSignIn) {
  purchases->setItems({makeGame("1001", "Harbour Lights", kReady)});
  makeList();
  signIn();
  settle();
  ASSERT_EQ(ids(*list), std::vector<std::string>{"1003"});
  ASSERT_TRUE(list->isProfileListPopulated());
  const auto bytes = fileBytes();
  ASSERT_TRUE(bytes);
  updatedNotices = 0;

  account->logout();
  EXPECT_TRUE(ids(*list).empty());
  EXPECT_FALSE(list->isProfileListPopulated());
  EXPECT_EQ(updatedNotices, 1);
  list->saveProfile();
  EXPECT_EQ(fileBytes(), bytes);

  // The next sign-in shows the file's records until the reply arrives.
  signIn();
  EXPECT_EQ(ids(*list), std::vector<std::string>{"1003"});
  settle();
  EXPECT_EQ(ids(*list), std::vector<std::string>{"1003"});
}

TEST_F(PreOrderListTest, AReplyForAnAccountThatSignedOutMeanwhileIsNotTaken) {
  makeList();
  for (const char* next : {"", "77"}) {
    SCOPED_TRACE(*next ? "another account signed in" : "signed out");
    setAccount("77", std::vector<Dictionary>{purchase("2001", "Night Ferry")});
    platform::LogCapture log;
    signIn();  // the request is on its way
    if (*next)
      signIn(next);
    else
      account->logout();
    settle();
    EXPECT_TRUE(log.contains("the purchases of account 42 arrived after it signed out; they are not taken"));
    EXPECT_EQ(ids(*list), *next ? std::vector<std::string>{"2001"} : std::vector<std::string>{});
    account->logout();
  }
  // Account 77's reply wrote the file; account 42's never did.
  EXPECT_EQ(savedIDs(), std::vector<std::string>{"2001"});
}

TEST_F(PreOrderListTest, ViewSwitchesAskOnlyInTheAccountViewsAndAtMostOnceAMinute) {
  auto clock = std::make_shared<platform::ManualTimerSource>();
  platform::setTimerSource(clock);
  signIn();
  size_t expected = 0;
  for (int view = -1; view <= 8; ++view) {
    SCOPED_TRACE("view " + std::to_string(view));
    makeList();  // made after the sign-in: nothing asked yet
    ui->view = view;
    list->updatePreOrdersFromGUI();
    const bool asks = view == 1 || view == 2 || view == 4;
    EXPECT_EQ(list->lastPreOrdersUpdateTime().has_value(), asks);
    if (asks) ++expected;
  }
  settle();
  EXPECT_EQ(accountCalls(), expected);

  makeList();
  ui->view = 4;
  const platform::Date start = clock->now();
  list->updatePreOrdersFromGUI();
  ++expected;
  for (auto [advance, age] : {std::pair{30.0, 0.0}, {30.0, 0.0}, {1.0, 61.0}, {59.0, 61.0}}) {
    clock->advance(advance);
    list->updatePreOrdersFromGUI();
    ASSERT_TRUE(list->lastPreOrdersUpdateTime());
    EXPECT_EQ(list->lastPreOrdersUpdateTime()->timeIntervalSince(start), age)
        << "at " << clock->now().timeIntervalSince(start) << " s";
  }
  ++expected;
  // A killed download asks at once, whatever the time.
  list->onDownloadKilled(platform::Notification{CLDownloadKill, Value(), Dictionary{{CLIsDemo, false}}});
  ++expected;
  EXPECT_EQ(list->lastPreOrdersUpdateTime()->timeIntervalSince(start), 120);
  settle();
  EXPECT_EQ(accountCalls(), expected);
}

// ---------------------------------------------------------------- downloads

TEST_F(PreOrderListTest, ANewDownloadOfAListedProductTakesTheRecordOut) {
  setAccount("42", std::vector<Dictionary>{purchase("2001", "Night Ferry"), purchase("2002", "Salt Marsh")});
  makeList();
  signIn();
  settle();
  ASSERT_EQ(ids(*list), (std::vector<std::string>{"2001", "2002"}));

  const int reloads = table->reloads;
  const auto download = [&](const std::string& productID, bool demo) {
    platform::NotificationCenter::defaultCenter().post(
        CLDownloadInitialized, Value(),
        Dictionary{{CLProductDict, Value(makeGame(productID, "Download", CLStatusDownloadInitialized.data()))},
                   {CLIsDemo, demo}});
  };
  download("9999", false);
  EXPECT_EQ(ids(*list), (std::vector<std::string>{"2001", "2002"}));
  EXPECT_EQ(table->reloads, reloads);
  // The match is by product ID only: a demo's download takes the record too.
  download("2002", true);
  EXPECT_EQ(ids(*list), std::vector<std::string>{"2001"});
  EXPECT_EQ(savedIDs(), std::vector<std::string>{"2001"});
  EXPECT_EQ(table->reloads, reloads + 1);
}

TEST_F(PreOrderListTest, AKilledDownloadOrARemovedGameThatIsNoDemoAsksTheAccountAgain) {
  makeList();
  signIn();
  settle();
  struct Case {
    const char* notification;
    std::optional<bool> isDemo;
    bool asks;
  };
  const std::vector<Case> cases = {
      {CLDownloadKill, false, true}, {CLDownloadKill, true, false},
      {CLGameRemoved, std::nullopt, true}, {CLGameRemoved, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.notification) + (c.isDemo ? (*c.isDemo ? " demo" : " game") : ""));
    const size_t before = accountCalls();
    Dictionary info;
    if (c.isDemo) info.set(CLIsDemo, *c.isDemo);
    platform::NotificationCenter::defaultCenter().post(c.notification, Value(), info);
    settle();
    EXPECT_EQ(accountCalls(), before + (c.asks ? 1 : 0));
  }
}

// ---------------------------------------------------------------- installs and plays

TEST_F(PreOrderListTest, InstallStartsTheAccountDownloadOrAsksForTheSignIn) {
  setAccount("42", std::vector<Dictionary>{purchase("2001", "Night Ferry"), purchase("2002", "Salt Marsh")});
  makeList();
  signIn();
  settle();

  // The status button of a record ready for install.
  table->selected = 1;
  list->sendAction("onActionStatusDefault:", Value());
  EXPECT_EQ(table->deselects, 1);
  list->installWithProductID("2001");
  list->installWithProductID("9999");
  table->selected = 2;
  list->sendAction("onActionInstall:", Value());
  EXPECT_EQ(downloads->calls, (std::vector<std::string>{"downloadFromAccount 2002", "downloadFromAccount 2001"}));
  EXPECT_EQ(table->deselects, 1);
  EXPECT_TRUE(ui->switches.empty());

  // Signed out: the store's sign-in page (here the main window has no store
  // view, so only the switch to it shows).
  const CLGameRef game = record("2001");
  account->logout();
  downloads->calls.clear();
  list->installWithProductID("2001");
  EXPECT_TRUE(ui->switches.empty());
  platform::LogCapture log;
  list->installWithProductDict(game);
  ASSERT_EQ(ui->switches.size(), 1u);
  EXPECT_EQ(ui->switches[0].view, 0);
  EXPECT_FALSE(ui->switches[0].url);
  EXPECT_FALSE(ui->switches[0].fromSidebar);
  EXPECT_TRUE(log.contains("There is no store web view to load the request in"));
  EXPECT_TRUE(downloads->calls.empty());
}

TEST_F(PreOrderListTest, SteamAndOriginRecordsPlayThroughTheLauncher) {
  setAccount("42", std::vector<Dictionary>{purchase("3001", "Frost Line", false, true, Dictionary{{"AppType", "S"}}),
                                           purchase("3002", "Ember Road", false, true, Dictionary{{"AppType", "O"}}),
                                           purchase("2002", "Salt Marsh", false, true, Dictionary{{"AppType", "1"}})});
  makeList();
  signIn();
  settle();
  ASSERT_EQ(ids(*list), (std::vector<std::string>{"3001", "3002", "2002"}));
  EXPECT_EQ(record("3001")->statusDict().get(CLStatusDescription).toString(), "Play on Steam");
  EXPECT_EQ(record("3002")->statusDict().get(CLStatusDescription).toString(), "Play on Origin");

  for (int row : {0, 1, 2, 3}) {
    table->selected = row;
    list->sendAction(row < 2 ? "onActionStatusDefault:" : "onActionPlay:", Value());
  }
  EXPECT_EQ(launcher->calls, (std::vector<std::string>{"steam 3001", "origin 3002"}));
  EXPECT_TRUE(downloads->calls.empty());

  list->setSteamDownloader(nullptr);
  platform::LogCapture log;
  table->selected = 0;
  list->sendAction("onActionPlay:", Value());
  EXPECT_TRUE(log.contains("there is no launcher to play Frost Line through its client"));
}

// ---------------------------------------------------------------- record actions

TEST_F(PreOrderListTest, TheRecordActionsReachTheOtherListsAndTheMainWindow) {
  setAccount("42", std::vector<Dictionary>{
                       purchase("2001", "Night Ferry", false, true, Dictionary{{"ManualURL", "{https}/manuals/2001.pdf"}}),
                       purchase("2002", "Salt Marsh")});
  locals->setItems({linkedLocal("2002")});
  makeList();
  signIn();
  settle();

  table->selected = 0;
  for (const char* action : {"onActionFind:", "onActionDetails:", "onActionManual:"})
    list->sendAction(action, Value());
  EXPECT_EQ(locals->calls.back(), "addLocalGameWithCloudProductDict 2001");
  ASSERT_EQ(ui->switches.size(), 1u);
  EXPECT_EQ(ui->switches[0].url, platform::storeHTTPSBase() + "/product/2001");
  EXPECT_EQ(ui->switches[0].view, 0);
  EXPECT_EQ(ui->manuals, std::vector<std::string>{store.httpsBase() + "/manuals/2001.pdf"});

  // No row: nothing.
  table->selected = 5;
  for (const char* action : {"onActionFind:", "onActionDetails:", "onActionManual:", "onActionInstall:"})
    list->sendAction(action, Value());
  EXPECT_EQ(ui->switches.size(), 1u);
  EXPECT_EQ(ui->manuals.size(), 1u);
  EXPECT_TRUE(downloads->calls.empty());

  // Find only while no hand-added game stands for the product.
  CLRowMenuItem item{kCLRowMenuTagFind, "Find"};
  EXPECT_TRUE(list->validateFindMenuItem(item, record("2001")));
  EXPECT_FALSE(list->validateFindMenuItem(item, record("2002")));

  // A product ID that cannot be one path segment of the page address.
  CLGameRef odd = accountRecord(purchase("20 01/../x?y", "Odd"));
  list->viewWithProductDict(odd);
  EXPECT_EQ(ui->switches.back().url, platform::storeHTTPSBase() + "/product/20%2001%2F..%2Fx%3Fy");
}

TEST_F(PreOrderListTest, WhatsThisExplainsBackOrdersAndUnreleasedPreOrders) {
  makeList();
  struct Case {
    const char* name;
    Dictionary reply;
    const char* title;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"back-order", purchase("2001", "A", false, false, Dictionary{{"IsBackOrder", "1"}}), "Processing Purchase",
       "This game has been purchased but is still being processed. Once processing is complete, the game's status "
       "will change to show that it's ready to be installed."},
      {"back-order ready", purchase("2001", "A", false, true, Dictionary{{"IsBackOrder", "1"}}),
       "Processing Purchase", nullptr},
      {"pre-order", purchase("2001", "A", true, false), "Pre-Order Not Released",
       "This game has been purchased but hasn't been released. Once it's released, the game's status will change to "
       "show that it's ready to be installed."},
      {"ready for install", purchase("2001", "A", false, true), nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list->whatsThisWithProductDict(accountRecord(c.reply));
    auto queued = alerts.newAlerts();
    ASSERT_EQ(queued.size(), c.title ? 1u : 0u);
    if (!c.title) continue;
    EXPECT_EQ(queued[0]->mTitle, c.title);
    if (c.message) {
      EXPECT_EQ(queued[0]->mMsg, c.message);
    }
    EXPECT_EQ(queued[0]->mDefButton, "OK");
    EXPECT_FALSE(queued[0]->mIsCritical);
  }
}

}  // namespace
