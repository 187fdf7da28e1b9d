// The store and image sessions against the local store.
#include "platform/StoreSession.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include "platform/CookieStorage.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/support/TestSupport.h"

namespace {

class StoreSessionTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    ASSERT_TRUE(store_.start());
    storeEnvironment_ = store_.exportClientEnvironment();
    store_.addHandler("/echo", [](const teststore::Request& r) {
      teststore::Reply reply = teststore::Reply::text("ua=" + r.header("User-Agent") + ";cookie=" + r.header("Cookie"));
      reply.headers.emplace_back("Set-Cookie", "session=abc; Path=/");
      return reply;
    });
  }
  void TearDown() override {
    platform::StoreSession::setUserAgent("");
    platform::CookieStorage::shared().deleteAllCookies();
    store_.stop();
    storeEnvironment_.restore();
    TempHomeTest::TearDown();
  }

  std::string get(SoupSession* session, const std::string& url) {
    SoupMessage* msg = platform::StoreSession::newMessage("GET", url);
    std::string body;
    bool done = false;
    struct Ctx {
      std::string* body;
      bool* done;
    } ctx{&body, &done};
    soup_session_send_and_read_async(
        session, msg, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* c = static_cast<Ctx*>(data);
          GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr);
          if (bytes) {
            gsize n = 0;
            const char* p = static_cast<const char*>(g_bytes_get_data(bytes, &n));
            c->body->assign(p ? p : "", n);
            g_bytes_unref(bytes);
          }
          *c->done = true;
        },
        &ctx);
    testsupport::runMainLoopUntil([&] { return done; }, 15);
    g_object_unref(msg);
    return body;
  }

  teststore::StoreServer store_;
  testsupport::ScopedEnvironment storeEnvironment_;
};

TEST_F(StoreSessionTest, StoreSessionSendsUserAgentAndCookiesImageSessionNeither) {
  platform::StoreSession::setUserAgent("VarnholtApp/2.4.50 (x)");
  SoupSession* store = platform::StoreSession::shared();
  EXPECT_EQ(get(store, store_.httpsBase() + "/echo"), "ua=VarnholtApp/2.4.50 (x);cookie=");
  // The cookie the store set comes back with the next store call.
  EXPECT_EQ(get(store, store_.httpsBase() + "/echo"), "ua=VarnholtApp/2.4.50 (x);cookie=session=abc");
  EXPECT_EQ(get(platform::StoreSession::imageSession(), store_.httpBase() + "/echo"), "ua=;cookie=");
}

TEST_F(StoreSessionTest, TheExtraAuthorityCountsForTheStoreHostsOnly) {
  // The local store's certificate names both 127.0.0.1 and localhost and chains
  // up to the extra authority; only the store's own host may use it.
  const std::string port = std::to_string(store_.httpsPort());
  SoupSession* session = platform::StoreSession::shared();
  EXPECT_EQ(get(session, "https://127.0.0.1:" + port + "/echo").rfind("ua=", 0), 0u);
  EXPECT_EQ(get(session, "https://localhost:" + port + "/echo"), "");

  // With the store on the other name, the answers turn round.
  storeEnvironment_.set("VARNHOLT_STORE_URL", "https://localhost:" + port);
  storeEnvironment_.set("VARNHOLT_STORE_DOMAIN", "localhost");
  soup_session_abort(session);  // trust is decided when a connection is made
  EXPECT_EQ(get(session, "https://localhost:" + port + "/echo").rfind("ua=", 0), 0u);
  EXPECT_EQ(get(session, "https://127.0.0.1:" + port + "/echo"), "");
}

}  // namespace
