// The store web view against the local store, in the main window as its layout
// builds it with fakes of the lists, a downloads list with fake jobs and the
// sidebar on fake tables: the store's certificate, sign-in by a page link and
// by a page's XMLHttpRequest, a foreign frame's headers, disk images handed to
// the downloads list, outside and mail links handed to the system, the chat
// window's pop-up, the User-Agent pages see, the protocol table's rows, the
// link whitelist asked for when going online, and the sidebar following the
// pages.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "core/CLAlertManager.h"
#include "core/CLGlobals.h"
#include "core/CLUserManager.h"
#include "core/CLXMLRPCParser.h"
#include "core/WebPageProtocol.h"
#include "library/CLDownloadController.h"
#include "platform/Log.h"
#include "platform/Workspace.h"
#include "platform/ui/WebViewPageLoader.h"
#include "shell/CLAppDelegate.h"
#include "shell/CLCategorySource.h"
#include "shell/CLChatWindowController.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLJSSheetController.h"
#include "shell/CLMorvalenLayout.h"
#include "shell/CLPreferences.h"
#include "shell/CLUIController.h"
#include "shell/CLUserAgent.h"
#include "shell/CLUserTitleBar.h"
#include "shell/CLWebProtocolDispatch.h"
#include "shell/ClientBridge.h"
#include "tests/fixtures/store/StoreDownloadJob.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/fixtures/store/StoreWebPages.h"
#include "tests/library/DownloadListTestSupport.h"
#include "tests/library/ListFakes.h"
#include "tests/shell/MainWindowTestSupport.h"
#include "tests/shell/SidebarTestSupport.h"
#include "tests/support/TestSupport.h"

using platform::Dictionary;
using platform::Value;

namespace {

// The layout, launched offline unless the test goes online, so the page loads
// of each test are the first to meet the store's certificate; then online.
class StoreWebViewTest : public shelltest::MainWindowLayoutTest {
 protected:
  void SetUp() override {
    MainWindowLayoutTest::SetUp();
    if (HasFatalFailure()) return;
    teststore::addCatalogueDownloads(store);
    platform::Workspace::setURLOpenerForTesting([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });

    downloads = std::make_shared<CLDownloadController>();
    downloads->setTableView(std::make_shared<listtest::FakeTableView>());
    downloads->setGlobalTableView(std::make_shared<listtest::FakeTableView>());
    downloads->setJobMaker(std::make_shared<listtest::FakeMaker>(jobs));
    downloads->setFreeSpaceReading([] { return std::optional<uint64_t>(listtest::kPlenty); });
    purchases = std::make_shared<listtest::FakeProfileList>(tempPath("Games.plist"));
    demos = std::make_shared<listtest::FakeDemoList>(tempPath("Demos.plist"));
    preOrders = std::make_shared<listtest::FakePreOrderList>(tempPath("PreOrders.plist"));
    sidebar = CLCategorySource::create();
    sidebarTables.attach(*sidebar);
    std::optional<platform::Array> shipped = CLCategorySource::readShippedDescription();
    ASSERT_TRUE(shipped);
    sidebar->didUpdateData(*shipped, kCLMsgTypeSidebarDescription);
    CLMorvalenMakers makers;
    makers.downloadController = [list = downloads](CLMorvalenLayout&, Gtk::Box*) {
      return CLMorvalenObject<CLDownloadControllerInterface>{list, [list] { list->awakeFromNib(); }};
    };
    makers.profileController = shelltest::madeBeforehand<CLProfileControllerInterface>(purchases);
    makers.demoController = shelltest::madeBeforehand<CLDemoControllerInterface>(demos);
    makers.preOrderController = shelltest::madeBeforehand<CLPreOrderControllerInterface>(preOrders);
    makers.categorySource = shelltest::madeBeforehand(sidebar);
    defaults().setBool(!launchOnline, DebugForceOfflineMode);
    load(makers);
    view = ui->mL1WebView;
    g_signal_connect(view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self) {
                       static_cast<StoreWebViewTest*>(self)->failed.push_back(uri ? uri : "");
                       return FALSE;
                     }),
                     this);
    ASSERT_TRUE(waitUntilShown());
    // Going offline or online ends the launch, after the window shows; a page
    // a test loads before that can be replaced by it.
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return ui->launchChainComplete(); }));
    if (launchOnline) {
      // The home page that going online loads.
      ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
        return ui->webViewLoadedURLStr() == https("/") && !webkit_web_view_is_loading(view);
      }));
    }
    gOnline = true;
  }

  void TearDown() override {
    if (view) g_signal_handlers_disconnect_by_data(view, this);
    MainWindowLayoutTest::TearDown();
    sidebar.reset();
    downloads.reset();
  }

  std::string https(const std::string& path) const { return store.httpsBase() + path; }
  std::string http(const std::string& path) const { return store.httpBase() + path; }

  // Loads a page in the main web view and waits until it has finished.
  bool show(const std::string& url) {
    if (!ui->loadRequestInMainWebView(url, false)) return false;
    return testsupport::runMainLoopUntil(
        [&] { return ui->webViewLoadedURLStr() == url && !webkit_web_view_is_loading(view); });
  }
  void runScript(const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  void click(const std::string& id) { runScript("document.getElementById('" + id + "').click();"); }
  std::string currentURL() const { return webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : ""; }
  CLUserManager& account() const { return *layout->userManager; }
  // Requests for a path the store received so far.
  std::vector<teststore::Request> requestsFor(const std::string& path) const {
    std::vector<teststore::Request> out;
    for (const teststore::Request& r : store.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  // What the store was asked for, for the failure messages.
  std::string requestedPaths() const {
    std::string out;
    for (const teststore::Request& r : store.requests()) out += r.path + "?" + r.query + " ";
    return out;
  }
  // Lets the engine finish what it is doing, for checks that nothing more comes.
  static void settle() {
    testsupport::runMainLoopUntil([] { return false; }, 0.5);
  }

  // The rows the sidebar's tables show selected: the parent's row, then the
  // name of the child row on screen.
  sidebartest::FakeSidebarTable& childTableOnScreen() const {
    return *(sidebar->childTableOnScreen() == 1 ? sidebarTables.child1 : sidebarTables.child2);
  }
  std::string sidebarSelection() const {
    const int parentRow = sidebarTables.parent->selected;
    if (parentRow < 0) return "";
    std::vector<std::string> names;
    {
      std::lock_guard lock(sidebar->itemsLock());
      names = sidebartest::rowNames(sidebar->items().at(static_cast<size_t>(parentRow)));
    }
    const int childRow = childTableOnScreen().selected;
    return std::to_string(parentRow) + "/" +
           (childRow >= 0 && static_cast<size_t>(childRow) < names.size() ? names[childRow] : "");
  }
  bool nothingWritten() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home(), ec))
      if (e.is_regular_file() && e.path().extension() == ".dmg") return false;
    return true;
  }

  bool launchOnline = false;
  std::vector<std::string> jobs;  // what the downloads list's job maker made
  std::shared_ptr<CLDownloadController> downloads;
  std::shared_ptr<listtest::FakeProfileList> purchases;
  std::shared_ptr<listtest::FakeDemoList> demos;
  std::shared_ptr<listtest::FakePreOrderList> preOrders;
  std::shared_ptr<CLCategorySource> sidebar;
  sidebartest::SidebarTables sidebarTables;
  WebKitWebView* view = nullptr;
  std::vector<std::string> opened;
  std::vector<std::string> failed;
};

TEST_F(StoreWebViewTest, ASignInLinkOnAStorePageSignsTheUserIn) {
  platform::LogCapture log;
  // The store front on the plain-HTTP side, as the home page is; its account
  // links go to the HTTPS side, whose certificate comes from the store's own
  // authority: trusted for the store's host when the link is followed.
  ASSERT_TRUE(show(http(teststore::kStoreFrontPath)));
  EXPECT_FALSE(account().isLoggedIn());
  EXPECT_EQ(layout->titleBar->mLoginNameBtn.title(), "Sign In or Sign Up");

  click("signin");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return account().isLoggedIn(); })) << requestedPaths();
  EXPECT_EQ(account().userID().value_or(""), "5");
  EXPECT_EQ(layout->titleBar->mLoginNameBtn.title(), "Bea Holm");
  settle();
  // The answer was dispatched once, and the page stayed.
  EXPECT_EQ(log.count("[XA] Act:  userlogin"), 1u);
  EXPECT_TRUE(log.contains("[XA] Req:  " + https("/signin?user=5")));
  EXPECT_TRUE(log.contains("[XA] Call: "));
  EXPECT_EQ(currentURL(), http(teststore::kStoreFrontPath));
  EXPECT_EQ(ui->webViewLoadedURLStr(), http(teststore::kStoreFrontPath));
  EXPECT_TRUE(std::find(failed.begin(), failed.end(), https("/signin?user=5")) != failed.end());

  click("signout");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !account().isLoggedIn(); }));
  EXPECT_EQ(layout->titleBar->mLoginNameBtn.title(), "Sign In or Sign Up");
}

TEST_F(StoreWebViewTest, OnlyTheStoresHostsAreTrustedThroughItsAuthority) {
  // The same server under another name: its certificate is refused as the
  // engine reports it, and nothing is shown.
  const std::string elsewhere = "https://localhost:" + std::to_string(store.httpsPort()) + teststore::kStoreFrontPath;
  ASSERT_TRUE(ui->loadRequestInMainWebView(elsewhere, false));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !failed.empty(); }));
  EXPECT_EQ(failed.front(), elsewhere);
  settle();
  EXPECT_FALSE(ui->webViewLoadedURLStr());
  EXPECT_TRUE(requestsFor(teststore::kStoreFrontPath).empty());
  EXPECT_FALSE(ui->loadRequestInMainWebView("not a URL", false));
}

TEST_F(StoreWebViewTest, AnAnswerToAPagesRequestIsDispatchedOnce) {
  platform::LogCapture log;
  ASSERT_TRUE(show(https(teststore::kXHRSignInPath)));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return account().isLoggedIn(); }));
  EXPECT_EQ(account().userID().value_or(""), "7");
  settle();
  EXPECT_EQ(log.count("[XA] Act:  userlogin"), 1u);
  EXPECT_EQ(currentURL(), https(teststore::kXHRSignInPath));
}

TEST_F(StoreWebViewTest, AnAnswerToTheMainFrameLeavesNothingThatSwallowsALaterOne) {
  // The client loads a protocol address into the main frame itself; a page
  // later asks the same address.
  ASSERT_TRUE(show(https("/pages/first")));
  platform::LogCapture log;
  ASSERT_TRUE(ui->loadRequestInMainWebView(https("/signin?user=7"), false));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return account().isLoggedIn(); }));
  settle();
  account().logout();
  ASSERT_TRUE(show(https(teststore::kXHRSignInPath)));
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return account().isLoggedIn(); }));
  EXPECT_EQ(log.count("[XA] Act:  userlogin"), 2u);
}

TEST_F(StoreWebViewTest, AFramesAnswerCountsOnlyFromTheStoreOverHTTPS) {
  // The store's certificate is taken with a page of the main frame first.
  ASSERT_TRUE(show(https("/pages/first")));
  // A secure page shows no plain-HTTP frame, so those sit in a plain page.
  struct Case {
    std::string parent, frame;
    bool signsIn;
  } cases[] = {
      {http(teststore::kFramePath), "http://localhost:" + std::to_string(store.httpPort()) + "/signin?user=5", false},
      {http(teststore::kFramePath), http("/signin?user=5"), false},
      {http(teststore::kFramePath), https("/signin?user=7"), true},
      {https(teststore::kFramePath), https("/signin?user=7"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parent + " " + c.frame);
    account().logout();
    store.clearRequests();
    platform::LogCapture log;
    gchar* escaped = g_uri_escape_string(c.frame.c_str(), nullptr, FALSE);
    ASSERT_TRUE(show(c.parent + "?src=" + escaped));
    g_free(escaped);
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !requestsFor("/signin").empty(); })) << requestedPaths();
    if (c.signsIn) {
      ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return account().isLoggedIn(); }));
    }
    settle();
    EXPECT_EQ(account().isLoggedIn(), c.signsIn);
    EXPECT_EQ(log.count("[XA] Act:  userlogin"), c.signsIn ? 1u : 0u);
    if (!c.signsIn) {
      EXPECT_TRUE(log.contains("Ignoring web-page protocol headers of a response from "));
    }
  }
}

TEST_F(StoreWebViewTest, ADiskImageGoesToTheDownloadsListWithTheStoresRedirect) {
  ASSERT_TRUE(show(https(teststore::kStoreFrontPath)));
  click("diskimage");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !jobs.empty(); })) << requestedPaths();
  settle();
  // One demo job from the redirect's protocol headers, and one row.
  EXPECT_EQ(jobs, std::vector<std::string>{"demo 1001"});
  ASSERT_EQ(downloads->copyItems().size(), 1u);
  EXPECT_EQ(downloads->copyItems()[0]->productID(), "1001");
  // The web engine saved nothing, and the page stayed.
  EXPECT_TRUE(nothingWritten());
  EXPECT_EQ(currentURL(), https(teststore::kStoreFrontPath));
  // The engine hides the redirect's protocol headers, so the store was asked
  // for the link once more, on the store session with the full User-Agent.
  std::vector<teststore::Request> links;
  for (const teststore::Request& r : requestsFor("/api_clientapp/xapi.php"))
    if (r.query.find("appaction=downloadfile") != std::string::npos) links.push_back(r);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[1].header("User-Agent"), gUserAgentStr);
}

TEST_F(StoreWebViewTest, OutsidePagesAndMailLinksGoToTheSystem) {
  ASSERT_TRUE(show(https(teststore::kStoreFrontPath)));
  click("outside");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !opened.empty(); }));
  click("mail");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return opened.size() == 2; }));
  settle();
  EXPECT_EQ(opened, (std::vector<std::string>{teststore::outsideSiteURL(store), teststore::kMailAddress}));
  EXPECT_EQ(currentURL(), https(teststore::kStoreFrontPath));
}

class StoreWebViewOnlineTest : public StoreWebViewTest {
 protected:
  StoreWebViewOnlineTest() { launchOnline = true; }
};

TEST_F(StoreWebViewOnlineTest, GoingOnlineAsksTheStoreForItsWhitelist) {
  // The store's own list: its two bases as URL prefixes without the scheme.
  const std::vector<std::string> expected = {"127.0.0.1:" + std::to_string(store.httpsPort()) + "/",
                                             "127.0.0.1:" + std::to_string(store.httpPort()) + "/"};
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return gLinkWhiteList == expected; }));
  ASSERT_TRUE(show(http("/pages/plain")));
  ASSERT_TRUE(show(https(teststore::kStoreFrontPath)));
  click("outside");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, std::vector<std::string>{teststore::outsideSiteURL(store)});
}

TEST_F(StoreWebViewTest, OneRequestForTheChatWindowSendsTheNextPopUpThere) {
  ASSERT_TRUE(show(https(teststore::kChatPath)));
  // The first pop-up is the chat window's, the second the script sheet's.
  ASSERT_TRUE(ui->mJSSheetController);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
    const std::vector<WebKitWebView*>& sheet = ui->mJSSheetController->webViews();
    const char* uri = sheet.empty() ? nullptr : webkit_web_view_get_uri(sheet.front());
    return uri && std::string(uri).ends_with("/pages/second");
  }));
  ASSERT_TRUE(ui->mChatWindowController);
  WebKitWebView* chat = ui->mChatWindowController->webView();
  ASSERT_TRUE(chat);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
    const char* uri = webkit_web_view_get_uri(chat);
    return uri && std::string(uri).ends_with("/pages/first");
  }));
  EXPECT_FALSE(gOpenChatWindow);
  // Pages can neither replace the object nor find anything else on it.
  runScript(
      "window.ClientBridge = null; window.ClientBridge.other = 1;"
      "document.title = typeof window.ClientBridge.setOpenChatWindow + ' ' + Object.keys(window.ClientBridge).join();");
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [&] { return webkit_web_view_get_title(view) && std::string(webkit_web_view_get_title(view)) != "Chat"; }));
  EXPECT_STREQ(webkit_web_view_get_title(view), "function setOpenChatWindow");
}

TEST_F(StoreWebViewTest, OnlyTheStorePageItselfAsksForTheChatWindowAndOnlyForItsNextPopUp) {
  ASSERT_TRUE(show(https(teststore::kFramePath)));
  platform::LogCapture log;
  // A frame of another site inside the store page reaches the message channel
  // too; it posts what our script might post and calls whatever bridge it
  // finds, then tells the page it is done.
  runScript(
      "window.addEventListener('message', function() { document.title = 'frame done'; });"
      "var f = document.createElement('iframe');"
      "f.src = 'data:text/html,<script>"
      "var channel = window.webkit.messageHandlers.varnholtClientBridge;"
      "channel.postMessage(true); channel.postMessage(\\'0 https://127.0.0.1/\\');"
      "if (window.ClientBridge) window.ClientBridge.setOpenChatWindow();"
      "parent.postMessage(1, \\'*\\');</script>';"
      "document.body.appendChild(f);");
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [&] { return webkit_web_view_get_title(view) && std::string(webkit_web_view_get_title(view)) == "frame done"; }));
  EXPECT_FALSE(gOpenChatWindow);
  EXPECT_EQ(log.count("ClientBridge: a message from a frame that is not a store page's is ignored"), 2u);

  // The page's own request lapses when it goes elsewhere instead of opening
  // a pop-up.
  runScript("window.ClientBridge.setOpenChatWindow();");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return gOpenChatWindow; }));
  ASSERT_TRUE(show(https("/pages/second")));
  EXPECT_FALSE(gOpenChatWindow);
}

TEST_F(StoreWebViewTest, PagesSeeTheShortUserAgentAndProtocolRequestsTheFullOne) {
  platform::PageLoader& loader = *CLUIControllerHook::sharedController()->defaultWebView();
  auto protocolRequest = [&] {
    const size_t before = requestsFor("/api_clientapp/xapi.php").size();
    XAPIMakeRequestFromWebView(kXAPIActionLoginCheck, "", "", loader);
    return testsupport::runMainLoopUntil([&] {
      return requestsFor("/api_clientapp/xapi.php").size() > before && !webkit_web_view_is_loading(view);
    });
  };
  // The first request meets the store's certificate and is sent again.
  ASSERT_TRUE(protocolRequest()) << requestedPaths() << " failed " << ::testing::PrintToString(failed);
  ASSERT_TRUE(show(https("/pages/first")));
  ASSERT_TRUE(protocolRequest());
  ASSERT_TRUE(show(https("/pages/second")));

  const std::string pageAgent = requestsFor("/pages/first").at(0).header("User-Agent");
  EXPECT_TRUE(pageAgent.ends_with(" VarnholtApp/2.4.50")) << pageAgent;
  for (const teststore::Request& r : requestsFor("/api_clientapp/xapi.php"))
    EXPECT_EQ(r.header("User-Agent"), gUserAgentStr);
  EXPECT_EQ(requestsFor("/pages/second").at(0).header("User-Agent"), pageAgent);
  EXPECT_EQ(loader.userAgent(), pageAgent);
}

TEST_F(StoreWebViewTest, EachRowOfTheProtocolTableDoesItsWork) {
  auto signedIn = [](std::string action, std::string result, std::string callback, std::string parameter) {
    Dictionary d{{kXAPIHeaderAction, action},
                 {kXAPIHeaderResult, result},
                 {kXAPIHeaderUID, "5"},
                 {kXAPIHeaderUName64, "QmVhIEhvbG0="}};
    d.set(kXAPIHeaderCallback, callback);
    if (!parameter.empty()) d.set(kXAPIHeaderParameter, parameter);
    return d;
  };
  struct Case {
    Dictionary headers;
    bool online;
    bool signedInBefore;
    bool loggedIn;
    int view;
    std::vector<std::string> purchases, demos, preOrders;
  } cases[] = {
      {signedIn("userlogin", "userloggedin", "", ""), true, false, true, 1, {}, {}, {}},
      {signedIn("userlogout", "usernotloggedin", "", ""), true, true, false, 1, {}, {}, {}},
      {signedIn("userupdated", "userloggedin", "", ""), true, true, true, 1, {}, {}, {}},
      {signedIn("loginrequired", "userloggedin", "CLInstallPreOrderedGame", "1003"),
       true,
       false,
       true,
       4,
       {},
       {},
       {"installWithProductID 1003"}},
      {signedIn("loginrequired", "userloggedin", "CLReinstallGame", "1001"),
       true,
       false,
       true,
       3,
       {"reinstallOrUpdateWithProductID 1001"},
       {},
       {}},
      {signedIn("loginrequired", "userloggedin", "CLReinstallGameFromDMG", "1001"),
       true,
       false,
       true,
       3,
       {"reinstallFromDMGWithProductID 1001"},
       {},
       {}},
      {signedIn("loginrequired", "userloggedin", "CLInstallPurchasedDemo", "1002"),
       true,
       false,
       true,
       2,
       {},
       {"installPurchasedDemo 1002"},
       {}},
      {signedIn("checkoutcomplete", "saved", "", ""), true, false, true, 1, {}, {}, {"updatePreOrders"}},
      {signedIn("loginrequired", "userloggedin", "CLDebugLastOrder", ""), true, false, true, 0, {}, {}, {}},
      // Answers that match no row change nothing at all.
      {signedIn("loginrequired", "userloggedin", "CLReinstallGame", "1001/../x"), true, false, false, 1, {}, {}, {}},
      {signedIn("userlogout", "usernotloggedin", "", ""), false, true, true, 1, {}, {}, {}},
      {signedIn("actionerrored", "userloggedin", "", ""), true, false, false, 1, {}, {}, {}},
      {signedIn("userlogin", "userloggedin", "", ""), false, false, false, 1, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Value(c.headers).description() + (c.online ? "" : " offline"));
    account().logout();
    if (c.signedInBefore) account().loginWithResponseHeadersDict(signedIn("userlogin", "userloggedin", "", ""));
    ui->switchMainView(1, std::nullopt, false);
    purchases->calls.clear();
    demos->calls.clear();
    preOrders->calls.clear();
    platform::LogCapture log;
    gOnline = c.online;
    ui->parseResponseHeadersClientAction(c.headers, CLWebDataSource{"https://req", std::nullopt});
    gOnline = true;
    EXPECT_EQ(account().isLoggedIn(), c.loggedIn);
    EXPECT_EQ(ui->currentView(), c.view);
    // A row that switches views also runs that view's due refreshes; only the
    // row's own work counts here.
    auto rowWork = [](std::vector<std::string> calls) {
      std::erase_if(calls, [](const std::string& call) { return call.ends_with("FromGUI"); });
      return calls;
    };
    EXPECT_EQ(rowWork(purchases->calls), c.purchases);
    EXPECT_EQ(rowWork(demos->calls), c.demos);
    EXPECT_EQ(rowWork(preOrders->calls), c.preOrders);
    // Every answer is logged.
    EXPECT_TRUE(log.contains("[XA] Req:  https://req"));
    EXPECT_TRUE(log.contains("[XA] Resp: (null)"));
    EXPECT_TRUE(log.contains("[XA] Act:  " + c.headers.get(kXAPIHeaderAction).toString()));
  }
  // Without headers nothing is logged either.
  platform::LogCapture log;
  ui->parseResponseHeadersClientAction(std::nullopt, CLWebDataSource{});
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(StoreWebViewTest, TheWhitelistReplyReplacesTheListAndOtherTypesAreRefused) {
  ui->didUpdateData(platform::Array{Value(Dictionary{{"prefix", "a.example/"}}), Value(Dictionary{})}, 1008);
  EXPECT_EQ(gLinkWhiteList, (std::vector<std::string>{"a.example/"}));
  ui->didUpdateData(platform::Array{}, 1008);
  EXPECT_TRUE(gLinkWhiteList.empty());

  platform::LogCapture log;
  ui->didUpdateData(platform::Array{}, 1234);
  EXPECT_TRUE(log.contains("XML RPC Undefined Callback Code: "));
  std::vector<CLAlertContextRef> alerts = CLAlertManager::defaultManager()->queuedAlerts();
  ASSERT_FALSE(alerts.empty());
}

TEST_F(StoreWebViewTest, TheSpinnerAndTheBackAndForwardButtonsFollowTheLoads) {
  ASSERT_TRUE(show(https("/pages/first")));
  EXPECT_FALSE(ui->mSpinnieThingie->property_active());
  EXPECT_FALSE(ui->mWebViewBack->get_sensitive());
  ASSERT_TRUE(show(https("/pages/second")));
  EXPECT_TRUE(ui->mWebViewBack->get_sensitive());
  EXPECT_FALSE(ui->mWebViewForward->get_sensitive());
  webkit_web_view_go_back(view);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
    return ui->mWebViewForward->get_sensitive() && !webkit_web_view_is_loading(view) &&
           !ui->mSpinnieThingie->property_active();
  }));
  EXPECT_FALSE(ui->mWebViewBack->get_sensitive());

  // Started and stopped from another thread, on the main thread afterwards.
  std::thread([&] { ui->spinnieThingieStartSpinnin(); }).join();
  EXPECT_FALSE(ui->mSpinnieThingie->property_active());
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return ui->mSpinnieThingie->property_active(); }));
  platform::NotificationCenter::defaultCenter().post(WebViewProgressFinishedNotification);
  EXPECT_FALSE(ui->mSpinnieThingie->property_active());
}

TEST_F(StoreWebViewTest, TheSidebarFollowsThePagesItDidNotAskFor) {
  const std::string home = "0/Home", allGames = "0/All Games", demos = "1/Demos";
  // As a click on My Games' Demos row leaves the tables.
  auto selectDemos = [&] {
    sidebarTables.parent->selected = 1;
    sidebar->fillChildTable(sidebar->childTableOnScreen(), sidebar->items().at(1));
    sidebar->setSelectedParentIndex(1);
    std::vector<std::string> names = sidebartest::rowNames(sidebar->items().at(1));
    childTableOnScreen().selected = static_cast<int>(std::find(names.begin(), names.end(), "Demos") - names.begin());
    ASSERT_EQ(sidebarSelection(), demos);
  };
  // The store's certificate is taken first: the load again after it carries
  // no header of the first request.
  ASSERT_TRUE(show(https("/pages/first")));
  // A page of its own: it goes out marked and the sidebar stays where it is.
  selectDemos();
  ASSERT_TRUE(ui->loadRequestInMainWebView(https("/games/"), true));
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [&] { return ui->webViewLoadedURLStr() == https("/games/") && !webkit_web_view_is_loading(view); }));
  EXPECT_EQ(requestsFor("/games/").at(0).header("CLURLFromSidebar"), "1");
  EXPECT_EQ(sidebarSelection(), demos);
  // Any other page moves it, also one a sidebar page was redirected to.
  ASSERT_TRUE(show(https("/")));
  EXPECT_EQ(sidebarSelection(), home);
  EXPECT_EQ(requestsFor("/").back().header("CLURLFromSidebar"), "");
  selectDemos();
  ASSERT_TRUE(ui->loadRequestInMainWebView(https(std::string(teststore::kRedirectPath) + "?to=/games/"), true));
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [&] { return ui->webViewLoadedURLStr().has_value() && !webkit_web_view_is_loading(view) &&
                   currentURL() == https("/games/"); }));
  EXPECT_EQ(sidebarSelection(), allGames);
}

TEST_F(StoreWebViewTest, NoContextMenuWithoutTheWebInspectorAndNoDrops) {
  auto menuShown = [&] {
    gboolean handled = FALSE;
    WebKitContextMenu* menu = webkit_context_menu_new();
    g_signal_emit_by_name(view, "context-menu", menu, nullptr, nullptr, &handled);
    g_object_unref(menu);
    return !handled;
  };
  EXPECT_FALSE(menuShown());
  defaults().setBool(true, DebugAllowWebInspector);
  EXPECT_TRUE(menuShown());
  EXPECT_EQ(gtk_drag_dest_get_target_list(GTK_WIDGET(view)), nullptr);
}

}  // namespace
