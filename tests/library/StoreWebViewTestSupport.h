// The main window's store web view for window tests of the lists: a real web
// view whose page loads reach the local store and whose responses are read (as
// the shell's are), the main window around it as the lists see it, and the
// web-page protocol requests the store received.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CLGlobals.h"
#include "core/CLUIControllerHook.h"
#include "core/CLUserManager.h"
#include "platform/ui/WebViewPageLoader.h"
#include "tests/core/StoreClientTest.h"
#include "tests/support/TestSupport.h"

namespace listtest {

// The main window showing `view`, with a store web view; the view switches the
// lists ask for are kept as "<view>" or "<view> <url>".
class WebViewUIController : public CLUIControllerHook {
 public:
  using CLUIControllerHook::didUpdateData;
  WebViewUIController(WebKitWebView* webView, int view) : view_(view), loader_(webView) {}
  int currentView() const override { return view_; }
  void switchMainView(int view, const std::optional<std::string>& url, bool) override {
    switches.push_back(std::to_string(view) + (url ? " " + *url : ""));
  }
  platform::PageLoader* defaultWebView() const override { return &loader_; }
  void showManualWindowForURLString(const std::string&) override {}
  void hidePartialDownloadConversionWindow() override {}
  bool isCloudGamesToggleOn() const override { return true; }
  std::vector<std::string> switches;

 private:
  int view_;
  mutable platform::ui::WebViewPageLoader loader_;
};

class StoreWebViewTest : public testsupport::StoreClientTest {
 protected:
  // The view the main window shows.
  explicit StoreWebViewTest(int shownView) : shownView_(shownView) {}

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
    ui = std::make_shared<WebViewUIController>(WEBKIT_WEB_VIEW(view), shownView_);
    account = std::make_shared<CLUserManager>();
    account->awakeFromNib();
  }
  void TearDown() override {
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

 private:
  int shownView_;
};

}  // namespace listtest
