// The main window as its layout builds it: without the game library's
// controllers (their pages left empty, their calls passed over) and with fakes
// of them, each made once and connected; where alert sheets appear; the
// mouse-down notice before the click; and the touchpad gestures' conditions.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <map>

#include "core/CLAlertManager.h"
#include "core/CLConfigurationManager.h"
#include "core/CLDownloadListHook.h"
#include "core/CLGameManagerHook.h"
#include "core/CLGlobals.h"
#include "core/CLUIControllerHook.h"
#include "platform/ui/WebViewPageLoader.h"
#include "shell/CLUserTitleBar.h"
#include "library/CLLibraryNotifications.h"
#include "library/CLLocalControllerInterface.h"
#include "library/CLMetaControllerInterface.h"
#include "library/CLPreOrderControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "platform/Log.h"
#include "platform/StoreSession.h"
#include "shell/CLAppDelegate.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLMorvalenLayout.h"
#include "shell/CLPreferences.h"
#include "shell/CLUIController.h"
#include "shell/CLUserAgent.h"
#include "tests/library/ListFakes.h"
#include "tests/shell/MainWindowTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetSearch.h"

using platform::Notification;
using platform::NotificationCenter;
using platform::Value;

namespace {

// ---- Fakes of the library's controllers ----

class FakeProfileList : public listtest::FakeSuperProfileList<CLProfileControllerInterface> {
 public:
  using FakeSuperProfileList::FakeSuperProfileList;
  bool insertDemoWithDict(const CLGameRef&) override { return false; }
  void reinstallOrUpdateWithProductID(const std::string& p) override { record("reinstallOrUpdateWithProductID", p); }
  void reinstallFromDMGWithProductID(const std::string& p) override { record("reinstallFromDMGWithProductID", p); }
};

class FakeLocalList : public listtest::FakeSuperProfileList<CLLocalControllerInterface> {
 public:
  using FakeSuperProfileList::FakeSuperProfileList;
  bool containsLinkedGameWithProductID(const std::string&) const override { return false; }
  void auditCloudLinks() override { calls.push_back("auditCloudLinks"); }
  void linkOrUnlinkWithProductDict(const CLGameRef& g) override { record("linkOrUnlinkWithProductDict", g); }
  void addLocalGameWithCloudProductDict(const CLGameRef& g) override { record("addLocalGameWithCloudProductDict", g); }
  void onActionAddLocalGame(const Value&) override { calls.push_back("onActionAddLocalGame"); }
  void hideHelpWindow() override { calls.push_back("hideHelpWindow"); }
  void updateHelpWindow() override { calls.push_back("updateHelpWindow"); }
};

class FakePreOrderList : public listtest::TestList, public CLPreOrderControllerInterface {
 public:
  using TestList::TestList;
  bool isProfileListPopulated() const override { return true; }
  bool containsProfiledGameWithProductID(const std::string&) const override { return false; }
  void updatePreOrders() override {}
  void updatePreOrdersFromGUI() override {}
  void installWithProductID(const std::string&) override {}
  void installWithProductDict(const CLGameRef&) override {}
  void findWithProductDict(const CLGameRef&) override {}
  void showManualWithProductDict(const CLGameRef&) override {}
  void viewWithProductDict(const CLGameRef&) override {}
  void whatsThisWithProductDict(const CLGameRef&) override {}
};

using listtest::FakeMetaList;

class FakeGameManager : public CLGameManagerHook {
 public:
  bool containsGame(const CLGame&) const override { return false; }
};

bool contains(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// ---- The fixture ----

class MainWindowTest : public shelltest::MainWindowLayoutTest {
 protected:
  std::string profilePath(const std::string& name) { return tempPath(name + ".plist"); }
};

TEST_F(MainWindowTest, BuiltWithoutTheLibraryEveryPageIsAnEmptyPlaceholder) {
  platform::LogCapture log;
  load(CLMorvalenMakers{});
  CLGesturedWindow& window = *layout->mainWindow;

  // Built hidden, with its title, its tall title bar and the account's controls in it.
  EXPECT_FALSE(window.get_visible());
  EXPECT_EQ(window.get_title(), "Varnholt");
  EXPECT_EQ(window.get_titlebar(), ui->mTitleBarView);
  EXPECT_TRUE(layout->titleBar->is_ancestor(*ui->mTitleBarView));
  EXPECT_EQ(ui->mLoginNameBtn, &layout->titleBar->mLoginNameBtn);
  EXPECT_TRUE(ui->mTitleBarTitle->get_pixbuf());
  EXPECT_GE(ui->titleBarHeight(), 52);

  // The store page, then the lists in their order, My Games left showing.
  const std::vector<std::string> pages = {"web",    "downloads", "purchases", "demos",
                                          "locals", "preorders", "minimeta",  "meta"};
  std::vector<Gtk::Widget*> children = ui->mMainViewContainer->get_children();
  ASSERT_EQ(children.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i]);
    EXPECT_EQ(children[i], ui->mMainViewContainer->get_child_by_name(pages[i]));
  }
  EXPECT_EQ(children[0]->gobj(), GTK_WIDGET(ui->mL1WebView));
  EXPECT_EQ(ui->mMainViewContainer->get_visible_child_name(), "meta");
  for (Gtk::Box* page : {ui->mTableDownloadView, ui->mTableProfileView, ui->mTableDemoView, ui->mTableLocalView,
                         ui->mTablePreOrderView, ui->mTableMiniMetaView, ui->mTableMetaView})
    EXPECT_TRUE(page->get_children().empty());
  EXPECT_FALSE(ui->mDownloadController || ui->mProfileController || ui->mDemoController || ui->mLocalController ||
               ui->mPreOrderController || ui->mMetaController || ui->mMiniMetaController);
  for (const char* name :
       {"CLDownloadController", "CLProfileController", "CLDemoController", "CLLocalController", "CLPreOrderController",
        "CLMiniMetaController", "CLMetaController", "CLCategorySource", "CLPreferencesController", "CLGameManager"})
    EXPECT_EQ(log.count(std::string("Morvalen: ") + name + " is not built yet; its view is left empty"), 1u) << name;
  EXPECT_FALSE(ui->mPreferencesController);
  // The secondary windows need no maker.
  EXPECT_TRUE(ui->mManualWindowController && ui->mManualWindow);
  EXPECT_TRUE(ui->mChatWindowController && ui->mChatWindow);
  EXPECT_TRUE(ui->mJSSheetController && ui->mJSSheet && ui->mJSWindowController && ui->mJSWindow);

  // What creation and the build set for the rest of the program.
  EXPECT_EQ(CLUIControllerHook::sharedController().get(), static_cast<CLUIControllerHook*>(ui));
  EXPECT_EQ(CLUIControllerHook::sharedController()->currentView(), -1);
  ASSERT_NE(CLUIControllerHook::sharedController()->defaultWebView(), nullptr);
  EXPECT_EQ(static_cast<platform::ui::WebViewPageLoader*>(CLUIControllerHook::sharedController()->defaultWebView())->webView(), ui->mL1WebView);
  EXPECT_EQ(gLinkWhiteList, CLBuiltInLinkWhiteList());
  EXPECT_EQ(gLinkWhiteList.size(), 8u);
  EXPECT_NE(gUserAgentStr.find(" VarnholtApp/2.4.50 ("), std::string::npos) << gUserAgentStr;
  EXPECT_EQ(platform::StoreSession::userAgent(), gUserAgentStr);
  EXPECT_TRUE(ui->isSearchTimerRunning());
  EXPECT_FALSE(ui->lastSearch());

  // The main web view: its context caching in the client's web cache folder,
  // the browser's cache model, 16-point text and a policy handler.
  WebKitSettings* settings = webkit_web_view_get_settings(ui->mL1WebView);
  EXPECT_TRUE(std::string(webkit_settings_get_user_agent(settings)).ends_with(" VarnholtApp/2.4.50"));
  EXPECT_EQ(webkit_settings_get_default_font_size(settings), 16u);
  EXPECT_EQ(webkit_web_view_get_context(ui->mL1WebView), ui->webContext());
  EXPECT_EQ(webkit_web_context_get_cache_model(ui->webContext()), WEBKIT_CACHE_MODEL_WEB_BROWSER);
  gchar* cacheFolder = nullptr;
  g_object_get(webkit_web_context_get_website_data_manager(ui->webContext()), "base-cache-directory", &cacheFolder,
               nullptr);
  ASSERT_NE(cacheFolder, nullptr);
  EXPECT_EQ(std::string(cacheFolder), CLConfigurationManager::defaultManager()->webKitCacheDirectory().value_or("?"));
  g_free(cacheFolder);
  EXPECT_TRUE(
      g_signal_has_handler_pending(ui->mL1WebView, g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0, FALSE));

  // The launch chain shows the window once the client is online.
  ASSERT_TRUE(waitUntilShown());
  EXPECT_TRUE(log.contains("Client going online"));

  // A list that is not there: its calls are passed over, said once.
  log.clear();
  ui->windowDidResize();
  ui->windowDidResize();
  EXPECT_EQ(log.count("CLUIController: there is no CLLocalController yet; updateHelpWindow is skipped"), 1u);
  ui->switchMainView(1, std::nullopt, false);
  NotificationCenter::defaultCenter().post(CLGameOrDemoAdded);
  EXPECT_TRUE(log.contains("CLUIController: there is no CLMetaController yet; rebuildItemsList is skipped"));

  // The termination notice stops the search timer.
  NotificationCenter::defaultCenter().post(NSApplicationWillTerminateNotification);
  EXPECT_FALSE(ui->isSearchTimerRunning());
}

TEST_F(MainWindowTest, WithFakesEachControllerIsMadeOnceConnectedAndCalled) {
  defaults().setBool(true, ShowCloudGames);
  std::map<std::string, int> made;
  std::map<std::string, Gtk::Box*> views;
  std::vector<std::string> woken;
  bool builtBeforeWaking = true;
  auto fakeDownloads = std::make_shared<listtest::FakeDownloadList>();
  auto fakeProfile = std::make_shared<FakeProfileList>(profilePath("Games"));
  auto fakeDemos = std::make_shared<listtest::FakeDemoList>(profilePath("Demos"));
  auto fakeLocals = std::make_shared<FakeLocalList>(profilePath("Locals"));
  auto fakePreOrders = std::make_shared<FakePreOrderList>(profilePath("PreOrders"));
  auto fakeMiniMeta = std::make_shared<FakeMetaList>();
  auto fakeMeta = std::make_shared<FakeMetaList>();
  auto fakeManager = std::make_shared<FakeGameManager>();

  // Each maker counts its calls, keeps the view it was given and wakes like a
  // nib object: after the main window has its web view and User-Agents.
  auto maker = [&](const std::string& name, auto object) {
    using T = typename decltype(object)::element_type;
    return [&, name, object](CLMorvalenLayout& l, Gtk::Box* view) {
      ++made[name];
      views[name] = view;
      // The main window controller and the downloads list are there to connect to.
      EXPECT_TRUE(l.uiController);
      if (name != "downloads") {
        EXPECT_TRUE(l.downloadController) << name;
      }
      return CLMorvalenObject<T>{object, [&, name, controller = l.uiController.get()] {
                                   woken.push_back(name);
                                   builtBeforeWaking = builtBeforeWaking && !gUserAgentStr.empty() &&
                                                       controller->isSearchTimerRunning();
                                 }};
    };
  };
  CLMorvalenMakers makers;
  makers.downloadController = maker("downloads", std::shared_ptr<CLDownloadControllerInterface>(fakeDownloads));
  makers.profileController = maker("purchases", std::shared_ptr<CLProfileControllerInterface>(fakeProfile));
  makers.demoController = maker("demos", std::shared_ptr<CLDemoControllerInterface>(fakeDemos));
  makers.localController = maker("locals", std::shared_ptr<CLLocalControllerInterface>(fakeLocals));
  makers.preOrderController = maker("preorders", std::shared_ptr<CLPreOrderControllerInterface>(fakePreOrders));
  makers.miniMetaController = maker("minimeta", std::shared_ptr<CLMetaControllerInterface>(fakeMiniMeta));
  makers.metaController = maker("meta", std::shared_ptr<CLMetaControllerInterface>(fakeMeta));
  makers.gameManager = maker("manager", std::shared_ptr<CLGameManagerHook>(fakeManager));
  load(makers);

  const std::vector<std::string> order = {"downloads", "purchases", "demos", "locals",
                                          "preorders", "minimeta",  "meta",  "manager"};
  for (const std::string& name : order) EXPECT_EQ(made[name], 1) << name;
  EXPECT_EQ(woken, order);
  EXPECT_TRUE(builtBeforeWaking);
  EXPECT_EQ(views["downloads"], ui->mTableDownloadView);
  EXPECT_EQ(views["purchases"], ui->mTableProfileView);
  EXPECT_EQ(views["demos"], ui->mTableDemoView);
  EXPECT_EQ(views["locals"], ui->mTableLocalView);
  EXPECT_EQ(views["preorders"], ui->mTablePreOrderView);
  EXPECT_EQ(views["minimeta"], ui->mTableMiniMetaView);
  EXPECT_EQ(views["meta"], ui->mTableMetaView);
  EXPECT_EQ(views["manager"], nullptr);

  EXPECT_EQ(ui->mDownloadController.get(), fakeDownloads.get());
  EXPECT_EQ(ui->mProfileController.get(), fakeProfile.get());
  EXPECT_EQ(ui->mDemoController.get(), fakeDemos.get());
  EXPECT_EQ(ui->mLocalController.get(), fakeLocals.get());
  EXPECT_EQ(ui->mPreOrderController.get(), fakePreOrders.get());
  EXPECT_EQ(ui->mMiniMetaController.get(), fakeMiniMeta.get());
  EXPECT_EQ(ui->mMetaController.get(), fakeMeta.get());
  EXPECT_EQ(CLDownloadListHook::sharedController().get(), static_cast<CLDownloadListHook*>(fakeDownloads.get()));
  EXPECT_EQ(CLGameManagerHook::sharedManager().get(), fakeManager.get());
  EXPECT_TRUE(CLUIControllerHook::sharedController()->isCloudGamesToggleOn());

  ASSERT_TRUE(waitUntilShown());
  CLGesturedWindow& window = *layout->mainWindow;

  // Resizing moves the hand-added games' help pop-over.
  window.resize(900, 600);
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return contains(fakeLocals->calls, "updateHelpWindow"); }));

  // A list change redraws the My Games list that is shown, and only that one.
  struct Case {
    int view;
    size_t meta, miniMeta;
  } cases[] = {{1, 1, 0}, {2, 0, 1}, {3, 0, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    ui->switchMainView(c.view, std::nullopt, false);
    fakeMeta->calls.clear();
    fakeMiniMeta->calls.clear();
    NotificationCenter::defaultCenter().post(CLLocalGameAdded);
    EXPECT_EQ(fakeMeta->calls.size(), c.meta);
    EXPECT_EQ(fakeMiniMeta->calls.size(), c.miniMeta);
  }

  // Closing hides the window and its help pop-over; a reopen brings it back.
  gtk_window_close(window.gobj());
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return !window.get_visible(); }));
  EXPECT_TRUE(contains(fakeLocals->calls, "hideHelpWindow"));
  NotificationCenter::defaultCenter().post(CLApplicationShouldHandleReopen);
  EXPECT_TRUE(waitUntilShown());
}

TEST_F(MainWindowTest, AlertSheetsDropFromBelowTheTitleBar) {
  load(CLStandardMorvalenMakers());
  ASSERT_TRUE(waitUntilShown());
  // Let the window settle where it was put.
  testsupport::runMainLoopUntil([] { return false; }, 0.3);
  CLQueueAlertSheet("A sheet", "Below the title bar.", "OK");

  Gtk::MessageDialog* sheet = nullptr;
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (auto* d = dynamic_cast<Gtk::MessageDialog*>(w); d && d->get_mapped()) sheet = d;
    return sheet != nullptr;
  }));
  EXPECT_EQ(sheet->get_transient_for(), layout->mainWindow.get());
  testsupport::runMainLoopUntil([] { return false; }, 0.3);

  int windowX = 0, windowY = 0, barX = 0, barY = 0, sheetX = 0, sheetY = 0;
  layout->mainWindow->get_window()->get_origin(windowX, windowY);
  ui->mTitleBarView->translate_coordinates(*layout->mainWindow, 0, 0, barX, barY);
  sheet->get_window()->get_origin(sheetX, sheetY);
  const int barBottom = windowY + barY + ui->mTitleBarView->get_allocated_height();
  EXPECT_EQ(sheetY, barBottom);
  const int centre = windowX + barX + ui->mTitleBarView->get_allocated_width() / 2;
  EXPECT_NEAR(sheetX + sheet->get_allocated_width() / 2, centre, 2);

  sheet->response(1);
  testsupport::drainMainLoop();
}

TEST_F(MainWindowTest, ALeftMouseDownIsPostedBeforeTheClickedViewHearsIt) {
  load(CLStandardMorvalenMakers());
  // A view in the My Games page, as a list puts its table there.
  Gtk::EventBox target;
  target.set_size_request(200, 100);
  ui->mTableMetaView->pack_start(target);
  target.show();
  ASSERT_TRUE(waitUntilShown());
  // Going online showed the store's home page; the click goes to My Games.
  ui->switchMainView(1, std::nullopt, false);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return target.get_window() && target.get_window()->is_viewable(); }));

  std::vector<std::string> heard;
  std::shared_ptr<platform::Object> posted;
  platform::ObserverScope observers;
  observers.add(NSLeftMouseDown, Value(), [&](const Notification& n) {
    heard.push_back("NSLeftMouseDown");
    posted = n.object.object();
  });
  target.signal_button_press_event().connect([&](GdkEventButton* e) {
    heard.push_back("view " + std::to_string(e->button));
    return true;
  });

  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  for (guint button : {1u, 3u}) {
    GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
    press->button.window = GDK_WINDOW(g_object_ref(target.get_window()->gobj()));
    press->button.button = button;
    press->button.x = press->button.y = 10;
    press->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(press, gdk_seat_get_pointer(seat));
    gtk_main_do_event(press);
    gdk_event_free(press);
    GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
    release->button.window = GDK_WINDOW(g_object_ref(target.get_window()->gobj()));
    release->button.button = button;
    release->button.x = release->button.y = 10;
    gdk_event_set_device(release, gdk_seat_get_pointer(seat));
    gtk_main_do_event(release);
    gdk_event_free(release);
  }
  // Only the left button is announced, and before the view gets the click.
  EXPECT_EQ(heard, (std::vector<std::string>{"NSLeftMouseDown", "view 1", "view 3"}));
  auto event = std::dynamic_pointer_cast<CLMouseDownEvent>(posted);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->clickCount, 1);
  target.get_parent()->remove(target);
}

TEST_F(MainWindowTest, TwoFingerGesturesBeginOnlyOverTheStorePageWhileAllowed) {
  load(CLStandardMorvalenMakers());
  CLGesturedWindow& window = *layout->mainWindow;
  struct Case {
    int view;
    std::optional<bool> preference;
    bool begins;
  } cases[] = {{0, std::nullopt, true}, {0, true, true}, {0, false, false}, {1, std::nullopt, false}, {7, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "view " << c.view);
    ui->switchMainView(c.view, std::nullopt, false);
    if (c.preference)
      defaults().setBool(*c.preference, AppleEnableSwipeNavigateWithScrolls);
    else
      defaults().removeObjectForKey(AppleEnableSwipeNavigateWithScrolls);
    EXPECT_EQ(window.recognizeTwoFingerGestures(), c.preference.value_or(true));
    window.beginGestureWithEvent();
    EXPECT_EQ(window.isInTwoFingerGesture(), c.begins);
    window.addGestureScroll(-0.5);
    window.endGestureWithEvent();
    EXPECT_FALSE(window.isInTwoFingerGesture());
  }
}

}  // namespace
