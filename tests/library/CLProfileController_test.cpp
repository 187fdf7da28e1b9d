// The purchases list with real files: playing (the publisher setting, the
// chooser, the installer question, a missing game, "Game Not Ready"), games
// with their own installer opened from real disk images extracted by 7-Zip,
// locating the installed game, the owner check of reinstalls, taking over a
// bought demo's files, its notifications and the detaches at quit. The lists
// it calls that are not built here (demos, account games, the chooser, the
// main window, the locate panel) are fakes.
#include "library/CLProfileController.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/CLAlertManager.h"
#include "core/CLUserManager.h"
#include "core/WebPageProtocol.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLApplicationRegistry.h"
#include "library/CLLibraryNotifications.h"
#include "library/CLPublisherPreference.h"
#include "platform/DiskImage.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "tests/library/InstallTestSupport.h"
#include "tests/library/ListFakes.h"
#include "tests/library/ListTestSupport.h"
#include "tests/library/ProfileControllerTestSupport.h"
#include "tests/library/PollingWait.h"

namespace fs = std::filesystem;
using installtest::ImageItem;
using listtest::makeGame;
using listtest::Purchases;
using listtest::waitUntilPolled;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// The account games list, as far as the owner check asks it.
class FakeAccountList : public listtest::TestList, public CLPreOrderControllerInterface {
 public:
  FakeAccountList() : TestList("", "FakeAccountDataType") {}
  bool isProfileListPopulated() const override { return populated; }
  bool containsProfiledGameWithProductID(const std::string& p) const override { return products.count(p) > 0; }
  void updatePreOrders() override {}
  void updatePreOrdersFromGUI() override {}
  void installWithProductID(const std::string&) override {}
  void installWithProductDict(const CLGameRef&) override {}
  void findWithProductDict(const CLGameRef&) override {}
  void showManualWithProductDict(const CLGameRef&) override {}
  void viewWithProductDict(const CLGameRef&) override {}
  void whatsThisWithProductDict(const CLGameRef&) override {}
  bool populated = false;
  std::set<std::string> products;
};

class FakeChooser : public CLMultipleBinaryTableViewControllerInterface {
 public:
  void displayMultiBinSheetWithArray(const Array& entries, const CLGameRef& game) override {
    shown.push_back({entries, game});
  }
  std::vector<std::pair<Array, CLGameRef>> shown;
};

std::string fileURL(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string url = uri;
  g_free(uri);
  return url;
}

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
  return names;
}

// The panel as the user answers it: the test completes it.
class FakeLocatePanel : public CLLocatePanelPresenter {
 public:
  void beginSheet(const CLLocatePanelOptions& o, Completion c) override {
    options = o;
    completion = std::move(c);
    ++begun;
  }
  void answer(int response, const std::string& path) {
    Completion c = std::move(completion);
    c(response, path);
  }
  CLLocatePanelOptions options;
  Completion completion;
  int begun = 0;
};

class FakeUIController : public CLUIControllerHook {
 public:
  using CLUIControllerHook::didUpdateData;
  int currentView() const override { return 0; }
  void switchMainView(int view, const std::optional<std::string>& url, bool fromSidebar) override {
    switches.push_back(std::to_string(view) + " " + url.value_or("(none)") + (fromSidebar ? " sidebar" : ""));
  }
  platform::PageLoader* defaultWebView() const override { return nullptr; }
  void showManualWindowForURLString(const std::string&) override {}
  void hidePartialDownloadConversionWindow() override {}
  bool isCloudGamesToggleOn() const override { return true; }
  std::vector<std::string> switches;
};

struct HeardFailures {
  HeardFailures() {
    scope.add(CLInstallFail, Value(), [this](const platform::Notification& n) {
      heard.push_back({n.object.object(), n.userInfo.get(CLProductDict).objectAs<CLGame>()});
    });
  }
  std::vector<std::pair<platform::ObjectRef, CLGameRef>> heard;
  platform::ObserverScope scope;
};

class ProfileControllerTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    CLApplicationRegistry::setSearchRoots(std::vector<std::string>{applications()});
    for (const auto& a : CLAlertManager::panelManager()->queuedAlerts()) alertsBefore_.insert(a.get());
    list = std::make_shared<Purchases>();
    list->setDemoController(demos);
    list->setPreOrderController(account);
    list->setMultipleBinaryController(chooser);
    list->setLocatePanel(panel);
    list->setUIController(ui);
  }
  void TearDown() override {
    EXPECT_TRUE(installtest::waitForDetaches());
    CLApplicationRegistry::setSearchRoots(std::nullopt);
    ListTest::TearDown();
  }

  std::string applications() { return tempPath("Applications", true); }
  std::string downloads() { return *CLConfigurationManager::defaultManager()->gamesDownloadDirectory(); }
  std::string gamesFolder() { return *CLConfigurationManager::defaultManager()->gamesInstallDirectory(); }

  // A game that brings its own installer, downloaded as <Downloads>/Harbour.dmg.
  CLGameRef selfInstaller(std::string_view status = CLStatusDownloadFinish, const std::string& appType = "I") {
    CLGameRef g = makeGame("1001", "Harbour Lights", status.data(), "", appType);
    g->setDownloadPath(downloads() + "/Harbour.dmg");
    list->setItems({g});
    return g;
  }
  // The list as the next launch reads it.
  CLGameRef saved() {
    CLProfileController reread;
    reread.loadProfile();
    auto items = reread.copyItems();
    return items.size() == 1 ? items[0] : nullptr;
  }

  struct Alert {
    std::string title, message, defButton;
    std::optional<std::string> alt, other;
    bool critical;
    std::string selector;
    platform::ObjectRef delegate;
    Value arg;
  };
  std::vector<Alert> newAlerts() {
    std::vector<Alert> out;
    for (const auto& a : CLAlertManager::panelManager()->queuedAlerts())
      if (alertsBefore_.insert(a.get()).second)
        out.push_back({a->mTitle, a->mMsg, a->mDefButton, a->mAltButton, a->mOthButton, a->mIsCritical, a->mSelector,
                       a->mDelegate, a->mArg});
    return out;
  }
  std::vector<std::string> newAlertTitles() {
    std::vector<std::string> out;
    for (const Alert& a : newAlerts()) out.push_back(a.title);
    return out;
  }

  std::shared_ptr<listtest::FakeDemoList> demos = std::make_shared<listtest::FakeDemoList>("", "FakeDemoDataType");
  std::shared_ptr<FakeAccountList> account = std::make_shared<FakeAccountList>();
  std::shared_ptr<FakeChooser> chooser = std::make_shared<FakeChooser>();
  std::shared_ptr<FakeLocatePanel> panel = std::make_shared<FakeLocatePanel>();
  std::shared_ptr<FakeUIController> ui = std::make_shared<FakeUIController>();
  std::shared_ptr<Purchases> list;
  std::set<const CLAlertManagerContextInfo*> alertsBefore_;
};

// ---- Set-up, row menu, actions by name ----

TEST_F(ProfileControllerTest, IsThePurchasesListAndNeverOffersBuy) {
  EXPECT_EQ(list->description(), *CLConfigurationManager::defaultManager()->gamesPlistDirectory() + "/Games.plist");
  EXPECT_EQ(list->tableViewDataType(), "ProfileTableViewDataType");
  CLGameRef game = makeGame("1001", "Harbour Lights", CLStatusGameReady.data());
  list->setItems({game});
  list->saveProfile();
  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->title(), "Harbour Lights");

  CLRowMenuItem buy{kCLRowMenuTagBuy, "Buy"};
  EXPECT_FALSE(list->validateBuyMenuItem(buy, game));
  EXPECT_EQ(buy.title, "Already Purchased");
  EXPECT_TRUE(list->respondsToAction("selfInstallerAlertResponse:"));
  EXPECT_TRUE(list->respondsToAction("onActionPlay:"));
  EXPECT_FALSE(list->respondsToAction("noSuchAction:"));
}

// ---- Playing ----

TEST_F(ProfileControllerTest, PlayTakesTheStepsOfTheRecordsKind) {
  const std::string harbour = testimages::makeGameBundle(gamesFolder() + "/Harbour", {.name = "Harbour"});
  const std::string config = platform::UserDefaults::standardUserDefaults().folder();
  const Array entries{Value(Dictionary{{std::string(CLMultiAppTitle), Value("Editor")}, {std::string(CLMultiAppPath), Value(harbour)}})};
  struct Case {
    const char* name;
    std::string_view status;
    std::string appType = "A";
    std::string publisherID = "";
    std::string searchBundleID = "";
    bool multiple = false;
    Array entries = {};
    // What follows.
    bool launched = false;
    std::vector<std::string> alerts = {};
    bool chooser = false;
    std::string_view statusAfter = {};
    bool preferenceWritten = false;
  } cases[] = {
      {"ready, publisher 3", CLStatusGameReady, "A", "3", "com.example.harbour", false, {}, true, {}, false,
       CLStatusGameReady, true},
      {"ready, publisher 3 without a bundle identifier", CLStatusGameReady, "A", "3", "", false, {}, true, {}, false,
       CLStatusGameReady},
      {"ready, another publisher", CLStatusGameReady, "A", "4", "com.example.harbour", false, {}, true, {}, false,
       CLStatusGameReady},
      {"ready with several applications", CLStatusGameReady, "A", "3", "com.example.harbour", true, entries, false, {},
       true, CLStatusGameReady, true},
      {"several applications without a chooser list", CLStatusGameReady, "A", "", "", true, {}, false,
       {"Game Not Ready"}, false, CLStatusGameReady},
      {"own installer downloaded", CLStatusDownloadFinish, "I", "", "", false, {}, false,
       {"Additional Installation Needed"}, false, CLStatusDownloadFinish},
      {"own installer started", CLStatusInstallBegin, "J", "", "", false, {}, false, {"Additional Installation Needed"},
       false, CLStatusInstallBegin},
      {"missing and found again: ready, not launched", CLStatusMissing, "A", "", "", false, {}, false, {}, false,
       CLStatusGameReady},
      {"missing with several applications", CLStatusMissing, "A", "", "", true, entries, false, {"Game Not Ready"},
       false, CLStatusMissing},
      {"still downloading", CLStatusDownloadStart, "A", "", "", false, {}, false, {"Game Not Ready"}, false,
       CLStatusDownloadStart},
      {"an own-installer game not yet downloaded", CLStatusDownloadStart, "I", "", "", false, {}, false,
       {"Game Not Ready"}, false, CLStatusDownloadStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(testimages::launchedMarkerPath(fs::path(harbour).parent_path().string(), "Harbour"));
    fs::remove(platform::UserDefaults("com.example.harbour").pathForDomain("com.example.harbour"));
    const std::set<std::string> configBefore = namesIn(config);
    CLGameRef game = makeGame("1001", "Harbour Lights", c.status.data(), "", c.appType);
    game->setAppPath(harbour);
    game->setValueForKey("publisherID", Value(c.publisherID));
    game->setValueForKey("searchBundleID", Value(c.searchBundleID));
    game->setValueForKey("isMultipleBinary", Value(c.multiple));
    game->setMultipleBinaryArray(c.entries);
    list->setItems({game});
    chooser->shown.clear();
    const int reloads = list->table->reloads;

    list->playWithProductDict(game);

    if (c.launched)
      EXPECT_TRUE(waitUntilPolled([&] { return testimages::launchedLines(gamesFolder() + "/Harbour", "Harbour") != ""; }));
    else
      EXPECT_EQ(testimages::launchedLines(gamesFolder() + "/Harbour", "Harbour"), "");
    std::vector<Alert> alerts = newAlerts();
    std::vector<std::string> titles;
    for (const Alert& a : alerts) titles.push_back(a.title);
    EXPECT_EQ(titles, c.alerts);
    EXPECT_EQ(chooser->shown.size(), c.chooser ? 1u : 0u);
    if (c.chooser && !chooser->shown.empty()) {
      EXPECT_EQ(chooser->shown[0].first, c.entries);
      EXPECT_EQ(chooser->shown[0].second, game);
    }
    EXPECT_EQ(game->status(), c.statusAfter);
    if (c.status == CLStatusMissing && c.statusAfter == CLStatusGameReady) {
      EXPECT_GT(list->table->reloads, reloads);
      ASSERT_TRUE(saved());
      EXPECT_EQ(saved()->status(), CLStatusGameReady);
    }
    const std::string domainFile = platform::UserDefaults("com.example.harbour").pathForDomain("com.example.harbour");
    EXPECT_EQ(fs::exists(domainFile), c.preferenceWritten);
    if (!c.preferenceWritten) {
      EXPECT_EQ(namesIn(config), configBefore);
    }
    if (!alerts.empty() && alerts[0].title == "Game Not Ready") {
      EXPECT_EQ(alerts[0].message,
                "The game you selected is not ready for launch. Please verify that the game is properly installed.");
      EXPECT_EQ(alerts[0].defButton, "OK");
    }
    if (!alerts.empty() && alerts[0].title == "Additional Installation Needed") {
      const Alert& a = alerts[0];
      EXPECT_EQ(a.message,
                "Harbour Lights comes with its own Installer program. Click the Install button below to start the "
                "installation process.\n\nOnce installation is complete, return to this window and click the Find "
                "button to locate the game and add it to the My Games list.");
      EXPECT_EQ(a.defButton, "Install");
      EXPECT_EQ(a.alt, std::optional<std::string>("Find"));
      EXPECT_EQ(a.other, std::optional<std::string>("Cancel"));
      EXPECT_FALSE(a.critical);
      EXPECT_EQ(a.selector, "selfInstallerAlertResponse:");
      EXPECT_EQ(a.delegate, list);
      EXPECT_EQ(a.arg.objectAs<CLGame>(), game);
    }
  }
}

TEST_F(ProfileControllerTest, ThePublisherSettingGoesOnlyIntoAPlainDomain) {
  struct Case {
    const char* name;
    std::string publisherID;
    std::string searchBundleID;
    bool written;
    bool logged;
  } cases[] = {
      {"reverse-DNS name", "3", "com.example-games.Harbour2", true, false},
      {"climbs out", "3", "../x", false, true},
      {"a folder", "3", "com/x", false, true},
      {"a space", "3", "com.example harbour", false, true},
      {"only dots", "3", "..", false, true},
      {"no bundle identifier", "3", "", false, false},
      {"another publisher", "30", "com.example.other", false, false},
  };
  const std::string config = platform::UserDefaults::standardUserDefaults().folder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLGameRef game = makeGame("1001", "Harbour Lights", CLStatusGameReady.data());
    game->setValueForKey("publisherID", Value(c.publisherID));
    game->setValueForKey("searchBundleID", Value(c.searchBundleID));
    platform::LogCapture log;
    EXPECT_EQ(CLDisablePublisherAdvertisementForGame(*game), c.written);
    EXPECT_EQ(log.contains("Not writing the publisher setting of Harbour Lights"), c.logged);
    if (c.written) {
      auto domain = platform::readPropertyListFile(config + "/" + c.searchBundleID + ".plist");
      ASSERT_TRUE(domain && domain->dictionary());
      EXPECT_EQ(domain->dictionary()->get("0"), Value(1));
    }
  }
  EXPECT_FALSE(fs::exists(fs::path(config).parent_path() / "x.plist"));
  // The game's own keys stay beside the setting.
  platform::UserDefaults game("com.example.kept");
  game.setString("other", "mine");
  ASSERT_TRUE(game.synchronize());
  CLGameRef kept = makeGame("1002", "Kept", CLStatusGameReady.data());
  kept->setValueForKey("publisherID", Value("3"));
  kept->setValueForKey("searchBundleID", Value("com.example.kept"));
  EXPECT_TRUE(CLDisablePublisherAdvertisementForGame(*kept));
  auto domain = platform::readPropertyListFile(game.pathForDomain("com.example.kept"));
  ASSERT_TRUE(domain && domain->dictionary());
  EXPECT_EQ(domain->dictionary()->get("mine"), Value("other"));
  EXPECT_EQ(domain->dictionary()->get("0"), Value(1));
}

// ---- Games with their own installer ----

TEST_F(ProfileControllerTest, TheInstallerFromTheDiskImageAndItsFailures) {
  const std::string setupProgram = "Setup.app/Contents/MacOS/Setup";
  struct Case {
    const char* name;
    std::vector<ImageItem> items;
    testimages::ImageFormat format = testimages::ImageFormat::Tar;
    bool damaged = false;
    bool openAnswer = true;
    // What follows: 0 for success.
    int error = 0;
    bool launched = false;
    std::string opened = "";  // the item opened with the desktop, inside the mount point
  } cases[] = {
      {"an installer application", {{ImageItem::App, "Setup.app"}, {ImageItem::Link, "Applications", "/Applications"}},
       testimages::ImageFormat::Tar, false, true, 0, true},
      {"an installer application without exec bits", {{ImageItem::App, "Setup.app"}}, testimages::ImageFormat::ISO,
       false, true, 0, true},
      {"a package before an application", {{ImageItem::App, "Setup.app"}, {ImageItem::Folder, "Harbour Installer.pkg"}},
       testimages::ImageFormat::Tar, false, true, 0, false, "Harbour Installer.pkg"},
      {"a package nothing opens", {{ImageItem::File, "Harbour.mpkg"}}, testimages::ImageFormat::Tar, false, false,
       kCL_Err_InstallerOpenFailed, false, "Harbour.mpkg"},
      {"a damaged image", {}, testimages::ImageFormat::Tar, true, true, kCL_Err_InstallerMountFailed},
      {"no installer in the image", {{ImageItem::File, "Read Me.txt"}}, testimages::ImageFormat::Tar, false, true,
       kCL_Err_InstallerNotFound},
      {"an installer application that cannot start",
       {{ImageItem::App, "Setup.app"}, {ImageItem::File, setupProgram, "#!/nonexistent/interpreter\n"}},
       testimages::ImageFormat::Tar, false, true, kCL_Err_InstallerAppFailed},
  };
  const std::map<int, std::string> messages = {
      {208, "The downloaded .dmg file for this game could not be opened (err=208).\n\nPlease locate the game in the My "
            "Games list and click \"Launch Installer\" to try again. If the problem persists quit Varnholt and "
            "restart your Macintosh before trying again."},
      {209, "The installer application could not be started (err=209).\n\nPlease locate the game in the My Games list "
            "and click \"Launch Installer\" to try again. If the problem persists quit Varnholt and restart your "
            "Macintosh before trying again."},
      {210, "The installer package could not be opened (err=210).\n\nPlease locate the game in the My Games list and "
            "click \"Launch Installer\" to try again. If the problem persists quit Varnholt and restart your Macintosh "
            "before trying again."},
      {211, "The installer for this game could not be found (err=211).\n\nPlease locate the game in the My Games list "
            "and click \"Launch Installer\" to try again. If the problem persists quit Varnholt and restart your "
            "Macintosh before trying again."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLGameRef game = selfInstaller();
    const std::string image = game->downloadPath();
    fs::remove_all(image);
    if (c.damaged) {
      fs::create_directories(downloads());
      std::ofstream(image) << "not an image";
    } else {
      installtest::makeImage(tempPath("scratch" + std::to_string(n++), true), image, c.items, c.format);
    }
    fs::create_directories(image + ".dl");
    list->opened.clear();
    list->openAnswer = c.openAnswer;
    HeardFailures failures;
    platform::LogCapture log;

    // The question's Install button.
    ASSERT_TRUE(list->performAction("selfInstallerAlertResponse:", Value(Array{Value(1), Value(game)})));
    const std::string mountPoint = game->mountPoint();
    EXPECT_TRUE(platform::DiskImage::isMountPointPath(mountPoint));
    EXPECT_TRUE(list->isMountingInstaller(game));
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
      return !list->isMountingInstaller(game) && (c.error == 0 || !failures.heard.empty());
    }));
    EXPECT_EQ(game->mountPoint(), mountPoint);
    EXPECT_TRUE(log.contains("Self Installation beginning for: Harbour Lights"));
    EXPECT_TRUE(log.contains("Self Installation ending for: Harbour Lights"));
    EXPECT_FALSE(log.contains("removing previous mount point"));
    if (c.launched)
      EXPECT_TRUE(waitUntilPolled([&] { return testimages::launchedLines(mountPoint, "Setup") == "launched \n"; }));
    else
      EXPECT_EQ(testimages::launchedLines(mountPoint, "Setup"), "");
    if (c.opened.empty())
      EXPECT_TRUE(list->opened.empty());
    else
      EXPECT_EQ(list->opened, std::vector<std::string>{mountPoint + "/" + c.opened});

    CLGameRef file = saved();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->mountPoint(), mountPoint);
    if (c.error == 0) {
      EXPECT_EQ(game->status(), CLStatusInstallBegin);
      EXPECT_EQ(file->status(), CLStatusInstallBegin);
      EXPECT_TRUE(fs::is_directory(mountPoint));
      EXPECT_FALSE(fs::exists(image + ".dl"));
      EXPECT_TRUE(newAlerts().empty());
      EXPECT_TRUE(failures.heard.empty());
    } else {
      EXPECT_EQ(game->status(), CLStatusDownloadFinish);
      EXPECT_EQ(file->status(), CLStatusDownloadFinish);
      EXPECT_TRUE(fs::exists(image + ".dl"));
      EXPECT_TRUE(log.contains("Self Installation error " + std::to_string(c.error) + " for Harbour Lights"));
      std::vector<Alert> alerts = newAlerts();
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0].title, "A problem occurred while installing Harbour Lights");
      EXPECT_EQ(alerts[0].message, messages.at(c.error));
      EXPECT_EQ(alerts[0].defButton, "OK");
      EXPECT_FALSE(alerts[0].critical);
      ASSERT_EQ(failures.heard.size(), 1u);
      EXPECT_EQ(failures.heard[0].first, list);
      EXPECT_EQ(failures.heard[0].second, game);
      if (c.error == kCL_Err_InstallerMountFailed) {
        EXPECT_FALSE(fs::exists(mountPoint));
      }
    }
    if (fs::exists(mountPoint)) platform::DiskImage::detachAndWait(mountPoint);
  }
}

TEST_F(ProfileControllerTest, InstallAgainDetachesTheOldMountPointAndIsRefusedWhileMounting) {
  CLGameRef game = selfInstaller();
  installtest::makeImage(tempPath("scratch", true), game->downloadPath(), {{ImageItem::App, "Setup.app"}});
  platform::LogCapture log;

  // A second Install while the first image is being extracted is refused.
  list->mountDMGAndLaunchInstaller(game);
  const std::string first = game->mountPoint();
  list->mountDMGAndLaunchInstaller(game);
  EXPECT_EQ(game->mountPoint(), first);
  EXPECT_TRUE(log.contains("Self Installation of Harbour Lights is still opening its disk image; Install is ignored"));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return game->isInstallBegin(); }));
  EXPECT_EQ(log.count("Self Installation beginning for: Harbour Lights"), 1u);
  EXPECT_TRUE(waitUntilPolled([&] { return testimages::launchedLines(first, "Setup") == "launched \n"; }));

  // Installing again once it has been opened: the old point goes, a new one
  // comes, and the status (already installing) stays.
  list->mountDMGAndLaunchInstaller(game);
  const std::string second = game->mountPoint();
  EXPECT_NE(second, first);
  EXPECT_TRUE(log.contains("Self Installation removing previous mount point"));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !list->isMountingInstaller(game); }));
  EXPECT_TRUE(waitUntilPolled([&] { return !fs::exists(first); }));
  EXPECT_TRUE(waitUntilPolled([&] { return testimages::launchedLines(second, "Setup") == "launched \n"; }));
  EXPECT_EQ(game->status(), CLStatusInstallBegin);
  EXPECT_EQ(saved()->mountPoint(), second);

  // A recorded point outside the Volumes folder is never removed.
  const std::string elsewhere = tempPath("Elsewhere", true);
  game->setMountPoint(elsewhere);
  list->mountDMGAndLaunchInstaller(game);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !list->isMountingInstaller(game); }));
  EXPECT_TRUE(fs::is_directory(elsewhere));
  EXPECT_TRUE(log.contains("DiskImage: refusing to detach " + elsewhere + ": not a mount point"));
  const std::string third = game->mountPoint();
  EXPECT_TRUE(waitUntilPolled([&] { return testimages::launchedLines(third, "Setup") == "launched \n"; }));
  platform::DiskImage::detach(second);
  platform::DiskImage::detach(third);
}

TEST_F(ProfileControllerTest, TheQuestionsAnswers) {
  platform::LogCapture log;
  CLGameRef game = selfInstaller(CLStatusDownloadFinish);
  // Find before the installer was opened.
  list->selfInstallerAlertResponse(Value(Array{Value(0), Value(game)}));
  std::vector<Alert> alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Installation Needed");
  EXPECT_EQ(alerts[0].message, "Please complete the installation of the game first before using the Find button.");
  EXPECT_EQ(panel->begun, 0);
  // Cancel, and answers that are not the question's.
  for (const Value& answer : {Value(Array{Value(-1), Value(game)}), Value(Array{Value(1)}), Value("1"),
                              Value(Array{Value("x"), Value(game)}), Value(Array{Value(1), Value(game), Value(2)})})
    list->selfInstallerAlertResponse(answer);
  EXPECT_TRUE(newAlerts().empty());
  EXPECT_TRUE(game->mountPoint().empty());
  EXPECT_EQ(log.count("is no answer of the installer question"), 4u);
  // A download that is not a disk image is not opened.
  game->setDownloadPath(downloads() + "/Harbour.zip");
  list->mountDMGAndLaunchInstaller(game);
  EXPECT_TRUE(game->mountPoint().empty());
  EXPECT_FALSE(log.contains("Self Installation beginning"));
  // Find once the installer was opened: the locate panel.
  game->setStatus(CLStatusInstallBegin);
  list->selfInstallerAlertResponse(Value(Array{Value(0), Value(game)}));
  EXPECT_EQ(panel->begun, 1);
  EXPECT_TRUE(newAlerts().empty());
}

// ---- Locating the installed game ----

TEST_F(ProfileControllerTest, LocatingTheInstalledGameMakesItReady) {
  struct Case {
    const char* name;
    std::string appType, appTypeAfter;
    std::string searchBundleID;
  } cases[] = {
      {"I becomes II, known application", "I", "II", "com.example.harbour"},
      {"J becomes JJ, known application", "J", "JJ", "com.example.harbour"},
      {"no bundle identifier to look for", "I", "II", ""},
      {"a bundle identifier nothing has", "J", "JJ", "com.example.nothing"},
  };
  const std::string installed = testimages::makeGameBundle(
      applications() + "/Harbour Lights", {.name = "Harbour Lights Deluxe", .identifier = "com.example.harbour"});
  const std::string other =
      testimages::makeGameBundle(applications() + "/Other", {.name = "Other", .identifier = "com.example.other"});
  // Without a known application the panel opens in the local Applications folder.
  CLConfigurationManager::Environment env = CLConfigurationManager::standardEnvironment();
  env.localApplications = tempPath("Local", true);
  CLConfigurationManager::resetDefaultManager(env);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLGameRef game = selfInstaller(CLStatusInstallBegin, c.appType);
    game->setValueForKey("searchBundleID", Value(c.searchBundleID));
    const std::string mountPoint = platform::DiskImage::getMountPoint();
    fs::create_directories(mountPoint + "/Setup.app");
    game->setMountPoint(mountPoint);
    demos->calls.clear();
    list->resetBadgeReadyCount();
    const int reloads = list->table->reloads;
    const int begun = panel->begun;

    list->locateInstalledGame(game);
    ASSERT_EQ(panel->begun, begun + 1);
    const CLLocatePanelOptions& o = panel->options;
    EXPECT_EQ(o.title, "Locate Installed Game");
    EXPECT_EQ(o.message, "Please locate Harbour Lights...");
    EXPECT_EQ(o.prompt, "Select");
    const bool known = c.searchBundleID == "com.example.harbour";
    if (known) {
      EXPECT_EQ(list->searchBundleURL(), std::optional<std::string>(fileURL(installed)));
      EXPECT_EQ(o.folder, applications() + "/Harbour Lights");
      EXPECT_EQ(o.selectedPath, std::optional<std::string>(installed));
    } else {
      EXPECT_EQ(list->searchBundleURL(), std::nullopt);
      EXPECT_EQ(o.folder, env.localApplications);
      EXPECT_EQ(o.selectedPath, std::nullopt);
    }
    // What the panel lets the user take.
    EXPECT_TRUE(o.acceptsPath(installed));
    EXPECT_TRUE(o.acceptsPath(installed + "/"));
    EXPECT_EQ(o.acceptsPath(other), !known);
    EXPECT_FALSE(o.acceptsPath(applications() + "/Harbour Lights"));
    EXPECT_FALSE(o.acceptsPath(installed + "/Contents"));
    EXPECT_FALSE(o.acceptsPath(applications() + "/Missing.app"));

    panel->answer(CLLocatePanelPresenter::kOK, installed);
    EXPECT_EQ(game->appPath(), installed);
    EXPECT_EQ(game->title(), "Harbour Lights Deluxe");
    EXPECT_EQ(game->bundleID(), "com.example.harbour");
    EXPECT_EQ(game->appType(), c.appTypeAfter);
    EXPECT_EQ(game->status(), CLStatusGameReady);
    EXPECT_TRUE(game->mountPoint().empty());
    EXPECT_TRUE(waitUntilPolled([&] { return !fs::exists(mountPoint); }));
    EXPECT_EQ(list->badgeReadyCount(), 1u);
    EXPECT_GT(list->table->reloads, reloads);
    EXPECT_EQ(demos->calls, std::vector<std::string>{"removePurchasedDemo 1001"});
    CLGameRef file = saved();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->appPath(), installed);
    EXPECT_EQ(file->status(), CLStatusGameReady);
    EXPECT_TRUE(file->mountPoint().empty());
  }
}

TEST_F(ProfileControllerTest, ALocateThatTakesNothingChangesNothing) {
  const std::string installed = testimages::makeGameBundle(
      applications() + "/Harbour", {.name = "Harbour", .identifier = "com.example.harbour"});
  const std::string other = testimages::makeGameBundle(applications() + "/Other", {.name = "Other"});
  // Without its Applications folder the panel opens in the home folder.
  CLConfigurationManager::Environment env = CLConfigurationManager::standardEnvironment();
  env.localApplications = tempPath("NoSuchFolder");
  CLConfigurationManager::resetDefaultManager(env);
  platform::LogCapture log;
  struct Case {
    const char* name;
    int response;
    std::string path;
  } cases[] = {
      {"cancelled", CLLocatePanelPresenter::kCancel, ""},
      {"OK without a path", CLLocatePanelPresenter::kOK, ""},
      {"another application than the one known", CLLocatePanelPresenter::kOK, other},
      {"a folder", CLLocatePanelPresenter::kOK, applications()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLGameRef game = selfInstaller(CLStatusInstallBegin);
    game->setValueForKey("searchBundleID", Value(c.path == other ? "com.example.harbour" : ""));
    const std::string mountPoint = platform::DiskImage::getMountPoint();
    fs::create_directories(mountPoint);
    game->setMountPoint(mountPoint);
    list->locateInstalledGame(game);
    if (c.path != other) {
      EXPECT_EQ(panel->options.folder, home());
    }
    panel->answer(c.response, c.path);
    EXPECT_EQ(game->status(), CLStatusInstallBegin);
    EXPECT_EQ(game->title(), "Harbour Lights");
    EXPECT_EQ(game->appType(), "I");
    EXPECT_EQ(game->mountPoint(), mountPoint);
    EXPECT_TRUE(fs::is_directory(mountPoint));
    EXPECT_EQ(list->badgeReadyCount(), 0u);
    EXPECT_TRUE(demos->calls.empty());
    platform::DiskImage::detachAndWait(mountPoint);
  }
  EXPECT_TRUE(log.contains(other + " is not the installed game Harbour Lights"));
  // Only a game with its own installer is located.
  CLGameRef plain = makeGame("1002", "Plain", CLStatusInstallBegin.data());
  list->locateInstalledGame(plain);
  EXPECT_EQ(panel->begun, 4);
  EXPECT_TRUE(CLInstallUtilities::isApplicationAtPath(installed));
}

// ---- Reinstalling, for the owner only ----

TEST_F(ProfileControllerTest, OnlyTheSignedInOwnerReinstalls) {
  auto user = std::make_shared<CLUserManager>();
  user->awakeFromNib();
  struct Case {
    const char* name;
    bool signedIn;
    bool connected;  // the account games list
    bool populated;
    bool owns;
    // What follows.
    bool reinstalled;
    bool refused;
  } cases[] = {
      {"signed out, even with the purchases known", false, true, true, true, false, false},
      {"signed out, nothing known", false, true, false, false, false, false},
      {"signed in, the purchases lack the product", true, true, true, false, false, true},
      {"signed in, the purchases hold the product", true, true, true, true, true, false},
      {"signed in, the purchases have not arrived", true, true, false, false, true, false},
      {"signed in, no account list", true, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    for (bool fromDMG : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (fromDMG ? ", from the kept image" : ", reinstall or update"));
      if (c.signedIn)
        user->loginWithResponseHeadersDict(Dictionary{{kXAPIHeaderUID, "7"}});
      else
        user->logout();
      account->populated = c.populated;
      account->products = c.owns ? std::set<std::string>{"1001"} : std::set<std::string>{};
      list->setPreOrderController(c.connected ? account : nullptr);
      CLGameRef game = makeGame("1001", "Harbour Lights", CLStatusGameReady.data());
      list->setItems({game});
      list->reinstalls.clear();
      ui->switches.clear();
      platform::LogCapture log;

      if (fromDMG)
        list->reinstallFromDMGWithProductDict(game);
      else
        list->reinstallOrUpdateWithProductDict(game);

      if (c.reinstalled)
        EXPECT_EQ(list->reinstalls, std::vector<std::string>{(fromDMG ? "fromDMG 1001" : "orUpdate 1001")});
      else
        EXPECT_TRUE(list->reinstalls.empty());
      std::vector<Alert> alerts = newAlerts();
      if (c.refused) {
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title, "Cannot Update or Reinstall At This Time");
        EXPECT_EQ(alerts[0].message,
                  "A problem occurred while trying to Update or Reinstall Harbour Lights. Please make sure that you are "
                  "Signed In to VarnholtWeb with the same account used when you purchased the game.\n\nIf the problem "
                  "persists, please contact Customer Support.");
        EXPECT_EQ(alerts[0].defButton, "OK");
      } else {
        EXPECT_TRUE(alerts.empty());
      }
      // Signed out: the store view, then the sign-in request in its web view
      // (here there is none to load it in).
      if (!c.signedIn) {
        EXPECT_EQ(ui->switches, std::vector<std::string>{"0 (none)"});
        EXPECT_TRUE(log.contains("There is no store web view to load the request in"));
      } else {
        EXPECT_TRUE(ui->switches.empty());
      }
    }
  }
  user->logout();
}

TEST_F(ProfileControllerTest, TheStoresCallBackByProductID) {
  auto user = std::make_shared<CLUserManager>();
  user->awakeFromNib();
  user->loginWithResponseHeadersDict(Dictionary{{kXAPIHeaderUID, "7"}});
  CLGameRef noID = makeGame("", "No ID", CLStatusGameReady.data());
  CLGameRef first = makeGame("1001", "First", CLStatusGameReady.data());
  CLGameRef second = makeGame("1001", "Second", CLStatusGameReady.data());
  CLGameRef other = makeGame("1002", "Other", CLStatusGameReady.data());
  list->setItems({noID, first, second, other});
  list->reinstallOrUpdateWithProductID("1001");
  list->reinstallFromDMGWithProductID("1002");
  list->reinstallOrUpdateWithProductID("9999");
  list->reinstallFromDMGWithProductID("");
  EXPECT_EQ(list->reinstalls, (std::vector<std::string>{"orUpdate 1001", "fromDMG 1002"}));
  user->logout();
}

// ---- A bought demo ----

TEST_F(ProfileControllerTest, ABoughtDemosFilesMoveIntoTheGamesFolders) {
  const std::string demosFolder = *CLConfigurationManager::defaultManager()->demosInstallDirectory();
  const std::string demoDownloads = *CLConfigurationManager::defaultManager()->demosDownloadDirectory();
  struct Case {
    const char* name;
    bool download;          // the demo's image is on the disk
    bool downloadRecorded;  // the record names one
    bool staleTarget;       // something is in the games folder under the same name
    std::string downloadAfter;
  } cases[] = {
      {"folder and download", true, true, true, "Harbour.dmg"},
      {"no download", false, false, false, ""},
      {"a download that is gone", false, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = demosFolder + "/Harbour Demo";
    const std::string app = testimages::makeGameBundle(folder, {.name = "Harbour", .identifier = "com.example.h"});
    std::ofstream(folder + "/Manual.pdf") << "manual";
    if (c.download) std::ofstream(demoDownloads + "/Harbour.dmg") << "image";
    if (c.staleTarget) {
      fs::create_directories(gamesFolder() + "/Harbour Demo/Old.app");
      std::ofstream(downloads() + "/Harbour.dmg") << "old image";
    }
    CLGameRef demo = makeGame("1001", "Harbour Lights", CLStatusDemoReady.data());
    demo->setFolderPath(folder);
    demo->setAppPath(app);
    if (c.downloadRecorded) demo->setDownloadPath(demoDownloads + "/Harbour.dmg");
    CLGameRef held = makeGame("1002", "Held", CLStatusGameReady.data());
    list->setItems({held});

    EXPECT_TRUE(list->insertDemoWithDict(demo));
    const std::string moved = gamesFolder() + "/Harbour Demo";
    EXPECT_EQ(demo->folderPath(), moved);
    EXPECT_EQ(demo->appPath(), moved + "/Harbour.app");
    EXPECT_TRUE(CLInstallUtilities::isApplicationAtPath(demo->appPath()));
    EXPECT_TRUE(fs::exists(moved + "/Manual.pdf"));
    EXPECT_FALSE(fs::exists(moved + "/Old.app"));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(demo->downloadPath(), c.downloadAfter.empty() ? "" : downloads() + "/" + c.downloadAfter);
    if (c.download) {
      std::ifstream in(downloads() + "/Harbour.dmg");
      std::string text((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(text, "image");
      EXPECT_FALSE(fs::exists(demoDownloads + "/Harbour.dmg"));
    }
    auto items = list->copyItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], demo);
    EXPECT_EQ(items[1], held);
    fs::remove_all(moved);
    fs::remove(downloads() + "/Harbour.dmg");
  }
}

TEST_F(ProfileControllerTest, ABoughtDemoThatCannotBeTakenOver) {
  const std::string demosFolder = *CLConfigurationManager::defaultManager()->demosInstallDirectory();
  const std::string folder = demosFolder + "/Harbour Demo";
  const std::string target = gamesFolder() + "/Harbour Demo";
  const std::string demoDownloads = *CLConfigurationManager::defaultManager()->demosDownloadDirectory();
  struct Case {
    const char* name;
    std::function<CLGameRef()> make;
  } cases[] = {
      {"the folder is gone",
       [&] {
         CLGameRef d = makeGame("1001", "Harbour Lights", CLStatusDemoReady.data());
         d->setFolderPath(demosFolder + "/Gone");
         d->setAppPath(testimages::makeGameBundle(folder, {.name = "Harbour"}));
         return d;
       }},
      {"the application is gone",
       [&] {
         CLGameRef d = makeGame("1001", "Harbour Lights", CLStatusDemoReady.data());
         fs::create_directories(folder);
         d->setFolderPath(folder);
         d->setAppPath(folder + "/Harbour.app");
         return d;
       }},
      {"another game of the list is installed there",
       [&] {
         CLGameRef d = makeGame("1001", "Harbour Lights", CLStatusDemoReady.data());
         d->setFolderPath(folder);
         d->setAppPath(testimages::makeGameBundle(folder, {.name = "Harbour"}));
         CLGameRef owner = makeGame("1003", "Owner", CLStatusGameReady.data());
         owner->setFolderPath(target);
         owner->setAppPath(testimages::makeGameBundle(target, {.name = "Owner"}));
         list->setItems({owner});
         return d;
       }},
      {"another game's application lies in that folder",
       [&] {
         CLGameRef d = makeGame("1001", "Harbour Lights", CLStatusDemoReady.data());
         d->setFolderPath(folder);
         d->setAppPath(testimages::makeGameBundle(folder, {.name = "Harbour"}));
         CLGameRef owner = makeGame("1003", "Owner", CLStatusGameReady.data());
         owner->setAppPath(testimages::makeGameBundle(target + "/Bin", {.name = "Owner"}));
         list->setItems({owner});
         return d;
       }},
      {"no application in the folder",
       [&] {
         CLGameRef d = makeGame("1001", "Harbour Lights", CLStatusDemoReady.data());
         fs::create_directories(folder);
         std::ofstream(folder + "/Read Me.txt") << "text";
         d->setFolderPath(folder);
         d->setAppPath(folder + "/Read Me.txt");
         fs::create_directories(demoDownloads);
         std::ofstream(demoDownloads + "/Harbour.dmg") << "image";
         d->setDownloadPath(demoDownloads + "/Harbour.dmg");
         return d;
       }},
      {"the application lies outside the folder",
       [&] {
         CLGameRef d = makeGame("1001", "Harbour Lights", CLStatusDemoReady.data());
         fs::create_directories(folder);
         std::ofstream(folder + "/Read Me.txt") << "text";
         d->setFolderPath(folder);
         d->setAppPath(testimages::makeGameBundle(demosFolder + "/Elsewhere", {.name = "Harbour"}));
         return d;
       }},
  };
  auto filesUnder = [](const std::string& dir) {
    std::set<std::string> out;
    if (fs::exists(dir))
      for (const auto& e : fs::recursive_directory_iterator(dir)) out.insert(e.path().string());
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::remove_all(target);
    fs::remove_all(demoDownloads);
    list->setItems({});
    CLGameRef demo = c.make();
    const std::vector<CLGameRef> before = list->copyItems();
    const std::string folderPath = demo->folderPath(), appPath = demo->appPath(),
                      downloadPath = demo->downloadPath();
    const std::set<std::string> folderBefore = filesUnder(folder), targetBefore = filesUnder(target),
                                demoDownloadsBefore = filesUnder(demoDownloads);

    EXPECT_FALSE(list->insertDemoWithDict(demo));
    EXPECT_EQ(list->copyItems(), before);
    EXPECT_EQ(demo->folderPath(), folderPath);
    EXPECT_EQ(demo->appPath(), appPath);
    EXPECT_EQ(demo->downloadPath(), downloadPath);
    // Nothing moved: the record still names where its files are.
    EXPECT_EQ(filesUnder(folder), folderBefore);
    EXPECT_EQ(filesUnder(target), targetBefore);
    EXPECT_EQ(filesUnder(demoDownloads), demoDownloadsBefore);
    EXPECT_FALSE(fs::exists(downloads() + "/Harbour.dmg"));
  }
}

// ---- Notifications ----

TEST_F(ProfileControllerTest, DownloadsAndInstallsOfTheList) {
  CLGameRef demo = makeGame("2001", "A Demo", "");
  CLGameRef game = makeGame("1001", "Harbour Lights", "");
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(CLDownloadInitialized, Value(), Dictionary{{CLProductDict, Value(demo)}, {CLIsDemo, Value(true)}});
  center.post(CLDownloadInitialized, Value(), Dictionary{{CLProductDict, Value(game)}, {CLIsDemo, Value(false)}});
  EXPECT_EQ(list->copyItems(), std::vector<CLGameRef>{game});

  // A held record's install finished: ready, counted, its demo dropped, a
  // pending version taken, the list saved.
  game->setStatus(CLStatusInstallFinish);
  game->setVersionInt("1");
  game->setUpdateVersionInt("2");
  game->setUpdateVersionString("2.0");
  CLGameRef elsewhere = makeGame("1002", "Elsewhere", CLStatusInstallFinish.data());
  for (const CLGameRef& g : {game, elsewhere})
    center.post(CLInstallFinish, Value(), Dictionary{{CLProductDict, Value(g)}, {CLIsDemo, Value(false)}});
  EXPECT_EQ(game->status(), CLStatusGameReady);
  EXPECT_EQ(game->versionInt(), "2");
  EXPECT_EQ(list->badgeReadyCount(), 1u);
  EXPECT_EQ(demos->calls, std::vector<std::string>{"removePurchasedDemo 1001"});
  EXPECT_EQ(elsewhere->status(), CLStatusInstallFinish);
  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->status(), CLStatusGameReady);
  // A bought demo's record the demos list hands over is ready already as a
  // demo; it becomes a ready game.
  CLGameRef bought = makeGame("1003", "Bought", CLStatusDemoReady.data());
  list->setItems({bought});
  center.post(CLInstallFinish, Value(), Dictionary{{CLProductDict, Value(bought)}, {CLIsDemo, Value(false)}});
  EXPECT_EQ(bought->status(), CLStatusGameReady);
  EXPECT_EQ(list->badgeReadyCount(), 2u);
}

TEST_F(ProfileControllerTest, AtQuitEveryRecordedMountPointIsDetached) {
  // One from this run, one an earlier run left recorded, one that names a
  // folder outside the Volumes folder, and records without one.
  std::vector<std::string> points;
  std::vector<CLGameRef> items;
  for (int i = 0; i < 2; ++i) {
    const std::string mountPoint = platform::DiskImage::getMountPoint();
    fs::create_directories(mountPoint + "/Setup.app/Contents");
    std::ofstream(mountPoint + "/Setup.app/Contents/Info.plist") << "plist";
    fs::create_symlink(applications(), mountPoint + "/Applications");
    points.push_back(mountPoint);
    CLGameRef g = makeGame(std::to_string(1001 + i), "Game " + std::to_string(i), CLStatusInstallBegin.data(), "", "I");
    g->setMountPoint(mountPoint);
    items.push_back(g);
  }
  const std::string outside = tempPath("Outside", true);
  std::ofstream(outside + "/keep") << "keep";
  CLGameRef odd = makeGame("1003", "Odd", CLStatusInstallBegin.data(), "", "I");
  odd->setMountPoint(outside);
  items.push_back(odd);
  items.push_back(makeGame("1004", "Plain", CLStatusGameReady.data()));
  list->setItems(items);
  const std::string applicationsMarker = applications() + "/still-here";
  std::ofstream(applicationsMarker) << "x";
  platform::LogCapture log;

  platform::NotificationCenter::defaultCenter().post(NSApplicationWillTerminateNotification);
  for (const std::string& p : points) EXPECT_TRUE(waitUntilPolled([&] { return !fs::exists(p); })) << p;
  EXPECT_TRUE(fs::exists(outside + "/keep"));
  EXPECT_TRUE(fs::exists(applicationsMarker));
  EXPECT_EQ(log.count("DiskImage: refusing to detach"), 1u);
  // The points stay recorded, for the next Install to detach first.
  EXPECT_EQ(items[0]->mountPoint(), points[0]);
  EXPECT_EQ(items[1]->mountPoint(), points[1]);
}

}  // namespace
