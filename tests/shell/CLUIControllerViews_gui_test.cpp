// The main window's views with fakes of the lists, against the local store:
// each view's work and toggles, page requests in the main web view (the
// repeat skip, the sidebar's header, a failed first page asked for again),
// the search, the account commands, becoming key, the cloud toggle, and the
// helper's requests as the client takes them.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>

#include "core/CLCategorySourceHook.h"
#include "core/CLConfigurationManager.h"
#include "core/CLGlobals.h"
#include "core/CLHelperRequests.h"
#include "core/CLUserManager.h"
#include "core/WebPageProtocol.h"
#include "library/CLLibraryNotifications.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/StoreSettings.h"
#include "platform/UserDefaults.h"
#include "shell/CLMainViews.h"
#include "shell/CLPreferences.h"
#include "shell/CLUserTitleBar.h"
#include "tests/library/ListFakes.h"
#include "tests/shell/MainWindowTestSupport.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;

namespace {

// A pre-orders list that notes the view shown when it is asked to refresh.
class ViewNotingPreOrders : public listtest::FakePreOrderList {
 public:
  using FakePreOrderList::FakePreOrderList;
  void updatePreOrdersFromGUI() override {
    calls.push_back("updatePreOrdersFromGUI in " + std::to_string(CLUIControllerHook::sharedController()->currentView()));
  }
};

class RecordingSidebar : public CLCategorySourceHook {
 public:
  void onShowDownloads(const Value&) override { calls.push_back("onShowDownloads"); }
  void animateBoxshotWithName(const std::optional<std::string>&) override {}
  void showGlobalProgress(bool) override {}
  void onShowPreferences(const Value&) override { calls.push_back("onShowPreferences"); }
  void onShowVNTHelp(const Value&) override { calls.push_back("onShowVNTHelp"); }
  void onShowVNTForum(const Value&) override { calls.push_back("onShowVNTForum"); }
  std::vector<std::string> calls;
};

class ViewsTest : public shelltest::MainWindowLayoutTest {
 protected:
  void SetUp() override {
    MainWindowLayoutTest::SetUp();
    downloads = std::make_shared<listtest::FakeDownloadList>();
    purchases = std::make_shared<listtest::FakeProfileList>(tempPath("Games.plist"));
    demos = std::make_shared<listtest::FakeDemoList>(tempPath("Demos.plist"));
    locals = std::make_shared<listtest::FakeLocalList>(tempPath("Locals.plist"));
    preOrders = std::make_shared<ViewNotingPreOrders>(tempPath("PreOrders.plist"));
    meta = std::make_shared<listtest::FakeMetaList>();
    miniMeta = std::make_shared<listtest::FakeMetaList>();
    sidebar = std::make_shared<RecordingSidebar>();
    CLCategorySourceHook::setSharedSource(sidebar);
  }
  void TearDown() override {
    CLCategorySourceHook::setSharedSource(nullptr);
    MainWindowLayoutTest::TearDown();
  }

  // The layout with the fakes, online and shown; the calls of going online
  // are cleared unless asked to keep them.
  void loadOnline(bool keepCalls = false) {
    CLMorvalenMakers makers;
    makers.downloadController = shelltest::madeBeforehand<CLDownloadControllerInterface>(downloads);
    makers.profileController = shelltest::madeBeforehand<CLProfileControllerInterface>(purchases);
    makers.demoController = shelltest::madeBeforehand<CLDemoControllerInterface>(demos);
    makers.localController = shelltest::madeBeforehand<CLLocalControllerInterface>(locals);
    makers.preOrderController = shelltest::madeBeforehand<CLPreOrderControllerInterface>(preOrders);
    makers.miniMetaController = shelltest::madeBeforehand<CLMetaControllerInterface>(miniMeta);
    makers.metaController = shelltest::madeBeforehand<CLMetaControllerInterface>(meta);
    load(makers);
    ASSERT_TRUE(waitUntilShown());
    ASSERT_TRUE(gOnline);
    if (!keepCalls) clearCalls();
  }
  void clearCalls() {
    for (auto* calls : {&downloads->calls, &purchases->calls, &demos->calls, &locals->calls, &preOrders->calls,
                        &meta->calls, &miniMeta->calls, &sidebar->calls})
      calls->clear();
  }
  // The store's requests of its home page with this query.
  std::vector<teststore::Request> homePageRequests(const std::string& query) {
    std::vector<teststore::Request> found;
    for (const teststore::Request& r : store.requests())
      if (r.path == "/" && r.query == query) found.push_back(r);
    return found;
  }
  // The key as the defaults files on disk hold it.
  std::optional<Value> onDisk(const std::string& key) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(platform::configHome() + "/varnholt", ec)) {
      std::optional<Value> plist = platform::readPropertyListFile(e.path().string());
      if (plist && plist->dictionary())
        if (const Value* v = plist->dictionary()->find(key)) return *v;
    }
    return std::nullopt;
  }
  std::string requestFolder() { return CLConfigurationManager::defaultManager()->notificationsDirectory().value(); }
  void writeRequest(const std::string& type, const std::string& unique, const Dictionary& dict) {
    std::string error;
    ASSERT_TRUE(platform::writePropertyListFile(Value(dict), requestFolder() + "/" + CLHelperRequestFileName(type, unique),
                                                platform::PlistFormat::XML, &error))
        << error;
  }
  bool requestFolderEmpty() { return fs::is_empty(requestFolder()); }

  std::shared_ptr<listtest::FakeDownloadList> downloads;
  std::shared_ptr<listtest::FakeProfileList> purchases;
  std::shared_ptr<listtest::FakeDemoList> demos;
  std::shared_ptr<listtest::FakeLocalList> locals;
  std::shared_ptr<ViewNotingPreOrders> preOrders;
  std::shared_ptr<listtest::FakeMetaList> meta, miniMeta;
  std::shared_ptr<RecordingSidebar> sidebar;
};

using Calls = std::vector<std::string>;

// A loopback port nothing listens on.
int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST_F(ViewsTest, EachViewDoesItsWorkInOrderAndSetsTheToggles) {
  loadOnline();
  // The refreshes see the new view as the one shown.
  struct Case {
    int view;
    const char* page;
    Calls meta, miniMeta, preOrders, demos, purchases;
    bool cloud, addLocal;
  } cases[] = {
      {1, "meta", {"rebuildItemsList"}, {}, {"updatePreOrdersFromGUI in 1"}, {"updatePricingFromGUI", "updateSoftwareFromGUI"}, {"updateSoftwareFromGUI"}, true, true},
      {2, "minimeta", {}, {"rebuildItemsList"}, {"updatePreOrdersFromGUI in 2"}, {}, {"updateSoftwareFromGUI"}, true, false},
      {3, "purchases", {}, {}, {}, {}, {"updateSoftwareFromGUI"}, true, false},
      {4, "preorders", {}, {}, {"updatePreOrdersFromGUI in 4"}, {}, {}, true, false},
      {5, "demos", {}, {}, {}, {"updatePricingFromGUI", "updateSoftwareFromGUI"}, {}, true, false},
      {6, "locals", {}, {}, {}, {}, {}, true, true},
      {7, "downloads", {}, {}, {}, {}, {}, false, false},
      {8, "preferences", {}, {}, {}, {}, {}, false, false},
      {0, "web", {}, {}, {}, {}, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    clearCalls();
    ui->mWebViewBack->set_sensitive(true);
    ui->switchMainView(c.view, std::nullopt, false);
    EXPECT_EQ(ui->mMainViewContainer->get_visible_child_name(), c.page);
    EXPECT_EQ(ui->currentView(), c.view);
    EXPECT_EQ(ui->selectedView(), c.view == 0 ? 0 : 1);
    EXPECT_EQ(meta->calls, c.meta);
    EXPECT_EQ(miniMeta->calls, c.miniMeta);
    EXPECT_EQ(preOrders->calls, c.preOrders);
    EXPECT_EQ(demos->calls, c.demos);
    EXPECT_EQ(purchases->calls, c.purchases);
    EXPECT_EQ(ui->mToggleCloudGames->get_visible(), c.cloud);
    EXPECT_EQ(ui->mAddLocalGames->get_visible(), c.addLocal);
    if (c.view != 0) {
      EXPECT_FALSE(ui->mWebViewBack->get_sensitive());
      EXPECT_FALSE(ui->mWebViewForward->get_sensitive());
    }
  }

  // A number outside 0 to 8 changes nothing and is logged.
  ui->switchMainView(3, std::nullopt, false);
  for (int view : {-1, 9}) {
    SCOPED_TRACE(view);
    platform::LogCapture log;
    clearCalls();
    ui->switchMainView(view, std::nullopt, true);
    EXPECT_EQ(ui->currentView(), 3);
    EXPECT_EQ(ui->mMainViewContainer->get_visible_child_name(), "purchases");
    EXPECT_TRUE(ui->mToggleCloudGames->get_visible());
    EXPECT_TRUE(purchases->calls.empty());
    EXPECT_TRUE(log.contains("CLUIController: there is no main view " + std::to_string(view) + "; nothing is switched"));
  }
}

TEST_F(ViewsTest, LeavingThePreferencesWritesTheDefaultsAndLibraryChangesRebuildOnlyMyGamesShown) {
  loadOnline();
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  ui->switchMainView(8, std::nullopt, false);
  defaults.setString("a", "ViewsTestProbe");
  ui->switchMainView(8, std::nullopt, false);
  EXPECT_FALSE(onDisk("ViewsTestProbe"));
  ui->switchMainView(3, std::nullopt, false);
  EXPECT_EQ(onDisk("ViewsTestProbe"), Value("a"));

  // A change while purchases show rebuilds nothing; the next switch to My Games does.
  platform::NotificationCenter::defaultCenter().post(CLGameOrDemoAdded);
  EXPECT_TRUE(meta->calls.empty() && miniMeta->calls.empty());
  ui->switchMainView(1, std::nullopt, false);
  EXPECT_EQ(meta->calls, Calls{"rebuildItemsList"});
}

TEST_F(ViewsTest, PageRequestsSkipARepeatCarryTheSidebarHeaderAndAFailedFirstPageMayBeAskedAgain) {
  // A helper request at going online keeps the home page from loading, so no
  // store page has loaded when the test asks for its pages.
  writeRequest(kRequestTypeDownload, "first", Dictionary{{"1001", ""}});
  loadOnline();
  ASSERT_FALSE(ui->webViewRequestedURL());
  store.clearRequests();
  ui->mSearchFieldText->set_text("typed");

  // From the sidebar: once, with the header, and the search field emptied.
  const std::string sidebarPage = platform::storeHTTPBase() + "/?via=sidebar";
  ui->switchMainView(0, sidebarPage, true);
  ui->switchMainView(0, sidebarPage, true);
  EXPECT_EQ(ui->currentView(), 0);
  EXPECT_EQ(ui->mMainViewContainer->get_visible_child_name(), "web");
  EXPECT_EQ(ui->mSearchFieldText->get_text(), "");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !homePageRequests("via=sidebar").empty(); }));
  // A menu's request carries no header.
  const std::string menuPage = platform::storeHTTPBase() + "/?via=menu";
  ui->switchMainView(0, menuPage, false);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !homePageRequests("via=menu").empty(); }));
  ASSERT_EQ(homePageRequests("via=sidebar").size(), 1u);
  EXPECT_EQ(homePageRequests("via=sidebar")[0].header("CLURLFromSidebar"), "1");
  EXPECT_EQ(homePageRequests("via=menu")[0].header("CLURLFromSidebar"), "");
  EXPECT_EQ(ui->webViewRequestedURL(), menuPage);

  // A page that cannot load is sent again when it is asked for again.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(closedPort()) + "/closed";
  struct Failures {
    std::string uri;
    int count = 0;
  } failures{nowhere};
  gulong handler = g_signal_connect(
      ui->mL1WebView, "load-failed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data) -> gboolean {
        auto* f = static_cast<Failures*>(data);
        if (uri && f->uri == uri) ++f->count;
        return FALSE;
      }),
      &failures);
  auto settled = [&](int count) {
    return testsupport::runMainLoopUntil(
        [&] { return failures.count == count && !webkit_web_view_is_loading(ui->mL1WebView); });
  };
  ui->updateWebView(nowhere, false);
  ASSERT_TRUE(settled(1));
  ui->updateWebView(nowhere, false);
  EXPECT_TRUE(settled(2));
  g_signal_handler_disconnect(ui->mL1WebView, handler);

  // Offline nothing is requested and the view stays; the toggles still follow view 0.
  ui->switchMainView(3, std::nullopt, false);
  gOnline = false;
  const std::string offlinePage = platform::storeHTTPBase() + "/offline";
  ui->switchMainView(0, offlinePage, false);
  EXPECT_EQ(ui->currentView(), 3);
  EXPECT_EQ(ui->mMainViewContainer->get_visible_child_name(), "purchases");
  EXPECT_FALSE(ui->mToggleCloudGames->get_visible());
  EXPECT_NE(ui->webViewRequestedURL(), offlinePage);
  gOnline = true;
}

TEST_F(ViewsTest, SearchShowsTheStoresSearchPageForANewTextOnly) {
  loadOnline();
  const std::string expected = platform::storeHTTPBase() + "/search/?SearchWord=Rock%20&%20Roll";
  ui->mSearchFieldText->set_text("Rock & Roll");
  ui->searchCallback();
  EXPECT_EQ(ui->lastSearch(), std::optional<std::string>("Rock & Roll"));
  EXPECT_EQ(ui->webViewRequestedURL(), expected);
  EXPECT_EQ(ui->currentView(), 0);

  // Cleared and typed again: no new search until the field's action forces one.
  ui->switchMainView(3, std::nullopt, false);
  ui->mSearchFieldText->set_text("");
  ui->searchCallback();
  ui->mSearchFieldText->set_text("Rock & Roll");
  ui->searchCallback();
  EXPECT_EQ(ui->currentView(), 3);
  ui->mSearchFieldText->activate();
  EXPECT_EQ(ui->currentView(), 0);
  EXPECT_EQ(ui->lastSearch(), std::optional<std::string>("Rock & Roll"));
}

TEST_F(ViewsTest, AccountAndHelpCommandsShowTheirPages) {
  loadOnline();
  const std::string https = platform::storeHTTPSBase();
  struct Case {
    void (CLUIController::*command)();
    const char* path;
  } cases[] = {{&CLUIController::onLogin, "/myaccount-signin/"},      {&CLUIController::onLogout, "/myaccount-signout/"},
               {&CLUIController::onWishlist, "/myaccount-wishlist/"}, {&CLUIController::onReviews, "/myaccount-reviews/"},
               {&CLUIController::onOrderHistory, "/myaccount-orders/"}, {&CLUIController::onAccount, "/myaccount/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ui->switchMainView(3, std::nullopt, false);
    (ui->*c.command)();
    EXPECT_EQ(ui->webViewRequestedURL(), https + c.path);
    EXPECT_EQ(ui->currentView(), 0);
  }

  // The account's menu and its button.
  auto activate = [&](Gtk::Menu& menu, const std::string& label) {
    for (Gtk::Widget* w : menu.get_children())
      if (auto* item = dynamic_cast<Gtk::MenuItem*>(w); item && item->get_label() == label) item->activate();
  };
  activate(layout->titleBar->mLoginPopupMenuSignedOut, "Sign In or Sign Up");
  EXPECT_EQ(ui->webViewRequestedURL(), https + "/myaccount-signin/");
  ui->mUserManager->loginWithResponseHeadersDict(Dictionary{{kXAPIHeaderUID, "5"}});
  ui->onLogin();
  EXPECT_EQ(ui->webViewRequestedURL(), https + "/myaccount/");
  activate(layout->titleBar->mLoginPopupMenuSignedIn, "Sign Out");
  EXPECT_EQ(ui->webViewRequestedURL(), https + "/myaccount-signout/");
  activate(layout->titleBar->mLoginPopupMenuSignedIn, "My Account");
  EXPECT_EQ(ui->webViewRequestedURL(), https + "/myaccount/");

  // Asking the store at once, and the commands the sidebar carries out.
  clearCalls();
  ui->onSyncAccount();
  EXPECT_EQ(preOrders->calls, Calls{"updatePreOrders"});
  EXPECT_EQ(demos->calls, (Calls{"updatePricing", "updateSoftware"}));
  EXPECT_EQ(purchases->calls, Calls{"updateSoftware"});
  ui->onPreferences();
  ui->onVNTHelp();
  ui->onVNTForum();
  EXPECT_EQ(sidebar->calls, (Calls{"onShowPreferences", "onShowVNTHelp", "onShowVNTForum"}));
}

TEST_F(ViewsTest, BecomingKeyAndTheCloudToggle) {
  loadOnline();
  ui->switchMainView(1, std::nullopt, false);
  clearCalls();
  ui->windowDidBecomeKey();
  EXPECT_EQ(preOrders->calls, Calls{"updatePreOrdersFromGUI in 1"});
  EXPECT_EQ(demos->calls, (Calls{"updatePricingFromGUI", "updateSoftwareFromGUI"}));
  EXPECT_EQ(purchases->calls, Calls{"updateSoftwareFromGUI"});
  EXPECT_EQ(locals->calls, Calls{"hideHelpWindow"});

  // The toggle: the My Games list shown follows it; the choice is written to disk.
  struct Case {
    int view;
    size_t meta, miniMeta;
  } cases[] = {{1, 1, 0}, {2, 1, 1}, {3, 1, 1}};
  clearCalls();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    ui->switchMainView(c.view, std::nullopt, false);
    meta->calls.erase(std::remove(meta->calls.begin(), meta->calls.end(), "rebuildItemsList"), meta->calls.end());
    miniMeta->calls.erase(std::remove(miniMeta->calls.begin(), miniMeta->calls.end(), "rebuildItemsList"),
                          miniMeta->calls.end());
    const bool on = !ui->mToggleCloudGames->get_active();
    ui->mToggleCloudGames->set_active(on);
    EXPECT_EQ(meta->calls.size(), c.meta);
    EXPECT_EQ(miniMeta->calls.size(), c.miniMeta);
    EXPECT_EQ(onDisk(ShowCloudGames), Value(on));
  }
}

TEST_F(ViewsTest, HelperRequestsAtGoingOnlineOnTheHelpersNotificationAndNotOffline) {
  // Waiting from before the launch: going online takes them, shows the
  // Downloads view and so does not open the home page over it.
  writeRequest(kRequestTypeDownload, "early", Dictionary{{"1001", ""}});
  loadOnline(true);
  EXPECT_TRUE(requestFolderEmpty());
  EXPECT_EQ(downloads->calls, Calls{"downloadWithProductID 1001"});
  EXPECT_EQ(sidebar->calls, Calls{"onShowDownloads"});
  EXPECT_FALSE(ui->webViewRequestedURL());
  clearCalls();

  // Offline the files stay.
  gOnline = false;
  writeRequest(kRequestTypeLocationURL, "page", Dictionary{{"-1", "news/"}});
  EXPECT_FALSE(ui->processExternalNotificationFiles(true));
  EXPECT_FALSE(requestFolderEmpty());
  gOnline = true;

  // The helper's notification: a pass that shows no Downloads view.
  writeRequest(kRequestTypeDownload, "later", Dictionary{{"1002", ""}, {"1003", ""}});
  platform::DistributedNotificationCenter::defaultCenter().post(kVNTHelperNotification);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return downloads->calls.size() == 2; }));
  EXPECT_EQ(downloads->calls, (Calls{"downloadWithProductID 1002", "downloadWithProductID 1003"}));
  EXPECT_TRUE(sidebar->calls.empty());
  EXPECT_EQ(ui->webViewRequestedURL(), platform::storeHTTPBase() + "/news/");
  EXPECT_EQ(ui->currentView(), 0);
  EXPECT_TRUE(requestFolderEmpty());

  // Asked to show downloads: the answer says whether it did.
  writeRequest(kRequestTypeDownload, "shown", Dictionary{});
  EXPECT_TRUE(ui->processExternalNotificationFiles(true));
  EXPECT_EQ(sidebar->calls, Calls{"onShowDownloads"});
}

}  // namespace
