// The game record: property table and key access, change notices, predicates,
// comparators, copies, and the game manager's question on every change.
#include "core/CLGame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/CLGameManagerHook.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "tests/support/TestSupport.h"

using platform::Array;
using platform::Date;
using platform::Dictionary;
using platform::Value;

namespace {

struct Change {
  std::string key;
  Value oldValue, newValue;
};

// Records every change notice of one key ("dummy": all of them).
struct Recorder {
  Recorder(CLGame& g, std::string key) : game(g) {
    token = g.addObserver(std::move(key), [this](CLGame&, const std::string& k, const Value& o, const Value& n) {
      changes.push_back({k, o, n});
    });
  }
  ~Recorder() { game.removeObserver(token); }
  CLGame& game;
  uint64_t token;
  std::vector<Change> changes;
};

TEST(CLGameTest, PropertyTableHasTheDeclaredOrderAndTypes) {
  auto keys = CLGame::allPropertyKeys();
  ASSERT_GE(keys.size(), 43u);
  EXPECT_EQ(keys[0], "dummy");
  EXPECT_EQ(keys[1], "GUID");
  EXPECT_EQ(keys[26], "status");
  EXPECT_EQ(keys[41], "lastPlayed");
  EXPECT_EQ(keys[42], "metaIndex");
  EXPECT_FALSE(CLGame::property("dummy")->archived);
  EXPECT_EQ(CLGame::property("isLocalGame")->type, CLGame::PropertyType::Flag);
  EXPECT_EQ(CLGame::property("appPath")->server, CLGame::ServerAccess::Never);
  EXPECT_EQ(CLGame::property("status")->server, CLGame::ServerAccess::Never);
  EXPECT_EQ(CLGame::property("title")->server, CLGame::ServerAccess::Allowed);
  EXPECT_FALSE(CLGame::propertyIndex("noSuchKey"));
}

TEST(CLGameTest, FreshRecordIsEmptyWithAUniqueGUID) {
  CLGame a, b;
  EXPECT_FALSE(a.GUID().empty());
  EXPECT_NE(a.GUID(), b.GUID());
  EXPECT_TRUE(a.isStatusNil());
  EXPECT_EQ(a.title(), "");
  EXPECT_FALSE(a.isLocalGame());
  EXPECT_FALSE(a.lastPlayed());
  EXPECT_FALSE(a.metaIndex());
}

TEST(CLGameTest, KeyAccessCoercesExplicitly) {
  struct Case {
    const char* key;
    Value in;
    bool accepted;
    Value stored;  // what valueForKey answers afterwards
  };
  const Case cases[] = {
      {"title", Value("Halcyon"), true, Value("Halcyon")},
      {"title", Value(int64_t{42}), true, Value("42")},
      {"title", Value(""), true, Value()},
      {"title", Value(Array{}), false, Value()},
      {"isLocalGame", Value("YES"), true, Value(true)},
      {"isLocalGame", Value(" 0012"), true, Value(true)},
      {"isLocalGame", Value("no"), true, Value(false)},
      {"isLocalGame", Value(int64_t{0}), true, Value(false)},
      {"demoDownloadEstimate", Value("512MB"), true, Value(int64_t{512})},
      {"demoDownloadEstimate", Value("abc"), true, Value(int64_t{0})},
      {"metaIndex", Value(3.7), true, Value(int64_t{3})},
      {"lastPlayed", Value("2020-01-01"), false, Value()},
      {"lastPlayed", Value(Date{1000}), true, Value(Date{1000})},
      {"multipleBinaryArray", Value("x"), false, Value()},
      {"noSuchKey", Value("x"), false, Value()},
  };
  for (const auto& c : cases) {
    CLGame g;
    EXPECT_EQ(g.setValueForKey(c.key, c.in), c.accepted) << c.key << " " << c.in;
    if (CLGame::propertyIndex(c.key)) {
      EXPECT_EQ(*g.valueForKey(c.key), c.stored) << c.key << " " << c.in;
    }
  }
}

TEST(CLGameTest, EveryPropertyChangeSendsANotice) {
  CLGame g;
  Recorder all(g, "dummy");
  Recorder title(g, "title");
  g.setTitle("One");
  g.setIsLocalGame(true);
  g.setValueForKey("metaIndex", Value(int64_t{2}));
  g.setStatus(CLStatusDownloadInitialized);
  // A setter notifies even when the value does not change.
  g.setTitle("One");
  ASSERT_EQ(all.changes.size(), 5u);
  EXPECT_EQ(all.changes[1].key, "isLocalGame");
  EXPECT_EQ(all.changes[3].key, "status");
  EXPECT_EQ(all.changes[3].newValue, Value(std::string(CLStatusDownloadInitialized)));
  ASSERT_EQ(title.changes.size(), 2u);
  EXPECT_EQ(title.changes[0].oldValue, Value());
  EXPECT_EQ(title.changes[0].newValue, Value("One"));
  EXPECT_EQ(title.changes[1].oldValue, Value("One"));
  g.removeObserver(all.token);
  g.setTitle("Two");
  EXPECT_EQ(all.changes.size(), 5u);
}

TEST(CLGameTest, RegisteredPropertiesJoinTheTable) {
  size_t index = CLGame::registerProperty({"progressText", CLGame::PropertyType::String, false});
  EXPECT_EQ(CLGame::registerProperty({"progressText", CLGame::PropertyType::String, false}), index);
  CLGame g;
  Recorder r(g, "progressText");
  EXPECT_TRUE(g.setValueForKey("progressText", Value("12 MB of 40 MB")));
  EXPECT_EQ(*g.valueForKey("progressText"), Value("12 MB of 40 MB"));
  EXPECT_EQ(r.changes.size(), 1u);
  EXPECT_TRUE(g.gameAsDictionary().contains("progressText"));
}

struct FakeManager : CLGameManagerHook {
  bool containsGame(const CLGame& game) const override {
    ++questions;
    return &game == held;
  }
  const CLGame* held = nullptr;
  mutable int questions = 0;
};

TEST(CLGameTest, EveryChangeAsksTheGameManager) {
  auto manager = std::make_shared<FakeManager>();
  CLGameManagerHook::setSharedManager(manager);
  auto g = std::make_shared<CLGame>();
  manager->held = g.get();
  g->setTitle("A");
  g->setStatus(CLStatusDownloadInitialized);
  EXPECT_EQ(manager->questions, 2);
  auto copy = g->copy();
  EXPECT_TRUE(CLGameManagerHook::managerContainsGame(*g));
  EXPECT_FALSE(CLGameManagerHook::managerContainsGame(*copy));
  manager.reset();
  // A manager that went away answers NO.
  EXPECT_FALSE(CLGameManagerHook::managerContainsGame(*g));
  CLGameManagerHook::setSharedManager(nullptr);
}

TEST(CLGameTest, StatusPredicates) {
  struct Case {
    std::string_view status;
    bool nil, installing, ready, demoReady, gameReady;
  };
  const Case cases[] = {
      {"", true, false, false, false, false},
      {CLStatusInstallBegin, false, true, false, false, false},
      {CLStatusInstallFinish, false, true, false, false, false},
      {CLStatusDemoReady, false, false, true, true, false},
      {CLStatusGameReady, false, false, true, false, true},
      {CLStatusDownloadStart, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    CLGame g;
    g.setStatus(c.status);
    EXPECT_EQ(g.isStatusNil(), c.nil) << c.status;
    EXPECT_EQ(g.isInstalling(), c.installing) << c.status;
    EXPECT_EQ(g.isReady(), c.ready) << c.status;
    EXPECT_EQ(g.isDemoReady(), c.demoReady) << c.status;
    EXPECT_EQ(g.isGameReady(), c.gameReady) << c.status;
  }
}

TEST(CLGameTest, KindPredicatesByAppType) {
  struct Case {
    const char* appType;
    bool selfInstaller, selfInstalled, noDownload, steam, origin;
  };
  const Case cases[] = {
      {"I", true, false, false, false, false},  {"J", true, false, false, false, false},
      {"II", false, true, false, false, false}, {"JJ", false, true, false, false, false},
      {"H", false, false, true, false, false},  {"S", false, false, true, true, false},
      {"O", false, false, true, false, true},   {"i", false, false, false, false, false},
      {"A", false, false, false, false, false}, {"", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    CLGame g;
    g.setAppType(c.appType);
    EXPECT_EQ(g.isSelfInstaller(), c.selfInstaller) << c.appType;
    EXPECT_EQ(g.isSelfInstalledGame(), c.selfInstalled) << c.appType;
    EXPECT_EQ(g.isNoDownloadAppType(), c.noDownload) << c.appType;
    EXPECT_EQ(g.isNoDownloadSteamAppType(), c.steam) << c.appType;
    EXPECT_EQ(g.isNoDownloadOriginAppType(), c.origin) << c.appType;
  }
  CLGame g;
  g.setAppType("I");
  g.setStatus(CLStatusDownloadFinish);
  EXPECT_TRUE(g.isSelfInstallerReadyForInstall());
  g.setStatus(CLStatusInstallBegin);
  EXPECT_TRUE(g.isSelfInstallerReadyForFind());
  g.changeSelfInstallerAppType();
  EXPECT_EQ(g.appType(), "II");
  EXPECT_FALSE(g.isSelfInstaller());
  EXPECT_TRUE(g.isSelfInstalledGame());
  for (const char* unchanged : {"II", "A", ""}) {
    CLGame h;
    h.setAppType(unchanged);
    h.changeSelfInstallerAppType();
    EXPECT_EQ(h.appType(), unchanged);
  }
  CLGame m;
  m.setValueForKey("isMultipleBinary", Value(true));
  m.setAppType("A");
  EXPECT_TRUE(m.isMultipleBinaryWithAppTypeA());
}

TEST(CLGameTest, OtherPredicatesAndPrice) {
  CLGame g;
  EXPECT_FALSE(g.isProductID(""));
  EXPECT_FALSE(g.isProductID("123"));
  g.setProductID("123");
  EXPECT_TRUE(g.isProductID("123"));
  EXPECT_FALSE(g.isProductID("1234"));

  for (auto [url, has] : {std::pair{"http://x/m.PDF", false}, {"http://x/m.html", true}, {"m.htm", true},
                          {"m.pdf", true}, {"m", false}, {"", false}}) {
    g.setValueForKey("manualURL", Value(url));
    EXPECT_EQ(g.hasManual(), has) << url;
  }
  g.setUpdateVersionInt("0");
  EXPECT_TRUE(g.isUpdateAvailable());
  g.setUpdateVersionInt("");
  EXPECT_FALSE(g.isUpdateAvailable());

  g.setRegularPrice("19.99");
  for (auto [sale, price] : {std::pair{"0", "19.99"}, {"", "19.99"}, {"5", "5"}}) {
    g.setSalePrice(sale);
    EXPECT_EQ(g.price(), price) << sale;
  }
  g.setIsAccountGame(true);
  EXPECT_TRUE(g.isAccountGameNotReadyForInstall());
  g.setIsInstallReady(true);
  EXPECT_TRUE(g.isAccountGameReadyForInstall());
}

class CLGameFilesTest : public testsupport::TempHomeTest {};

TEST_F(CLGameFilesTest, RemovableDownloadNeedsReadyAndTheFile) {
  std::string dmg = tempPath("game.dmg");
  CLGame g;
  g.setDownloadPath(dmg);
  g.setStatus(CLStatusGameReady);
  EXPECT_FALSE(g.hasRemovableDownload());
  std::ofstream(dmg) << "image";
  EXPECT_TRUE(g.hasRemovableDownload());
  g.setStatus(CLStatusMissing);
  EXPECT_FALSE(g.hasRemovableDownload());
}

TEST_F(CLGameFilesTest, IconFallsBackToTheClientImage) {
  std::string images = tempPath("Images", true);
  std::string fallback = platform::Bundle::mainBundle().pathForImageResource("VNT");
  ASSERT_FALSE(fallback.empty());
  auto local = CLGame::initAsLocalWithAppPath("/opt/Games/Lantern.app", "", "");
  local->setLocalGameIcon("lantern.png");
  std::ofstream(images + "/lantern.png") << "png";
  EXPECT_EQ(local->iconImagePath(images), images + "/lantern.png");
  std::filesystem::remove(images + "/lantern.png");
  EXPECT_EQ(local->iconImagePath(images), fallback);

  CLGame store;
  store.setBoxshot("../../etc/passwd");
  EXPECT_EQ(store.iconImagePath(images), fallback);
  store.setBoxshot("box.jpg");
  std::ofstream(images + "/box.jpg") << "jpg";
  EXPECT_EQ(store.iconImagePath(images), images + "/box.jpg");
}

TEST_F(CLGameFilesTest, LocalGameTakesItsNamesFromThePathAndBundle) {
  std::string app = tempPath("Games/Lantern Keeper.app/Contents", true);
  std::ofstream(app + "/Info.plist")
      << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
         "<string>org.example.lantern</string></dict></plist>";
  auto g = CLGame::initAsLocalWithAppPath(tempPath("Games/Lantern Keeper.app"), "", "");
  EXPECT_EQ(g->title(), "Lantern Keeper");
  EXPECT_EQ(g->categoryName(), "General");
  EXPECT_TRUE(g->isLocalGame());
  EXPECT_EQ(g->bundleID(), "org.example.lantern");
  EXPECT_TRUE(g->isTaggedWith("all"));
  EXPECT_TRUE(g->isTaggedWith("local"));
  auto named = CLGame::initAsLocalWithAppPath("/nowhere/X.app", "Given", "Puzzle");
  EXPECT_EQ(named->title(), "Given");
  EXPECT_EQ(named->categoryName(), "Puzzle");
  EXPECT_EQ(named->bundleID(), "");
}

TEST(CLGameTest, LocalGameWithoutAPathIsAProgrammingError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(CLGame::initAsLocalWithAppPath("", "t", "c"), "aAppPath length");
}

TEST(CLGameTest, StoreAndHeaderCreators) {
  auto demo = CLGame::initWithProductID("77", "Tide", true, "A", "tide.jpg", "");
  EXPECT_TRUE(demo->isTaggedWith("demo"));
  EXPECT_FALSE(demo->isTaggedWith("purchase"));
  EXPECT_EQ(demo->boxshot(), "tide.jpg");
  Dictionary headers{{"X-VNTCLIENT-PID", "88"},
                     {"X-VNTCLIENT-TITLE64", "w4ljbGF0"},  // "Éclat"
                     {"X-VNTCLIENT-TYPE", "full"},
                     {"X-VNTCLIENT-APPTYPE", "I"},
                     {"X-VNTCLIENT-BOXSHOT", "../x.jpg"},
                     {"X-VNTCLIENT-CPUREQ", "ppc"}};
  auto g = CLGame::initWithResponseHeadersDictionary(headers);
  EXPECT_EQ(g->productID(), "88");
  EXPECT_EQ(g->title(), "\xC3\x89" "clat");
  EXPECT_TRUE(g->isTaggedWith("purchase"));
  EXPECT_EQ(g->appType(), "I");
  EXPECT_EQ(g->boxshot(), "");  // a name that is not one file-name component is not taken
  EXPECT_EQ(g->cpuReq(), "ppc");
  // The title is taken only from strict Base64 of UTF-8 text.
  for (const char* title64 : {"w4ljbGF0\n", "w4lj bGF0", "w4ljbGF", "/w=="}) {
    headers.set("X-VNTCLIENT-TITLE64", title64);
    EXPECT_EQ(CLGame::initWithResponseHeadersDictionary(headers)->title(), "") << title64;
  }
}

TEST(CLGameTest, HeaderTextThatIsNotUTF8IsNotTaken) {
  platform::LogCapture log;
  Dictionary headers{{"X-VNTCLIENT-PID", "88"},
                     {"X-VNTCLIENT-TITLE64", "/w=="},  // the byte FF
                     {"X-VNTCLIENT-TYPE", "demo\xff"},
                     {"X-VNTCLIENT-APPTYPE", std::string("I\0x", 3)},
                     {"X-VNTCLIENT-BOXSHOT", "box\xc3.jpg"},
                     {"X-VNTCLIENT-CPUREQ", "\xed\xa0\x80"}};  // a lone surrogate
  auto g = CLGame::initWithResponseHeadersDictionary(headers);
  EXPECT_EQ(g->productID(), "88");
  EXPECT_EQ(g->title(), "");
  EXPECT_TRUE(g->isTaggedWith("purchase"));
  EXPECT_EQ(g->appType(), "");
  EXPECT_EQ(g->boxshot(), "");
  EXPECT_EQ(g->cpuReq(), "");
  EXPECT_EQ(log.count("is not UTF-8 text and was not taken"), 5u);
}

TEST(CLGameTest, TagsAreASet) {
  CLGame g;
  g.addTag("hidden");
  g.addTag("hidden");
  g.removeTag("hidden");
  EXPECT_FALSE(g.isTaggedWith("hidden"));
  g.removeTag("cloud");
  EXPECT_FALSE(g.isTaggedWithCloud());
}

TEST(CLGameTest, CopyKeepsIdentityFieldsAndIsIndependent) {
  CLGame src;
  src.setProductID("12");
  src.setTitle("Original");
  src.setAppPath("/opt/Games/X.app");
  src.setIsLocalGame(true);
  src.setLastPlayed(Date{1.5e9});
  src.setMetaIndex(4);
  src.setStatus(CLStatusGameReady);
  auto copy = src.copy();
  EXPECT_EQ(copy->GUID(), src.GUID());
  EXPECT_EQ(copy->productID(), "12");
  EXPECT_EQ(copy->status(), std::string(CLStatusGameReady));
  EXPECT_EQ(copy->appPath(), "/opt/Games/X.app");
  EXPECT_TRUE(copy->isLocalGame());
  EXPECT_EQ(copy->lastPlayed(), src.lastPlayed());
  EXPECT_EQ(copy->metaIndex(), std::optional<int64_t>(4));
  EXPECT_EQ(copy->gameAsDictionary(), src.gameAsDictionary());
  copy->setTitle("Changed");
  EXPECT_EQ(src.title(), "Original");
}

TEST(CLGameTest, DictionaryFormHasEveryKeyWithNullForEmpty) {
  CLGame g;
  Dictionary d = g.gameAsDictionary();
  EXPECT_EQ(d.size(), CLGame::allPropertyKeys().size());
  EXPECT_TRUE(d.get("title").isNull());
  EXPECT_EQ(d.get("isLocalGame"), Value(false));
  EXPECT_EQ(d.get("dummy"), Value(int64_t{0}));
}

TEST(CLGameTest, Comparators) {
  auto make = [](const char* title, const char* category, std::optional<Date> played, std::optional<int64_t> index) {
    auto g = std::make_shared<CLGame>();
    g->setTitle(title);
    g->setCategoryName(category);
    g->setLastPlayed(played);
    g->setMetaIndex(index);
    return g;
  };
  auto a = make("alpha", "Puzzle", std::nullopt, 1);
  auto b = make("Beta", "action", Date{1.6e9}, 2);
  auto c = make("ALPHA", "puzzle", std::nullopt, std::nullopt);
  auto old = make("old", "", Date{900000000.0}, 0);  // 1998, before the stand-in date

  EXPECT_EQ(a->titleComparator(*b), -1);
  EXPECT_EQ(a->titleComparator(*c), 0);
  EXPECT_EQ(a->inverseTitleComparator(*b), 1);
  EXPECT_EQ(a->categoryComparator(*b), 1);
  EXPECT_EQ(a->categoryComparator(*c), 0);
  EXPECT_EQ(a->inverseCategoryComparator(*b), -1);
  // Never played counts as 2000-01-01.
  EXPECT_EQ(a->lastPlayedComparator(*c), 0);
  EXPECT_EQ(a->lastPlayedComparator(*b), -1);
  EXPECT_EQ(old->lastPlayedComparator(*a), -1);
  EXPECT_EQ(a->inverseLastPlayedComparator(*b), 1);
  EXPECT_EQ(a->metaIndexComparator(*b), -1);
  EXPECT_EQ(b->metaIndexComparator(*a), 1);
  EXPECT_EQ(a->metaIndexComparator(*c), 0);

  // Status descriptions compare literally.
  a->setStatusDescription("Ready");
  b->setStatusDescription("ready");
  EXPECT_EQ(a->statusComparator(*b), -1);
  EXPECT_EQ(a->inverseStatusComparator(*b), 1);
}

TEST(CLGameTest, LastPlayedAsString) {
  CLGame g;
  EXPECT_EQ(g.lastPlayedAsString(), "");
  g.setLastPlayed(Date{1.6e9});
  EXPECT_FALSE(g.lastPlayedAsString().empty());
  EXPECT_EQ(g.lastPlayedAsString().find(':'), std::string::npos);  // no time
}

TEST(CLGameTest, NoticesComeOnTheChangingThreadAndViewsHopToTheMainThread) {
  auto g = std::make_shared<CLGame>();
  std::thread::id heardOn, shownOn;
  std::string shown;
  g->addObserver("title", [&](CLGame& game, const std::string&, const platform::Value&, const platform::Value&) {
    heardOn = std::this_thread::get_id();
    // What a view does: read the record on the main thread, later.
    platform::postToMain([&, record = game.shared_from_this()] {
      shownOn = std::this_thread::get_id();
      shown = std::static_pointer_cast<CLGame>(record)->title();
    });
  });
  std::thread::id worker;
  std::thread install([&] {
    worker = std::this_thread::get_id();
    g->setTitle("Tide");
  });
  install.join();
  EXPECT_EQ(heardOn, worker);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !shown.empty(); }, 5));
  EXPECT_EQ(shownOn, std::this_thread::get_id());
  EXPECT_EQ(shown, "Tide");
}

TEST(CLGameTest, ConcurrentWritersNeverTearValues) {
  CLGame g;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) g.setAppPath(i % 2 ? std::string(300, 'a') : std::string(300, 'b'));
    stop = true;
  });
  while (!stop) {
    std::string p = g.appPath();
    ASSERT_TRUE(p.empty() || p == std::string(300, 'a') || p == std::string(300, 'b'));
  }
  writer.join();
}

}  // namespace
