// The library's install from a disk image, end to end: a finished download's
// notification starts the worker, which extracts a real image (made at test
// time, opened by 7-Zip), copies it into the install folder and completes on
// the main thread with its notifications, alert, status and saved list.
#include "library/CLSuperProfile.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "core/CLAlertManager.h"
#include "core/NSFileManagerExtensions.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLInstallSteps.h"
#include "library/CLLibraryNotifications.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "tests/library/InstallTestSupport.h"
#include "tests/library/ListTestSupport.h"

namespace fs = std::filesystem;
using installtest::ImageItem;
using listtest::FakeTableView;
using listtest::makeGame;
using platform::Dictionary;
using platform::Value;

namespace {

class InstallList : public CLSuperProfile {
 public:
  explicit InstallList(std::string path) {
    mProfilePath = std::move(path);
    mTableViewDataType = "InstallListDataType";
    setTableView(table);
  }
  void setItems(std::vector<CLGameRef> items) {
    std::lock_guard lock(_itemsLock);
    _items = std::move(items);
  }
  // The list's own policy, with the readings and the copy watched by the test.
  CLInstallSteps::Policy installPolicy() const override {
    CLInstallSteps::Policy policy = CLSuperProfile::installPolicy();
    if (readFreeSpace) policy.readFreeSpace = readFreeSpace;
    if (willCopyItem) policy.willCopyItem = willCopyItem;
    return policy;
  }
  std::function<std::optional<uint64_t>(const std::string&)> readFreeSpace;
  std::function<void(const std::string&, uint64_t, uint64_t)> willCopyItem;
  std::shared_ptr<FakeTableView> table = std::make_shared<FakeTableView>();
};

struct Heard {
  std::string name;
  platform::ObjectRef object;
  CLGameRef game;
  Dictionary userInfo;
  bool onMainThread;
};

class InstallTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    // The shell registers YES for it at launch.
    defaults().registerDefaults(Dictionary{{SaveDownloadedDMGs, Value(true)}});
    for (const auto& a : CLAlertManager::panelManager()->queuedAlerts()) alertsBefore.insert(a.get());
    platform::NotificationCenter::defaultCenter().addObserver(this, "", [this](const platform::Notification& n) {
      if (n.name != CLInstallBegin && n.name != CLInstallFinish && n.name != CLInstallFail) return;
      std::lock_guard lock(heardMutex);
      heard.push_back({n.name, n.object.object(), n.userInfo.get(CLProductDict).objectAs<CLGame>(), n.userInfo,
                       platform::isMainThread()});
    });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_TRUE(installtest::waitForDetaches());
    NSFileManagerExtensions::setDeletableTestForTesting(nullptr);
    ListTest::TearDown();
  }

  static platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }
  static std::string downloads(bool demo = false) {
    auto config = CLConfigurationManager::defaultManager();
    return *(demo ? config->demosDownloadDirectory() : config->gamesDownloadDirectory());
  }
  static std::string installRoot(bool demo = false) {
    auto config = CLConfigurationManager::defaultManager();
    return *(demo ? config->demosInstallDirectory() : config->gamesInstallDirectory());
  }

  // A record whose image has finished downloading.
  static CLGameRef downloaded(const std::string& productID, const std::string& title, const std::string& imagePath,
                              const std::string& installDir = "", bool multipleBinary = false) {
    CLGameRef game = makeGame(productID, title, CLStatusDownloadFinish.data());
    game->setDownloadPath(imagePath);
    game->setInstallDir(installDir);
    if (multipleBinary) game->setValueForKey("isMultipleBinary", Value(true));
    return game;
  }
  // An image in the download folder, and its chunk folder beside it.
  std::string image(const std::string& name, const std::vector<ImageItem>& items, bool demo = false,
                    testimages::ImageFormat format = testimages::ImageFormat::Tar) {
    std::string path = downloads(demo) + "/" + name;
    installtest::makeImage(tempPath("scratch", true), path, items, format);
    fs::create_directories(path + ".dl");
    std::ofstream(path + ".dl/0") << "chunk";
    return path;
  }
  std::shared_ptr<InstallList> listWith(std::vector<CLGameRef> items) {
    auto list = std::make_shared<InstallList>(profilePath());
    list->setItems(std::move(items));
    return list;
  }
  static Dictionary request(const CLGameRef& game, bool demo = false) {
    return Dictionary{{CLProductDict, Value(game)}, {CLIsDemo, Value(demo)}};
  }
  // The download job's notification: every list hears it.
  static void finishDownload(const CLGameRef& game, bool demo = false) {
    platform::NotificationCenter::defaultCenter().post(CLDownloadFinish, Value(), request(game, demo));
  }
  // What was heard of the record; CLInstallBegin names no record and counts
  // for every one.
  std::vector<Heard> heardFor(const CLGameRef& game) {
    std::lock_guard lock(heardMutex);
    std::vector<Heard> out;
    for (const Heard& h : heard)
      if (h.game == game || (h.name == CLInstallBegin && !h.game)) out.push_back(h);
    return out;
  }
  std::vector<std::string> outcomeNames(const CLGameRef& game) {
    std::vector<std::string> names;
    for (const Heard& h : heardFor(game))
      if (h.game == game) names.push_back(h.name);
    return names;
  }
  bool waitForOutcome(const CLGameRef& game) {
    return testsupport::runMainLoopUntil([&] { return !outcomeNames(game).empty(); }, 60);
  }
  // Starts the install the way a finished download does and waits for its end
  // (the list, which must hear the notification, lives that long).
  void install(const std::shared_ptr<InstallList>& list, const CLGameRef& game, bool demo = false) {
    ASSERT_TRUE(list->containsProductDict(*game));
    finishDownload(game, demo);
    ASSERT_TRUE(waitForOutcome(game));
  }
  std::vector<CLAlertContextRef> newAlerts() {
    std::vector<CLAlertContextRef> out;
    for (const auto& a : CLAlertManager::panelManager()->queuedAlerts())
      if (!alertsBefore.count(a.get())) {
        out.push_back(a);
        alertsBefore.insert(a.get());
      }
    return out;
  }
  // The list as the next launch reads it.
  std::vector<CLGameRef> saved() {
    auto reread = std::make_shared<InstallList>(profilePath());
    reread->loadProfile();
    return reread->copyItems();
  }
  static bool exists(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
  }

  std::mutex heardMutex;
  std::vector<Heard> heard;
  std::set<const void*> alertsBefore;
};

// ---------------------------------------------------------------- success

TEST_F(InstallTest, InstallsTheApplicationAnImageHolds) {
  struct Case {
    const char* name;
    std::vector<ImageItem> items;
    std::string expectedApp;                // relative to the install folder
    std::vector<std::string> copied;        // also there
    std::vector<std::string> notCopied;
  };
  const Case cases[] = {
      {"one application; the link to Applications and hidden items stay behind",
       {{ImageItem::App, "Game.app"}, {ImageItem::Link, "Applications", "/Applications"}, {ImageItem::File, ".hidden"}},
       "Game.app", {"Game.app/Contents/Info.plist"}, {"Applications", ".hidden"}},
      {"an application inside a folder: the whole folder is copied",
       {{ImageItem::App, "Game Folder/Game.app"}, {ImageItem::File, "Game Folder/Read Me.txt"}},
       "Game Folder/Game.app", {"Game Folder/Read Me.txt"}, {}},
      {"two applications: the first of the sorted walk",
       {{ImageItem::App, "Beta.app"}, {ImageItem::App, "Alpha.app"}}, "Alpha.app", {"Beta.app"}, {}},
      {"an application inside an application counts once",
       {{ImageItem::App, "Outer.app"}, {ImageItem::App, "Outer.app/Contents/Resources/Inner.app"}}, "Outer.app",
       {"Outer.app/Contents/Resources/Inner.app"}, {}},
      {"the store's own application is neither copied nor taken",
       {{ImageItem::App, "Varnholt.app"}, {ImageItem::App, "Zed Game.app"}}, "Zed Game.app", {}, {"Varnholt.app"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string productID = std::to_string(3000 + n);
    const std::string title = "Harbour Lights " + std::to_string(n++);
    const std::string path = image(title + ".dmg", c.items);
    CLGameRef game = downloaded(productID, title, path, "Harbour " + productID);
    auto list = listWith({game});
    platform::LogCapture log;
    install(list, game);

    const std::string folder = installRoot() + "/Harbour " + productID;
    EXPECT_EQ(game->status(), CLStatusInstallFinish);
    EXPECT_EQ(game->folderPath(), folder);
    EXPECT_EQ(game->appPath(), folder + "/" + c.expectedApp);
    EXPECT_EQ(game->bundleID(), "com.varnholt.test." + fs::path(c.expectedApp).stem().string());
    for (const auto& rel : c.copied) EXPECT_TRUE(exists(folder + "/" + rel)) << rel;
    for (const auto& rel : c.notCopied) EXPECT_FALSE(exists(folder + "/" + rel)) << rel;
    // The image is kept (the preference says so); the pieces are not.
    EXPECT_EQ(game->downloadPath(), path);
    EXPECT_TRUE(exists(path));
    EXPECT_FALSE(exists(path + ".dl"));
    EXPECT_EQ(list->downloadCount(), 1u);

    // Begin, then Finish with the request, on the main thread, from the list.
    std::vector<Heard> h = heardFor(game);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].name, CLInstallBegin);
    EXPECT_TRUE(h[0].userInfo.empty());
    EXPECT_EQ(h[1].name, CLInstallFinish);
    EXPECT_EQ(h[1].userInfo.get(CLIsDemo).toBool(), false);
    for (const Heard& one : h) {
      EXPECT_TRUE(one.onMainThread);
      EXPECT_EQ(one.object, list);
    }
    EXPECT_TRUE(newAlerts().empty());
    auto again = saved();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->status(), CLStatusInstallFinish);
    EXPECT_EQ(again[0]->appPath(), game->appPath());
    EXPECT_TRUE(log.contains("Installation beginning for: " + title));
    EXPECT_TRUE(log.contains("Installation ending for: " + title));
    EXPECT_FALSE(log.contains("Installation error"));
    std::lock_guard lock(heardMutex);
    heard.clear();
  }
}

TEST_F(InstallTest, GamesWithSeveralApplicationsGetOneEntryEach) {
  struct Case {
    const char* name;
    bool demo;
    std::vector<ImageItem> items;
    std::vector<std::string> titles;
    bool getsAppPath;
  };
  const Case cases[] = {
      {"three applications, one holding another",
       false,
       {{ImageItem::IconApp, "Cliffs.app"},
        {ImageItem::IconApp, "Atoll.app"},
        {ImageItem::IconApp, "Atoll.app/Contents/Resources/Editor.app"},
        {ImageItem::IconApp, "Extras/Bay.app"}},
       {"Atoll", "Cliffs", "Bay"},
       false},
      {"a game with one application keeps no application path", false, {{ImageItem::IconApp, "Solo.app"}}, {"Solo"},
       false},
      {"a demo with one application gets it as its application", true, {{ImageItem::IconApp, "Trial.app"}},
       {"Trial"}, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string title = "Islands " + std::to_string(n++);
    CLGameRef game = downloaded("41" + std::to_string(n), title, image(title + ".dmg", c.items, c.demo), "", true);
    auto list = listWith({game});
    const int64_t counter = defaults().integerForKey(CLInstallUtilities::MyGamesUniqueID);
    install(list, game, c.demo);

    ASSERT_EQ(game->status(), CLStatusInstallFinish);
    const std::string folder = installRoot(c.demo) + "/" + title;
    EXPECT_EQ(game->folderPath(), folder);
    platform::Array entries = game->multipleBinaryArray();
    ASSERT_EQ(entries.size(), c.titles.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      const Dictionary& e = *entries[i].dictionary();
      EXPECT_EQ(e.get(CLMultiAppTitle).toString(), c.titles[i]);
      EXPECT_EQ(fs::path(e.get(CLMultiAppPath).toString()).filename(), c.titles[i] + ".app");
      EXPECT_EQ(e.get(CLMultiAppBundleID).toString(), "com.varnholt.test." + c.titles[i]);
      // Consecutive numbers, one per icon.
      EXPECT_EQ(e.get(CLMultiAppIcon).toString(),
                platform::format("loc_product_%@_%d_I.icns", c.titles[i], counter + 1 + int64_t(i)));
    }
    EXPECT_EQ(game->appPath().empty(), !c.getsAppPath);
    if (c.getsAppPath) {
      EXPECT_EQ(game->appPath(), entries[0].dictionary()->get(CLMultiAppPath).toString());
      EXPECT_EQ(game->bundleID(), "com.varnholt.test." + c.titles[0]);
    }
  }
}

TEST_F(InstallTest, AnItemAlreadyInTheInstallFolderIsReplaced) {
  const std::string folder = installRoot() + "/Lighthouse";
  installtest::makeContents(folder, {{ImageItem::App, "Game.app"},
                                     {ImageItem::File, "Game.app/Contents/Left Over.txt"},
                                     {ImageItem::File, "Saved Games.txt", "mine"}});
  CLGameRef game = downloaded("5001", "Lighthouse", image("Lighthouse.dmg", {{ImageItem::App, "Game.app"}}));
  install(listWith({game}), game);

  ASSERT_EQ(game->status(), CLStatusInstallFinish);
  EXPECT_FALSE(exists(folder + "/Game.app/Contents/Left Over.txt"));
  EXPECT_TRUE(exists(folder + "/Game.app/Contents/Info.plist"));
  // What the image does not hold stays as it was.
  std::ifstream in(folder + "/Saved Games.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
}

TEST_F(InstallTest, AProgramFromAnISOImageIsMadeExecutable) {
  CLGameRef game = downloaded("5002", "Reef", image("Reef.dmg", {{ImageItem::App, "Reef.app"}}, false,
                                                    testimages::ImageFormat::ISO));
  install(listWith({game}), game);

  ASSERT_EQ(game->status(), CLStatusInstallFinish);
  const std::string program = game->appPath() + "/Contents/MacOS/Reef";
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // It runs: the program leaves its marker beside the bundle.
  gchar* argv[] = {const_cast<gchar*>(program.c_str()), const_cast<gchar*>("-play"), nullptr};
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr, &status,
                           nullptr));
  EXPECT_EQ(testimages::launchedLines(game->folderPath(), "Reef"), "launched -play\n");
}

// ---------------------------------------------------------------- failures

TEST_F(InstallTest, EachFailureHasItsCodeAlertAndStatus) {
  struct Case {
    const char* name;
    int code;
    std::function<CLGameRef(const std::string& title)> make;
    std::function<void(InstallList&)> prepare = {};
    int fileError = 0;
  };
  auto plain = [this](std::vector<ImageItem> items, bool multi = false) {
    return [this, items, multi](const std::string& title) {
      return downloaded("6000", title, image(title + ".dmg", items), "", multi);
    };
  };
  const Case cases[] = {
      {"a damaged image", 200,
       [](const std::string& title) {
         std::string path = downloads() + "/" + title + ".dmg";
         std::ofstream(path) << "this is not a disk image";
         fs::create_directories(path + ".dl");
         return downloaded("6000", title, path);
       }},
      {"a download that is not a disk image", 200,
       [this](const std::string& title) {
         return downloaded("6000", title, image(title + ".zip", {{ImageItem::App, "Game.app"}}));
       }},
      {"the install folder cannot be made", 201,
       [this](const std::string& title) {
         std::ofstream(installRoot() + "/In The Way") << "a file";
         return downloaded("6000", title, image(title + ".dmg", {{ImageItem::App, "Game.app"}}), "In The Way");
       },
       {}, ENOTDIR},
      {"an image with nothing in it", 202,
       [this](const std::string& title) {
         return downloaded("6000", title, image(title + ".dmg", {}, false, testimages::ImageFormat::ISO));
       }},
      {"not enough free space", 203, plain({{ImageItem::App, "Game.app"}}),
       [](InstallList& list) { list.readFreeSpace = [](const std::string&) { return std::optional<uint64_t>(10); }; }},
      {"an item in the way that may not be deleted", 204,
       [this](const std::string& title) {
         fs::create_directories(installRoot() + "/" + title);
         std::ofstream(installRoot() + "/" + title + "/Game.app") << "an old file";
         NSFileManagerExtensions::setDeletableTestForTesting([](const std::string&) { return false; });
         return downloaded("6000", title, image(title + ".dmg", {{ImageItem::App, "Game.app"}}));
       },
       {}, EEXIST},
      {"only hidden items and the link to Applications", 205,
       plain({{ImageItem::File, ".DS_Store"}, {ImageItem::Folder, ".Trashes"},
              {ImageItem::Link, "Applications", "/Applications"}})},
      {"no application", 206, plain({{ImageItem::File, "Read Me.txt"}, {ImageItem::Folder, "Extras"}})},
      {"several applications expected, none there", 207, plain({{ImageItem::File, "Read Me.txt"}}, true)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string title = "Wreck " + std::to_string(n++);
    CLGameRef game = c.make(title);
    auto list = listWith({game});
    if (c.prepare) c.prepare(*list);
    platform::LogCapture log;
    install(list, game);
    NSFileManagerExtensions::setDeletableTestForTesting(nullptr);

    EXPECT_TRUE(log.contains(platform::format("Installation error %d for %@ (%d)", c.code, title, c.fileError)));
    EXPECT_EQ(game->status(), c.code <= 205 ? CLStatusDownloadFinish : CLStatusInstallFail);
    EXPECT_EQ(outcomeNames(game), std::vector<std::string>{CLInstallFail});
    auto alerts = newAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0]->mIsCritical);
    EXPECT_EQ(alerts[0]->mTitle, "A problem occurred while installing " + title);
    EXPECT_EQ(alerts[0]->mMsg, platform::format(CLInstallSteps::errorMessageKey(c.code), c.code));
    EXPECT_EQ(alerts[0]->mDefButton, "OK");
    // Nothing of the record changed but its status; the image and its pieces stay.
    EXPECT_TRUE(game->appPath().empty());
    EXPECT_TRUE(game->folderPath().empty());
    EXPECT_TRUE(exists(game->downloadPath()));
    EXPECT_TRUE(exists(game->downloadPath() + ".dl"));
    auto again = saved();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->status(), game->status());
  }
  EXPECT_EQ(CLInstallSteps::errorMessageKey(0), CLInstallSteps::errorMessageKey(299));
  EXPECT_EQ(CLInstallSteps::statusAfterError(299), CLStatusInstallFail);
}

// ---------------------------------------------------------------- files kept and removed

TEST_F(InstallTest, TheImageIsDeletedOnlyWhenNotKeptAndOnlyInTheDownloadFolders) {
  struct Case {
    const char* name;
    bool keep;
    bool inDownloads;
    bool imageStays;
    bool piecesStay;
  };
  const Case cases[] = {
      {"kept", true, true, true, false},
      {"not kept", false, true, false, false},
      {"not kept, but outside the download folders", false, false, true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults().setBool(c.keep, SaveDownloadedDMGs);
    const std::string title = "Tide " + std::to_string(n++);
    std::string path = image(title + ".dmg", {{ImageItem::App, "Game.app"}});
    if (!c.inDownloads) {
      std::string elsewhere = tempPath("elsewhere", true) + "/" + title + ".dmg";
      fs::rename(path, elsewhere);
      fs::rename(path + ".dl", elsewhere + ".dl");
      path = elsewhere;
    }
    CLGameRef game = downloaded("7000", title, path);
    platform::LogCapture log;
    install(listWith({game}), game);

    ASSERT_EQ(game->status(), CLStatusInstallFinish);
    EXPECT_EQ(exists(path), c.imageStays);
    EXPECT_EQ(game->downloadPath(), c.imageStays ? path : "");
    EXPECT_EQ(exists(path + ".dl"), c.piecesStay);
    EXPECT_EQ(log.contains("Not deleting " + path + ": it is outside the download folders"), !c.inDownloads);
  }
}

TEST_F(InstallTest, AnInstallFolderNameThatIsNotAPlainNameFallsBackToTheImagesName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Good Name", "Good Name"}, {"", "Coral Bay"},        {"../x", "Coral Bay"},
      {"/tmp/x", "Coral Bay"},    {".hidden", "Coral Bay"}, {"a/b", "Coral Bay"},
  };
  for (const auto& [installDir, folder] : cases) {
    SCOPED_TRACE(installDir);
    CLGameRef game = downloaded("8000", "Coral", downloads() + "/Coral Bay.dmg", installDir);
    platform::LogCapture log;
    EXPECT_EQ(CLInstallSteps::installFolderFor(*game, false), installRoot() + "/" + folder);
    EXPECT_EQ(log.contains("is not a plain folder name; using the image's name"),
              *installDir && std::string(folder) != installDir);
  }
  EXPECT_EQ(CLInstallSteps::installFolderFor(*downloaded("8000", "Coral", downloads() + "/.dmg", "../x"), false),
            std::nullopt);

  // The whole install with "../x" stays inside the games folder.
  CLGameRef game = downloaded("8001", "Coral", image("Coral Bay.dmg", {{ImageItem::App, "Game.app"}}), "../x");
  install(listWith({game}), game);
  ASSERT_EQ(game->status(), CLStatusInstallFinish);
  EXPECT_EQ(game->folderPath(), installRoot() + "/Coral Bay");
  EXPECT_FALSE(exists(fs::path(installRoot()).parent_path().string() + "/x"));
}

// ---------------------------------------------------------------- threads and the trigger

TEST_F(InstallTest, TwoDownloadsFinishingTogetherInstallAtOnceOnTwoMountPoints) {
  CLGameRef first = downloaded("9001", "North", image("North.dmg", {{ImageItem::App, "North.app"}}));
  CLGameRef second = downloaded("9002", "South", image("South.dmg", {{ImageItem::App, "South.app"}}));
  auto list = listWith({first, second});
  // Each install waits in its copy until the other is copying too.
  std::mutex mutex;
  std::condition_variable cv;
  std::set<std::string> mountPoints;
  bool overlapped = false;
  list->willCopyItem = [&](const std::string& source, uint64_t, uint64_t) {
    const std::string volumes = platform::DiskImage::volumesFolderPath() + "/";
    std::string mountPoint = source.substr(0, source.find('/', volumes.size()));
    std::unique_lock lock(mutex);
    if (!mountPoints.insert(mountPoint).second) return;
    cv.notify_all();
    if (cv.wait_for(lock, std::chrono::seconds(30), [&] { return mountPoints.size() >= 2; })) overlapped = true;
  };
  finishDownload(first);
  finishDownload(second);
  ASSERT_TRUE(waitForOutcome(first));
  ASSERT_TRUE(waitForOutcome(second));

  EXPECT_TRUE(overlapped);
  EXPECT_EQ(mountPoints.size(), 2u);
  EXPECT_EQ(first->status(), CLStatusInstallFinish);
  EXPECT_EQ(second->status(), CLStatusInstallFinish);
  EXPECT_EQ(fs::path(first->appPath()).filename(), "North.app");
  EXPECT_EQ(fs::path(second->appPath()).filename(), "South.app");
  EXPECT_EQ(list->downloadCount(), 2u);
}

TEST_F(InstallTest, OnlyTheListHoldingTheRecordInstallsItAndNotASelfInstaller) {
  CLGameRef game = downloaded("9101", "Dune", image("Dune.dmg", {{ImageItem::App, "Dune.app"}}));
  CLGameRef installer = downloaded("9102", "Mesa", image("Mesa.dmg", {{ImageItem::File, "Install Mesa.pkg"}}));
  installer->setAppType("I");
  auto holder = listWith({game, installer});
  auto other = std::make_shared<InstallList>(profilePath("Other.plist"));

  finishDownload(installer);
  testsupport::drainMainLoop();
  // Counted and saved, but the user installs it with its own installer.
  EXPECT_EQ(holder->downloadCount(), 1u);
  EXPECT_EQ(holder->table->reloads, 1);
  EXPECT_EQ(saved().size(), 2u);
  EXPECT_EQ(installer->status(), CLStatusDownloadFinish);
  EXPECT_TRUE(heardFor(installer).empty());

  install(holder, game);
  EXPECT_EQ(game->status(), CLStatusInstallFinish);
  EXPECT_EQ(holder->downloadCount(), 2u);
  EXPECT_EQ(other->downloadCount(), 0u);
  EXPECT_EQ(other->table->reloads, 0);
  EXPECT_FALSE(fs::exists(profilePath("Other.plist")));
  EXPECT_TRUE(outcomeNames(installer).empty());
  EXPECT_EQ(installer->status(), CLStatusDownloadFinish);
}

TEST_F(InstallTest, TheStoresOwnApplicationsAreNamedByTheSettings) {
  const std::pair<const char*, bool> builtIn[] = {
      {"Varnholt.app", true},       {"Varnholt Helper.app", true},          {"tamberlin.APP", true},
      {"Varnholt Extras", false},   {"Extras/Varnholt.app/Contents", true}, {"Game.app", false},
  };
  for (const auto& [name, want] : builtIn) EXPECT_EQ(CLSuperProfile::isTamberlin(name), want) << name;

  defaults().setObject(Value(platform::Array{"Game", "Store"}), kCLStoreAppAllWordsKey);
  defaults().setObject(Value(platform::Array{"Tamberlin", "Varnholt"}), kCLStoreAppAnyWordsKey);
  const std::pair<const char*, bool> set[] = {{"Tamberlin Game Store.app", true},
                                              {"varnholt store game", true},
                                              {"Varnholt.app", false},
                                              {"Game Store", false}};
  for (const auto& [name, want] : set) EXPECT_EQ(CLSuperProfile::isTamberlin(name), want) << name;

  // Lists that are empty or hold other things than words keep the built-in ones.
  defaults().setObject(Value(platform::Array{}), kCLStoreAppAllWordsKey);
  defaults().setObject(Value(platform::Array{Value(3)}), kCLStoreAppAnyWordsKey);
  EXPECT_TRUE(CLSuperProfile::isTamberlin("Varnholt.app"));
  EXPECT_FALSE(CLSuperProfile::isTamberlin("Varnholt Extras"));
}

}  // namespace
