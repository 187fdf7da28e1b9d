// The launch audit over real files with set modification times and real
// application bundles (moved, deleted, found again by identifier), and the
// clean-up of kept and abandoned disk images in the download folders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "core/CLAlertManager.h"
#include "library/CLApplicationRegistry.h"
#include "library/CLDemoController.h"
#include "platform/Timers.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/library/LaunchTestSupport.h"
#include "tests/library/ListTestSupport.h"
#include "tests/library/ProfileControllerTestSupport.h"
#include "tests/library/SuperProfileTestSupport.h"

namespace fs = std::filesystem;
using listtest::makeGame;
using listtest::multiAppEntry;
using listtest::Purchases;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

const platform::Date kNow{1.8e9};
constexpr double kDay = 86400;

// The main window, counting how often the lists ask it to hide the
// conversion window and how many records the list held then.
class CountingUIController : public listtest::FakeUIController {
 public:
  void hidePartialDownloadConversionWindow() override {
    ++hides;
    if (auto l = list.lock()) countAtHide = l->countItems();
  }
  int hides = 0;
  size_t countAtHide = 0;
  std::weak_ptr<CLDefaultTableControllerInterface> list;
};

class AuditTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    platform::setTimerSource(std::make_shared<platform::ManualTimerSource>(kNow));
    CLApplicationRegistry::setSearchRoots(std::vector<std::string>{games()});
  }
  void TearDown() override {
    CLApplicationRegistry::setSearchRoots(std::nullopt);
    platform::setTimerSource(nullptr);
    ListTest::TearDown();
  }

  std::string games() { return tempPath("Games", true); }
  std::string downloads() { return *CLConfigurationManager::defaultManager()->gamesDownloadDirectory(); }
  std::string demoDownloads() { return *CLConfigurationManager::defaultManager()->demosDownloadDirectory(); }
  std::string gamesFile() { return *CLConfigurationManager::defaultManager()->gamesPlistDirectory() + "/Games.plist"; }

  // A file of that many bytes, last modified `daysAgo` before now.
  static std::string file(const std::string& path, size_t bytes = 10, double daysAgo = 0) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << std::string(bytes, 'x');
    age(path, daysAgo);
    return path;
  }
  // A chunk folder holding files of those sizes, last modified `daysAgo` before now.
  static std::string folder(const std::string& path, std::vector<size_t> files = {}, double daysAgo = 0) {
    fs::create_directories(path);
    for (size_t i = 0; i < files.size(); ++i) file(path + "/" + std::to_string(i), files[i]);
    age(path, daysAgo);
    return path;
  }
  static void age(const std::string& path, double daysAgo) {
    const double t = kNow.secondsSince1970 - daysAgo * kDay;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(t);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }
  std::string app(const std::string& where, const std::string& name, const std::string& identifier) {
    return testimages::makeGameBundle(where, {.name = name, .identifier = identifier});
  }
  static std::string entryPath(const CLGame& game, size_t i) {
    return game.multipleBinaryArray().at(i).dictionary()->get(CLMultiAppPath).toString();
  }
  std::shared_ptr<Purchases> purchasesWith(std::vector<CLGameRef> records) {
    auto list = std::make_shared<Purchases>();
    list->setItems(std::move(records));
    return list;
  }

  listtest::AlertWatch alerts;
};

TEST_F(AuditTest, EachRecordIsMendedByTheFirstRuleThatMatchesThenItsDownloadIsJudged) {
  const std::string d = downloads();
  struct Case {
    const char* name;
    std::function<CLGameRef()> make;
    std::string_view statusAfter;
    bool kept;
    std::vector<std::string> filesLeft, filesGone;
    std::function<void(const CLGame&)> check = nullptr;
  };
  auto download = [](const char* id, std::string_view status, const std::string& image) {
    CLGameRef g = makeGame(id, std::string("Game ") + id, status.data());
    g->setDownloadPath(image);
    return g;
  };
  auto ready = [](const char* id, const std::string& appPath, const std::string& identifier) {
    CLGameRef g = makeGame(id, std::string("Game ") + id, CLStatusGameReady.data());
    g->setAppPath(appPath);
    g->setBundleID(identifier);
    return g;
  };
  const std::string outside = tempPath("Elsewhere/Outside.dmg");
  std::string moved, movedEntry, keptEntry;
  std::vector<Case> cases = {
      {"verifying, fresh image: failed",
       [&] { return download("1", CLStatusDownloadVerify, file(d + "/One.dmg")); }, CLStatusDownloadFail, true,
       {d + "/One.dmg"}, {}},
      {"verifying, image 15 days old: failed, then given up",
       [&] { return download("2", CLStatusDownloadVerify, file(d + "/Two.dmg", 10, 15)); }, CLStatusDownloadFail,
       false, {}, {d + "/Two.dmg"}},
      {"install begun", [&] { return makeGame("3", "Game 3", CLStatusInstallBegin.data()); }, CLStatusInstallFail,
       true, {}, {}},
      {"install finishing", [&] { return makeGame("4", "Game 4", CLStatusInstallFinish.data()); },
       CLStatusInstallFail, true, {}, {}},
      {"own installer running", [&] { return makeGame("5", "Game 5", CLStatusInstallBegin.data(), "", "I"); },
       CLStatusInstallBegin, true, {}, {}},
      {"paused, image 13 days old", [&] { return download("6", CLStatusDownloadStop, file(d + "/Six.dmg", 10, 13)); },
       CLStatusDownloadStop, true, {d + "/Six.dmg"}, {}},
      {"paused, image 15 days old", [&] { return download("7", CLStatusDownloadStop, file(d + "/Seven.dmg", 10, 15)); },
       CLStatusDownloadStop, false, {}, {d + "/Seven.dmg"}},
      {"paused, chunk folder 13 days old",
       [&] {
         folder(d + "/Eight.dmg.dl", {5}, 13);
         return download("8", CLStatusDownloadStop, d + "/Eight.dmg");
       },
       CLStatusDownloadStop, true, {d + "/Eight.dmg.dl"}, {}},
      {"paused, chunk folder 15 days old",
       [&] {
         folder(d + "/Nine.dmg.dl", {5}, 15);
         return download("9", CLStatusDownloadStop, d + "/Nine.dmg");
       },
       CLStatusDownloadStop, false, {}, {d + "/Nine.dmg.dl"}},
      {"failed, image and chunk folder gone", [&] { return download("10", CLStatusDownloadFail, d + "/Ten.dmg"); },
       CLStatusDownloadFail, false, {}, {}},
      {"downloading, image 15 days old",
       [&] { return download("11", CLStatusDownloadStart, file(d + "/Eleven.dmg", 10, 15)); }, CLStatusDownloadStart,
       false, {}, {d + "/Eleven.dmg"}},
      {"paused, upper-case image name, chunk folder 13 days old",
       [&] {
         folder(d + "/Twelve.DMG.dl", {5}, 13);
         return download("12", CLStatusDownloadStop, d + "/Twelve.DMG");
       },
       CLStatusDownloadStop, true, {d + "/Twelve.DMG.dl"}, {}},
      {"paused, mixed-case image name, chunk folder 15 days old",
       [&] {
         folder(d + "/Twenty.Dmg.dl", {5}, 15);
         return download("20", CLStatusDownloadStop, d + "/Twenty.Dmg");
       },
       CLStatusDownloadStop, false, {}, {d + "/Twenty.Dmg.dl"}},
      {"an image whose time cannot be read",
       [&] {
         fs::create_symlink("Thirteen.dmg", d + "/Thirteen.dmg");
         return download("13", CLStatusDownloadStop, d + "/Thirteen.dmg");
       },
       CLStatusDownloadStop, true, {d + "/Thirteen.dmg"}, {}},
      {"an old image outside the download folder: given up, left on the disk",
       [&] { return download("14", CLStatusDownloadFail, file(outside, 10, 30)); }, CLStatusDownloadFail, false,
       {outside}, {}},
      {"ready, application moved: found by its identifier",
       [&] {
         const std::string before = app(games() + "/Old", "Fifteen", "com.test.fifteen");
         fs::create_directories(games() + "/New");
         moved = games() + "/New/Fifteen.app";
         fs::rename(before, moved);
         return ready("15", before, "com.test.fifteen");
       },
       CLStatusGameReady, true, {}, {}, [&](const CLGame& g) { EXPECT_EQ(g.appPath(), moved); }},
      {"ready, application deleted",
       [&] { return ready("16", games() + "/Gone/Sixteen.app", "com.test.sixteen"); }, CLStatusMissing, true, {},
       {}, [&](const CLGame& g) { EXPECT_EQ(g.appPath(), games() + "/Gone/Sixteen.app"); }},
      {"ready, application in place", [&] { return ready("17", app(games() + "/Here", "Seventeen", ""), ""); },
       CLStatusGameReady, true, {}, {}},
      {"ready, several applications: a moved one repaired, a gone one kept",
       [&] {
         keptEntry = app(games() + "/Multi", "Editor", "com.test.editor");
         const std::string before = app(games() + "/Multi", "Server", "com.test.server");
         movedEntry = games() + "/Multi/Tools/Server.app";
         fs::create_directories(games() + "/Multi/Tools");
         fs::rename(before, movedEntry);
         CLGameRef g = makeGame("18", "Game 18", CLStatusGameReady.data());
         g->setValueForKey("isMultipleBinary", Value(true));
         g->setMultipleBinaryArray(Array{multiAppEntry("Editor", keptEntry, "com.test.editor"),
                                         multiAppEntry("Server", before, "com.test.server"),
                                         multiAppEntry("Client", games() + "/Multi/Client.app", "com.test.client")});
         return g;
       },
       CLStatusGameReady, true, {}, {},
       [&](const CLGame& g) {
         EXPECT_EQ(entryPath(g, 0), keptEntry);
         EXPECT_EQ(entryPath(g, 1), movedEntry);
         EXPECT_EQ(entryPath(g, 2), games() + "/Multi/Client.app");
       }},
      {"missing, application back at its path",
       [&] {
         CLGameRef g = ready("19", app(games() + "/Back", "Nineteen", ""), "");
         g->setStatus(CLStatusMissing);
         return g;
       },
       CLStatusGameReady, true, {}, {}},
  };
  std::vector<CLGameRef> records;
  for (const Case& c : cases) records.push_back(c.make());
  auto list = purchasesWith(records);
  auto ui = std::make_shared<CountingUIController>();
  ui->list = list;
  list->setUIController(ui);

  EXPECT_TRUE(list->checkForBadInstalls());

  const std::vector<CLGameRef> after = list->copyItems();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(records[i]->status(), c.statusAfter);
    EXPECT_EQ(std::find(after.begin(), after.end(), records[i]) != after.end(), c.kept);
    std::error_code ec;
    for (const std::string& f : c.filesLeft) EXPECT_TRUE(fs::exists(fs::symlink_status(f, ec))) << f;
    for (const std::string& f : c.filesGone) EXPECT_FALSE(fs::exists(fs::symlink_status(f, ec))) << f;
    if (c.check) c.check(*records[i]);
  }
  // The kept records keep their order; the dropped ones left before the
  // conversion window was hidden.
  std::vector<CLGameRef> expected;
  for (size_t i = 0; i < cases.size(); ++i)
    if (cases[i].kept) expected.push_back(records[i]);
  EXPECT_EQ(after, expected);
  EXPECT_EQ(ui->hides, 1);
  EXPECT_EQ(ui->countAtHide, expected.size());
  EXPECT_TRUE(alerts.newAlerts().empty());
  EXPECT_GT(list->table->reloads, 0);
  // The audit itself saves nothing.
  EXPECT_FALSE(fs::exists(gamesFile()));
}

TEST_F(AuditTest, AListWithNothingToMendAnswersNo) {
  auto list = purchasesWith({makeGame("1", "Ready", CLStatusGameReady.data()),
                             makeGame("2", "Queued", CLStatusDownloadInitialized.data()),
                             makeGame("3", "Failed install", CLStatusInstallFail.data())});
  auto ui = std::make_shared<CountingUIController>();
  list->setUIController(ui);
  EXPECT_FALSE(list->checkForBadInstalls());
  EXPECT_EQ(list->countItems(), 3u);
  EXPECT_EQ(ui->hides, 1);
}

TEST_F(AuditTest, AListSavedWhileAGameInstalledComesBackWithTheInstallFailedAndIsSavedAtOnce) {
  {
    auto before = purchasesWith({makeGame("1", "Harbour", CLStatusInstallBegin.data())});
    before->saveProfile();
  }
  auto list = std::make_shared<Purchases>();
  list->setUIController(std::make_shared<CountingUIController>());
  list->awakeFromNib();

  ASSERT_EQ(list->countItems(), 1u);
  EXPECT_EQ(list->copyItems()[0]->status(), CLStatusInstallFail);
  Purchases reread;
  reread.loadProfile();
  ASSERT_EQ(reread.countItems(), 1u);
  EXPECT_EQ(reread.copyItems()[0]->status(), CLStatusInstallFail);
}

TEST_F(AuditTest, KeptImagesOfReadyGamesAreDeletedWithTheirChunkFolders) {
  const std::string d = downloads();
  CLGameRef kept = makeGame("1", "Kept", CLStatusGameReady.data());
  kept->setDownloadPath(file(d + "/Kept.dmg", 1000));
  folder(d + "/Kept.dmg.dl", {300, 400});
  CLGameRef paused = makeGame("2", "Paused", CLStatusDownloadStop.data());
  paused->setDownloadPath(file(d + "/Paused.dmg", 50));
  CLGameRef outside = makeGame("3", "Outside", CLStatusGameReady.data());
  outside->setDownloadPath(file(tempPath("Elsewhere/Outside.dmg"), 70));
  auto list = purchasesWith({kept, paused, outside});

  // The chunk folder counts what it holds.
  EXPECT_EQ(list->removeReadyDMGs(), 1700u);

  EXPECT_FALSE(fs::exists(d + "/Kept.dmg"));
  EXPECT_FALSE(fs::exists(d + "/Kept.dmg.dl"));
  EXPECT_EQ(kept->downloadPath(), "");
  EXPECT_TRUE(fs::exists(d + "/Paused.dmg"));
  EXPECT_EQ(paused->downloadPath(), d + "/Paused.dmg");
  // Only the list's download folder is cleaned.
  EXPECT_TRUE(fs::exists(tempPath("Elsewhere/Outside.dmg")));
  EXPECT_EQ(outside->downloadPath(), tempPath("Elsewhere/Outside.dmg"));
  Purchases reread;
  reread.loadProfile();
  ASSERT_EQ(reread.countItems(), 3u);
  EXPECT_EQ(reread.copyItems()[0]->downloadPath(), "");
}

TEST_F(AuditTest, WithNoKeptImagesNothingIsFreedOrSaved) {
  CLGameRef noImage = makeGame("1", "No image", CLStatusGameReady.data());
  CLGameRef imageGone = makeGame("2", "Image gone", CLStatusGameReady.data());
  imageGone->setDownloadPath(downloads() + "/Gone.dmg");
  auto list = purchasesWith({noImage, imageGone});
  EXPECT_EQ(list->removeReadyDMGs(), 0u);
  EXPECT_EQ(imageGone->downloadPath(), downloads() + "/Gone.dmg");
  EXPECT_FALSE(fs::exists(gamesFile()));
}

TEST_F(AuditTest, AbandonedImagesAreTheUnlistedOnesAtTheTopOfTheListsOwnDownloadFolder) {
  const std::string d = downloads();
  CLGameRef listed = makeGame("1", "Listed", CLStatusDownloadStop.data());
  listed->setDownloadPath(file(d + "/Listed.dmg", 11));
  folder(d + "/Listed.dmg.dl", {12});
  file(d + "/Old.dmg", 500);
  folder(d + "/Old.dmg.dl", {120, 80});
  file(d + "/Stray.dmg.dl", 13);
  file(d + "/.Hidden.dmg", 14);
  file(d + "/Upper.DMG", 15);
  file(d + "/notes.txt", 16);
  file(d + "/Sub/Deep.dmg", 17);
  folder(d + "/Sub/Deep.dmg.dl", {18});
  file(demoDownloads() + "/Demo.dmg", 19);
  auto list = purchasesWith({listed});

  EXPECT_EQ(list->removeAbandonedDMGs(), 700u);

  for (const char* gone : {"/Old.dmg", "/Old.dmg.dl"}) EXPECT_FALSE(fs::exists(d + gone)) << gone;
  for (const char* left : {"/Listed.dmg", "/Listed.dmg.dl", "/Stray.dmg.dl", "/.Hidden.dmg", "/Upper.DMG",
                           "/notes.txt", "/Sub/Deep.dmg", "/Sub/Deep.dmg.dl"})
    EXPECT_TRUE(fs::exists(d + left)) << left;
  EXPECT_TRUE(fs::exists(demoDownloads() + "/Demo.dmg"));
  EXPECT_TRUE(fs::exists(gamesFile()));

  // Nothing more to delete: nothing is saved again.
  fs::remove(gamesFile());
  EXPECT_EQ(list->removeAbandonedDMGs(), 0u);
  EXPECT_FALSE(fs::exists(gamesFile()));

  // The demos list cleans its own folder only.
  file(d + "/Other.dmg", 20);
  auto demos = std::make_shared<CLDemoController>();
  EXPECT_EQ(demos->removeAbandonedDMGs(), 19u);
  EXPECT_FALSE(fs::exists(demoDownloads() + "/Demo.dmg"));
  EXPECT_TRUE(fs::exists(d + "/Other.dmg"));
}

TEST_F(AuditTest, AGameIsInstallingWhileARecordBeginsOrFinishesItsInstall) {
  struct Case {
    std::string_view status;
    bool installing;
  } cases[] = {{CLStatusGameReady, false},     {CLStatusInstallBegin, true}, {CLStatusInstallFinish, true},
               {CLStatusInstallFail, false},   {CLStatusDownloadFinish, false}};
  EXPECT_FALSE(purchasesWith({})->isGameInstalling());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    auto list = purchasesWith({makeGame("1", "Ready", CLStatusGameReady.data()), makeGame("2", "B", c.status.data())});
    EXPECT_EQ(list->isGameInstalling(), c.installing);
  }
}

}  // namespace
