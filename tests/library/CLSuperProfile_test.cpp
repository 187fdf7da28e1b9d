// The library base: the version request and reply against the local store over
// real HTTPS, the view-switch throttle on a manual clock, the download and
// install notifications for records the list holds and records it does not,
// the lookups, and the audit after the load.
#include "library/CLSuperProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "downloader/CLDownloadCell2.h"
#include "library/CLLibraryNotifications.h"
#include "platform/Log.h"
#include "platform/Timers.h"
#include "tests/core/StoreClientTest.h"
#include "tests/fixtures/store/StoreXMLRPC.h"
#include "tests/library/ListTestSupport.h"
#include "tests/library/SuperProfileTestSupport.h"

namespace fs = std::filesystem;
using listtest::FakeTableView;
using listtest::FakeUIController;
using listtest::makeGame;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

const char* const kReady = CLStatusGameReady.data();

class TestSuperProfile : public listtest::SuperProfileList {
 public:
  using SuperProfileList::SuperProfileList;
  void setUpdateCount(uint32_t n) { mUpdateCount = n; }
  // The audit renames the first record, so the saved file shows whether it
  // ran after the load and whether its answer made the list save.
  bool checkForBadInstalls() override {
    if (CLGameRef first = itemAtRow(0)) first->setTitle("Audited");
    return auditAnswer;
  }
  bool auditAnswer = false;
};

// The library's own notifications as they are posted.
class HeardNotifications {
 public:
  HeardNotifications() {
    platform::NotificationCenter::defaultCenter().addObserver(this, "", [this](const platform::Notification& n) {
      if (n.name == CLGameOrDemoAdded || n.name == CLUpdatesAvailable) heard.push_back({n.name, n.object.object()});
    });
  }
  ~HeardNotifications() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
  size_t count(const std::string& name, const platform::ObjectRef& object = nullptr) const {
    return std::count_if(heard.begin(), heard.end(),
                         [&](const auto& h) { return h.first == name && h.second == object; });
  }
  std::vector<std::pair<std::string, platform::ObjectRef>> heard;
};

std::string gamesFile() { return *CLConfigurationManager::defaultManager()->gamesPlistDirectory() + "/Games.plist"; }

std::shared_ptr<TestSuperProfile> makeSuperProfile(std::vector<CLGameRef> items = {}) {
  auto list = std::make_shared<TestSuperProfile>(gamesFile());
  list->setItems(std::move(items));
  return list;
}

// The list as the next launch reads it from its file.
std::vector<CLGameRef> savedItems() {
  auto reread = makeSuperProfile();
  reread->loadProfile();
  return reread->copyItems();
}

CLGameRef versioned(const std::string& productID, const char* status, const std::string& versionInt) {
  CLGameRef g = makeGame(productID, "Game " + productID, status);
  g->setVersionInt(versionInt);
  g->setVersionString(versionInt.empty() ? "" : "v" + versionInt);
  return g;
}

Dictionary request(const CLGameRef& game) { return Dictionary{{CLProductDict, Value(game)}, {CLIsDemo, Value(false)}}; }

// ---------------------------------------------------------------- version check

class SuperProfileStoreTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    platform::UserDefaults::resetStandardUserDefaults();
  }
  void TearDown() override {
    settle();
    platform::setTimerSource(nullptr);
    platform::UserDefaults::resetStandardUserDefaults();
    StoreClientTest::TearDown();
  }

  void settle() { EXPECT_TRUE(testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; })); }

  // Gives catalogue products these versions, adding the products the demo
  // catalogue does not have. Product 1002 stays as it is: it updates itself.
  void setVersions(const std::map<std::string, std::string>& versions) {
    Dictionary root = store.catalogue().root();
    Array products = *root.get("Products").array();
    std::map<std::string, std::string> missing = versions;
    for (Value& v : products) {
      Dictionary* p = v.dictionary();
      auto it = missing.find(p->get("ProductID").toString());
      if (it == missing.end()) continue;
      p->set("VersionInt", it->second);
      p->set("VersionString", "v" + it->second);
      missing.erase(it);
    }
    for (const auto& [productID, version] : missing)
      products.push_back(Dictionary{{"ProductID", productID}, {"VersionInt", version},
                                    {"VersionString", "v" + version}, {"SelfUpdating", "0"}});
    root.set("Products", products);
    store.catalogue().set(root);
  }
  void setCannedReply(const Array& records) {
    Dictionary root = store.catalogue().root();
    root.set("Replies", Dictionary{{"getProductVersions", teststore::recordsDocument(records)}});
    store.catalogue().set(root);
  }
  std::vector<std::vector<std::string>> versionCalls() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& c : teststore::xmlrpcCalls(store))
      if (c.method == "vnt_rpc.getProductVersions") out.push_back(c.parameters);
    return out;
  }
};

TEST_F(SuperProfileStoreTest, ReadyRecordsWithOlderVersionsGetTheStoresVersionAsTheirUpdate) {
  setVersions({{"1001", "12"}, {"1003", "9"}, {"1004", "5"}, {"1005", "3"}, {"1006", "2"}});
  CLGameRef local = CLGame::initAsLocalWithAppPath("/games/Local.app", "Local", "");
  local->setStatus(CLStatusGameReady);
  struct Row {
    CLGameRef game;
    std::string pending;  // the update it gets, "" for none
  };
  const std::vector<Row> rows = {
      {versioned("1001", kReady, "9"), "12"},           // whole numbers: 12 is newer than 9
      {versioned("1003", kReady, "12"), ""},            // and 9 older than 12
      {versioned("1002", kReady, "1"), ""},             // the game updates itself
      {versioned("1004", CLStatusDownloadStart.data(), "1"), ""},  // not ready
      {versioned("1005", kReady, ""), "3"},             // no version counts as 0
      {versioned("1006", kReady, "2"), ""},             // the same version
      {versioned("1006", kReady, "1"), ""},             // only the first record of a product is looked at
      {local, ""},                                      // no product ID: not asked for
      {versioned("1007", kReady, "1"), ""},             // the store does not know it
  };
  std::vector<CLGameRef> items;
  for (const Row& r : rows) items.push_back(r.game);
  auto list = makeSuperProfile(items);
  list->setUpdateCount(7);
  HeardNotifications heard;

  list->updateSoftware();
  settle();

  ASSERT_EQ(versionCalls().size(), 1u);
  EXPECT_EQ(versionCalls()[0], (std::vector<std::string>{"1001,1003,1002,1004,1005,1006,1006,1007"}));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.game->productID() + " at " + r.game->versionInt());
    EXPECT_EQ(r.game->updateVersionInt(), r.pending);
    EXPECT_EQ(r.game->updateVersionString(), r.pending.empty() ? "" : "v" + r.pending);
  }
  EXPECT_EQ(list->updateCount(), 2u);
  EXPECT_EQ(heard.count(CLUpdatesAvailable), 1u);
  EXPECT_EQ(list->table->reloads, 1);
  std::vector<CLGameRef> saved = savedItems();
  ASSERT_EQ(saved.size(), rows.size());
  EXPECT_EQ(saved[0]->updateVersionInt(), "12");
  EXPECT_EQ(saved[4]->updateVersionInt(), "3");
  EXPECT_EQ(saved[1]->updateVersionInt(), "");
}

TEST_F(SuperProfileStoreTest, AReplyWithNothingNewerChangesAndPostsNothing) {
  auto list = makeSuperProfile({versioned("1003", kReady, "12"), versioned("1002", kReady, "1")});
  list->setUpdateCount(3);
  HeardNotifications heard;
  list->updateSoftware();
  settle();
  EXPECT_EQ(versionCalls().size(), 1u);
  EXPECT_EQ(list->updateCount(), 0u);
  EXPECT_EQ(heard.count(CLUpdatesAvailable), 0u);
  EXPECT_EQ(list->table->reloads, 0);
  EXPECT_FALSE(fs::exists(gamesFile()));
}

// Replies the store's catalogue cannot give, as canned documents: each list
// holds product 1001, ready at version 9.
TEST_F(SuperProfileStoreTest, ReplyRecordsAreTakenOnlyWithAllThreeVersionKeys) {
  const Dictionary newer{{"ProductID", "1001"}, {"VersionInt", "12"}, {"VersionString", "v12"}};
  auto without = [&](const char* key) {
    Dictionary d = newer;
    d.remove(key);
    return Value(d);
  };
  auto with = [&](const char* key, const char* value) {
    Dictionary d = newer;
    d.set(key, value);
    return Value(d);
  };
  struct Case {
    const char* name;
    Array reply;
    std::string pending;
  };
  const std::vector<Case> cases = {
      {"a product the list does not hold", {Dictionary{{"ProductID", "9999"}, {"VersionInt", "12"},
                                                       {"VersionString", "v12"}}}, ""},
      {"no product ID", {without("ProductID")}, ""},
      {"no version number", {without("VersionInt")}, ""},
      {"no version text", {without("VersionString")}, ""},
      {"self-updating", {with("SelfUpdating", "1")}, ""},
      {"not self-updating", {with("SelfUpdating", "0")}, "12"},
      {"a version that is not a number", {with("VersionInt", "beta")}, ""},
      {"a group of records before the record", {Array{Value(newer)}, Value(newer)}, "12"},
      {"an unlisted product first", {Dictionary{{"ProductID", "9999"}, {"VersionInt", "50"},
                                                {"VersionString", "v50"}}, Value(newer)}, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(gamesFile());
    setCannedReply(c.reply);
    CLGameRef game = versioned("1001", kReady, "9");
    auto list = makeSuperProfile({game});
    HeardNotifications heard;
    list->updateSoftware();
    settle();
    EXPECT_EQ(game->updateVersionInt(), c.pending);
    EXPECT_EQ(list->updateCount(), c.pending.empty() ? 0u : 1u);
    EXPECT_EQ(heard.count(CLUpdatesAvailable), c.pending.empty() ? 0u : 1u);
    EXPECT_EQ(fs::exists(gamesFile()), !c.pending.empty());
  }
}

TEST_F(SuperProfileStoreTest, AReplyOfAnotherTypeIsReportedAndChangesNothing) {
  CLGameRef game = versioned("1001", kReady, "9");
  auto list = makeSuperProfile({game});
  platform::LogCapture log;
  EXPECT_TRUE(list->didUpdateData(Array{Dictionary{{"ProductID", "1001"}, {"VersionInt", "12"},
                                                   {"VersionString", "v12"}}},
                                  kCLMsgTypeProductDetails));
  EXPECT_TRUE(log.contains(
      "XML RPC Undefined Callback Code: Object TestSuperProfile received undefined callback code = 1012"));
  EXPECT_EQ(game->updateVersionInt(), "");
  EXPECT_FALSE(fs::exists(gamesFile()));
}

TEST_F(SuperProfileStoreTest, AListWithoutProductIDsAsksNothing) {
  CLGameRef local = CLGame::initAsLocalWithAppPath("/games/Local.app", "Local", "");
  for (auto list : {makeSuperProfile(), makeSuperProfile({local})}) {
    list->updateSoftware();
    EXPECT_FALSE(list->lastSoftwareUpdateTime());
  }
  settle();
  EXPECT_TRUE(versionCalls().empty());
}

TEST_F(SuperProfileStoreTest, ViewSwitchesAskOnlyInTheListViewsAndAtMostOnceAMinute) {
  auto clock = std::make_shared<platform::ManualTimerSource>();
  platform::setTimerSource(clock);
  auto ui = std::make_shared<FakeUIController>();

  size_t expectedCalls = 0;
  for (int view = -1; view <= 8; ++view) {
    SCOPED_TRACE("view " + std::to_string(view));
    auto list = makeSuperProfile({versioned("1001", kReady, "3")});
    list->setUIController(ui);
    ui->view = view;
    list->updateSoftwareFromGUI();
    const bool asks = view == 1 || view == 2 || view == 3 || view == 5;
    EXPECT_EQ(list->lastSoftwareUpdateTime().has_value(), asks);
    if (asks) ++expectedCalls;
  }
  settle();
  EXPECT_EQ(versionCalls().size(), expectedCalls);

  auto list = makeSuperProfile({versioned("1001", kReady, "3")});
  list->setUIController(ui);
  ui->view = 3;
  const platform::Date start = clock->now();
  list->updateSoftwareFromGUI();
  struct Step {
    double advance;
    double expectedAge;  // seconds from the start to the last request
  };
  for (const Step& s : {Step{30, 0}, Step{30, 0}, Step{1, 61}, Step{59, 61}}) {
    clock->advance(s.advance);
    list->updateSoftwareFromGUI();
    ASSERT_TRUE(list->lastSoftwareUpdateTime());
    EXPECT_EQ(list->lastSoftwareUpdateTime()->timeIntervalSince(start), s.expectedAge)
        << "at " << clock->now().timeIntervalSince(start) << " s";
  }
  settle();
  EXPECT_EQ(versionCalls().size(), expectedCalls + 2);

  // The main window going online asks at once, whatever the time.
  list->updateSoftware();
  EXPECT_EQ(list->lastSoftwareUpdateTime()->timeIntervalSince(start), 120);
}

// ---------------------------------------------------------------- notifications

class SuperProfileTest : public listtest::ListTest {};

TEST_F(SuperProfileTest, StepsOfHeldRecordsSaveTheListAndOthersAreIgnored) {
  struct Case {
    const char* notification;
    bool removes;  // the held record leaves the list
  };
  const std::vector<Case> cases = {
      {CLDownloadStart, false}, {CLDownloadStop, false},        {CLDownloadVerify, false},
      {CLDownloadFail, false},  {CLDownloadPathChanged, false}, {CLInstallFail, false},
      {CLInstallFinish, false}, {CLDownloadKill, true},
  };
  for (const Case& c : cases) {
    for (const char* whose : {"held", "other list's", "none"}) {
      SCOPED_TRACE(std::string(c.notification) + ", " + whose + " record");
      fs::remove(gamesFile());
      CLGameRef held = makeGame("1001", "Harbour Lights", kReady);
      // The same product in another list: only the very record object counts.
      CLGameRef other = makeGame("1001", "Harbour Lights", kReady);
      auto list = makeSuperProfile({held});
      HeardNotifications heard;
      const std::string who = whose;
      Dictionary userInfo = who == "held" ? request(held) : who == "none" ? Dictionary{} : request(other);
      platform::NotificationCenter::defaultCenter().post(c.notification, Value(), userInfo);

      const bool acts = who == "held";
      EXPECT_EQ(fs::exists(gamesFile()), acts);
      EXPECT_EQ(list->table->reloads, acts ? 1 : 0);
      EXPECT_EQ(list->countItems(), acts && c.removes ? 0u : 1u);
      if (acts) {
        EXPECT_EQ(savedItems().size(), c.removes ? 0u : 1u);
      }
      EXPECT_TRUE(heard.heard.empty());
    }
  }
}

TEST_F(SuperProfileTest, ANewDownloadEntersAtTheTopAndIsAnnouncedOnce) {
  CLGameRef held = makeGame("1001", "Harbour Lights", kReady);
  auto list = makeSuperProfile({held});
  HeardNotifications heard;
  CLGameRef added = makeGame("1002", "Copper Valley Rally", CLStatusDownloadInitialized.data());
  platform::NotificationCenter::defaultCenter().post(CLDownloadInitialized, Value(), request(added));

  std::vector<CLGameRef> items = list->copyItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], added);
  EXPECT_EQ(items[1], held);
  EXPECT_EQ(list->table->reloads, 1);
  std::vector<CLGameRef> saved = savedItems();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0]->productID(), "1002");
  EXPECT_EQ(heard.count(CLGameOrDemoAdded, list), 1u);
  EXPECT_EQ(heard.heard.size(), 1u);

  // Without a record nothing happens.
  platform::NotificationCenter::defaultCenter().post(CLDownloadInitialized, Value(), Dictionary{});
  EXPECT_EQ(list->countItems(), 2u);
  EXPECT_EQ(heard.heard.size(), 1u);
}

TEST_F(SuperProfileTest, ADownloadOfAListedProductIsLoggedAndLeftOut) {
  CLGameRef held = makeGame("1001", "Harbour Lights", kReady);
  auto list = makeSuperProfile({held});
  HeardNotifications heard;
  platform::LogCapture log;
  for (CLGameRef record : {makeGame("1001", "Harbour Lights", CLStatusDownloadInitialized.data()), held}) {
    platform::NotificationCenter::defaultCenter().post(CLDownloadInitialized, Value(), request(record));
    std::vector<CLGameRef> items = list->copyItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], held);
  }
  EXPECT_EQ(log.count("TestSuperProfile already lists product 1001; the new download's record Harbour Lights is not added"),
            2u);
  EXPECT_FALSE(fs::exists(gamesFile()));
  EXPECT_EQ(list->table->reloads, 0);
  EXPECT_TRUE(heard.heard.empty());
}

TEST_F(SuperProfileTest, AFinishedInstallAdoptsThePendingVersionAndSavesIt) {
  CLGameRef updated = versioned("1001", CLStatusInstallFinish.data(), "9");
  updated->setUpdateVersionInt("12");
  updated->setUpdateVersionString("v12");
  CLGameRef plain = versioned("1003", CLStatusInstallFinish.data(), "4");
  auto list = makeSuperProfile({updated, plain});
  for (const CLGameRef& g : {updated, plain})
    platform::NotificationCenter::defaultCenter().post(CLInstallFinish, Value(list), request(g));

  std::vector<CLGameRef> saved = savedItems();
  ASSERT_EQ(saved.size(), 2u);
  for (const CLGameRef& g : {updated, saved[0]}) {
    EXPECT_EQ(g->versionInt(), "12");
    EXPECT_EQ(g->versionString(), "v12");
    EXPECT_EQ(g->updateVersionInt(), "");
    EXPECT_EQ(g->updateVersionString(), "");
    EXPECT_FALSE(g->isUpdateAvailable());
  }
  for (const CLGameRef& g : {plain, saved[1]}) {
    EXPECT_EQ(g->versionInt(), "4");
    EXPECT_EQ(g->versionString(), "v4");
  }
  EXPECT_EQ(list->table->reloads, 2);
}

TEST_F(SuperProfileTest, TwoListsSaveOnlyTheirOwnFinishedInstalls) {
  CLGameRef mine = versioned("1001", CLStatusInstallFinish.data(), "1");
  mine->setUpdateVersionInt("2");
  CLGameRef theirs = versioned("1001", CLStatusInstallFinish.data(), "1");
  theirs->setUpdateVersionInt("2");
  auto first = makeSuperProfile({mine});
  auto second = std::make_shared<TestSuperProfile>(
      *CLConfigurationManager::defaultManager()->demosPlistDirectory() + "/Demos.plist");
  second->setItems({theirs});
  platform::NotificationCenter::defaultCenter().post(CLInstallFinish, Value(first), request(mine));
  EXPECT_EQ(mine->versionInt(), "2");
  EXPECT_EQ(theirs->versionInt(), "1");
  EXPECT_TRUE(fs::exists(first->profilePath()));
  EXPECT_FALSE(fs::exists(second->profilePath()));
}

// ---------------------------------------------------------------- lookups and set-up

TEST_F(SuperProfileTest, LookupsByProductIDAndApplicationPath) {
  CLGameRef local = CLGame::initAsLocalWithAppPath("/games/Local.app", "Local", "");
  auto list = makeSuperProfile({makeGame("1001", "Downloading", CLStatusDownloadStart.data()), makeGame("1001", "Ready", kReady),
                        makeGame("1002", "Copper Valley Rally", kReady), local});
  struct Case {
    std::string productID;
    bool ready;
  };
  for (const Case& c : std::vector<Case>{{"1001", false}, {"1002", true}, {"1003", false}, {"", false}}) {
    SCOPED_TRACE("product " + c.productID);
    EXPECT_EQ(list->containsReadyGameWithProductID(c.productID), c.ready);
  }
  EXPECT_TRUE(list->containsGameWithAppPath("/games/Local.app"));
  EXPECT_FALSE(list->containsGameWithAppPath("/games/Other.app"));
  EXPECT_FALSE(list->containsGameWithAppPath(""));  // records without an application
}

TEST_F(SuperProfileTest, TheAuditRunsAfterTheLoadAndItsChangesAreSaved) {
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "audit changed the list" : "audit changed nothing");
    auto writer = makeSuperProfile({makeGame("1001", "Harbour Lights", kReady)});
    writer->saveProfile();
    auto list = makeSuperProfile();
    list->auditAnswer = changed;
    list->awakeFromNib();
    ASSERT_EQ(list->countItems(), 1u);
    EXPECT_EQ(list->itemAtRow(0)->title(), "Audited");
    std::vector<CLGameRef> saved = savedItems();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->title(), changed ? "Audited" : "Harbour Lights");
  }
}

}  // namespace
