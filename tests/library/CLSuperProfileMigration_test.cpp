// Taking over the older product's games: its saved lists in the temporary
// home, its installations made of real bundles outside the client's folders,
// the request to the local store and its reply handed back by a main window
// that forwards it to the list named in the userInfo, as the shell does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/CLConfigurationManager.h"
#include "library/CLLibraryNotifications.h"
#include "library/CLLocalController.h"
#include "library/CLSuperProfile.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "tests/core/StoreClientTest.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/fixtures/store/StoreXMLRPC.h"
#include "tests/library/SuperProfileTestSupport.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// The main window as the shell is: a migration reply goes to the list whose
// class name the userInfo carries.
class ForwardingUIController : public listtest::FakeUIController {
 public:
  using FakeUIController::didUpdateData;
  bool didUpdateData(const Array& data, int32_t type, const Value& userInfo) override {
    const Dictionary* info = userInfo.dictionary();
    const std::string name = info ? info->get(kCLMigrationControllerKey).toString() : "";
    for (const auto& weak : lists)
      if (auto list = weak.lock(); list && CLXMLRPCDelegateClassName(list.get()) == name)
        list->didUpdateData(data, type, userInfo);
    userInfos.push_back(userInfo);
    return true;
  }
  std::vector<std::weak_ptr<CLSuperProfile>> lists;
  std::vector<Value> userInfos;
};

struct Install {
  std::string folder;
  std::string app;
};

Dictionary entry(const std::string& productID, const Install& install) {
  Dictionary d{{"CLGameStatus", "CLStatusInstalled"}, {"CLAppFolderkey", install.folder}, {"CLAppPathkey", install.app}};
  if (!productID.empty()) d.set("ProductID", productID);
  return d;
}

Dictionary with(Dictionary d, const char* key, Value v) {
  d.set(key, std::move(v));
  return d;
}

class MigrationTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    platform::UserDefaults::resetStandardUserDefaults();
    CLGame::loadStatusImages();
    auto* config = CLConfigurationManager::defaultManager().get();
    purchases = std::make_shared<listtest::SuperProfileList>(*config->gamesPlistDirectory() + "/Games.plist");
    demos = std::make_shared<listtest::DemoSuperProfileList>(*config->demosPlistDirectory() + "/Demos.plist");
    for (const auto& list : std::initializer_list<std::shared_ptr<CLSuperProfile>>{purchases, demos}) {
      list->setUIController(ui);
      ui->lists.push_back(list);
    }
    gamesList = *config->gamesPlistDirectoryTMB() + "/Profile.plist";
    demosList = *config->demosPlistDirectoryTMB() + "/Demos.plist";
    older = home() + "/Older Games";
    platform::NotificationCenter::defaultCenter().addObserver(this, "", [this](const platform::Notification& n) {
      if (n.name == CLGameOrDemoAdded || n.name == CLLocalGameAdded) ++added;
    });
  }
  void TearDown() override {
    settle();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::UserDefaults::resetStandardUserDefaults();
    StoreClientTest::TearDown();
  }

  void settle() { EXPECT_TRUE(testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; })); }

  // An installation of the older product: <older>/<folder>/<name>.app, the
  // name being the folder's last component.
  Install install(const std::string& folder, const std::string& identifier = "", bool icon = false) {
    const std::string path = older + "/" + folder;
    const std::string name = fs::path(folder).filename();
    return {path, testimages::makeGameBundle(path, {.name = name, .identifier = identifier, .icon = icon})};
  }
  void writeList(const std::string& path, const Array& entries) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(platform::writePropertyListFile(Value(entries), path));
  }
  // Products the demo catalogue does not have.
  void addProducts(const std::vector<Dictionary>& extra) {
    Dictionary root = store.catalogue().root();
    Array products = *root.get("Products").array();
    for (const Dictionary& p : extra) products.push_back(p);
    root.set("Products", products);
    store.catalogue().set(root);
  }
  std::vector<std::string> migrationRequests() const {
    std::vector<std::string> out;
    for (const auto& c : teststore::xmlrpcCalls(store))
      if (c.method == "vnt_rpc.getMultiProductDetails") out.push_back(c.parameters.empty() ? "?" : c.parameters[0]);
    return out;
  }
  static std::vector<std::string> titles(const CLSuperProfile& list) {
    std::vector<std::string> out;
    for (const CLGameRef& g : list.copyItems()) out.push_back(g->title());
    return out;
  }
  static CLGameRef recordOf(const CLSuperProfile& list, const std::string& productID) {
    for (const CLGameRef& g : list.copyItems())
      if (g->isProductID(productID)) return g;
    return nullptr;
  }

  std::shared_ptr<ForwardingUIController> ui = std::make_shared<ForwardingUIController>();
  std::shared_ptr<listtest::SuperProfileList> purchases;
  std::shared_ptr<listtest::DemoSuperProfileList> demos;
  std::string gamesList, demosList, older;
  int added = 0;
};

TEST_F(MigrationTest, OnlyInstalledGamesStillOnDiskAndListedNowhereAreAskedEachOnce) {
  const Install ok = install("Harbour"), twice = install("Harbour Copy"), a112 = install("Amber"),
                a12 = install("Zebra"), noID = install("Nameless"), wrongID = install("Numbered");
  Install deleted = install("Deleted");
  fs::remove_all(deleted.app);
  const Install noFolder{older + "/Gone", ok.app};
  const std::string plainFile = older + "/Plain/Plain.app";
  fs::create_directories(fs::path(plainFile).parent_path());
  std::ofstream(plainFile) << "not a bundle";
  const Install multi = install("Pack/One");
  const Dictionary multiEntry =
      with(with(entry("3004", {older + "/Pack", "MULTIPLE"}), "MultipleBinaryFlag", true), "kMultipleBinaryArray",
           Array{Dictionary{{"kBinaryAppPath", multi.app}}});
  demos->setItems({listtest::makeGame("2001", "Held Demo", CLStatusDemoReady.data())});
  purchases->setItems({listtest::makeGame("1003", "The Lantern Keeper", CLStatusGameReady.data())});
  writeList(gamesList, Array{
      entry("1001", ok),
      with(entry("1002", ok), "CLGameStatus", "CLStatusDownloading"),  // not installed
      entry("3001", deleted),                                          // the application was deleted
      entry("3002", noFolder),                                         // the folder is gone
      entry("3003", {fs::path(plainFile).parent_path(), plainFile}),   // not an application
      entry("2001", ok),                                               // in the demos list
      entry("1003", ok),                                               // in this list
      entry("1001", twice),                                            // asked already
      entry("112", a112),
      entry("12", a12),                                                // "12" is in "112" as text only
      multiEntry,                                                      // several applications
      with(multiEntry, "MultipleBinaryFlag", false),                   // "MULTIPLE" without the flag
      entry("", noID),                                                 // no product to ask about
      Value("not an entry"),
      with(entry("3006", ok), "CLGameStatus", 1),
      with(entry("", wrongID), "ProductID", 3007),
  });
  platform::LogCapture log;

  EXPECT_TRUE(purchases->migrateTMB(gamesList, demos));
  settle();

  EXPECT_EQ(migrationRequests(), (std::vector<std::string>{"1001,112,12,3004"}));
  ASSERT_EQ(ui->userInfos.size(), 1u);
  const Dictionary& info = *ui->userInfos[0].dictionary();
  EXPECT_EQ(info.get(kCLMigrationControllerKey).toString(), CLXMLRPCDelegateClassName(purchases.get()));
  const Array& kept = *info.get("CLTMBProductDictArray").array();
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept[0], Value(entry("1001", ok)));  // the first of the two copies
  EXPECT_EQ(kept[3], Value(multiEntry));
  const std::string where = CLXMLRPCDelegateClassName(purchases.get()) + ": " + gamesList + " entry ";
  EXPECT_TRUE(log.contains(where + "13 is not a dictionary; it is skipped"));
  EXPECT_TRUE(log.contains(where + "14: CLGameStatus is not a text; it is taken as absent"));
  EXPECT_TRUE(log.contains(where + "15: ProductID is not a text; it is taken as absent"));
  // The store knew 1001 only; the list holds it now beside its own record.
  EXPECT_EQ(titles(*purchases), (std::vector<std::string>{"Harbour Lights", "The Lantern Keeper"}));
}

TEST_F(MigrationTest, TheReplyMakesReadyRecordsAtTheOlderInstallationsSortedByTitle) {
  addProducts({
      {{"ProductID", "12"}, {"Title", "Zebra Isle"}, {"AppType", "1"}},
      {{"ProductID", "112"}, {"Title", "Amber Road"}, {"AppType", "I"}},
      {{"ProductID", "4001"}, {"Title", "Juniper Falls"}, {"AppType", "J"}},
      {{"ProductID", "4002"}, {"Title", "Iron Bay"}, {"AppType", "I"}},
      {{"ProductID", "4003"}, {"Title", "Multi Pack"}, {"AppType", "1"}, {"MultiBin", "1"}},
  });
  const Install zebra = install("Zebra", "com.older.zebra"), amber = install("Amber"), juniper = install("Juniper"),
                iron = install("Iron");
  const std::string image = older + "/Zebra.dmg";
  std::ofstream(image) << "image";
  const Install first = install("Pack/First", "com.older.first", true);
  install("Pack/Second", "", true);
  const Install unknown = install("Unknown");
  writeList(gamesList, Array{
      with(entry("12", zebra), "CLAppDownloadPathkey", image),
      with(entry("112", amber), "DDLAppType", "D"),
      with(entry("4001", juniper), "DDLAppType", "D"),
      entry("4002", iron),  // its installer has not run
      with(with(entry("4003", {older + "/Pack", "MULTIPLE"}), "MultipleBinaryFlag", true), "kMultipleBinaryArray",
           Array{Dictionary{{"kBinaryAppPath", first.app}}}),
      entry("9999", unknown),  // the store does not know it
  });
  purchases->setItems({listtest::makeGame("1003", "The Lantern Keeper", CLStatusGameReady.data())});

  ASSERT_TRUE(purchases->migrateTMB(gamesList, demos));
  settle();

  const std::vector<std::string> sorted{"Amber Road", "Iron Bay", "Juniper Falls", "Multi Pack",
                                        "The Lantern Keeper", "Zebra Isle"};
  EXPECT_EQ(titles(*purchases), sorted);
  EXPECT_EQ(purchases->badgeReadyCount(), 5u);
  EXPECT_EQ(added, 0);
  struct Expected {
    std::string productID;
    Install at;
    std::string bundleID, downloadPath, appType;
  };
  for (const Expected& e : std::vector<Expected>{{"12", zebra, "com.older.zebra", image, "1"},
                                                 {"112", amber, "", "", "II"},
                                                 {"4001", juniper, "", "", "JJ"},
                                                 {"4002", iron, "", "", "I"}}) {
    SCOPED_TRACE(e.productID);
    CLGameRef g = recordOf(*purchases, e.productID);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->status(), CLStatusGameReady);
    EXPECT_EQ(g->appPath(), e.at.app);
    EXPECT_EQ(g->folderPath(), e.at.folder);
    EXPECT_EQ(g->bundleID(), e.bundleID);
    EXPECT_EQ(g->downloadPath(), e.downloadPath);
    EXPECT_EQ(g->appType(), e.appType);
  }
  CLGameRef pack = recordOf(*purchases, "4003");
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->appPath(), "");
  EXPECT_EQ(pack->folderPath(), older + "/Pack");
  const Array apps = pack->multipleBinaryArray();
  ASSERT_EQ(apps.size(), 2u);
  for (const Value& app : apps) {
    const Dictionary& d = *app.dictionary();
    SCOPED_TRACE(d.get(CLMultiAppPath).toString());
    EXPECT_TRUE(fs::is_regular_file(*CLConfigurationManager::defaultManager()->imageCacheDirectory() + "/" +
                                    d.get(CLMultiAppIcon).toString()));
  }
  EXPECT_EQ(apps[0].dictionary()->get(CLMultiAppPath).toString(), first.app);

  // The next launch reads the same list.
  auto reread = std::make_shared<listtest::SuperProfileList>(purchases->profilePath());
  reread->loadProfile();
  EXPECT_EQ(titles(*reread), sorted);

  // The files stay the older product's: removing the game leaves them.
  platform::LogCapture log;
  purchases->deleteFiles(recordOf(*purchases, "12"), false);
  EXPECT_TRUE(fs::exists(zebra.app));
  EXPECT_TRUE(fs::exists(image));
  EXPECT_TRUE(log.contains("Not deleting"));
}

TEST_F(MigrationTest, TheDemosListTakesItsDemosAsReadyDemosWithTheirImages) {
  const Install lights = install("Lights Demo"), rally = install("Rally Demo");
  const std::string image = older + "/Rally Demo.dmg";
  writeList(demosList, Array{with(entry("1001", lights), "JPDemoGamePath", image),
                             with(with(entry("1002", rally), "JPDemoGamePath", image), "CLAppDownloadPathkey", "other")});
  purchases->setItems({listtest::makeGame("1001", "Harbour Lights", CLStatusGameReady.data())});

  ASSERT_TRUE(demos->migrateTMB(demosList, purchases));
  settle();

  EXPECT_EQ(migrationRequests(), (std::vector<std::string>{"1002"}));
  ASSERT_EQ(titles(*demos), (std::vector<std::string>{"Copper Valley Rally"}));
  CLGameRef demo = recordOf(*demos, "1002");
  EXPECT_EQ(demo->status(), CLStatusDemoReady);
  EXPECT_EQ(demo->downloadPath(), image);
  EXPECT_EQ(demos->badgeReadyCount(), 1u);
}

TEST_F(MigrationTest, AnOlderListThatDoesNotReadAsksNothing) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* logged;  // "" when a request goes out
  };
  const std::vector<Case> cases = {
      {"no file", [](const std::string&) {}, "there is no older list at"},
      {"a folder", [](const std::string& p) { fs::create_directories(p); }, "cannot be read"},
      {"not a property list", [](const std::string& p) { std::ofstream(p) << "<plist><array><dict>"; },
       "cannot be read"},
      {"a dictionary",
       [](const std::string& p) { platform::writePropertyListFile(Value(Dictionary{{"ProductID", "1001"}}), p); },
       "does not hold a list of games"},
      {"nothing to ask", [this](const std::string& p) { writeList(p, {}); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(fs::path(gamesList).parent_path());
    fs::create_directories(fs::path(gamesList).parent_path());
    c.make(gamesList);
    const size_t before = migrationRequests().size();
    platform::LogCapture log;
    const bool sent = purchases->migrateTMB(gamesList, demos);
    settle();
    EXPECT_EQ(sent, std::string(c.logged).empty());
    EXPECT_EQ(migrationRequests().size(), before + (sent ? 1 : 0));
    if (sent) {
      EXPECT_EQ(migrationRequests().back(), "");
    } else {
      EXPECT_TRUE(log.contains(c.logged));
    }
    EXPECT_TRUE(purchases->copyItems().empty());
  }
}

TEST_F(MigrationTest, ReplyRecordsWithoutAnAskedEntryOrAlreadyListedAreNotAdded) {
  const Install lights = install("Lights"), keeper = install("Keeper");
  const Value userInfo(Dictionary{{"CLTMBProductDictArray", Array{entry("1001", lights), entry("1003", keeper)}},
                                  {kCLMigrationControllerKey, CLXMLRPCDelegateClassName(purchases.get())}});
  const Dictionary lightsRecord{{"ProductID", "1001"}, {"Title", "Harbour Lights"}};
  platform::LogCapture log;

  // Another message type changes nothing.
  EXPECT_TRUE(purchases->didUpdateData(Array{lightsRecord}, kCLMsgTypeProductVersions, userInfo));
  EXPECT_TRUE(log.contains("received undefined callback code = 1017"));
  EXPECT_TRUE(purchases->copyItems().empty());
  EXPECT_FALSE(fs::exists(purchases->profilePath()));

  // 1003 came into the list while the store answered.
  purchases->setItems({listtest::makeGame("1003", "The Lantern Keeper", CLStatusDownloadStart.data())});
  const Array reply{Array{Value(lightsRecord)},                                  // a group of records
                    Dictionary{{"Title", "No Product"}},                         // no product ID
                    Dictionary{{"ProductID", "1002"}, {"Title", "Not Asked"}},   // no entry asked about it
                    lightsRecord,
                    lightsRecord,                                                // the same product again
                    Dictionary{{"ProductID", "1003"}, {"Title", "The Lantern Keeper"}}};
  EXPECT_TRUE(purchases->didUpdateData(reply, kCLMsgTypeMultiProductDetails, userInfo));

  EXPECT_EQ(titles(*purchases), (std::vector<std::string>{"Harbour Lights", "The Lantern Keeper"}));
  EXPECT_EQ(recordOf(*purchases, "1003")->status(), CLStatusDownloadStart);
  EXPECT_EQ(purchases->badgeReadyCount(), 1u);
  EXPECT_EQ(log.count("already lists product"), 2u);
  EXPECT_TRUE(fs::exists(purchases->profilePath()));
}

TEST_F(MigrationTest, GamesAddedByHandGoOnlyToTheHandAddedList) {
  const Install puzzle = install("Puzzle"), listed = install("Listed"), store = install("Store Game");
  auto dragged = [](Dictionary d) { return with(with(d, "AddedToMyGames", ""), "DraggedGame", "YES"); };
  writeList(gamesList, Array{
      with(with(dragged(entry("", puzzle)), "Title", "My Puzzle"), "categoryName", "Puzzle"),
      dragged(entry("1003", listed)),                        // listed in the purchases list: offered too
      with(dragged(entry("", store)), "DraggedGame", "NO"),  // not added by hand
  });
  purchases->setItems({listtest::makeGame("1003", "The Lantern Keeper", CLStatusGameReady.data())});

  EXPECT_TRUE(purchases->migrateTMB(gamesList, demos));
  settle();
  EXPECT_EQ(titles(*purchases), (std::vector<std::string>{"The Lantern Keeper"}));

  auto local = std::make_shared<CLLocalController>();
  local->setUIController(ui);
  EXPECT_TRUE(local->migrateTMB(gamesList, purchases));
  settle();
  ASSERT_EQ(local->copyItems().size(), 2u);
  CLGameRef first = local->copyItems()[1];
  EXPECT_EQ(first->title(), "My Puzzle");
  EXPECT_EQ(first->categoryName(), "Puzzle");
  EXPECT_EQ(first->appPath(), puzzle.app);
  EXPECT_EQ(local->copyItems()[0]->appPath(), listed.app);
  EXPECT_EQ(migrationRequests(), (std::vector<std::string>{"", ""}));
}

}  // namespace
