// The hand-added games list without windows: what it refuses and how it adds
// (real application bundles in a temporary home), drops of applications and
// folders (searched off the main thread), its links to account games through
// the real link controller, the removal's unlink, and the Add Your Own sheet's
// logic and help bubble driven through a sheet of plain values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/CLConfigurationManager.h"
#include "library/CLRowMenu.h"
#include "downloader/CLDownloadCell2.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/ui/LeftMouseDown.h"
#include "tests/library/LocalListTestSupport.h"

namespace fs = std::filesystem;
using listtest::FakeAddLocalView;
using listtest::makeGame;
using platform::Notification;
using platform::Value;

namespace {

class LocalControllerTest : public listtest::LocalListTest {
 protected:
  // A hand-added record already in the list (linked to `productID` unless empty).
  CLGameRef listed(const std::string& appPath, const std::string& productID = "") {
    CLGameRef game = list->addLocalGame(appPath, std::nullopt, std::nullopt, false);
    EXPECT_TRUE(game);
    if (game && !productID.empty()) game->setLocalCloudLinkedProductID(productID);
    return game;
  }
  CLTableDrop fileDrop(std::vector<std::string> paths) {
    CLTableDrop drop;
    drop.types = {"text/uri-list"};
    drop.fileNames = std::move(paths);
    return drop;
  }
};

// A record kept aside by the removal: whether it was still in the list when
// the link controller was asked to unlink it.
class RecordingLink : public CLPreOrderLinkControllerInterface {
 public:
  void linkOrUnlinkWithLocalProductDict(const CLGameRef& g) override { calls.push_back("linkOrUnlink " + g->title()); }
  void linkQuietly(const CLGameRef& a, const CLGameRef& l) override {
    calls.push_back("linkQuietly " + a->productID() + " " + l->title());
  }
  void unlinkQuietlyWithLocalProductDict(const CLGameRef& g) override {
    auto owner = list.lock();
    calls.push_back(std::string("unlinkQuietly ") + g->title() +
                    (owner && owner->containsProductDict(*g) ? " (listed)" : " (gone)"));
  }
  std::weak_ptr<CLLocalController> list;
  std::vector<std::string> calls;
};

TEST_F(LocalControllerTest, TheListLivesInLocalsPlistAndTakesNoDownloads) {
  EXPECT_EQ(list->profilePath(), *CLConfigurationManager::defaultManager()->localsPlistDirectory() + "/Locals.plist");
  EXPECT_EQ(list->tableViewDataType(), "LocalTableViewDataType");
  CLGameRef download = makeGame("1001", "Harbour Lights");
  list->onDownloadInitialized(
      Notification{CLDownloadInitialized, Value(), platform::Dictionary{{CLProductDict, Value(download)}}});
  // Registered with the default centre, too.
  platform::NotificationCenter::defaultCenter().post(CLDownloadInitialized, Value(),
                                                     platform::Dictionary{{CLProductDict, Value(download)}});
  EXPECT_EQ(list->countItems(), 0u);
  EXPECT_FALSE(fs::exists(localsFile()));
}

TEST_F(LocalControllerTest, RefusedApplicationsAreExplainedOnlyWhenAskedButAMissingPathAlways) {
  const std::string harbour = makeApp("Harbour Lights");
  const std::string bought = makeApp("Bought Game");
  const std::string demo = makeApp("Some Demo");
  const std::string store = makeApp("Varnholt");
  const std::string older = makeApp("Tamberlin Classic");
  const std::string folder = tempPath("Just A Folder", true);
  const std::string file = tempPath("notes.app");
  std::ofstream(file) << "not a bundle";
  listed(harbour);
  purchases->setItems({makeGame("2001", "Bought")});
  purchases->copyItems()[0]->setAppPath(bought);
  demos->setItems({makeGame("3001", "Demo")});
  demos->copyItems()[0]->setAppPath(demo);
  added.clear();

  const std::string missing =
      " was not added to My Games because you did not specify its location. Try using the Browse button to locate the "
      "game on your Mac.";
  const std::string invalid = " was not added to My Games. Please make sure it's a valid game and try again.";
  const std::string previously = " was not added because it was found somewhere else in the My Games list.";
  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> title;
    std::string alert;        // with reportErrors YES
    bool alwaysShown = false;  // also with NO
  };
  const Case cases[] = {
      {"no path", "", std::string("Harbour"), "Missing Application Path | Harbour" + missing, true},
      {"no path, no title", "", std::nullopt, "Missing Application Path | The game" + missing, true},
      {"an empty title", "", std::string(""), "Missing Application Path | The game" + missing, true},
      {"a folder", folder, std::nullopt, "Invalid Application | The game" + invalid},
      {"a file named like an application", file, std::string("Notes"), "Invalid Application | Notes" + invalid},
      {"nothing there", tempPath("Gone.app"), std::nullopt, "Invalid Application | The game" + invalid},
      {"the store's own application", store, std::nullopt, "Invalid Application | The game" + invalid},
      {"the older product's application", older, std::string("Old"), "Invalid Application | Old" + invalid},
      {"listed here", harbour, std::string("Again"), "Application Previously Added | Again" + previously},
      {"installed as a purchase", bought, std::nullopt, "Application Previously Added | The game" + previously},
      {"installed as a demo", demo, std::string("50% %d"), "Application Previously Added | 50% %d" + previously},
  };
  const auto before = fs::last_write_time(localsFile());
  for (const Case& c : cases) {
    for (bool reportErrors : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (reportErrors ? ", reported" : ", not reported"));
      EXPECT_FALSE(list->addLocalGame(c.path, c.title, std::nullopt, reportErrors));
      const bool shown = reportErrors || c.alwaysShown;
      EXPECT_EQ(newAlerts(), shown ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
    }
  }
  // Nothing was added, saved or announced.
  EXPECT_EQ(titles(), (std::vector<std::string>{"Harbour Lights"}));
  EXPECT_EQ(fs::last_write_time(localsFile()), before);
  EXPECT_TRUE(added.empty());
  EXPECT_EQ(table->reloads, 1);
}

TEST_F(LocalControllerTest, AnAddedGameIsReadyAtTheTopSavedAndAnnounced) {
  const std::string harbour = makeApp("Harbour Lights", true);
  const std::string sky = makeApp("Sky.Pilot");
  CLGameRef first = list->addLocalGame(harbour, std::nullopt, std::nullopt, true);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->title(), "Harbour Lights");
  EXPECT_EQ(first->categoryName(), "General");
  EXPECT_EQ(first->appPath(), harbour);
  EXPECT_TRUE(first->isLocalGame());
  EXPECT_TRUE(first->productID().empty());
  EXPECT_EQ(first->status(), CLStatusGameReady);
  EXPECT_EQ(first->bundleID(), "com.example.1");
  // The icon, drawn small into the image folder.
  ASSERT_FALSE(first->localGameIcon().empty());
  EXPECT_TRUE(fs::exists(*CLConfigurationManager::defaultManager()->imageCacheDirectory() + "/" + first->localGameIcon()));

  // The user's own title and genre; an application without an icon still comes in.
  CLGameRef second = list->addLocalGame(sky, std::string("My Pilot"), std::string("Flight"), true);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->title(), "My Pilot");
  EXPECT_EQ(second->categoryName(), "Flight");
  EXPECT_TRUE(second->localGameIcon().empty());
  EXPECT_EQ(titles(), (std::vector<std::string>{"My Pilot", "Harbour Lights"}));
  std::vector<std::string> savedTitles;
  for (const CLGameRef& g : saved()) {
    savedTitles.push_back(g->title());
    EXPECT_TRUE(g->isLocalGame());
  }
  EXPECT_EQ(savedTitles, titles());
  EXPECT_EQ(added.size(), 2u);
  for (const auto& object : added) EXPECT_EQ(object.get(), list.get());
  EXPECT_EQ(table->reloads, 2);
  EXPECT_TRUE(newAlerts().empty());

  // The same application twice: explained from the sheet, passed over from a drop.
  EXPECT_FALSE(list->addLocalGame(sky, std::nullopt, std::nullopt, true));
  EXPECT_EQ(newAlerts(), (std::vector<std::string>{
                             "Application Previously Added | The game was not added because it was found somewhere "
                             "else in the My Games list."}));
  EXPECT_FALSE(list->acceptDrop(fileDrop({sky}), 0, CLDropOperation::Above));
  EXPECT_TRUE(newAlerts().empty());
  EXPECT_EQ(list->countItems(), 2u);
}

TEST_F(LocalControllerTest, DroppedApplicationsAreAddedInOrderAndOtherFilesPassedOver) {
  const std::string harbour = makeApp("Harbour Lights");
  const std::string sky = makeApp("Sky Pilot");
  const std::string text = tempPath("readme.txt");
  std::ofstream(text) << "hello";
  EXPECT_TRUE(list->acceptDrop(fileDrop({harbour, text, makeApp("Varnholt"), sky}), 0, CLDropOperation::On));
  EXPECT_FALSE(list->isSearchingDroppedFolders());
  // Each at the top in turn.
  EXPECT_EQ(titles(), (std::vector<std::string>{"Sky Pilot", "Harbour Lights"}));
  EXPECT_TRUE(newAlerts().empty());
  // A drop that adds nothing fails.
  EXPECT_FALSE(list->acceptDrop(fileDrop({text, tempPath("gone.app")}), 0, CLDropOperation::On));
  EXPECT_EQ(list->countItems(), 2u);

  // Rows dragged within the table still move.
  CLTableDrop rows;
  rows.types = {"LocalTableViewDataType"};
  rows.rowIndexes = {1};
  EXPECT_TRUE(list->acceptDrop(rows, 0, CLDropOperation::Above));
  EXPECT_EQ(titles(), (std::vector<std::string>{"Harbour Lights", "Sky Pilot"}));
}

TEST_F(LocalControllerTest, ADroppedFolderIsSearchedAwayFromTheMainThreadAndItsGamesAddedInTheOrderFound) {
  const std::string folder = tempPath("Games", true);
  makeApp("Alpha", false, "Games/A");
  makeApp("Beta", false, "Games/B");
  // Inside an application, in a hidden folder, the store's own, and behind a
  // link: none of these is a game of the folder.
  makeApp("Helper", false, "Games/B/Beta/Beta.app/Contents");
  makeApp("Hidden", false, "Games/.cache");
  makeApp("Varnholt", false, "Games/C");
  makeApp("Linked", false, "Elsewhere");
  fs::create_directory_symlink(tempPath("Elsewhere"), folder + "/D");
  fs::create_directory_symlink(folder, folder + "/Loop");
  const std::string single = makeApp("Single");

  // The application dropped with the folder keeps its place in the order.
  EXPECT_TRUE(list->acceptDrop(fileDrop({single, folder}), 0, CLDropOperation::Above));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !list->isSearchingDroppedFolders(); }));
  EXPECT_EQ(titles(), (std::vector<std::string>{"Beta", "Alpha", "Single"}));
  EXPECT_TRUE(newAlerts().empty());
  EXPECT_EQ(added.size(), 3u);

  // The same folder again: nothing new, nothing explained.
  EXPECT_TRUE(list->acceptDrop(fileDrop({folder}), 0, CLDropOperation::Above));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !list->isSearchingDroppedFolders(); }));
  EXPECT_EQ(list->countItems(), 3u);
  EXPECT_TRUE(newAlerts().empty());
}

TEST_F(LocalControllerTest, LinksAreLookedUpAndDroppedOnceTheProductIsAPurchase) {
  CLGameRef harbour = listed(makeApp("Harbour Lights"), "1001");
  CLGameRef sky = listed(makeApp("Sky Pilot"), "1002");
  listed(makeApp("Unlinked"));
  EXPECT_TRUE(list->containsLinkedGameWithProductID("1001"));
  EXPECT_TRUE(list->containsLinkedGameWithProductID("1002"));
  EXPECT_FALSE(list->containsLinkedGameWithProductID("1003"));
  // The unlinked record names no product.
  EXPECT_FALSE(list->containsLinkedGameWithProductID(""));
  list->saveProfile();

  // Nothing bought yet: nothing changes, nothing is written.
  const int reloads = table->reloads;
  const auto before = fs::last_write_time(localsFile());
  list->auditCloudLinks();
  EXPECT_EQ(table->reloads, reloads);
  EXPECT_EQ(fs::last_write_time(localsFile()), before);

  // Product 1002 entered the purchases list.
  purchases->setItems({makeGame("1002", "Sky Pilot", CLStatusGameReady.data())});
  list->auditCloudLinks();
  EXPECT_EQ(harbour->localCloudLinkedProductID(), "1001");
  EXPECT_TRUE(sky->localCloudLinkedProductID().empty());
  EXPECT_EQ(table->reloads, reloads + 1);
  std::vector<std::string> links;
  for (const CLGameRef& g : saved()) links.push_back(g->localCloudLinkedProductID());
  EXPECT_EQ(links, (std::vector<std::string>{"", "", "1001"}));
  EXPECT_FALSE(list->containsLinkedGameWithProductID("1002"));
}

TEST_F(LocalControllerTest, LinkingIsForSignedInUsersAndTheLinkItemForAnAccountWithGames) {
  CLGameRef harbour = listed(makeApp("Harbour Lights"));
  CLRowMenuItem item{kCLRowMenuTagLink, "Link"};
  EXPECT_FALSE(list->validateLinkMenuItem(item, harbour));
  preOrders->setItems({accountGame("1001", "Harbour Lights")});
  EXPECT_TRUE(list->validateLinkMenuItem(item, harbour));

  // Signed out, neither the row action nor the call opens the sheet.
  table->selected = 0;
  list->sendAction("onActionLink:", Value());
  list->linkOrUnlinkWithProductDict(harbour);
  EXPECT_FALSE(linkView->shown);

  signIn();
  // A row outside the list does nothing.
  table->selected = 3;
  list->sendAction("onActionLink:", Value());
  EXPECT_FALSE(linkView->shown);
  table->selected = 0;
  list->sendAction("onActionLink:", Value());
  EXPECT_TRUE(linkView->shown);
  EXPECT_EQ(link->localProductDict(), harbour);
}

TEST_F(LocalControllerTest, RemovingALinkedGameUnlinksItFirst) {
  auto recording = std::make_shared<RecordingLink>();
  recording->list = list;
  CLGameRef harbour = listed(makeApp("Harbour Lights"), "1001");
  CLGameRef sky = listed(makeApp("Sky Pilot"));
  list->setPreOrderLinkController(recording);
  list->removeLocalGame(harbour, false);
  list->removeLocalGame(sky, true);
  // Only the linked game is unlinked, while it is still listed.
  EXPECT_EQ(recording->calls, (std::vector<std::string>{"unlinkQuietly Harbour Lights (listed)"}));

  // With the real link controller the refresh brings the account game back.
  list->setPreOrderLinkController(link);
  CLGameRef copy = listed(makeApp("Harbour Copy"), "1001");
  preOrders->calls.clear();
  list->removeLocalGame(copy, false);
  EXPECT_TRUE(copy->localCloudLinkedProductID().empty());
  EXPECT_EQ(preOrders->calls, (std::vector<std::string>{"updatePreOrders"}));
  EXPECT_TRUE(newAlerts().empty());
}

// ---- The Add Your Own sheet ----

TEST_F(LocalControllerTest, TheSheetFromTheButtonOffersTheLaterLinkOnlyToASignedInAccountWithGames) {
  using State = CLAddLocalLinkBoxState;
  struct Case {
    bool signedIn;
    bool accountGames;
    bool offered;
  };
  for (const Case c : {Case{false, false, false}, Case{false, true, false}, Case{true, false, false},
                       Case{true, true, true}}) {
    SCOPED_TRACE(std::string(c.signedIn ? "signed in" : "signed out") + (c.accountGames ? ", games" : ", none"));
    if (c.signedIn) signIn();
    preOrders->setItems(c.accountGames ? std::vector<CLGameRef>{accountGame("1001", "Harbour Lights")}
                                       : std::vector<CLGameRef>{});
    sheet->title = sheet->genre = sheet->path = "left over";
    sheet->cloudToLocal = State{true, true, true};
    list->onActionAddLocalGame(Value());
    EXPECT_TRUE(sheet->shown);
    EXPECT_EQ(sheet->title + sheet->genre + sheet->path, "");
    EXPECT_EQ(sheet->cloudToLocal, (State{.visible = false, .ticked = false, .enabled = false}));
    EXPECT_EQ(sheet->localToCloud, (State{.visible = true, .ticked = false, .enabled = c.offered}));
    sheet->actions.cancel();
    EXPECT_FALSE(sheet->shown);
    account->logout();
  }
  EXPECT_EQ(list->countItems(), 0u);
  EXPECT_TRUE(newAlerts().empty());
}

TEST_F(LocalControllerTest, TheSheetForAnAccountGameLinksTheNewGameToItQuietly) {
  using State = CLAddLocalLinkBoxState;
  signIn();
  CLGameRef cloud = accountGame("1001", "Harbour Lights", "Puzzle");
  preOrders->setItems({cloud});
  list->addLocalGameWithCloudProductDict(cloud);
  EXPECT_TRUE(sheet->shown);
  EXPECT_EQ(sheet->title, "Harbour Lights");
  EXPECT_EQ(sheet->genre, "Puzzle");
  EXPECT_EQ(sheet->path, "");
  EXPECT_EQ(sheet->cloudToLocal, (State{.visible = true, .ticked = true, .enabled = false}));
  EXPECT_EQ(sheet->localToCloud, (State{.visible = false, .ticked = false, .enabled = false}));
  // Asked again while it is up, the sheet stays as it is.
  list->onActionAddLocalGame(Value());
  EXPECT_EQ(sheet->begun, 1);
  EXPECT_EQ(sheet->title, "Harbour Lights");

  sheet->path = makeApp("HL");
  sheet->helpShown = true;
  sheet->actions.ok();
  EXPECT_FALSE(sheet->shown);
  EXPECT_FALSE(sheet->helpShown);
  ASSERT_EQ(list->countItems(), 1u);
  CLGameRef game = list->copyItems()[0];
  EXPECT_EQ(game->title(), "Harbour Lights");
  EXPECT_EQ(game->categoryName(), "Puzzle");
  EXPECT_EQ(game->localCloudLinkedProductID(), "1001");
  EXPECT_EQ(saved().at(0)->localCloudLinkedProductID(), "1001");
  EXPECT_EQ(preOrders->calls, (std::vector<std::string>{"updatePreOrders"}));
  EXPECT_FALSE(linkView->shown);
  EXPECT_TRUE(newAlerts().empty());

  // A second game for the same account game is added but not linked again.
  list->addLocalGameWithCloudProductDict(cloud);
  sheet->path = makeApp("HL Copy");
  sheet->actions.ok();
  EXPECT_EQ(list->countItems(), 2u);
  EXPECT_TRUE(list->copyItems()[0]->localCloudLinkedProductID().empty());
}

TEST_F(LocalControllerTest, TheSheetsOutcomes) {
  signIn();
  preOrders->setItems({accountGame("1001", "Harbour Lights")});
  const std::string app = makeApp("Harbour Lights");

  // OK without a path: explained after the sheet went; nothing added.
  list->onActionAddLocalGame(Value());
  sheet->title = "Harbour";
  sheet->actions.ok();
  EXPECT_FALSE(sheet->shown);
  EXPECT_EQ(list->countItems(), 0u);
  ASSERT_EQ(newAlerts().size(), 1u);

  // Cancel adds nothing, whatever was typed.
  list->onActionAddLocalGame(Value());
  sheet->path = app;
  sheet->actions.cancel();
  EXPECT_EQ(list->countItems(), 0u);

  // OK with the later link ticked: the link sheet opens for the new game.
  list->onActionAddLocalGame(Value());
  sheet->path = app;
  sheet->tick(CLAddLocalLinkBox::LocalToCloud);
  sheet->actions.ok();
  ASSERT_EQ(list->countItems(), 1u);
  EXPECT_TRUE(linkView->shown);
  EXPECT_EQ(link->localProductDict(), list->copyItems()[0]);
  EXPECT_TRUE(newAlerts().empty());
  link->onLinkWindowClose(Value());

  // Another sheet on the window: the Add Your Own sheet does not open.
  sheet->othersSheetUp = true;
  list->onActionAddLocalGame(Value());
  EXPECT_FALSE(sheet->shown);
}

TEST_F(LocalControllerTest, BrowseTakesOnlyApplicationsAndNamesTheGameWhenNoTitleIsTyped) {
  const std::string app = makeApp("Sky.Pilot");
  const std::string applications = CLConfigurationManager::defaultManager()->localApplicationsDirectory();
  list->onActionAddLocalGame(Value());
  sheet->actions.browse();
  ASSERT_EQ(sheet->panel.options.size(), 1u);
  const CLLocatePanelOptions& options = sheet->panel.options[0];
  EXPECT_EQ(options.title, "Add To My Games");
  EXPECT_EQ(options.message, "Please select a new game to add...");
  EXPECT_EQ(options.prompt, "Select");
  EXPECT_EQ(options.folder, fs::is_directory(applications) ? applications : platform::homeDirectory());
  EXPECT_TRUE(options.acceptsPath(app));
  EXPECT_FALSE(options.acceptsPath(fs::path(app).parent_path().string()));
  EXPECT_FALSE(options.acceptsPath(tempPath("none.app")));

  sheet->panel.answer(CLLocatePanelPresenter::kCancel, "");
  EXPECT_EQ(sheet->path + sheet->title, "");
  sheet->actions.browse();
  sheet->panel.answer(CLLocatePanelPresenter::kOK, app);
  EXPECT_EQ(sheet->path, app);
  EXPECT_EQ(sheet->title, "Sky.Pilot");
  // A typed title stays.
  sheet->title = "My Pilot";
  sheet->actions.browse();
  sheet->panel.answer(CLLocatePanelPresenter::kOK, app);
  EXPECT_EQ(sheet->title, "My Pilot");
}

TEST_F(LocalControllerTest, TheHelpBubbleClosesOnAnyClickButOneOnItsButtonWhileItIsOn) {
  list->awakeFromNib();
  list->onActionAddLocalGame(Value());
  sheet->toggleHelpButton();
  ASSERT_TRUE(sheet->helpShown);
  EXPECT_EQ(sheet->helpText,
            "Add games you own or have previously purchased through the VarnholtWeb web site.\n\nCheck the box to link "
            "a game on your Mac to a game tagged with the cloud badge in Purchases.\n\nYou can also add games by "
            "dragging and dropping them onto the \u201c" "Add Your Own\u201d window.");
  auto& centre = platform::NotificationCenter::defaultCenter();
  // The click on the button that is on is the button's: it stays for now.
  centre.post(NSLeftMouseDown, Value("on the help button"));
  EXPECT_TRUE(sheet->helpShown);
  // The main window resizes: the bubble follows.
  const int positioned = sheet->positioned;
  list->updateHelpWindow();
  EXPECT_EQ(sheet->positioned, positioned + 1);
  // Anywhere else (the main window's clicks included), it closes and the button goes off.
  centre.post(NSLeftMouseDown, Value("elsewhere"));
  EXPECT_FALSE(sheet->helpShown);
  EXPECT_FALSE(sheet->helpButtonOn);
  // Closed, it stays closed and is not moved.
  const int hidden = sheet->hidden;
  centre.post(NSLeftMouseDown, Value("elsewhere"));
  list->updateHelpWindow();
  EXPECT_EQ(sheet->hidden, hidden);
  EXPECT_EQ(sheet->positioned, positioned + 1);

  // The button itself toggles it, and the main window's key and close hide it.
  sheet->toggleHelpButton();
  EXPECT_TRUE(sheet->helpShown);
  sheet->toggleHelpButton();
  EXPECT_FALSE(sheet->helpShown);
  sheet->toggleHelpButton();
  list->hideHelpWindow();
  EXPECT_FALSE(sheet->helpShown);
  EXPECT_FALSE(sheet->helpButtonOn);
  sheet->actions.cancel();
}

}  // namespace
