// The demos list against the local store: prices asked for and taken from the
// catalogue, the view-switch throttle on a manual clock, bought demos marked,
// played, explained and dropped, a bought demo moved into a purchases list
// (a fake that answers YES or NO) or kept while its application runs, the row
// actions, and a demo downloaded by a real job, installed by the real worker
// and ready in the list.
#include "library/CLDemoController.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/CLAlertManager.h"
#include "core/CLUserManager.h"
#include "downloader/CLDownloadCell2.h"
#include "core/CLGlobals.h"
#include "library/CLInstallSteps.h"
#include "library/CLLibraryNotifications.h"
#include "library/NSWorkspaceEx.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/SafePath.h"
#include "platform/StoreSettings.h"
#include "platform/Timers.h"
#include "platform/Workspace.h"
#include "tests/core/StoreClientTest.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/fixtures/store/StoreDownloadJob.h"
#include "tests/fixtures/store/StoreXMLRPC.h"
#include "tests/library/InstallTestSupport.h"
#include "tests/library/ListFakes.h"
#include "tests/library/ListTestSupport.h"
#include "tests/library/PollingWait.h"
#include "tests/library/SuperProfileTestSupport.h"

namespace fs = std::filesystem;
using listtest::FakeTableView;
using listtest::FakeUIController;
using listtest::makeGame;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

const char* const kDemoReady = CLStatusDemoReady.data();

// A purchases list that takes a demo the way the real one does, by copying its
// files into the games folders (so the demo's own stay behind), or refuses it.
class FakePurchases : public listtest::FakeSuperProfileList<CLProfileControllerInterface> {
 public:
  using FakeSuperProfileList::FakeSuperProfileList;
  bool insertDemoWithDict(const CLGameRef& game) override {
    taken.push_back(game);
    if (!answer) return false;
    auto config = CLConfigurationManager::defaultManager();
    for (auto [path, root] : {std::pair{game->folderPath(), *config->gamesInstallDirectory()},
                              std::pair{game->downloadPath(), *config->gamesDownloadDirectory()}}) {
      if (path.empty() || !fs::exists(path)) continue;
      const std::string target = root + "/" + fs::path(path).filename().string();
      fs::copy(path, target, fs::copy_options::recursive);
      if (path == game->folderPath()) game->setFolderPath(target);
      else game->setDownloadPath(target);
    }
    std::lock_guard lock(itemsLock());
    _items.insert(_items.begin(), game);
    return true;
  }
  void reinstallOrUpdateWithProductID(const std::string& p) override { record("reinstallOrUpdateWithProductID", p); }
  void reinstallFromDMGWithProductID(const std::string& p) override { record("reinstallFromDMGWithProductID", p); }
  std::vector<CLGameRef> taken;
};

// The demos list with its deletions and full-game installs recorded: the files
// a bought demo leaves are the file actions' to delete, and installing the full
// game goes through the store's web view.
class RecordingDemoList : public CLDemoController {
 public:
  void deleteFiles(const CLGameRef& game, bool excludeDownload) override {
    deleted.push_back(game->productID() + (excludeDownload ? " keeping the download" : " with the download"));
  }
  void installPurchasedDemo(const std::string& productID) override { installs.push_back(productID); }
  std::vector<std::string> deleted;
  std::vector<std::string> installs;
};

// A list whose records the test sets, as a list's file would give them.
template <class List>
class WithItems : public List {
 public:
  void setItems(std::vector<CLGameRef> items) {
    std::lock_guard lock(this->_itemsLock);
    this->_items = std::move(items);
  }
};

struct Heard {
  std::string name;
  platform::ObjectRef object;
  Dictionary userInfo;
};

class DemoListTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    platform::UserDefaults::resetStandardUserDefaults();
    CLGame::loadStatusImages();
    alertWatch = listtest::AlertWatch::fromNow();
    account = std::make_shared<CLUserManager>();
    account->awakeFromNib();
    purchases = std::make_shared<FakePurchases>(
        *CLConfigurationManager::defaultManager()->gamesPlistDirectory() + "/Games.plist", "ProfileTableViewDataType");
    platform::NotificationCenter::defaultCenter().addObserver(this, "", [this](const platform::Notification& n) {
      if (n.name == CLGameOrDemoAdded || n.name == CLInstallFinish)
        heard.push_back({n.name, n.object.object(), n.userInfo});
    });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    settle();
    account.reset();
    platform::setTimerSource(nullptr);
    platform::UserDefaults::resetStandardUserDefaults();
    StoreClientTest::TearDown();
  }

  void settle() { EXPECT_TRUE(testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; })); }
  void signIn() { account->loginWithResponseHeadersDict(Dictionary{{kXAPIHeaderUID, "5"}}); }

  static std::string demosFile() {
    return *CLConfigurationManager::defaultManager()->demosPlistDirectory() + "/Demos.plist";
  }
  // A list as the layout connects it: its table, the main window, the purchases list.
  template <class List = CLDemoController>
  std::shared_ptr<WithItems<List>> makeList(std::vector<CLGameRef> items = {}) {
    fs::remove(demosFile());
    auto list = std::make_shared<WithItems<List>>();
    connect(*list);
    list->setItems(std::move(items));
    return list;
  }
  void connect(CLDemoController& list) {
    auto table = std::make_shared<FakeTableView>();
    tables.push_back(table);
    list.setTableView(table);
    list.setUIController(ui);
    list.setProfileController(purchases);
  }
  // Puts a record at the top the way a new download does.
  static void insertRecord(CLDemoController& list, const CLGameRef& game) {
    list.onDownloadInitialized(
        platform::Notification{CLDownloadInitialized, Value(), Dictionary{{CLProductDict, Value(game)}, {CLIsDemo, true}}});
  }
  FakeTableView& tableOf(const CLDemoController& list) { return *std::static_pointer_cast<FakeTableView>(list.tableView()); }
  static std::vector<std::string> ids(const CLDefaultTableController& list) {
    std::vector<std::string> out;
    for (const CLGameRef& g : list.copyItems()) out.push_back(g->productID());
    return out;
  }
  // The product IDs in the list's file; nothing when it was not written.
  static std::optional<std::vector<std::string>> savedIDs() {
    if (!fs::exists(demosFile())) return std::nullopt;
    CLDemoController reread;
    reread.loadProfile();
    return ids(reread);
  }
  std::vector<CLAlertContextRef> newAlerts() { return alertWatch.newAlerts(); }
  std::vector<std::string> priceCalls() const {
    std::vector<std::string> out;
    for (const auto& c : teststore::xmlrpcCalls(store))
      if (c.method == "vnt_rpc.getProductPrices") out.push_back(c.parameters.empty() ? "" : c.parameters[0]);
    return out;
  }
  size_t heardCount(const std::string& name) const {
    return std::count_if(heard.begin(), heard.end(), [&](const Heard& h) { return h.name == name; });
  }

  std::shared_ptr<CLUserManager> account;
  std::shared_ptr<FakeUIController> ui = std::make_shared<FakeUIController>();
  std::shared_ptr<FakePurchases> purchases;
  std::vector<std::shared_ptr<FakeTableView>> tables;
  listtest::AlertWatch alertWatch;
  std::vector<Heard> heard;
};

CLGameRef demo(const std::string& productID, const char* status = kDemoReady, const std::string& title = "") {
  return makeGame(productID, title.empty() ? "Demo " + productID : title, status);
}

// ---------------------------------------------------------------- the list itself

TEST_F(DemoListTest, TheListKeepsItsOwnFileAndTakesOnlyDemoDownloads) {
  auto list = makeList();
  EXPECT_EQ(list->profilePath(), demosFile());
  EXPECT_EQ(list->tableViewDataType(), "DemoTableViewDataType");
  EXPECT_FALSE(list->lastPricingUpdateTime());

  struct Case {
    const char* name;
    Dictionary userInfo;
    bool enters;
  };
  CLGameRef game = demo("1001", CLStatusDownloadInitialized.data());
  const Case cases[] = {
      {"a game's download", Dictionary{{CLProductDict, Value(game)}, {CLIsDemo, false}}, false},
      {"no demo flag", Dictionary{{CLProductDict, Value(game)}}, false},
      {"a demo's download", Dictionary{{CLProductDict, Value(game)}, {CLIsDemo, true}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    platform::NotificationCenter::defaultCenter().post(CLDownloadInitialized, Value(), c.userInfo);
    EXPECT_EQ(ids(*list), c.enters ? std::vector<std::string>{"1001"} : std::vector<std::string>{});
    EXPECT_EQ(savedIDs().has_value(), c.enters);
    EXPECT_EQ(heardCount(CLGameOrDemoAdded), c.enters ? 1u : 0u);
  }
}

TEST_F(DemoListTest, AFinishedInstallMakesAHeldDemoReadyAndCountsIt) {
  CLGameRef installed = demo("1001", CLStatusInstallBegin.data());
  installed->setStatus(CLStatusInstallFinish);
  installed->setUpdateVersionInt("4");
  CLGameRef elsewhere = demo("1003", CLStatusInstallBegin.data());
  elsewhere->setStatus(CLStatusInstallFinish);
  auto list = makeList({installed});
  auto finish = [&](const CLGameRef& g) {
    platform::NotificationCenter::defaultCenter().post(CLInstallFinish, Value(),
                                                       Dictionary{{CLProductDict, Value(g)}, {CLIsDemo, true}});
  };

  finish(elsewhere);
  EXPECT_EQ(elsewhere->status(), CLStatusInstallFinish);
  EXPECT_EQ(list->badgeReadyCount(), 0u);
  EXPECT_FALSE(savedIDs());

  finish(installed);
  EXPECT_EQ(installed->status(), CLStatusDemoReady);
  EXPECT_EQ(installed->versionInt(), "4");  // the base's part: a pending version becomes current
  EXPECT_EQ(list->badgeReadyCount(), 1u);
  EXPECT_EQ(savedIDs(), std::vector<std::string>{"1001"});
  EXPECT_EQ(tableOf(*list).reloads, 1);

  // The same notice again leaves the ready demo as it is.
  finish(installed);
  EXPECT_EQ(installed->status(), CLStatusDemoReady);
  EXPECT_EQ(list->badgeReadyCount(), 1u);
}

// ---------------------------------------------------------------- prices

TEST_F(DemoListTest, PricesComeFromTheStoresCatalogueForTheFirstRecordOfEachProduct) {
  CLGameRef local = CLGame::initAsLocalWithAppPath("/games/Local.app", "Local", "");
  CLGameRef harbour = demo("1001"), rally = demo("1002"), lantern = demo("1003"), again = demo("1001");
  auto list = makeList({harbour, local, lantern, rally, again, demo("1099")});

  list->updatePricing();
  ASSERT_TRUE(list->lastPricingUpdateTime());
  settle();

  EXPECT_EQ(priceCalls(), std::vector<std::string>{"1001,1003,1002,1001,1099"});
  struct Expected {
    CLGameRef game;
    const char* sale;
    const char* regular;
  } expected[] = {
      {harbour, "9.99", "14.99"}, {lantern, "4.99", "9.99"}, {rally, "19.99", "19.99"},
      {again, "", ""},  // only the first record of a product gets prices
      {local, "", ""},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.game->title());
    EXPECT_EQ(e.game->salePrice(), e.sale);
    EXPECT_EQ(e.game->regularPrice(), e.regular);
  }
  // The prices are read when the menu opens; they reach the file with the next save.
  EXPECT_FALSE(savedIDs());
  EXPECT_EQ(tableOf(*list).reloads, 0);
  CLRowMenuItem buy{kCLRowMenuTagBuy, "Buy"};
  EXPECT_TRUE(list->validateBuyMenuItem(buy, harbour));
  EXPECT_EQ(buy.title, "Buy Now for $9.99 (on sale!)");
  list->saveProfile();
  CLDemoController reread;
  reread.loadProfile();
  EXPECT_EQ(reread.copyItems()[0]->salePrice(), "9.99");
}

TEST_F(DemoListTest, ReplyRecordsWithoutAllThreePriceKeysChangeNothing) {
  const Dictionary prices{{"ProductID", "1001"}, {"RegularPrice", "30"}, {"SalePrice", "25"}};
  auto without = [&](const char* key) {
    Dictionary d = prices;
    d.remove(key);
    return Value(d);
  };
  struct Case {
    const char* name;
    Array reply;
    bool taken;
  } cases[] = {
      {"all three", {Value(prices)}, true},
      {"no sale price", {without("SalePrice")}, false},
      {"no regular price", {without("RegularPrice")}, false},
      {"no product ID", {without("ProductID")}, false},
      {"a product the list does not hold", {Dictionary{{"ProductID", "9999"}, {"RegularPrice", "1"}, {"SalePrice", "1"}}},
       false},
      {"a group of records before the record", {Array{Value(prices)}, Value(prices)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dictionary root = store.catalogue().root();
    root.set("Replies", Dictionary{{"getProductPrices", teststore::recordsDocument(c.reply)}});
    store.catalogue().set(root);
    CLGameRef game = demo("1001");
    game->setSalePrice("5");
    game->setRegularPrice("10");
    auto list = makeList({game});
    list->updatePricing();
    settle();
    EXPECT_EQ(game->salePrice(), c.taken ? "25" : "5");
    EXPECT_EQ(game->regularPrice(), c.taken ? "30" : "10");
  }
}

TEST_F(DemoListTest, AListWithoutProductIDsAsksNothingAndKeepsTheLastRequestTime) {
  auto clock = std::make_shared<platform::ManualTimerSource>();
  platform::setTimerSource(clock);
  auto list = makeList();
  list->updatePricing();
  EXPECT_FALSE(list->lastPricingUpdateTime());

  CLGameRef game = demo("1001");
  insertRecord(*list, game);
  list->updatePricing();
  const platform::Date asked = clock->now();
  EXPECT_EQ(list->lastPricingUpdateTime(), asked);

  clock->advance(120);
  list->removePurchasedDemo("1001");  // not bought: stays
  game->setIsPurchasedDemo(true);
  list->removePurchasedDemo("1001");
  ASSERT_EQ(list->countItems(), 0u);
  list->updatePricing();
  EXPECT_EQ(list->lastPricingUpdateTime(), asked);
  settle();
  EXPECT_EQ(priceCalls(), std::vector<std::string>{"1001"});
}

TEST_F(DemoListTest, ViewSwitchesAskInMyGamesAndDemosAtMostOnceAMinuteAndTheSyncAlways) {
  auto clock = std::make_shared<platform::ManualTimerSource>();
  platform::setTimerSource(clock);

  size_t asked = 0;
  for (int view = -1; view <= 8; ++view) {
    SCOPED_TRACE("view " + std::to_string(view));
    auto list = makeList({demo("1001")});
    ui->view = view;
    list->updatePricingFromGUI();
    const bool asks = view == 1 || view == 5;
    EXPECT_EQ(list->lastPricingUpdateTime().has_value(), asks);
    asked += asks;
  }
  settle();
  EXPECT_EQ(priceCalls().size(), asked);

  auto list = makeList({demo("1001")});
  ui->view = 5;
  const platform::Date start = clock->now();
  list->updatePricingFromGUI();
  struct Step {
    double advance;
    bool fromGUI;       // a view switch, else the account sync
    double lastAsked;   // seconds from the start
  } steps[] = {
      {60, true, 0},    // exactly a minute is too early
      {1, true, 61},    // more than a minute
      {0, false, 61},   // the sync asks at once
      {30, true, 61},
      {31, true, 122},
  };
  for (const Step& s : steps) {
    clock->advance(s.advance);
    SCOPED_TRACE("at " + std::to_string(clock->now().timeIntervalSince(start)) + " s");
    s.fromGUI ? list->updatePricingFromGUI() : list->updatePricing();
    ASSERT_TRUE(list->lastPricingUpdateTime());
    EXPECT_EQ(list->lastPricingUpdateTime()->timeIntervalSince(start), s.lastAsked);
  }
  settle();
  EXPECT_EQ(priceCalls().size(), asked + 4);
}

TEST_F(DemoListTest, VersionRepliesGoToTheBaseAndOtherTypesAreReported) {
  CLGameRef game = demo("1001");
  game->setVersionInt("9");
  auto list = std::make_shared<CLDemoController>();
  connect(*list);
  insertRecord(*list, game);
  EXPECT_TRUE(list->didUpdateData(Array{Dictionary{{"ProductID", "1001"}, {"VersionInt", "12"},
                                                   {"VersionString", "v12"}}},
                                  kCLMsgTypeProductVersions));
  EXPECT_EQ(game->updateVersionInt(), "12");

  platform::LogCapture log;
  EXPECT_TRUE(list->didUpdateData(Array{Dictionary{{"ProductID", "1001"}, {"RegularPrice", "1"}, {"SalePrice", "1"}}},
                                  kCLMsgTypeProductDetails));
  EXPECT_TRUE(log.contains(
      "XML RPC Undefined Callback Code: Object CLDemoController received undefined callback code = 1012"));
  EXPECT_EQ(game->salePrice(), "");
  auto alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->mTitle, "XML RPC Undefined Callback Code");
  EXPECT_TRUE(alerts[0]->mIsCritical);
}

// ---------------------------------------------------------------- buying and bought demos

TEST_F(DemoListTest, BuyOpensTheProductsBuyPanelInTheStoreView) {
  struct Case {
    const char* productID;
    std::optional<std::string> path;  // after the store's base; nothing: no page
  } cases[] = {
      {"1001", "/product/1001/?open-buynow"},
      {"10 01/../x?y", "/product/10%2001%2F..%2Fx%3Fy/?open-buynow"},  // one path segment, whatever it holds
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.productID);
    ui->switches.clear();
    auto list = makeList({demo(c.productID)});
    tableOf(*list).selected = 0;
    list->performAction("onActionBuy:", Value());
    if (!c.path) {
      EXPECT_TRUE(ui->switches.empty());
      continue;
    }
    ASSERT_EQ(ui->switches.size(), 1u);
    EXPECT_EQ(ui->switches[0].view, 0);
    EXPECT_EQ(ui->switches[0].url, platform::storeHTTPSBase() + *c.path);
    EXPECT_FALSE(ui->switches[0].fromSidebar);
  }
}

TEST_F(DemoListTest, TheRowMenuOffersBuyWithThePrice) {
  CLGameRef game = demo("1001");
  game->setSalePrice("12.5");
  game->setRegularPrice("20");
  auto list = makeList({game});
  tableOf(*list).selected = 0;
  list->menuNeedsUpdate();
  CLRowMenuItem item{kCLRowMenuTagBuy, "Buy"};
  EXPECT_TRUE(list->validateMenuItem(item));
  EXPECT_EQ(item.title, "Buy Now for $12.5 (on sale!)");
}

TEST_F(DemoListTest, OnlyAReadyRecordIsMarkedAsBoughtAndOnlyTheFirstOfItsProduct) {
  struct Case {
    const char* name;
    std::vector<CLGameRef> items;
    bool installReady;
    bool marked;
  };
  const std::vector<Case> cases = {
      {"a ready demo, on hold", {demo("1001")}, false, true},
      {"a ready demo, install-ready", {demo("1001")}, true, true},
      {"a demo still downloading", {demo("1001", CLStatusDownloadStart.data())}, true, false},
      {"a downloading record before a ready one", {demo("1001", CLStatusDownloadStart.data()), demo("1001")}, true,
       false},
      {"another product", {demo("1003")}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = makeList(c.items);
    EXPECT_EQ(list->setPurchasedDemo("1001", c.installReady), c.marked);
    for (size_t i = 0; i < c.items.size(); ++i) {
      const bool first = i == 0 && c.marked;
      EXPECT_EQ(c.items[i]->isPurchasedDemo(), first);
      EXPECT_EQ(c.items[i]->isInstallReady(), first && c.installReady);
    }
    EXPECT_EQ(savedIDs().has_value(), c.marked);
    EXPECT_EQ(tableOf(*list).reloads, c.marked ? 1 : 0);
    if (c.marked) {
      CLGameRef first = c.items[0];
      EXPECT_EQ(first->statusDict().get(CLStatusDescription).toString(), c.installReady ? "Purchased" : "On Hold");
    }
  }
}

TEST_F(DemoListTest, PlayingABoughtDemoInstallsItsFullGameOrExplainsTheWait) {
  struct Case {
    const char* name;
    bool purchased, installReady;
    const char* status;
    std::vector<std::string> installs;
    std::vector<std::string> alerts;
  } cases[] = {
      {"bought, ready to install", true, true, kDemoReady, {"1001"}, {}},
      {"bought, being processed", true, false, kDemoReady, {}, {"Processing Purchase"}},
      {"not bought and not ready: the base play", false, false, CLStatusDownloadStart.data(), {}, {"Game Not Ready"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLGameRef game = demo("1001", c.status);
    game->setIsPurchasedDemo(c.purchased);
    game->setIsInstallReady(c.installReady);
    auto list = makeList<RecordingDemoList>({game});
    tableOf(*list).selected = 0;
    list->performAction("onActionPlay:", Value());
    EXPECT_EQ(list->installs, c.installs);
    std::vector<std::string> titles;
    for (const auto& a : newAlerts()) {
      titles.push_back(a->mTitle);
      if (a->mTitle == "Processing Purchase") {
        EXPECT_EQ(a->mMsg, "This game has been purchased but is still being processed. Once processing is complete, "
                           "the game's status will change to show that it's ready to be installed.");
      }
    }
    EXPECT_EQ(titles, c.alerts);
  }
}

TEST_F(DemoListTest, TheRowActionsOfBoughtDemosWorkOnTheSelectedRowOnly) {
  CLGameRef onHold = demo("1001");
  onHold->setIsPurchasedDemo(true);
  CLGameRef purchased = demo("1003");
  purchased->setIsPurchasedDemo(true);
  purchased->setIsInstallReady(true);
  auto list = makeList<RecordingDemoList>({onHold, purchased});
  struct Case {
    const char* action;
    int row;
    std::vector<std::string> installs;
    size_t alerts;  // "Processing Purchase"
  } cases[] = {
      {"onActionWhatsThis:", 0, {}, 1},
      {"onActionWhatsThis:", 1, {}, 0},  // install-ready: nothing to explain
      {"onActionInstallPurchasedDemo:", 1, {"1003"}, 0},
      {"onActionWhatsThis:", 2, {}, 0},  // outside the list
      {"onActionInstallPurchasedDemo:", -1, {}, 0},
      {"onActionBuy:", 5, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " on row " + std::to_string(c.row));
    list->installs.clear();
    ui->switches.clear();
    tableOf(*list).selected = c.row;
    EXPECT_TRUE(list->performAction(c.action, Value()));
    EXPECT_EQ(list->installs, c.installs);
    EXPECT_EQ(newAlerts().size(), c.alerts);
    EXPECT_TRUE(ui->switches.empty());
  }
}

TEST_F(DemoListTest, OnlyTheBoughtDemoOfAProductIsDroppedWithItsFiles) {
  struct Case {
    const char* name;
    std::vector<CLGameRef> items;
    std::vector<std::string> left;
  };
  auto bought = [](const std::string& productID) {
    CLGameRef g = demo(productID);
    g->setIsPurchasedDemo(true);
    return g;
  };
  const std::vector<Case> cases = {
      {"a bought demo", {demo("1003"), bought("1001"), demo("1002")}, {"1003", "1002"}},
      {"a demo that is not bought", {demo("1001"), demo("1003")}, {"1001", "1003"}},
      {"a bought one after the first of its product", {demo("1001"), bought("1001")}, {"1001", "1001"}},
      {"no record of the product", {bought("1003")}, {"1003"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = makeList<RecordingDemoList>(c.items);
    heard.clear();
    list->removePurchasedDemo("1001");
    EXPECT_EQ(ids(*list), c.left);
    const bool removed = c.left.size() < c.items.size();
    EXPECT_EQ(list->deleted, removed ? std::vector<std::string>{"1001 with the download"} : std::vector<std::string>{});
    EXPECT_EQ(savedIDs(), removed ? std::optional(c.left) : std::nullopt);
    ASSERT_EQ(heardCount(CLGameOrDemoAdded), removed ? 1u : 0u);
    if (removed) {
      EXPECT_EQ(heard[0].object.get(), static_cast<platform::Object*>(list.get()));
    }
    EXPECT_EQ(tableOf(*list).reloads, removed ? 1 : 0);
  }
}

// ---------------------------------------------------------------- the move into purchases

class DemoMoveTest : public DemoListTest {
 protected:
  void TearDown() override {
    for (pid_t pid : started) platform::Workspace::killProcess(pid);
    EXPECT_TRUE(listtest::waitUntilPolled([&] { return NSWorkspaceEx::isApplicationRunning(identifier(), false) == 0; }));
    DemoListTest::TearDown();
  }

  static std::string identifier() { return "com.varnholt.test.demo." + std::to_string(getpid()); }
  // An installed demo: its folder in the demos folder with the application,
  // its kept image in the demos downloads.
  CLGameRef installedDemo(const std::string& productID, const std::string& title) {
    auto config = CLConfigurationManager::defaultManager();
    const std::string folder = *config->demosInstallDirectory() + "/" + title;
    const std::string app = testimages::makeGameBundle(folder, {.name = title, .identifier = identifier()});
    fs::copy_file("/bin/sleep", app + "/Contents/MacOS/" + title, fs::copy_options::overwrite_existing);
    const std::string image = *config->demosDownloadDirectory() + "/" + title + ".dmg";
    std::ofstream(image) << "image";
    CLGameRef game = demo(productID, kDemoReady, title);
    game->setFolderPath(folder);
    game->setAppPath(app);
    game->setDownloadPath(image);
    game->setBundleID(identifier());
    game->setIsPurchasedDemo(true);
    game->setIsInstallReady(true);
    return game;
  }

  std::vector<pid_t> started;
};

TEST_F(DemoMoveTest, ABoughtDemoMovesIntoPurchasesAndLeavesNothingBehind) {
  signIn();
  CLGameRef moving = installedDemo("1001", "Harbour Lights");
  // Where a demo lies outside the demos folders, its old files are left alone.
  const std::string outside = tempPath("Elsewhere/Lantern", true);
  CLGameRef strayed = demo("1003", kDemoReady, "The Lantern Keeper");
  strayed->setFolderPath(outside);
  auto list = makeList({demo("1002"), moving, strayed});
  purchases->answer = true;
  platform::LogCapture log;

  EXPECT_TRUE(list->pushDemoToMyGamesWithProductID("1001"));
  EXPECT_EQ(ids(*list), (std::vector<std::string>{"1002", "1003"}));
  EXPECT_EQ(savedIDs(), (std::vector<std::string>{"1002", "1003"}));
  EXPECT_EQ(tableOf(*list).reloads, 1);

  // The purchases list took a copy with the demo's fields, now in the games folders.
  ASSERT_EQ(purchases->taken.size(), 1u);
  CLGameRef game = purchases->taken[0];
  EXPECT_NE(game, moving);
  EXPECT_EQ(game->GUID(), moving->GUID());
  EXPECT_EQ(game->status(), CLStatusDemoReady);
  EXPECT_FALSE(game->isPurchasedDemo());
  EXPECT_TRUE(moving->isPurchasedDemo());
  EXPECT_TRUE(fs::exists(game->folderPath() + "/Harbour Lights.app"));
  EXPECT_FALSE(fs::exists(moving->folderPath()));
  EXPECT_FALSE(fs::exists(moving->downloadPath()));

  ASSERT_EQ(heardCount(CLInstallFinish), 1u);
  EXPECT_EQ(heard[0].object.get(), static_cast<platform::Object*>(list.get()));
  EXPECT_EQ(heard[0].userInfo.get(CLProductDict).objectAs<CLGame>(), game);
  EXPECT_EQ(heard[0].userInfo.get(CLIsDemo), Value(false));
  auto alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->mTitle, "Harbour Lights Has Moved");
  EXPECT_EQ(alerts[0]->mMsg,
            "Harbour Lights has been moved from Demos to Purchases. All demo restrictions have been removed from the "
            "game!");

  // A second demo whose folder lies elsewhere moves, its old folder stays.
  EXPECT_TRUE(list->pushDemoToMyGamesWithProductID("1003"));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(log.contains("Not deleting " + outside + ": it is outside the demos folders"));
  EXPECT_EQ(ids(*list), std::vector<std::string>{"1002"});
}

TEST_F(DemoMoveTest, ADemoThatCannotMoveStaysWhereItWas) {
  signIn();
  const std::string title = "Harbour Lights";
  struct Case {
    const char* name;
    std::function<void(CLGameRef&)> prepare;
    bool signedOut = false;
    bool purchasesAnswer = true;
    bool connected = true;
    bool asked = false;  // the purchases list was given the demo
    std::vector<std::string> alerts = {};
  };
  const std::vector<Case> cases = {
      {"the purchases list refuses it", [](CLGameRef&) {}, false, false, true, true},
      {"nobody signed in", [](CLGameRef&) {}, true},
      {"still installing", [](CLGameRef& g) { g->setStatus(CLStatusInstallBegin); }},
      {"no purchases list", [](CLGameRef&) {}, false, true, false},
      {"its application running",
       [&](CLGameRef& g) {
         auto pid = platform::Workspace::launchApplication(g->appPath(), {"60"});
         ASSERT_TRUE(pid);
         started.push_back(*pid);
         ASSERT_TRUE(listtest::waitUntilPolled([&] { return NSWorkspaceEx::isApplicationRunning(identifier(), false); }));
       },
       false, true, true, false, {"Harbour Lights Is Running"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::removeTree(*CLConfigurationManager::defaultManager()->demosInstallDirectory() + "/" + title);
    CLGameRef moving = installedDemo("1001", title);
    c.prepare(moving);
    auto list = makeList({demo("1002"), moving, demo("1003")});
    if (!c.connected) list->setProfileController(nullptr);
    if (c.signedOut) account->logout();
    purchases->answer = c.purchasesAnswer;
    purchases->taken.clear();
    heard.clear();

    EXPECT_FALSE(list->pushDemoToMyGamesWithProductID("1001"));
    EXPECT_EQ(ids(*list), (std::vector<std::string>{"1002", "1001", "1003"}));
    EXPECT_EQ(list->copyItems()[1], moving);
    // Put back, the list's file still lists the demo.
    EXPECT_EQ(savedIDs(), c.asked ? std::optional(std::vector<std::string>{"1002", "1001", "1003"}) : std::nullopt);
    EXPECT_EQ(purchases->taken.size(), c.asked ? 1u : 0u);
    EXPECT_TRUE(fs::exists(moving->appPath()));
    EXPECT_TRUE(fs::exists(moving->downloadPath()));
    EXPECT_EQ(heardCount(CLInstallFinish), 0u);
    std::vector<std::string> titles;
    for (const auto& a : newAlerts()) {
      titles.push_back(a->mTitle);
      EXPECT_EQ(a->mMsg, "The demo of Harbour Lights appears to be running on your Mac. Please quit the demo before "
                         "trying again.");
    }
    EXPECT_EQ(titles, c.alerts);
    if (c.signedOut) signIn();
    for (pid_t pid : started) platform::Workspace::killProcess(pid);
    started.clear();
    ASSERT_TRUE(listtest::waitUntilPolled([&] { return NSWorkspaceEx::isApplicationRunning(identifier(), false) == 0; }));
  }
}

// ---------------------------------------------------------------- a demo's download, end to end

TEST_F(DemoListTest, ADemoDownloadedFromTheStoreIsInstalledAndReadyInTheList) {
  teststore::addCatalogueDownloads(store, tempPath("images", true));
  CLSetUserAgentString("VarnholtApp/2.4.50 (dGVzdA==)");
  platform::setTimerSource(platform::makeMainLoopTimerSource(0.01));
  platform::UserDefaults::standardUserDefaults().registerDefaults(Dictionary{{SaveDownloadedDMGs, Value(true)}});
  auto list = std::make_shared<CLDemoController>();
  connect(*list);
  list->awakeFromNib();

  auto job = CLDownloadCell2::initWithProductID("1001");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return list->countItems() == 1; }, 30));
  CLGameRef game = list->copyItems()[0];
  EXPECT_EQ(game, job->productDict());
  job->startDownload();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return game->isDemoReady() || game->isInstallFail(); }, 60));

  EXPECT_EQ(game->status(), CLStatusDemoReady);
  const std::string installRoot = *CLConfigurationManager::defaultManager()->demosInstallDirectory();
  EXPECT_TRUE(platform::isPathInside(game->appPath(), installRoot)) << game->appPath();
  EXPECT_EQ(fs::path(game->appPath()).filename(), "Harbour Lights Demo.app");
  EXPECT_EQ(game->bundleID(), "com.varnholt.store.1001.demo");
  EXPECT_EQ(list->badgeReadyCount(), 1u);
  EXPECT_EQ(list->downloadCount(), 1u);
  EXPECT_EQ(savedIDs(), std::vector<std::string>{"1001"});
  // The row shows it as a demo to buy.
  EXPECT_EQ(list->objectValueForTableColumn(kCLColumnTitle, 0), "Harbour Lights (demo)");
  auto cell = list->actionCellForRow(0);
  ASSERT_TRUE(cell && cell->statusDict);
  EXPECT_EQ(cell->statusDict->get(CLStatusDescription).toString(), "Demo Ready");
  for (const auto& a : newAlerts()) ADD_FAILURE() << a->mTitle << ": " << a->mMsg;

  // And it plays.
  tableOf(*list).selected = 0;
  list->performAction("onActionPlay:", Value());
  const std::string folder = fs::path(game->appPath()).parent_path().string();
  EXPECT_TRUE(listtest::waitUntilPolled([&] { return testimages::launchedLines(folder, "Harbour Lights Demo") != ""; }));
  EXPECT_TRUE(installtest::waitForDetaches());
}

}  // namespace
