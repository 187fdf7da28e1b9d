// A list's record actions besides playing, on real files in a temporary home:
// which of a record's files go and which stay, the running-game guard with a
// running bundle, the questions answered through the real alert queue on a
// scripted window, the removal question silenced, reinstalls from a kept
// image through the real install worker and 7-Zip, Finish Install, the kept
// image deleted, the store page, the manual and the file manager; and a
// reinstall that downloads the game again from the local store through the
// real downloads list, which brings the record back and saves it.
#include "library/CLSuperProfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/CLAlertManager.h"
#include "core/CLGlobals.h"
#include "core/NSFileManagerExtensions.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLDownloadController.h"
#include "library/CLInstallSteps.h"
#include "library/CLLibraryNotifications.h"
#include "library/NSWorkspaceEx.h"
#include "platform/Log.h"
#include "platform/SafePath.h"
#include "platform/StoreSettings.h"
#include "platform/Workspace.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/fixtures/store/StoreDownloadJob.h"
#include "tests/library/DownloadListTestSupport.h"
#include "tests/library/InstallTestSupport.h"
#include "tests/library/ListFakes.h"
#include "tests/library/PollingWait.h"
#include "tests/library/SuperProfileTestSupport.h"
#include "tests/support/FakeFileManager.h"
#include "tests/support/ScriptedAlertWindow.h"

namespace fs = std::filesystem;
using installtest::ImageItem;
using listtest::makeGame;
using platform::AlertButton;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

using ActionsList = listtest::SuperProfileList;

using DemoActionsList = listtest::DemoSuperProfileList;

// A game as the install worker leaves it: its folder in the install folder
// with the application, its kept image and chunk folder in the download
// folder, and its box shot in the image folder.
struct Installed {
  CLGameRef game;
  std::string folder, app, image, chunkFolder, boxshot;
};

class ActionsTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    platform::UserDefaults::standardUserDefaults().registerDefaults(
        Dictionary{{SaveDownloadedDMGs, Value(true)}});
    window = std::make_shared<testsupport::ScriptedAlertWindow>();
    alerts = std::make_shared<CLAlertManager>();
    alerts->setMainWindow(window);
    alerts->awakeFromNib();
    platform::NotificationCenter::defaultCenter().addObserver(this, "", [this](const platform::Notification& n) {
      if (n.name == CLGameRemoved || n.name == CLLocalGameRemoved) heard.push_back({n.name, n.object.object()});
    });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    for (pid_t pid : started) platform::Workspace::killProcess(pid);
    EXPECT_TRUE(listtest::waitUntilPolled([&] { return NSWorkspaceEx::isApplicationRunning(identifier(), false) == 0; }));
    EXPECT_TRUE(installtest::waitForDetaches());
    alerts.reset();
    ListTest::TearDown();
  }

  static std::string identifier() { return "com.varnholt.test.actions." + std::to_string(getpid()); }
  static std::shared_ptr<CLConfigurationManager> config() { return CLConfigurationManager::defaultManager(); }
  static std::string installRoot(bool demo) {
    return *(demo ? config()->demosInstallDirectory() : config()->gamesInstallDirectory());
  }
  static std::string downloads(bool demo) {
    return *(demo ? config()->demosDownloadDirectory() : config()->gamesDownloadDirectory());
  }
  static std::string images() { return *config()->imageCacheDirectory(); }

  Installed installed(const std::string& title, bool demo = false, const std::string& status = "") {
    Installed i;
    i.folder = installRoot(demo) + "/" + title;
    i.app = testimages::makeGameBundle(i.folder, {.name = title, .identifier = identifier()});
    std::ofstream(i.folder + "/Read Me.txt") << "old install";
    i.image = downloads(demo) + "/" + title + ".dmg";
    installtest::makeImage(tempPath("scratch", true), i.image, {{ImageItem::App, title + ".app"}});
    i.chunkFolder = i.image + ".dl";
    fs::create_directories(i.chunkFolder);
    std::ofstream(i.chunkFolder + "/0") << "chunk";
    i.boxshot = images() + "/" + title + ".jpg";
    std::ofstream(i.boxshot) << "jpeg";
    i.game = makeGame("1001", title, status.empty() ? (demo ? CLStatusDemoReady.data() : CLStatusGameReady.data())
                                                    : status.c_str(),
                      title + ".jpg");
    i.game->setFolderPath(i.folder);
    i.game->setAppPath(i.app);
    i.game->setDownloadPath(i.image);
    i.game->setBundleID(identifier());
    return i;
  }
  template <class List = ActionsList>
  std::shared_ptr<List> listWith(std::vector<CLGameRef> items) {
    auto made = std::make_shared<List>(profilePath());
    made->setItems(std::move(items));
    made->table->selected = 0;
    made->setDownloadController(downloadsList);
    made->setUIController(ui);
    made->saveProfile();
    return made;
  }
  // Starts the game's application (a copy of sleep) so that it runs.
  void run(const Installed& i) {
    const std::string program = i.app + "/Contents/MacOS/" + fs::path(i.app).stem().string();
    fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
    auto pid = platform::Workspace::launchApplication(i.app, {"60"});
    ASSERT_TRUE(pid);
    started.push_back(*pid);
    ASSERT_TRUE(listtest::waitUntilPolled([&] { return NSWorkspaceEx::isApplicationRunning(identifier(), false); }));
  }
  // The alert on the window, once the queue has shown it.
  std::optional<platform::AlertContent> shownAlert() {
    if (!testsupport::runMainLoopUntil([&] { return window->hasSheet(); }, 5)) return std::nullopt;
    return window->shown.back();
  }
  // Whether an alert is up once the queue had its turn.
  bool alertShown() {
    testsupport::drainMainLoop();
    return window->hasSheet();
  }
  // Presses a button of the alert on the window and lets the answer arrive.
  void press(AlertButton button) {
    window->press(button);
    testsupport::drainMainLoop();
  }
  std::vector<std::string> saved() { return listtest::savedTitles(profilePath()); }

  struct Heard {
    std::string name;
    platform::ObjectRef object;
  };
  std::shared_ptr<testsupport::ScriptedAlertWindow> window;
  std::shared_ptr<CLAlertManager> alerts;
  std::shared_ptr<listtest::FakeDownloadList> downloadsList = std::make_shared<listtest::FakeDownloadList>();
  std::shared_ptr<listtest::FakeUIController> ui = std::make_shared<listtest::FakeUIController>();
  std::vector<Heard> heard;
  std::vector<pid_t> started;
};

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// ---------------------------------------------------------------- the files of a record

TEST_F(ActionsTest, ARecordsFilesGoOnlyFromTheClientsOwnFolders) {
  const std::string outside = tempPath("Elsewhere", true);
  struct Case {
    const char* name;
    bool excludeDownload;
    std::function<void(Installed&)> arrange;
    std::vector<std::string> gone, kept;  // relative to the temporary folder's "Elsewhere", or absolute
    const char* logged;
  };
  // Paths of a case, filled in once its record exists.
  Installed i;
  auto all = [&] { return std::vector<std::string>{i.app, i.folder, i.image, i.chunkFolder, i.boxshot}; };
  const Case cases[] = {
      {"everything", false, [](Installed&) {}, {}, {}, nullptr},
      {"the image kept", true, [](Installed&) {}, {}, {}, nullptr},
      {"an application outside the install folders", false,
       [&](Installed& r) {
         r.game->setAppPath(testimages::makeGameBundle(outside, {.name = "Own Copy"}));
       },
       {}, {outside + "/Own Copy.app"}, "it is outside the install folders"},
      {"an install folder that is a link", false,
       [&](Installed& r) {
         fs::create_directories(outside + "/Target");
         std::ofstream(outside + "/Target/keep") << "x";
         fs::remove_all(r.folder);
         fs::create_directory_symlink(outside + "/Target", r.folder);
         r.app = r.folder + "/Harbour Lights.app";
         r.game->setAppPath(r.app);
       },
       {}, {outside + "/Target/keep"}, nullptr},
      {"an application reached through a link", false,
       [&](Installed& r) {
         testimages::makeGameBundle(outside + "/Linked", {.name = "Inner"});
         fs::create_directory_symlink(outside + "/Linked", r.folder + "/Linked");
         r.game->setAppPath(r.folder + "/Linked/Inner.app");
       },
       {}, {outside + "/Linked/Inner.app"}, "is not a plain folder"},
      {"an image outside the download folders", false,
       [&](Installed& r) {
         r.image = outside + "/Old.dmg";
         r.chunkFolder = r.image + ".dl";
         std::ofstream(r.image) << "image";
         fs::create_directories(r.chunkFolder);
         r.game->setDownloadPath(r.image);
       },
       {}, {outside + "/Old.dmg", outside + "/Old.dmg.dl"}, "it is outside the download folders"},
      {"a box shot that climbs out", false,
       [&](Installed& r) {
         r.boxshot = images() + "/../Escaped.jpg";
         std::ofstream(r.boxshot) << "x";
         r.game->setBoxshot("../Escaped.jpg");
       },
       {}, {images() + "/../Escaped.jpg"}, "it is not a file name in the image folder"},
      {"several applications' icons", false,
       [&](Installed& r) {
         for (const char* name : {"1001-1.tiff", "1001-2.tiff"}) std::ofstream(images() + "/" + name) << "tiff";
         std::ofstream(images() + "/../evil.tiff") << "x";
         r.game->setValueForKey("isMultipleBinary", Value(true));
         r.game->setMultipleBinaryArray(Array{
             Dictionary{{std::string(CLMultiAppTitle), "One"}, {std::string(CLMultiAppIcon), "1001-1.tiff"}},
             Dictionary{{std::string(CLMultiAppTitle), "Two"}, {std::string(CLMultiAppIcon), "1001-2.tiff"}},
             Dictionary{{std::string(CLMultiAppTitle), "No icon"}},
             Dictionary{{std::string(CLMultiAppTitle), "Bad"}, {std::string(CLMultiAppIcon), "../evil.tiff"}},
         });
       },
       {images() + "/1001-1.tiff", images() + "/1001-2.tiff"}, {images() + "/../evil.tiff"},
       "it is not a file name in the image folder"},
      {"nothing set", false,
       [&](Installed& r) {
         for (const char* key : {"appPath", "folderPath", "downloadPath", "boxshot"})
           r.game->setValueForKey(key, Value());
       },
       {}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(installRoot(false));
    fs::remove_all(downloads(false));
    fs::remove_all(images());
    fs::remove_all(outside);
    fs::create_directories(outside);
    i = installed("Harbour Lights");
    const std::string neighbour = testimages::makeGameBundle(installRoot(false) + "/Other", {.name = "Other"});
    std::ofstream(images() + "/Other.jpg") << "jpeg";
    c.arrange(i);
    const bool untouched = std::string(c.name) == "nothing set";
    auto list = listWith({i.game});
    platform::LogCapture log;
    list->deleteFiles(i.game, c.excludeDownload);

    std::vector<std::string> gone = c.gone, kept = c.kept;
    for (const std::string& p : all()) {
      // A link's target is not the record's: the link itself goes, what it
      // names stays.
      const bool isKept = untouched || (c.excludeDownload && (p == i.image || p == i.chunkFolder)) ||
                          std::find(c.kept.begin(), c.kept.end(), p) != c.kept.end() ||
                          p.rfind(outside, 0) == 0;
      (isKept ? kept : gone).push_back(p);
    }
    for (const std::string& p : gone) EXPECT_FALSE(exists(p)) << p << " should be gone";
    for (const std::string& p : kept) EXPECT_TRUE(exists(p)) << p << " should stay";
    EXPECT_TRUE(exists(neighbour));
    EXPECT_TRUE(exists(images() + "/Other.jpg"));
    EXPECT_TRUE(fs::is_directory(installRoot(false)));
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }
    // The record is not changed and the list not saved here.
    EXPECT_EQ(list->countItems(), 1u);
  }
}

// ---------------------------------------------------------------- a running game

TEST_F(ActionsTest, ARunningGameIsNeitherReinstalledNorRemoved) {
  Installed i = installed("Harbour Lights");
  auto list = listWith({i.game});
  run(i);
  const std::string reinstall =
      "Harbour Lights appears to be running on this Mac. You must quit that application before you can Reinstall or "
      "Update its software.";
  const std::string remove =
      "Harbour Lights appears to be running on this Mac. You must quit that application before you can remove it "
      "from Varnholt.";
  const std::pair<const char*, std::string> cases[] = {
      {"onActionReinstall:", reinstall},
      {"onActionUpdate:", reinstall},
      {"onActionReinstallFromDMG:", reinstall},
      {"onActionRemove:", remove},
  };
  for (const auto& [action, message] : cases) {
    SCOPED_TRACE(action);
    list->sendAction(action, Value());
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Harbour Lights Is Running");
    EXPECT_EQ(alert->message, message);
    EXPECT_EQ(alert->defaultButton, "OK");
    EXPECT_FALSE(alert->alternateButton);
    press(AlertButton::Default);
    EXPECT_FALSE(window->hasSheet());
    EXPECT_EQ(list->countItems(), 1u);
    EXPECT_TRUE(i.game->isGameReady());
    for (const std::string& p : {i.app, i.image, i.chunkFolder, i.boxshot}) EXPECT_TRUE(exists(p)) << p;
    EXPECT_TRUE(downloadsList->calls.empty());
  }
  // Without its identifier the record is never the running one.
  i.game->setBundleID("");
  list->sendAction("onActionReinstall:", Value());
  auto alert = shownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, "Reinstall Game");
}

// ---------------------------------------------------------------- reinstall and update

TEST_F(ActionsTest, ReinstallAndUpdateDeleteTheGameAndDownloadItAgain) {
  struct Case {
    const char* action;
    AlertButton answer;
    bool reinstalled;
  };
  const Case cases[] = {
      {"onActionReinstall:", AlertButton::Default, true},
      {"onActionUpdate:", AlertButton::Default, true},
      {"onActionReinstall:", AlertButton::Alternate, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + (c.reinstalled ? " OK" : " Cancel"));
    fs::remove_all(installRoot(false));
    fs::remove_all(downloads(false));
    downloadsList->calls.clear();
    Installed i = installed("Harbour Lights");
    auto list = listWith({i.game});
    list->sendAction(c.action, Value());
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Reinstall Game");
    EXPECT_EQ(alert->message,
              "This game will be deleted from your Mac's hard disk and reinstalled. Are you sure you want to do this?");
    EXPECT_EQ(alert->defaultButton, "OK");
    EXPECT_EQ(alert->alternateButton, "Cancel");
    EXPECT_FALSE(alert->critical);
    press(c.answer);

    for (const std::string& p : {i.app, i.folder, i.image, i.chunkFolder, i.boxshot})
      EXPECT_EQ(exists(p), !c.reinstalled) << p;
    EXPECT_EQ(list->countItems(), c.reinstalled ? 0u : 1u);
    EXPECT_EQ(downloadsList->calls,
              c.reinstalled ? std::vector<std::string>{"downloadWithProductDict 1001"} : std::vector<std::string>{});
    // The list is saved when the new download brings the record back, not here.
    EXPECT_EQ(saved(), std::vector<std::string>{"Harbour Lights"});
    EXPECT_TRUE(i.game->isGameReady());
  }
}

TEST_F(ActionsTest, TwoReinstallQuestionsForOneGameDownloadItOnce) {
  Installed i = installed("Harbour Lights");
  auto list = listWith({i.game});
  list->sendAction("onActionReinstall:", Value());
  list->sendAction("onActionReinstall:", Value());
  for (int n = 0; n < 2; ++n) {
    ASSERT_TRUE(shownAlert());
    press(AlertButton::Default);
  }
  EXPECT_EQ(downloadsList->calls, std::vector<std::string>{"downloadWithProductDict 1001"});
}

TEST_F(ActionsTest, WhatIsNotAnInstalledHeldGameIsNotReinstalled) {
  Installed i = installed("Harbour Lights", false, std::string(CLStatusDownloadStart));
  Installed other = installed("Other Game");
  auto list = listWith({i.game});
  platform::LogCapture log;
  list->reinstallOrUpdateWithProductDict(i.game);
  list->reinstallFromDMGWithProductDict(i.game);
  list->reinstallOrUpdateWithProductDict(other.game);
  list->removeWithProductDict(other.game);
  EXPECT_FALSE(alertShown());
  EXPECT_TRUE(log.contains("Harbour Lights is not installed; it is not reinstalled"));

  // Nor is one whose kept image is gone, or one without a downloads list.
  fs::remove(other.image);
  auto second = listWith({other.game});
  second->reinstallFromDMGWithProductDict(other.game);
  EXPECT_FALSE(alertShown());
  second->setDownloadController(nullptr);
  second->reinstallOrUpdateWithProductDict(other.game);
  ASSERT_TRUE(shownAlert());
  press(AlertButton::Default);
  EXPECT_EQ(second->countItems(), 1u);
  EXPECT_TRUE(exists(other.app));
  EXPECT_TRUE(log.contains("there is no downloads list to download Other Game again"));
}

// ---------------------------------------------------------------- from the kept image

TEST_F(ActionsTest, AReadyGameOrDemoIsInstalledAgainFromItsKeptImage) {
  for (bool demo : {true, false}) {
    SCOPED_TRACE(demo ? "demo" : "game");
    Installed i = installed("Harbour Lights", demo);
    auto list = demo ? std::shared_ptr<ActionsList>(listWith<DemoActionsList>({i.game})) : listWith({i.game});
    list->sendAction("onActionReinstallFromDMG:", Value());
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Reinstall Game");
    press(AlertButton::Default);
    EXPECT_FALSE(exists(i.folder + "/Read Me.txt"));
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return i.game->status() == CLStatusInstallFinish; }, 30))
        << i.game->status();
    EXPECT_EQ(i.game->appPath(), installRoot(demo) + "/Harbour Lights/Harbour Lights.app");
    EXPECT_TRUE(exists(i.game->appPath()));
    // The image stays for the next time; the old chunk folder goes with the install.
    EXPECT_EQ(i.game->downloadPath(), i.image);
    EXPECT_TRUE(exists(i.image));
    EXPECT_FALSE(exists(i.chunkFolder));
    EXPECT_FALSE(exists(i.boxshot));
    EXPECT_EQ(list->countItems(), 1u);
    EXPECT_FALSE(window->hasSheet());
  }
}

TEST_F(ActionsTest, AnImageGoneBeforeTheAnswerReinstallsNothing) {
  Installed i = installed("Harbour Lights");
  auto list = listWith({i.game});
  list->sendAction("onActionReinstallFromDMG:", Value());
  ASSERT_TRUE(shownAlert());
  fs::remove(i.image);
  press(AlertButton::Default);
  EXPECT_TRUE(i.game->isGameReady());
  EXPECT_TRUE(exists(i.app));
  EXPECT_TRUE(exists(i.chunkFolder));
}

TEST_F(ActionsTest, FinishInstallInstallsFromTheImageOrDoesNothingWithoutOne) {
  struct Case {
    const char* name;
    bool demosList;
    bool withImage;
    std::string status;
    bool installs;
  };
  const Case cases[] = {
      {"a game", false, true, std::string(CLStatusDownloadFinish), true},
      {"a demo in the demos list", true, true, std::string(CLStatusDownloadFinish), true},
      {"no image", false, false, std::string(CLStatusDownloadFinish), false},
      {"not waiting for its install", false, true, std::string(CLStatusInstallFail), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(installRoot(c.demosList));
    fs::remove_all(downloads(c.demosList));
    Installed i = installed("Harbour Lights", c.demosList, c.status);
    fs::remove_all(i.folder);
    i.game->setAppPath("");
    i.game->setFolderPath("");
    if (!c.withImage) fs::remove(i.image);
    auto list =
        c.demosList ? std::shared_ptr<ActionsList>(listWith<DemoActionsList>({i.game})) : listWith({i.game});
    list->sendAction("onActionInstallFromDMG:", Value());
    if (c.installs) {
      ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return i.game->status() == CLStatusInstallFinish; }, 30))
          << i.game->status();
      EXPECT_EQ(i.game->appPath(), installRoot(c.demosList) + "/Harbour Lights/Harbour Lights.app");
      EXPECT_TRUE(exists(i.image));
    } else {
      testsupport::drainMainLoop();
      EXPECT_EQ(i.game->status(), c.status);
      EXPECT_FALSE(exists(installRoot(c.demosList) + "/Harbour Lights"));
    }
    EXPECT_FALSE(window->hasSheet());
  }
}

// ---------------------------------------------------------------- remove

TEST_F(ActionsTest, RemovingAStoreGameAsksUnlessTheQuestionIsSilenced) {
  struct Case {
    const char* name;
    bool silenced;
    AlertButton answer;
    bool removed;
  };
  const Case cases[] = {
      {"Remove", false, AlertButton::Default, true},
      {"Cancel", false, AlertButton::Alternate, false},
      {"silenced", true, AlertButton::Default, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(installRoot(false));
    fs::remove_all(downloads(false));
    heard.clear();
    window->shown.clear();
    downloadsList->calls.clear();
    platform::UserDefaults::standardUserDefaults().setBool(c.silenced, RemindRemoveItem);
    Installed i = installed("Harbour Lights");
    Installed other = installed("Other Game");
    other.game->setProductID("1002");
    auto list = listWith({i.game, other.game});
    list->sendAction("onActionRemove:", Value());
    if (!c.silenced) {
      auto alert = shownAlert();
      ASSERT_TRUE(alert);
      EXPECT_EQ(alert->title, "Are you sure?");
      EXPECT_EQ(alert->message, "This will uninstall the game from this computer.");
      EXPECT_EQ(alert->defaultButton, "Remove");
      EXPECT_EQ(alert->alternateButton, "Cancel");
      EXPECT_FALSE(alert->otherButton);
      EXPECT_EQ(alert->suppressionTitle, kCLAlertSuppressionTitle);
      press(c.answer);
    } else {
      // Answered as if Remove had been pressed, on a later pass.
      EXPECT_EQ(list->countItems(), 2u);
      testsupport::drainMainLoop();
      EXPECT_TRUE(window->shown.empty());
    }
    for (const std::string& p : {i.app, i.folder, i.image, i.chunkFolder, i.boxshot})
      EXPECT_EQ(exists(p), !c.removed) << p;
    EXPECT_TRUE(exists(other.app));
    EXPECT_EQ(list->countItems(), c.removed ? 1u : 2u);
    const std::vector<std::string> left =
        c.removed ? std::vector<std::string>{"Other Game"} : std::vector<std::string>{"Harbour Lights", "Other Game"};
    EXPECT_EQ(saved(), left);
    EXPECT_EQ(downloadsList->calls,
              c.removed ? std::vector<std::string>{"removeWithProductDict 1001"} : std::vector<std::string>{});
    ASSERT_EQ(heard.size(), c.removed ? 1u : 0u);
    if (c.removed) {
      EXPECT_EQ(heard[0].name, CLGameRemoved);
      EXPECT_EQ(heard[0].object.get(), static_cast<platform::Object*>(list.get()));
    }
  }
}

TEST_F(ActionsTest, AGameTheStoreDidNotInstallNeedsTheKeepOrTrashSheet) {
  Installed i = installed("Harbour Lights");
  i.game->setIsLocalGame(true);
  auto list = listWith({i.game});
  platform::LogCapture log;
  list->sendAction("onActionRemove:", Value());
  testsupport::drainMainLoop();
  EXPECT_FALSE(window->hasSheet());
  EXPECT_EQ(list->countItems(), 1u);
  EXPECT_TRUE(log.contains("there is no keep-or-Trash sheet to remove Harbour Lights with"));
}

// ---------------------------------------------------------------- the kept image

TEST_F(ActionsTest, DeletingTheKeptImageClearsItsPathOnlyWhenItWent) {
  struct Case {
    const char* name;
    std::function<void(Installed&)> arrange;
    bool imageGone, pathCleared;
  };
  const std::string outside = tempPath("Elsewhere", true);
  const Case cases[] = {
      {"image and chunk folder", [](Installed&) {}, true, true},
      {"the chunk folder gone already", [](Installed& r) { fs::remove_all(r.chunkFolder); }, true, true},
      {"an image outside the download folders",
       [&](Installed& r) {
         r.image = outside + "/Harbour Lights.dmg";
         std::ofstream(r.image) << "image";
         r.game->setDownloadPath(r.image);
       },
       false, false},
      {"an image that may not be deleted",
       [](Installed& r) {
         NSFileManagerExtensions::setDeletableTestForTesting([image = r.image](const std::string& p) {
           return p != image;
         });
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(downloads(false));
    Installed i = installed("Harbour Lights");
    const std::string chunkFolder = i.chunkFolder;
    c.arrange(i);
    auto list = listWith({i.game});
    list->sendAction("onActionRemoveDMG:", Value());
    NSFileManagerExtensions::setDeletableTestForTesting(nullptr);
    EXPECT_EQ(exists(i.image), !c.imageGone);
    EXPECT_EQ(i.game->downloadPath().empty(), c.pathCleared);
    if (i.image.rfind(outside, 0) != 0) {
      EXPECT_FALSE(exists(chunkFolder));
    }
    EXPECT_TRUE(exists(i.app));
    // The cleared path is written with the next save.
    auto reread = std::make_shared<ActionsList>(profilePath());
    reread->loadProfile();
    EXPECT_EQ(reread->copyItems()[0]->downloadPath(), i.image);
  }
}

// ---------------------------------------------------------------- store page, manual, file manager

TEST_F(ActionsTest, DetailsManualAndShowInFolder) {
  Installed i = installed("Harbour Lights");
  i.game->setValueForKey("manualURL", Value("https://example.com/manual.pdf"));
  auto list = listWith({i.game});
  list->sendAction("onActionDetails:", Value());
  ASSERT_EQ(ui->switches.size(), 1u);
  EXPECT_EQ(ui->switches[0].view, 0);
  EXPECT_EQ(ui->switches[0].url, platform::storeHTTPSBase() + "/product/1001");
  EXPECT_FALSE(ui->switches[0].fromSidebar);
  // A product ID can only name a product; without one nothing is shown.
  i.game->setProductID("1001/../x y");
  list->viewWithProductDict(i.game);
  ASSERT_EQ(ui->switches.size(), 2u);
  EXPECT_EQ(ui->switches[1].url, platform::storeHTTPSBase() + "/product/1001%2F..%2Fx%20y");
  i.game->setProductID("");
  list->viewWithProductDict(i.game);
  EXPECT_EQ(ui->switches.size(), 2u);

  list->sendAction("onActionManual:", Value());
  EXPECT_EQ(ui->manuals, std::vector<std::string>{"https://example.com/manual.pdf"});

  testsupport::FakeFileManager fileManager;
  ASSERT_TRUE(fileManager.waitUntilReady());
  list->sendAction("onActionRevealInFinder:", Value());
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !fileManager.shown.empty(); }));
  gchar* uri = g_filename_to_uri(i.app.c_str(), nullptr, nullptr);
  EXPECT_EQ(fileManager.shown[0], std::vector<std::string>{uri});
  g_free(uri);
}

// ---------------------------------------------------------------- the row actions

// A list whose operations record the record they were given.
class RecordingActionsList : public ActionsList {
 public:
  using ActionsList::ActionsList;
  void showManualWithProductDict(const CLGameRef& g) override { record("manual", g); }
  void viewWithProductDict(const CLGameRef& g) override { record("view", g); }
  void buyWithProductDict(const CLGameRef& g) override { record("buy", g); }
  void reinstallOrUpdateWithProductDict(const CLGameRef& g) override { record("reinstallOrUpdate", g); }
  void reinstallFromDMGWithProductDict(const CLGameRef& g) override { record("reinstallFromDMG", g); }
  void installFromDMGWithProductDict(const CLGameRef& g) override { record("installFromDMG", g); }
  void removeWithProductDict(const CLGameRef& g) override { record("remove", g); }
  void removeDMGWithProductDict(const CLGameRef& g) override { record("removeDMG", g); }
  void revealInFinderWithProductDict(const CLGameRef& g) override { record("reveal", g); }
  std::vector<std::string> calls;

 private:
  void record(const char* operation, const CLGameRef& g) { calls.push_back(std::string(operation) + " " + g->title()); }
};

TEST_F(ActionsTest, EachRowActionSendsItsOperationToTheListWithTheSelectedRecord) {
  const std::pair<const char*, const char*> cases[] = {
      {"onActionManual:", "manual"},
      {"onActionDetails:", "view"},
      {"onActionBuy:", "buy"},
      {"onActionUpdate:", "reinstallOrUpdate"},
      {"onActionReinstall:", "reinstallOrUpdate"},
      {"onActionReinstallFromDMG:", "reinstallFromDMG"},
      {"onActionInstallFromDMG:", "installFromDMG"},
      {"onActionRemove:", "remove"},
      {"onActionRemoveDMG:", "removeDMG"},
      {"onActionRevealInFinder:", "reveal"},
  };
  auto list = std::make_shared<RecordingActionsList>(profilePath());
  list->setItems({makeGame("1001", "First"), makeGame("1002", "Second")});
  for (const auto& [action, operation] : cases) {
    SCOPED_TRACE(action);
    list->calls.clear();
    for (int row : {1, -1, 2}) {
      list->table->selected = row;
      EXPECT_TRUE(list->sendAction(action, Value()));
    }
    EXPECT_EQ(list->calls, std::vector<std::string>{std::string(operation) + " Second"});
  }
}

// ---------------------------------------------------------------- downloaded again from the store

class ReinstallFromStoreTest : public listtest::DownloadListStoreTest {
 protected:
  void SetUp() override {
    DownloadListStoreTest::SetUp();
    window = std::make_shared<testsupport::ScriptedAlertWindow>();
    alertManager->setMainWindow(window);
    platform::UserDefaults::standardUserDefaults().registerDefaults(Dictionary{{SaveDownloadedDMGs, Value(true)}});
    teststore::addCatalogueDownloads(store, tempPath("images", true));
  }
  void TearDown() override {
    EXPECT_TRUE(installtest::waitForDetaches());
    DownloadListStoreTest::TearDown();
  }
  std::shared_ptr<testsupport::ScriptedAlertWindow> window;
};

TEST_F(ReinstallFromStoreTest, AReinstalledDemoComesBackThroughItsNewDownloadAndIsSavedThen) {
  list = std::make_shared<CLDownloadController>();
  list->setTableView(std::make_shared<listtest::FakeTableView>());
  list->setFreeSpaceReading([] { return std::optional<uint64_t>(listtest::kPlenty); });
  list->awakeFromNib();

  auto config = CLConfigurationManager::defaultManager();
  const std::string folder = *config->demosInstallDirectory() + "/Harbour Lights";
  const std::string oldApp = testimages::makeGameBundle(folder, {.name = "Harbour Lights Demo"});
  std::ofstream(folder + "/Old Notes.txt") << "old";
  CLGameRef demo = makeGame("1001", "Harbour Lights", CLStatusDemoReady.data());
  demo->setFolderPath(folder);
  demo->setAppPath(oldApp);
  auto demos = std::make_shared<DemoActionsList>(profilePath("Demos.plist"));
  demos->setItems({demo});
  demos->table->selected = 0;
  demos->setDownloadController(list);
  demos->saveProfile();

  auto savedStatus = [&] {
    ActionsList reread(profilePath("Demos.plist"));
    reread.loadProfile();
    auto items = reread.copyItems();
    return items.size() == 1 ? items[0]->status() : std::string("(not one record)");
  };
  EXPECT_EQ(savedStatus(), CLStatusDemoReady);

  demos->sendAction("onActionReinstall:", Value());
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return window->hasSheet(); }));
  EXPECT_EQ(window->shown.back().title, "Reinstall Game");
  window->press(AlertButton::Default);
  // The new download's record is the same record, listed again at once and
  // saved then.
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return list->count() == 1; }));
  EXPECT_FALSE(exists(oldApp));
  EXPECT_FALSE(exists(folder + "/Old Notes.txt"));
  ASSERT_EQ(demos->countItems(), 1u);
  EXPECT_EQ(demos->copyItems()[0], demo);
  EXPECT_EQ(savedStatus(), CLStatusDownloadInitialized);

  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return demo->status() == CLStatusInstallFinish; }, 60))
      << demo->status();
  EXPECT_TRUE(platform::isPathInside(demo->appPath(), *config->demosInstallDirectory())) << demo->appPath();
  EXPECT_EQ(fs::path(demo->appPath()).filename(), "Harbour Lights Demo.app");
  EXPECT_EQ(demo->bundleID(), "com.varnholt.store.1001.demo");
  EXPECT_EQ(savedStatus(), CLStatusInstallFinish);
  for (const auto& a : alertManager->queuedAlerts())
    if (!alertsBefore.count(a.get())) ADD_FAILURE() << a->mTitle << ": " << a->mMsg;
}

}  // namespace
