// Games played through an outside client against the local store: installed
// clients handed the game, missing ones fetched from "/dl/steam" and
// "/dl/origin" as real compressed cpio archives, unpacked by 7-Zip and started;
// the version refusals, the failures with their sheets, and Cancel.
#include "library/CLSteamDownloader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/CLConfigurationManager.h"
#include "library/CLApplicationRegistry.h"
#include "platform/Log.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "tests/core/StoreClientTest.h"
#include "tests/fixtures/images/CpioArchiveMaker.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/fixtures/store/StoreClientArchives.h"
#include "tests/library/LaunchTestSupport.h"
#include "tests/support/ScriptedAlertWindow.h"

namespace fs = std::filesystem;
using platform::AlertButton;

namespace {

// The progress sheet as the launcher drives it.
struct RecordingSheet : CLSteamDownloadWindowInterface {
  void setIcon(const std::string& name) override { icon = name; }
  void setText(const std::string& t) override { text = t; }
  void setIndeterminate(bool on) override { indeterminate = on; }
  void setDoubleValue(double percent) override { value = percent; }
  void startAnimation() override { animating = true; }
  void stopAnimation() override { animating = false; }
  void beginSheet() override {
    shown = true;
    ++begun;
  }
  void endSheet() override { shown = false; }

  std::string icon, text;
  bool indeterminate = false, animating = false, shown = false;
  double value = -1;
  int begun = 0;
};

struct Client {
  std::string name;        // "Steam"
  std::string identifier;  // its bundle identifier
  std::string storePath;   // "steam"
};
const Client kSteam{"Steam", CLSteamDownloader::kSteamBundleIdentifier, "steam"};
const Client kOrigin{"Origin", CLSteamDownloader::kOriginBundleIdentifier, "origin"};

class SteamDownloaderTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    platform::UserDefaults::resetStandardUserDefaults();
    platform::setTimerSource(platform::makeMainLoopTimerSource(0.001));
    setAdministrator(true);
    CLApplicationRegistry::setSearchRoots(std::vector<std::string>{localApps(), userApps()});
    platform::Workspace::setURLOpenerForTesting([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    downloads = *CLConfigurationManager::defaultManager()->gamesDownloadDirectory();
    launcher = CLSteamDownloader::create();
    launcher->setParentWindow(&window);
    launcher->setSteamDownloadWindow(sheet);
  }
  void TearDown() override {
    launcher.reset();
    EXPECT_TRUE(listtest::settleXMLRPCCalls());
    platform::Workspace::setURLOpenerForTesting(nullptr);
    CLApplicationRegistry::setSearchRoots(std::nullopt);
    platform::setTimerSource(nullptr);
    platform::UserDefaults::resetStandardUserDefaults();
    StoreClientTest::TearDown();
  }

  // Only an administrator may write to the local Applications folder; the
  // manager learns who the user is when it is made.
  void setAdministrator(bool administrator) {
    auto environment = CLConfigurationManager::standardEnvironment();
    environment.localApplications = tempPath("opt", true);
    environment.userApplications = tempPath("Applications");
    environment.isAdministrator = [administrator] { return administrator; };
    CLConfigurationManager::resetDefaultManager(environment);
  }
  std::string localApps() { return tempPath("opt"); }
  std::string userApps() { return tempPath("Applications"); }

  static CLGameRef game(const std::string& productID, const std::string& appType, const std::string& steamID = "") {
    CLGameRef g = listtest::makeGame(productID, "Harbour Lights", "", "", appType);
    g->setIsAccountGame(true);
    if (!steamID.empty()) {
      platform::Dictionary record{{"steamID", platform::Value(steamID)}};
      g->updateWithXMLRPCDictionary(record);
    }
    return g;
  }

  // The client's bundle inside `folder`; its program records how it was run
  // in <folder>/<Name>.launched. Steam's program is its start script.
  std::string clientBundle(const std::string& folder, const Client& client) {
    return testimages::makeGameBundle(
        folder, {.name = client.name, .identifier = client.identifier,
                 .executable = client.name == "Steam" ? "steam.sh" : ""});
  }
  // A compressed cpio archive of the client's bundle and something beside it,
  // served under `fileName` behind the client's store address.
  void serveArchive(const Client& client, const std::string& fileName, bool withBundle = true) {
    const std::string folder = tempPath("pack-" + fileName, true);
    if (withBundle) clientBundle(folder, client);
    fs::create_directories(folder + "/Extras");
    std::ofstream(folder + "/Extras/readme.txt") << "beside the client";
    const std::string archive = tempPath(fileName);
    std::string error;
    ASSERT_TRUE(testimages::makeCpgz(folder, archive, &error)) << error;
    fs::remove_all(folder);
    teststore::addClientArchive(store, client.storePath, fileName, {.sourcePath = archive});
  }
  void play(const Client& client, const CLGameRef& g) {
    if (client.name == "Steam")
      launcher->launchOrDownloadSteam(g);
    else
      launcher->launchOrDownloadOrigin(g);
  }
  bool idle() const { return !launcher->isDownloading() && !launcher->isUnpacking() && !launcher->pendingGame(); }
  bool waitUntilIdle() {
    return testsupport::runMainLoopUntil([&] { return idle() && !sheet->shown; }, 60);
  }
  // What is left in the games download folder.
  std::vector<std::string> downloadsLeft() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(downloads)) out.push_back(e.path().filename().string());
    return out;
  }
  size_t clientRequests() const {
    size_t n = 0;
    for (const auto& r : store.requests())
      if (r.path.starts_with("/dl/")) ++n;
    return n;
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& c : window.shown) out.push_back(c.title);
    return out;
  }

  std::string downloads;
  std::vector<std::string> opened;
  testsupport::ScriptedAlertWindow window;
  std::shared_ptr<RecordingSheet> sheet = std::make_shared<RecordingSheet>();
  std::shared_ptr<CLSteamDownloader> launcher;
};

}  // namespace

TEST_F(SteamDownloaderTest, AnInstalledClientIsHandedTheGameAndTheLaunchReported) {
  struct Case {
    Client client;
    std::string steamID;
    std::string url;  // what the address opener gets; "" for none
    bool refusedIDLogged;
  };
  const Case cases[] = {
      {kSteam, "440", "steam://run/440", false},
      {kSteam, "", "steam://run/0", false},
      {kSteam, "440/../../x;rm", "steam://run/0", true},
      {kOrigin, "440", "", false},
  };
  int product = 2000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client.name + " " + c.steamID);
    const std::string folder = tempPath("Applications/" + c.client.name + std::to_string(product), true);
    const std::string app = clientBundle(folder, c.client);
    opened.clear();
    window.shown.clear();
    store.clearRequests();
    platform::LogCapture log;
    const std::string id = std::to_string(++product);
    play(c.client, game(id, c.client.name == "Steam" ? "S" : "O", c.steamID));

    if (c.url.empty()) {
      EXPECT_TRUE(testsupport::runMainLoopUntil(
          [&] { return testimages::launchedLines(folder, c.client.name) == "launched \n"; }, 30));
      EXPECT_TRUE(opened.empty());
      EXPECT_TRUE(log.contains("Launching Origin"));
    } else {
      EXPECT_EQ(opened, std::vector<std::string>{c.url});
      EXPECT_TRUE(log.contains("Launching Steam with URL " + c.url));
      EXPECT_EQ(testimages::launchedLines(folder, c.client.name), "");
    }
    EXPECT_EQ(log.contains("is not a number"), c.refusedIDLogged);
    auto reports = listtest::launchReports(store);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].parameters.at(0), id);
    EXPECT_TRUE(window.shown.empty());
    EXPECT_EQ(clientRequests(), 0u);
    EXPECT_TRUE(idle());
    fs::remove_all(app);
  }
}

TEST_F(SteamDownloaderTest, AMissingClientIsDownloadedUnpackedAndStartedWithTheGame) {
  struct Case {
    std::string name;
    Client client;
    std::string fileName;  // what the store's redirect names
    std::string steamID;
    bool administrator;
    std::string launched;  // what the client's program was given
  };
  const Case cases[] = {
      {"steam", kSteam, "Steam.cpgz", "440", true, "launched -applaunch 440\n"},
      {"steam without an ID", kSteam, "Steam.cpgz", "", true, "launched -applaunch 0\n"},
      {"steam with a hostile ID", kSteam, "Steam.cpgz", "1;reboot", true, "launched -applaunch 0\n"},
      {"steam under another name", kSteam, "SteamSetup-2.1.cpgz", "570", true, "launched -applaunch 570\n"},
      {"steam for a user", kSteam, "Steam.cpgz", "10", false, "launched -applaunch 10\n"},
      {"origin", kOrigin, "Origin.cpgz", "", true, "launched \n"},
      {"origin for a user", kOrigin, "Origin.cpgz", "", false, "launched \n"},
  };
  int product = 3000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setAdministrator(c.administrator);
    const std::string target = c.administrator ? localApps() : userApps();
    const std::string other = c.administrator ? userApps() : localApps();
    serveArchive(c.client, c.fileName);
    window.shown.clear();
    *sheet = RecordingSheet{};
    store.clearRequests();
    platform::LogCapture log;
    const std::string id = std::to_string(++product);
    CLGameRef g = game(id, c.client.name == "Steam" ? "S" : "O", c.steamID);
    play(c.client, g);

    ASSERT_EQ(titles(), std::vector<std::string>{c.client.name + " Not Found"});
    EXPECT_EQ(window.shown[0].alternateButton, std::optional<std::string>("Cancel"));
    EXPECT_EQ(launcher->pendingGame(), g);
    EXPECT_EQ(sheet->icon, c.client.name == "Steam" ? "steam" : "origin");
    EXPECT_NE(sheet->text.find("Please wait while the " + c.client.name), std::string::npos);
    EXPECT_EQ(launcher->downloadBytesExpected(), c.client.name == "Steam" ? CLSteamDownloader::kSteamSizeEstimate
                                                                          : CLSteamDownloader::kOriginSizeEstimate);
    window.press(AlertButton::Default);
    EXPECT_TRUE(sheet->shown);
    EXPECT_TRUE(launcher->isDownloading());

    ASSERT_TRUE(testsupport::runMainLoopUntil(
        [&] { return testimages::launchedLines(target, c.client.name) == c.launched; }, 60))
        << testimages::launchedLines(target, c.client.name);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(window.shown.size(), 1u);
    EXPECT_FALSE(sheet->shown);
    EXPECT_EQ(sheet->value, 0);
    EXPECT_FALSE(sheet->animating);
    // The store's HTTPS side was asked, and only the client's bundle landed.
    ASSERT_FALSE(store.requests().empty());
    EXPECT_TRUE(store.requests()[0].https);
    EXPECT_TRUE(fs::is_directory(target + "/" + c.client.name + ".app"));
    EXPECT_FALSE(fs::exists(target + "/Extras"));
    EXPECT_FALSE(fs::exists(other + "/" + c.client.name + ".app"));
    EXPECT_TRUE(downloadsLeft().empty()) << downloadsLeft().front();
    EXPECT_TRUE(log.contains("Beginning " + c.client.name + " download..."));
    EXPECT_TRUE(log.contains("Launching " + c.client.name + "..."));
    auto reports = listtest::launchReports(store);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].parameters.at(0), id);
    fs::remove_all(target + "/" + c.client.name + ".app");
    fs::remove(testimages::launchedMarkerPath(target, c.client.name));
  }
}

TEST_F(SteamDownloaderTest, OldSystemsAreRefusedBeforeAnythingIsLookedUp) {
  struct Case {
    Client client;
    CLSystemVersion version;
    bool refused;
  };
  const Case cases[] = {
      {kSteam, {10, 6, 0}, true},   {kSteam, {10, 6, 2}, true},   {kSteam, {10, 6, 3}, false},
      {kSteam, {10, 5, 8}, false},  {kOrigin, {10, 6, 7}, true},  {kOrigin, {10, 5, 9}, true},
      {kOrigin, {10, 6, 8}, false}, {kOrigin, {10, 7, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client.name + " " + std::to_string(c.version.minor) + "." + std::to_string(c.version.bugFix));
    launcher->setSystemVersionProvider([v = c.version] { return v; });
    window.shown.clear();
    play(c.client, game("4001", c.client.name == "Steam" ? "S" : "O", "440"));
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].title, c.client.name + (c.refused ? " Minimum Requirements" : " Not Found"));
    EXPECT_EQ(window.shown[0].alternateButton.has_value(), !c.refused);
    EXPECT_EQ(launcher->pendingGame() != nullptr, !c.refused);
    // Declining the offer downloads nothing either.
    if (!c.refused) window.press(AlertButton::Alternate);
    EXPECT_TRUE(idle());
  }
  // Without a provider the reported system passes both.
  launcher->setSystemVersionProvider(nullptr);
  window.shown.clear();
  play(kOrigin, game("4002", "O"));
  EXPECT_EQ(titles(), std::vector<std::string>{"Origin Not Found"});
  window.press(AlertButton::Alternate);
  testsupport::runMainLoopUntil([] { return false; }, 0.2);
  EXPECT_EQ(clientRequests(), 0u);
  EXPECT_TRUE(sheet->begun == 0);
}

TEST_F(SteamDownloaderTest, ADownloadThatFailsShowsTheDownloadErrorAndLeavesNothing) {
  // No archive is registered: the redirect leads to a file the store does not have.
  platform::LogCapture log;
  play(kSteam, game("5001", "S", "440"));
  window.press(AlertButton::Default);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return window.shown.size() == 2; }, 60));
  const auto& alert = window.shown[1];
  EXPECT_EQ(alert.title, "Steam Download Error");
  EXPECT_TRUE(alert.critical);
  EXPECT_NE(alert.message.find("downloading the Steam software ("), std::string::npos) << alert.message;
  EXPECT_EQ(alert.message.find("(%@)"), std::string::npos);
  EXPECT_TRUE(waitUntilIdle());
  EXPECT_FALSE(sheet->shown);
  EXPECT_TRUE(downloadsLeft().empty());
  EXPECT_TRUE(listtest::launchReports(store).empty());
}

TEST_F(SteamDownloaderTest, AnArchiveThatCannotBeUnpackedShowsTheInstallError) {
  struct Case {
    std::string name;
    std::function<void()> serve;
  };
  const Case cases[] = {
      {"not compressed",
       [&] {
         const std::string junk = tempPath("junk.cpgz");
         std::ofstream(junk) << std::string(4000, 'x');
         teststore::addClientArchive(store, "steam", "Steam.cpgz", {.sourcePath = junk});
       }},
      {"without the client", [&] { serveArchive(kSteam, "Steam.cpgz", false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.serve();
    window.shown.clear();
    play(kSteam, game("6001", "S", "440"));
    window.press(AlertButton::Default);
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return window.shown.size() == 2; }, 60));
    EXPECT_EQ(window.shown[1].title, "Steam Install Error");
    EXPECT_TRUE(window.shown[1].critical);
    EXPECT_NE(window.shown[1].message.find("(the download could not be unzipped)"), std::string::npos);
    EXPECT_TRUE(idle());
    EXPECT_FALSE(sheet->shown);
    EXPECT_TRUE(downloadsLeft().empty()) << downloadsLeft().front();
    EXPECT_FALSE(fs::exists(localApps() + "/Steam.app"));
    EXPECT_FALSE(fs::exists(localApps() + "/Extras"));
  }
  EXPECT_TRUE(listtest::launchReports(store).empty());
}

TEST_F(SteamDownloaderTest, AJoinThatCannotBeWrittenShowsTheInstallError) {
  serveArchive(kSteam, "Steam.cpgz");
  // A folder where the joined archive belongs.
  fs::create_directories(downloads + "/Steam.cpgz/in the way");
  play(kSteam, game("6101", "S", "440"));
  window.press(AlertButton::Default);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return window.shown.size() == 2; }, 60));
  EXPECT_EQ(window.shown[1].title, "Steam Install Error");
  EXPECT_NE(window.shown[1].message.find("(the download could not be written to disk)"), std::string::npos);
  EXPECT_TRUE(waitUntilIdle());
  EXPECT_FALSE(fs::exists(localApps() + "/Steam.app"));
}

TEST_F(SteamDownloaderTest, CancelStopsTheDownloadAndASecondRequestWaitsMeanwhile) {
  serveArchive(kSteam, "Steam.cpgz");
  // The file's chunks are held back until the test is over.
  store.switches().set(teststore::kSwitchStall, 1000);
  store.switches().set(teststore::kSwitchStallMs, 60000);
  CLGameRef first = game("7001", "S", "440");
  play(kSteam, first);
  window.press(AlertButton::Default);
  EXPECT_TRUE(sheet->indeterminate);
  EXPECT_TRUE(sheet->animating);
  // Chunks start: the bar has its size, the archive's own rather than the estimate.
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !sheet->indeterminate; }, 60));
  EXPECT_NE(launcher->downloadBytesExpected(), CLSteamDownloader::kSteamSizeEstimate);
  EXPECT_GT(launcher->downloadBytesExpected(), 0);

  platform::LogCapture log;
  play(kSteam, game("7002", "S", "570"));
  play(kOrigin, game("7003", "O"));
  EXPECT_EQ(window.shown.size(), 1u);
  EXPECT_EQ(launcher->pendingGame(), first);
  EXPECT_EQ(log.count("is not offered while Steam is being installed"), 2u);

  launcher->onActionSteamDownloadCancel(sheet.get());
  EXPECT_TRUE(idle());
  EXPECT_FALSE(sheet->shown);
  EXPECT_FALSE(sheet->animating);
  testsupport::runMainLoopUntil([] { return false; }, 0.3);
  EXPECT_TRUE(downloadsLeft().empty()) << downloadsLeft().front();
  EXPECT_EQ(window.shown.size(), 1u);
  EXPECT_FALSE(fs::exists(localApps() + "/Steam.app"));
  // Idle again: the next request asks anew.
  play(kSteam, game("7004", "S", "440"));
  EXPECT_EQ(window.shown.size(), 2u);
  window.press(AlertButton::Alternate);
}

TEST(SteamDownloaderRules, SteamIDsAreDigitsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"440", "440"}, {"0012", "0012"}, {"", "0"}, {"-1", "0"}, {"44 0", "0"}, {"%2e%2e", "0"}, {"4\n4", "0"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CLSteamDownloader::safeSteamID(in), out) << in;
}
