// The main web view's downloads in a real web view against the local store: a
// page's link that the store redirects to a disk image becomes a row of the
// downloads list, wired the way the main window wires its view; the web
// download itself is cancelled and writes nothing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>

#include "core/CLGlobals.h"
#include "core/CLUserManager.h"
#include "library/CLDownloadControllerWebDownload.h"
#include "platform/CookieStorage.h"
#include "platform/Log.h"
#include "platform/StoreSession.h"
#include "platform/ui/WebCookieBridge.h"
#include "tests/fixtures/store/StoreDownloadJob.h"
#include "tests/fixtures/store/StoreDownloads.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/library/DownloadListTestSupport.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

using listtest::FlyInRecorder;

class WebDownloadTest : public listtest::DownloadListTest {
 protected:
  void SetUp() override {
    DownloadListTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    std::string error;
    ASSERT_TRUE(store.start(&error)) << error;
    storeEnvironment = store.exportClientEnvironment();
    gOnline = true;
    platform::StoreSession::setUserAgent("VarnholtApp/2.4.50 (dGVzdA==)");
    // A product whose ID is no identifier, with a real image behind it.
    Dictionary root = store.catalogue().root();
    Array products = *root.get("Products").array();
    Dictionary hostile = *store.catalogue().product("1001");
    hostile.set("ProductID", "../1001");
    products.push_back(hostile);
    root.set("Products", products);
    Dictionary orders = *root.get("Orders").dictionary();
    orders.set("5002", Array{"1001", "1003"});
    root.set("Orders", orders);
    store.catalogue().set(root);
    teststore::addCatalogueDownloads(store);

    sidebar = std::make_shared<FlyInRecorder>();
    list->setCategorySource(sidebar);
    account = std::make_shared<CLUserManager>();
    account->awakeFromNib();

    context = webkit_web_context_new_ephemeral();
    // The local store's certificate is made at test time.
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
    webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_IGNORE);
    // The pages' cookies reach the store session, as in the client.
    platform::CookieStorage::shared().deleteAllCookies();
    cookies = std::make_unique<platform::ui::WebCookieBridge>(webkit_website_data_manager_get_cookie_manager(data));
    view = GTK_WIDGET(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr)));
    // As the main window wires its view.
    downloads = std::make_unique<CLWebDownloadDelegate>(WEBKIT_WEB_VIEW(view), list);
    g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy_cb), this);
    g_signal_connect(context, "download-started", G_CALLBACK(downloadStarted_cb), this);
  }
  void TearDown() override {
    downloads.reset();
    cookies.reset();
    platform::CookieStorage::shared().deleteAllCookies();
    if (view) {
      gtk_widget_destroy(view);
      g_object_unref(view);
    }
    if (context) g_object_unref(context);
    account.reset();
    EXPECT_TRUE(testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; }, 10));
    gOnline = false;
    store.stop();
    storeEnvironment.restore();
    DownloadListTest::TearDown();
  }

  static gboolean decidePolicy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
    auto* self = static_cast<WebDownloadTest*>(data);
    return type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE &&
           self->downloads->decideResponsePolicy(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  static void downloadStarted_cb(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<WebDownloadTest*>(data);
    if (!self->downloads->downloadStarted(download)) {
      ++self->foreignDownloads;
      webkit_download_cancel(download);
    }
    g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                       ++static_cast<WebDownloadTest*>(data)->ended;
                     }),
                     self);
  }

  // Loads a store page with one link and follows it; answers once the web
  // download it started has ended.
  bool follow(const std::string& href) {
    int before = ended;
    std::string page = "<html><body><a id='get' href='" + href + "'>Download</a></body></html>";
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), (store.httpsBase() + "/").c_str());
    if (!testsupport::runMainLoopUntil([&] { return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)); }, 20))
      return false;
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), "document.getElementById('get').click()", -1, nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    return testsupport::runMainLoopUntil([&] { return ended > before; }, 20);
  }
  std::string xapi(const std::string& base, const std::string& query) {
    return base + "/api_clientapp/xapi.php?" + query;
  }
  bool nothingWritten() {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(home(), ec))
      if (e.is_regular_file() && e.path().extension() == ".dmg") return false;
    return true;
  }

  teststore::StoreServer store{teststore::StoreServer::Options{VH_TEST_STORE_CATALOGUE, ""}};
  testsupport::ScopedEnvironment storeEnvironment;
  std::shared_ptr<FlyInRecorder> sidebar;
  std::shared_ptr<CLUserManager> account;
  WebKitWebContext* context = nullptr;
  GtkWidget* view = nullptr;
  std::unique_ptr<CLWebDownloadDelegate> downloads;
  std::unique_ptr<platform::ui::WebCookieBridge> cookies;
  int ended = 0;
  int foreignDownloads = 0;
};

TEST_F(WebDownloadTest, AStoreLinkThatRedirectsToAnImageMakesOneRow) {
  platform::LogCapture logged;
  ASSERT_TRUE(follow(xapi(store.httpsBase(), "appaction=downloadfile&type=demo&pid=1001")));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !log.empty(); }, 20));
  EXPECT_EQ(takeLog(), std::vector<std::string>{"demo 1001"});
  EXPECT_EQ(rows(), std::vector<std::string>{"1001"});
  EXPECT_EQ(sidebar->flyIns, (std::vector<std::optional<std::string>>{"1001.png"}));
  EXPECT_TRUE(newAlerts().empty());
  EXPECT_TRUE(nothingWritten());

  // The same link again: the admission check refuses it.
  ASSERT_TRUE(follow(xapi(store.httpsBase(), "appaction=downloadfile&type=demo&pid=1001")));
  std::vector<std::string> alerts;
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !(alerts = newAlertTitles()).empty(); }, 20));
  EXPECT_EQ(alerts, std::vector<std::string>{"Harbour Lights"});
  EXPECT_EQ(rows(), std::vector<std::string>{"1001"});
  EXPECT_EQ(foreignDownloads, 0);
  EXPECT_FALSE(logged.contains("ends without a store redirect"));
}

TEST_F(WebDownloadTest, RedirectsThatAreNotTheStoresOrNameNoProductMakeNoRow) {
  struct Case {
    const char* name;
    std::string href;
    const char* logLine;
  };
  const Case cases[] = {
      {"a product ID that is no identifier", xapi(store.httpsBase(), "appaction=downloadfile&type=demo&pid=..%2F1001"),
       "the product ID ../1001 is not an identifier"},
      {"the same headers from another host",
       xapi("https://localhost:" + std::to_string(store.httpsPort()), "appaction=downloadfile&type=demo&pid=1001"),
       "CLDownloadController willSendRequest unknown action (null)"},
      {"an image without a redirect", teststore::downloadURL(store, "1001/HarbourLightsDemo.dmg", true),
       "ends without a store redirect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::LogCapture logged;
    ASSERT_TRUE(follow(c.href));
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return logged.contains(c.logLine); }, 20));
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(takeLog().empty());
    EXPECT_TRUE(sidebar->flyIns.empty());
    EXPECT_FALSE(account->isLoggedIn());
  }
  EXPECT_TRUE(nothingWritten());
}

TEST_F(WebDownloadTest, AnOrderInstallLinkAsksForTheOrdersItems) {
  // The store knows the user from the page's session.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (store.httpsBase() + "/signin?user=7").c_str());
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)); }, 20));
  ASSERT_TRUE(follow(xapi(store.httpsBase(), "appaction=orderinstall&oid=5002")));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return log.size() >= 2; }, 20));
  EXPECT_EQ(account->userID(), std::optional<std::string>("7"));
  EXPECT_EQ(sidebar->flyIns, (std::vector<std::optional<std::string>>{"1001.png"}));
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"game 1001", "game 1003"}));
  EXPECT_TRUE(nothingWritten());
}

}  // namespace
