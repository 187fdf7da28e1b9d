// The row actions and the row menu of the game lists, without a display: a
// list whose own actions and menu hooks are recorded, a table that only
// holds a selection, the real account object, the real alert queue on a
// scripted window, and fakes of the downloads list and the sidebar.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/CLAlertManager.h"
#include "core/CLCategorySourceHook.h"
#include "core/CLUserManager.h"
#include "library/CLRowMenu.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "tests/library/ListFakes.h"
#include "tests/support/ScriptedAlertWindow.h"

using listtest::makeGame;
using listtest::RecordingList;
using platform::Value;

namespace {

using ScriptedWindow = testsupport::ScriptedAlertWindow;

class FakeSidebar : public CLCategorySourceHook {
 public:
  void onShowDownloads(const Value& sender) override { senders.push_back(sender); }
  void animateBoxshotWithName(const std::optional<std::string>&) override {}
  void showGlobalProgress(bool) override {}
  std::vector<Value> senders;
};

class RowActionsTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    list = std::make_shared<RecordingList>(profilePath());
    view = std::make_shared<listtest::FakeTableView>();
    list->setTableView(view);
    user = std::make_shared<CLUserManager>();
    user->awakeFromNib();
    window = std::make_shared<ScriptedWindow>();
    alerts = std::make_shared<CLAlertManager>();
    alerts->setMainWindow(window);
    alerts->awakeFromNib();
  }
  void TearDown() override {
    alerts.reset();
    user.reset();
    list.reset();
    testsupport::drainMainLoop();
    ListTest::TearDown();
  }
  // One record in the list, selected.
  void select(const CLGameRef& game) {
    list->setItems({game});
    view->selected = 0;
  }
  void signIn() { user->loginWithResponseHeadersDict(platform::Dictionary{{"X-VNTCLIENT-UID", "5"}}); }
  // The items the menu shows for the selected row, by tag; the link item's title.
  std::set<int> shownTags(std::string* linkTitle = nullptr) {
    std::set<int> shown;
    for (int tag = -1; tag <= 17; ++tag) {
      CLRowMenuItem item{tag, "?"};
      if (list->validateMenuItem(item)) shown.insert(tag);
      if (tag == kCLRowMenuTagLink && linkTitle) *linkTitle = item.title;
    }
    return shown;
  }

  std::shared_ptr<RecordingList> list;
  std::shared_ptr<listtest::FakeTableView> view;
  std::shared_ptr<CLUserManager> user;
  std::shared_ptr<ScriptedWindow> window;
  std::shared_ptr<CLAlertManager> alerts;
};

CLGameRef flagged(CLGameRef g, const char* key) {
  g->setValueForKey(key, Value(true));
  return g;
}

TEST_F(RowActionsTest, MenuItemsAndSeparatorsFollowTheRecord) {
  const std::string keptImage = tempPath("Kept.dmg");
  std::ofstream(keptImage) << "image";
  const std::string ready(CLStatusGameReady);
  auto purchasedDemo = [](bool installReady) {
    CLGameRef g = CLGame::initWithProductID("2001", "Demo", true, "A", "", "");
    g->setStatus(CLStatusDemoReady);
    g->setIsPurchasedDemo(true);
    g->setIsInstallReady(installReady);
    return g;
  };
  auto local = [&](const std::string& linkedTo) {
    CLGameRef g = CLGame::initAsLocalWithAppPath(tempPath("Mine.app"), "Mine", "");
    g->setStatus(CLStatusGameReady);
    g->setLocalCloudLinkedProductID(linkedTo);
    return g;
  };
  auto account = [](bool installReady) {
    CLGameRef g = makeGame("3001", "Account");
    g->setIsAccountGame(true);
    g->setIsInstallReady(installReady);
    return g;
  };
  struct Case {
    const char* name;
    std::function<CLGameRef()> make;
    bool signedIn = false;
    bool buy = false, link = false, find = false;
    std::set<int> shown;
    bool separator1 = false, separator2 = false;
    const char* linkTitle = nullptr;
  };
  const Case cases[] = {
      {"ready purchase", [&] { return makeGame("1001", "Alpha", ready.c_str()); }, false, false, false, false,
       {0, 4, 7, 8, 9}, true, true},
      {"ready purchase with manual and update",
       [&] {
         CLGameRef g = makeGame("1001", "Alpha", ready.c_str());
         g->setValueForKey("manualURL", Value("https://www.varnholt.com/manuals/alpha.pdf"));
         g->setUpdateVersionInt("12");
         return g;
       },
       false, false, false, false, {0, 4, 6, 7, 8, 9, 16}, true, true},
      {"purchased demo, not install-ready", [&] { return purchasedDemo(false); }, true, true, true, true, {3, 8}},
      {"purchased demo, install-ready", [&] { return purchasedDemo(true); }, true, true, true, true, {8, 10}},
      {"demo the list sells", [&] { return makeGame("2002", "Trial", std::string(CLStatusDemoReady).c_str()); },
       false, true, false, false, {0, 4, 5, 7, 8, 9}, true, true},
      {"hand-added, signed in, the list may link", [&] { return local(""); }, true, false, true, false,
       {0, 8, 9, 11}, true, true, kCLRowMenuLinkTitle},
      {"hand-added, signed in, nothing to link", [&] { return local(""); }, true, false, false, false, {0, 8, 9},
       true, true, kCLRowMenuLinkTitle},
      {"hand-added, signed out", [&] { return local(""); }, false, false, true, false, {0, 8, 9}, true, true},
      {"hand-added and linked", [&] { return local("1001"); }, true, false, false, false, {0, 8, 9, 11}, true, true,
       kCLRowMenuUnlinkTitle},
      {"account game ready for install", [&] { return account(true); }, false, false, false, true, {2, 4, 12}},
      {"account game, the list cannot find it", [&] { return account(true); }, false, false, false, false, {2, 4}},
      {"back-ordered account game", [&] { return flagged(account(true), "isBackOrder"); }, false, false, false, true,
       {3, 4}},
      {"installing",
       [&] { return makeGame("1001", "Alpha", std::string(CLStatusInstallBegin).c_str()); }, false, false, false,
       false, {4}},
      {"several applications", [&] { return flagged(makeGame("1001", "Alpha", ready.c_str()), "isMultipleBinary"); },
       false, false, false, false, {0, 4, 7, 8}, true, false},
      {"kept disk image",
       [&] {
         CLGameRef g = makeGame("1001", "Alpha", ready.c_str());
         g->setDownloadPath(keptImage);
         return g;
       },
       false, false, false, false, {0, 4, 7, 8, 9, 13, 14}, true, true},
      {"downloaded image not yet installed",
       [&] { return makeGame("1001", "Alpha", std::string(CLStatusDownloadFinish).c_str()); }, false, false, false,
       false, {4, 8, 15}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.signedIn)
      signIn();
    else
      user->logout();
    list->buy = c.buy;
    list->link = c.link;
    list->find = c.find;
    CLGameRef game = c.make();
    select(game);
    CLRowMenuState state = list->menuNeedsUpdate();
    EXPECT_EQ(state.separator1, c.separator1);
    EXPECT_EQ(state.separator2, c.separator2);
    // The pure rule gives the same answer as the list.
    CLRowMenuState pure = CLRowMenuStateForGame(*game, c.signedIn);
    EXPECT_EQ(pure.flags, state.flags);
    EXPECT_EQ(pure.separator1, state.separator1);
    EXPECT_EQ(pure.separator2, state.separator2);
    std::string linkTitle = "?";
    EXPECT_EQ(shownTags(&linkTitle), c.shown);
    if (c.linkTitle) {
      EXPECT_EQ(linkTitle, c.linkTitle);
    }
  }
}

TEST_F(RowActionsTest, MenuHooksAreAskedOnlyWhereTheFlagsAllow) {
  // Buy is the list's own answer, whatever the flag; Link and Find only
  // when their flag is set.
  select(makeGame("1001", "Alpha", std::string(CLStatusGameReady).c_str()));
  list->buy = list->link = list->find = true;
  list->menuNeedsUpdate();
  std::set<int> shown = shownTags();
  EXPECT_TRUE(shown.count(kCLRowMenuTagBuy));
  EXPECT_FALSE(shown.count(kCLRowMenuTagLink));
  EXPECT_FALSE(shown.count(kCLRowMenuTagFind));
  EXPECT_EQ(list->hooks, (std::vector<std::string>{"buy 1001"}));
  // The base list answers NO to all three.
  auto plain = makeList("Other.plist");
  CLRowMenuItem item{kCLRowMenuTagBuy, "Buy"};
  CLGameRef any = makeGame("1", "Any");
  EXPECT_FALSE(plain->validateBuyMenuItem(item, any));
  EXPECT_FALSE(plain->validateLinkMenuItem(item, any));
  EXPECT_FALSE(plain->validateFindMenuItem(item, any));
}

TEST_F(RowActionsTest, WithoutASelectedRowEveryItemIsHidden) {
  list->setItems({makeGame("1001", "Alpha", std::string(CLStatusGameReady).c_str())});
  for (int selected : {-1, 1, 7}) {
    SCOPED_TRACE(selected);
    view->selected = selected;
    CLRowMenuState state = list->menuNeedsUpdate();
    EXPECT_FALSE(state.separator1 || state.separator2);
    EXPECT_TRUE(shownTags().empty());
  }
}

TEST_F(RowActionsTest, ActionsAreFoundByNameAndRunUnderTheListLock) {
  const std::vector<std::string> names{
      "onActionMissing:",   "onDoubleClick:",           "onActionPlay:",
      "onActionInstall:",   "onActionWhatsThis:",       "onActionManual:",
      "onActionDetails:",   "onActionBuy:",             "onActionUpdate:",
      "onActionReinstall:", "onActionReinstallFromDMG:", "onActionInstallFromDMG:",
      "onActionRemove:",    "onActionRemoveDMG:",       "onActionRevealInFinder:",
      "onActionInstallPurchasedDemo:", "onActionLink:", "onActionFind:"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(list->respondsToAction(name));
    EXPECT_TRUE(list->sendAction(name, Value("menu")));
  }
  EXPECT_EQ(list->actions(), names);
  for (const auto& call : list->calls) {
    EXPECT_EQ(call.sender, Value("menu"));
    EXPECT_TRUE(call.lockHeld) << call.action;
  }
  // The base list answers every name and does nothing for the list's own ones.
  auto plain = makeList("Other.plist");
  for (const std::string& name : names) EXPECT_TRUE(plain->performAction(name, Value()));

  platform::LogCapture logs;
  EXPECT_FALSE(list->respondsToAction("onActionExplode:"));
  EXPECT_FALSE(list->sendAction("onActionExplode:", Value()));
  // An action of another class by the same name family is not taken either.
  EXPECT_FALSE(list->performAction("onActionPlay", Value()));
  EXPECT_EQ(logs.count("does not implement the action"), 2u);
  EXPECT_TRUE(logs.contains(list->profilePath()));
  EXPECT_EQ(list->calls.size(), names.size());
}

TEST_F(RowActionsTest, TheDefaultActionIsTheSelectedRowsStatusAction) {
  CLGameRef update = makeGame("1003", "Gamma", std::string(CLStatusGameReady).c_str());
  update->setUpdateVersionInt("7");
  struct Case {
    const char* name;
    CLGameRef game;
    int selected;
    std::vector<std::string> performed;
  };
  const Case cases[] = {
      {"ready", makeGame("1001", "Alpha", std::string(CLStatusGameReady).c_str()), 0, {"onActionPlay:"}},
      {"missing", makeGame("1002", "Beta", std::string(CLStatusMissing).c_str()), 0, {"onActionMissing:"}},
      {"update available", update, 0, {"onActionUpdate:"}},
      {"installing: the row names no action", makeGame("1004", "Delta", std::string(CLStatusInstallBegin).c_str()),
       0, {}},
      {"no row selected", makeGame("1001", "Alpha", std::string(CLStatusGameReady).c_str()), -1, {}},
      {"selection outside the list", makeGame("1001", "Alpha", std::string(CLStatusGameReady).c_str()), 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list->calls.clear();
    list->setItems({c.game});
    view->selected = c.selected;
    list->onActionStatusDefault(Value("button"));
    EXPECT_EQ(list->actions(), c.performed);
    for (const auto& call : list->calls) {
      EXPECT_EQ(call.sender, Value("button"));
      EXPECT_TRUE(call.lockHeld);
    }
  }
  // By name, as the action cell's first segment sends it.
  list->calls.clear();
  list->setItems({makeGame("1001", "Alpha", std::string(CLStatusGameReady).c_str())});
  view->selected = 0;
  EXPECT_TRUE(list->sendAction("onActionStatusDefault:", Value()));
  EXPECT_EQ(list->actions(), (std::vector<std::string>{"onActionPlay:"}));
}

TEST_F(RowActionsTest, AFailedDownloadIsRetriedByTheDownloadsListWhileItHasTheRow) {
  auto downloads = std::make_shared<listtest::FakeDownloadList>();
  downloads->rows = {"1001"};
  CLDownloadListHook::setSharedController(downloads);
  select(makeGame("1001", "Alpha", std::string(CLStatusDownloadFail).c_str()));
  // The status row's action leads here.
  list->onActionStatusDefault(Value());
  EXPECT_EQ(downloads->calls, (std::vector<std::string>{"retryWithProductDict 1001"}));
  testsupport::drainMainLoop();
  EXPECT_TRUE(window->shown.empty());
  EXPECT_TRUE(alerts->queuedAlerts().empty());

  // Rows that did not fail do nothing.
  downloads->calls.clear();
  select(makeGame("1001", "Alpha", std::string(CLStatusGameReady).c_str()));
  list->onActionDownloadFailed(Value());
  EXPECT_TRUE(downloads->calls.empty());
  EXPECT_TRUE(alerts->queuedAlerts().empty());
  CLDownloadListHook::setSharedController(nullptr);
}

TEST_F(RowActionsTest, AFailedDownloadTheDownloadsListLostIsExplainedAndThenRemoved) {
  for (bool registered : {true, false}) {
    SCOPED_TRACE(registered ? "the downloads list has no row for it" : "no downloads list");
    auto downloads = std::make_shared<listtest::FakeDownloadList>();
    downloads->rows = {"9999"};
    CLDownloadListHook::setSharedController(registered ? downloads : nullptr);
    list->calls.clear();
    window->shown.clear();
    select(makeGame("1001", "Alpha", std::string(CLStatusDownloadFail).c_str()));
    list->onActionDownloadFailed(Value());
    EXPECT_EQ(downloads->calls, registered ? std::vector<std::string>{"retryWithProductDict 1001"}
                                           : std::vector<std::string>{});
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !window->shown.empty(); }));
    const platform::AlertContent& shown = window->shown.front();
    EXPECT_EQ(shown.title, "Download Failed");
    EXPECT_EQ(shown.message,
              "A problem occurred while downloading the file and you should Remove it from this list.\n\nIf you "
              "were downloading a purchased game you can try again by going to the \"My Games - Purchases\" list "
              "and clicking the Install button.");
    EXPECT_EQ(shown.defaultButton, "OK");
    EXPECT_FALSE(shown.alternateButton || shown.otherButton);
    EXPECT_FALSE(shown.critical);
    EXPECT_TRUE(list->calls.empty());
    // Closing the alert starts the removal, with the list as sender.
    window->press(platform::AlertButton::Default);
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !list->calls.empty(); }));
    EXPECT_EQ(list->actions(), (std::vector<std::string>{"onActionRemove:"}));
    EXPECT_EQ(list->calls.front().sender.objectAs<platform::Object>(), list);
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return alerts->queuedAlerts().empty(); }));
  }
  CLDownloadListHook::setSharedController(nullptr);
}

TEST_F(RowActionsTest, AFailedInstallIsExplainedForAnyRow) {
  select(makeGame("1001", "Alpha", std::string(CLStatusInstallFail).c_str()));
  list->onActionStatusDefault(Value());
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !window->shown.empty(); }));
  EXPECT_EQ(window->shown.front().title, "Installation Failure");
  EXPECT_EQ(window->shown.front().message,
            "A problem occurred while installing the game. Please remove the game from the My Games list and "
            "download it again.\n\nIf this problem persists quit Varnholt and restart your Macintosh before trying "
            "again.");
  EXPECT_EQ(window->shown.front().defaultButton, "OK");
  window->press(platform::AlertButton::Default);
  testsupport::drainMainLoop();
  EXPECT_TRUE(list->calls.empty());
}

TEST_F(RowActionsTest, SwitchingToDownloadsAsksTheSidebarWithTheListAsSender) {
  auto sidebar = std::make_shared<FakeSidebar>();
  CLCategorySourceHook::setSharedSource(sidebar);
  select(makeGame("1001", "Alpha", std::string(CLStatusDownloadStart).c_str()));
  list->onActionStatusDefault(Value("button"));
  ASSERT_EQ(sidebar->senders.size(), 1u);
  EXPECT_EQ(sidebar->senders[0].objectAs<platform::Object>(), list);
  CLCategorySourceHook::setSharedSource(nullptr);
}

}  // namespace
