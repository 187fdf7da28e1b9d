// Web-page protocol requests loaded in a real web view against the local store,
// the response headers read where the main window reads them (the response
// policy decision), and the small box shots the pages load.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "core/CLBoxshotCache.h"
#include "core/CLGlobals.h"
#include "core/WebPageProtocol.h"
#include "platform/ui/WebViewPageLoader.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/core/StoreClientTest.h"
#include "tests/support/TestSupport.h"

namespace {

class WebPageProtocolViewTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    context = webkit_web_context_new_ephemeral();
    // The local store's certificate is made at test time; the client's own
    // store session trusts it through the CA file, the test's web engine here.
    webkit_website_data_manager_set_tls_errors_policy(webkit_web_context_get_website_data_manager(context),
                                                      WEBKIT_TLS_ERRORS_POLICY_IGNORE);
    view = GTK_WIDGET(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr)));
    g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy_cb), this);
    loader = std::make_unique<platform::ui::WebViewPageLoader>(WEBKIT_WEB_VIEW(view));
  }
  void TearDown() override {
    loader.reset();
    if (view) {
      gtk_widget_destroy(view);
      g_object_unref(view);
    }
    if (context) g_object_unref(context);
    StoreClientTest::TearDown();
  }

  // Where the main window reads protocol answers: their headers, cleaned; the body is ignored.
  static gboolean decidePolicy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* self = static_cast<WebPageProtocolViewTest*>(data);
    WebKitURIResponse* response =
        webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    CLURLResponse r = platform::ui::responseOfPageLoad(response);
    if (r.mimeType == kXAPIContentType) {
      self->answers.push_back(r.allHeaderFieldsClean().value_or(platform::Dictionary{}));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  bool load(const std::string& url) {
    size_t before = answers.size();
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    return testsupport::runMainLoopUntil([&] { return answers.size() > before; }, 20);
  }

  WebKitWebContext* context = nullptr;
  GtkWidget* view = nullptr;
  std::unique_ptr<platform::ui::WebViewPageLoader> loader;
  std::vector<platform::Dictionary> answers;
};

TEST_F(WebPageProtocolViewTest, RequestsFromTheWebViewAndTheirAnswers) {
  size_t before = answers.size();
  XAPIMakeRequestFromWebView("loginrequired", "CLReinstallGame", "123", *loader);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return answers.size() > before; }, 20));
  const platform::Dictionary& signedOut = answers.back();
  EXPECT_EQ(signedOut.get(kXAPIHeaderAction), platform::Value("loginrequired"));
  EXPECT_EQ(signedOut.get(kXAPIHeaderUID), platform::Value("0"));  // sent as "x-vntclient-uid"
  EXPECT_FALSE(XAPICheckResponse(signedOut, "loginrequired", "userloggedin", std::string("CLReinstallGame")));
  bool sawUserAgent = false;
  for (const auto& r : store.requests())
    if (r.path == "/api_clientapp/xapi.php") sawUserAgent = r.header("User-Agent") == gUserAgentStr;
  EXPECT_TRUE(sawUserAgent);

  // Signed in on a page, the same request matches and names the user.
  ASSERT_TRUE(load(store.httpsBase() + "/signin?user=7"));
  before = answers.size();
  XAPIMakeRequestFromWebView("loginrequired", "CLReinstallGame", "123", *loader);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return answers.size() > before; }, 20));
  EXPECT_TRUE(XAPICheckResponse(answers.back(), "loginrequired", "userloggedin", std::string("CLReinstallGame")));
  EXPECT_EQ(answers.back().get(kXAPIHeaderUID), platform::Value("7"));

  // Offline, nothing is loaded.
  gOnline = false;
  store.clearRequests();
  XAPIMakeRequestFromWebView("userupdated", "", "", *loader);
  XAPIMakeDownloadPurchaseRequestFromWebView("1001", *loader);
  testsupport::runMainLoopUntil([] { return false; }, 0.5);
  EXPECT_TRUE(store.requests().empty());
}

TEST_F(WebPageProtocolViewTest, PurchaseDownloadRequestReachesTheStore) {
  ASSERT_TRUE(load(store.httpsBase() + "/signin?user=7"));
  store.clearRequests();
  XAPIMakeDownloadPurchaseRequestFromWebView("1001", *loader);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
    for (const auto& r : store.requests())
      if (r.path == "/api_clientapp/xapi.php") return true;
    return false;
  }, 20));
  for (const auto& r : store.requests()) {
    if (r.path != "/api_clientapp/xapi.php") continue;
    EXPECT_EQ(r.queryParameters.at("appaction"), "downloadfile");
    EXPECT_EQ(r.queryParameters.at("type"), "purchase");
    EXPECT_EQ(r.queryParameters.at("pid"), "1001");
    EXPECT_EQ(r.header("User-Agent"), gUserAgentStr);
  }
}

TEST_F(WebPageProtocolViewTest, SmallBoxshotsThePagesLoadAreKept) {
  CLBoxshotCache::clear();
  loader->watchResources(CLBoxshotCache::pageResourceWatch());
  std::string page = "<html><body><img src='" + store.httpBase() + "/images_boxshots/1001-S-front.png'><img src='" +
                     store.httpBase() + "/images_boxshots/1001-L-front.png'></body></html>";
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), (store.httpBase() + "/").c_str());
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [] { return CLBoxshotCache::imageForBoxshotName("1001-S-front.png", false) != nullptr; }, 20));
  EXPECT_EQ(CLBoxshotCache::requestCount(), 1u);
  CLBoxshotCache::clear();
}

}  // namespace
