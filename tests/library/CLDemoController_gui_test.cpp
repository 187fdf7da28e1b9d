// Installing a bought demo's full game goes through the main window's store web
// view: a real web view, whose page loads reach the local store, asks for the
// store's sign-in page when nobody is signed in and for the purchase's
// download when someone is.
#include "library/CLDemoController.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/CLGlobals.h"
#include "core/CLUserManager.h"
#include "core/WebPageProtocol.h"
#include "downloader/CLDownloadCell2.h"
#include "platform/ui/WebViewPageLoader.h"
#include "tests/core/StoreClientTest.h"
#include "tests/library/ListTestSupport.h"
#include "tests/support/TestSupport.h"

using platform::Dictionary;

namespace {

// The main window as the lists see it, with a real store web view that reads
// its responses (as the shell's does).
class WebViewUIController : public CLUIControllerHook {
 public:
  using CLUIControllerHook::didUpdateData;
  explicit WebViewUIController(WebKitWebView* view) : loader_(view) {}
  int currentView() const override { return 5; }
  void switchMainView(int view, const std::optional<std::string>& url, bool) override {
    switches.push_back(std::to_string(view) + (url ? " " + *url : ""));
  }
  platform::PageLoader* defaultWebView() const override { return &loader_; }
  void showManualWindowForURLString(const std::string&) override {}
  void hidePartialDownloadConversionWindow() override {}
  bool isCloudGamesToggleOn() const override { return true; }
  std::vector<std::string> switches;

 private:
  mutable platform::ui::WebViewPageLoader loader_;
};

class DemoWebViewTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    platform::UserDefaults::resetStandardUserDefaults();
    CLGame::loadStatusImages();
    CLSetUserAgentString("VarnholtApp/2.4.50 (dGVzdA==)");
    context = webkit_web_context_new_ephemeral();
    // The local store's certificate is made at test time.
    webkit_website_data_manager_set_tls_errors_policy(webkit_web_context_get_website_data_manager(context),
                                                      WEBKIT_TLS_ERRORS_POLICY_IGNORE);
    view = GTK_WIDGET(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr)));
    g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy_cb), nullptr);
    ui = std::make_shared<WebViewUIController>(WEBKIT_WEB_VIEW(view));
    account = std::make_shared<CLUserManager>();
    account->awakeFromNib();
  }
  void TearDown() override {
    list.reset();
    account.reset();
    ui.reset();
    if (view) {
      gtk_widget_destroy(view);
      g_object_unref(view);
    }
    if (context) g_object_unref(context);
    platform::UserDefaults::resetStandardUserDefaults();
    StoreClientTest::TearDown();
  }
  // The protocol's answers are not pages to show.
  static gboolean decidePolicy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  void makeList(std::vector<CLGameRef> items) {
    list = std::make_shared<CLDemoController>();
    list->setTableView(table);
    list->setUIController(ui);
    for (const CLGameRef& g : items)
      list->onDownloadInitialized(platform::Notification{
          CLDownloadInitialized, platform::Value(), Dictionary{{CLProductDict, platform::Value(g)}, {CLIsDemo, true}}});
  }
  // The protocol requests the store received, as "appaction callback parameter"
  // or "appaction type pid".
  std::vector<std::string> protocolRequests() const {
    std::vector<std::string> out;
    for (const auto& r : store.requests()) {
      if (r.path != "/api_clientapp/xapi.php") continue;
      auto q = [&](const char* k) {
        auto it = r.queryParameters.find(k);
        return it == r.queryParameters.end() ? std::string("-") : it->second;
      };
      out.push_back(q("appaction") == "downloadfile" ? "downloadfile " + q("type") + " " + q("pid")
                                                      : q("appaction") + " " + q("callback") + " " + q("parameter"));
    }
    return out;
  }
  bool waitForRequest() {
    return testsupport::runMainLoopUntil([&] { return !protocolRequests().empty(); }, 20);
  }

  WebKitWebContext* context = nullptr;
  GtkWidget* view = nullptr;
  std::shared_ptr<WebViewUIController> ui;
  std::shared_ptr<CLUserManager> account;
  std::shared_ptr<listtest::FakeTableView> table = std::make_shared<listtest::FakeTableView>();
  std::shared_ptr<CLDemoController> list;
};

CLGameRef boughtDemo(const std::string& productID) {
  CLGameRef g = listtest::makeGame(productID, "Harbour Lights", CLStatusDemoReady.data());
  g->setIsPurchasedDemo(true);
  g->setIsInstallReady(true);
  return g;
}

TEST_F(DemoWebViewTest, SignedOutTheStoresSignInPageIsAskedToCallBack) {
  makeList({boughtDemo("1001")});
  list->installPurchasedDemo("1001");
  ASSERT_TRUE(waitForRequest());
  EXPECT_EQ(protocolRequests(), std::vector<std::string>{"loginrequired CLInstallPurchasedDemo 1001"});
  EXPECT_EQ(ui->switches, std::vector<std::string>{"0"});
}

TEST_F(DemoWebViewTest, SignedInTheFullGameIsAskedForAsAPurchasesDownload) {
  account->loginWithResponseHeadersDict(Dictionary{{kXAPIHeaderUID, "7"}});
  makeList({boughtDemo("1001")});
  // Through the row action of a purchased demo, as its status button sends it.
  table->selected = 0;
  list->sendAction("onActionInstallPurchasedDemo:", platform::Value());
  ASSERT_TRUE(waitForRequest());
  EXPECT_EQ(protocolRequests(), std::vector<std::string>{"downloadfile purchase 1001"});
  EXPECT_TRUE(ui->switches.empty());
}

TEST_F(DemoWebViewTest, WithoutABoughtDemoOfTheProductNothingIsAsked) {
  CLGameRef notBought = listtest::makeGame("1003", "The Lantern Keeper", CLStatusDemoReady.data());
  makeList({notBought});
  // A load starts at once: the view's address is the request's from the call on.
  for (const char* productID : {"1003", "1001"}) list->installPurchasedDemo(productID);
  EXPECT_EQ(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view)), nullptr);
  EXPECT_TRUE(ui->switches.empty());

  notBought->setIsPurchasedDemo(true);
  list->installPurchasedDemo("1003");
  EXPECT_NE(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view)), nullptr);
  ASSERT_TRUE(waitForRequest());
  EXPECT_EQ(protocolRequests(), std::vector<std::string>{"loginrequired CLInstallPurchasedDemo 1003"});
}

}  // namespace
