// The bridge between the web views' cookies and the store session's jar, with a
// real web engine and the local store.
#include "platform/ui/WebCookieBridge.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "tests/fixtures/store/StoreServer.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::CookieStorage;

class WebCookieBridgeTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    std::string error;
    ASSERT_TRUE(store.start(&error)) << error;
    CookieStorage::shared().deleteAllCookies();
    context = webkit_web_context_new_ephemeral();
    manager = webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context));
  }
  void TearDown() override {
    bridge.reset();
    if (view) {
      gtk_widget_destroy(view);
      g_object_unref(view);
    }
    g_object_unref(context);
    CookieStorage::shared().deleteAllCookies();
    store.stop();
    TempHomeTest::TearDown();
  }
  // The engine's cookies for a URL, as one "a=1; b=2" text.
  std::string webCookies(const std::string& url) {
    struct Answer {
      bool done = false;
      std::string text;
    } answer;
    webkit_cookie_manager_get_cookies(
        manager, url.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* a = static_cast<Answer*>(data);
          GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
          for (GList* l = list; l; l = l->next) {
            auto* c = static_cast<SoupCookie*>(l->data);
            if (!a->text.empty()) a->text += "; ";
            a->text += std::string(soup_cookie_get_name(c)) + "=" + soup_cookie_get_value(c);
          }
          g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          a->done = true;
        },
        &answer);
    testsupport::runMainLoopUntil([&] { return answer.done; });
    return answer.text;
  }
  bool settled() { return bridge->pendingOperations() == 0; }

  teststore::StoreServer store;
  WebKitWebContext* context = nullptr;
  WebKitCookieManager* manager = nullptr;
  GtkWidget* view = nullptr;
  std::unique_ptr<platform::ui::WebCookieBridge> bridge;
};

SoupCookie* cookie(const char* name, const char* value) {
  return soup_cookie_new(name, value, "127.0.0.1", "/", -1);
}

TEST_F(WebCookieBridgeTest, CookiesTravelBothWays) {
  // A cookie the jar held before the bridge reaches the pages at once.
  SoupCookie* early = cookie("early", "1");
  CookieStorage::shared().setCookie(early);
  soup_cookie_free(early);
  bridge = std::make_unique<platform::ui::WebCookieBridge>(manager);
  std::string url = store.httpBase() + "/";
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return webCookies(url) == "early=1"; }));

  // The jar's new and changed cookies reach the pages.
  SoupCookie* c = cookie("vntsession", "5");
  CookieStorage::shared().setCookie(c);
  soup_cookie_set_value(c, "7");
  CookieStorage::shared().setCookie(c);
  soup_cookie_free(c);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return webCookies(url).find("vntsession=7") != std::string::npos; }));

  // The pages' cookies reach the jar.
  SoupCookie* web = cookie("pagecookie", "x");
  webkit_cookie_manager_add_cookie(manager, web, nullptr, nullptr, nullptr);
  soup_cookie_free(web);
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [&] { return CookieStorage::shared().cookieHeaderForURL(url).find("pagecookie=x") != std::string::npos; }));

  // A deletion in the jar deletes in the pages, and one in the pages deletes in the jar.
  CookieStorage::shared().deleteAllCookies();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return settled() && webCookies(url).empty(); }));
  SoupCookie* again = cookie("pagecookie", "y");
  webkit_cookie_manager_add_cookie(manager, again, nullptr, nullptr, nullptr);
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [&] { return CookieStorage::shared().cookieHeaderForURL(url) == "pagecookie=y"; }));
  webkit_cookie_manager_delete_cookie(manager, again, nullptr, nullptr, nullptr);
  soup_cookie_free(again);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return CookieStorage::shared().cookieHeaderForURL(url).empty(); }));
}

TEST_F(WebCookieBridgeTest, ASignInOnAPageGoesWithStoreCalls) {
  bridge = std::make_unique<platform::ui::WebCookieBridge>(manager);
  view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_object_ref_sink(view);
  bool loaded = false;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer data) {
                     if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                   }),
                   &loaded);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (store.httpBase() + "/signin?user=7").c_str());
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return loaded; }, 20));
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [&] { return CookieStorage::shared().cookieHeaderForURL(store.httpBase() + "/") == "vntsession=7"; }));

  // A call on the store session now carries the page's session cookie.
  SoupSession* session = soup_session_new();
  soup_session_add_feature(session, SOUP_SESSION_FEATURE(CookieStorage::shared().jar()));
  SoupMessage* m = soup_message_new("GET", (store.httpBase() + "/api_clientapp/xapi.php?appaction=logincheck").c_str());
  GBytes* body = soup_session_send_and_read(session, m, nullptr, nullptr);
  EXPECT_STREQ(soup_message_headers_get_one(soup_message_get_response_headers(m), "X-VNTCLIENT-RESULT"),
               "userloggedin");
  if (body) g_bytes_unref(body);
  g_object_unref(m);
  soup_session_remove_feature(session, SOUP_SESSION_FEATURE(CookieStorage::shared().jar()));
  g_object_unref(session);
}

}  // namespace
