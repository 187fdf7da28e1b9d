#include "core/WebPageProtocol.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <cstdlib>

#include "core/CLGlobals.h"
#include "platform/CookieStorage.h"
#include "platform/Log.h"
#include "platform/StoreSession.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/fixtures/store/StoreWebProtocol.h"
#include "tests/core/StoreClientTest.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::Dictionary;

class WebPageProtocolTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    environment.set("VARNHOLT_STORE_URL", "https://shop.example.test");
    environment.set("VARNHOLT_STORE_DOMAIN", "example.test");
    gOnline = true;
    platform::StoreSession::setUserAgent("VarnholtApp/2.4.50 (dGVzdA==)");
  }
  void TearDown() override {
    gOnline = false;
    environment.restore();
    TempHomeTest::TearDown();
  }
  testsupport::ScopedEnvironment environment;
};

CLURLResponse response(std::string url, CLURLResponse::HeaderList headers) {
  CLURLResponse r;
  r.url = std::move(url);
  r.isHTTP = true;
  r.statusCode = 200;
  r.headers = std::move(headers);
  return r;
}

TEST_F(WebPageProtocolTest, RequestURLsEscapeEveryValue) {
  EXPECT_EQ(XAPIGeneralRequestURL("loginrequired", "CLReinstallGame", "123"),
            "https://shop.example.test/api_clientapp/xapi.php?appaction=loginrequired&callback=CLReinstallGame&parameter=123");
  // Base64 "+", "/" and "=" and query characters arrive as sent.
  EXPECT_EQ(XAPIGeneralRequestURL("loginrequired", "CLGameManagerAction", "a+b/c=="),
            "https://shop.example.test/api_clientapp/xapi.php?appaction=loginrequired&callback=CLGameManagerAction&parameter=a%2Bb%2Fc%3D%3D");
  EXPECT_EQ(XAPIDownloadPurchaseRequestURL("12&x=1#y"),
            "https://shop.example.test/api_clientapp/xapi.php?appaction=downloadfile&type=purchase&pid=12%26x%3D1%23y");
  EXPECT_EQ(XAPIGeneralRequestURL("userlogin", "", ""),
            "https://shop.example.test/api_clientapp/xapi.php?appaction=userlogin&callback=&parameter=");
}

TEST_F(WebPageProtocolTest, HeaderCleaning) {
  CLURLResponse r = response("https://shop.example.test/api_clientapp/xapi.php",
                             {{"x-vntclient-uid", "7"},
                              {"Content-Type", "application/x-vntclient-api"},
                              {"X-VntClient-Points", "120"},
                              {"Set-Cookie", "a=1"},
                              {"Set-Cookie", "b=2"},
                              {"Xvntclientish", "kept"}});
  std::optional<Dictionary> clean = r.allHeaderFieldsClean();
  ASSERT_TRUE(clean);
  EXPECT_EQ(clean->get("X-VNTCLIENT-UID"), platform::Value("7"));
  EXPECT_FALSE(clean->contains("x-vntclient-uid"));
  EXPECT_EQ(clean->get("X-VNTCLIENT-POINTS"), platform::Value("120"));
  EXPECT_EQ(clean->get("Content-Type"), platform::Value("application/x-vntclient-api"));
  EXPECT_EQ(clean->get("Set-Cookie"), platform::Value("a=1, b=2"));
  EXPECT_EQ(clean->get("XVNTCLIENTISH"), platform::Value("kept"));
  EXPECT_EQ(r.HTTPstatusCode(), 200);

  // A response that is not HTTP has no header dictionary and no status.
  CLURLResponse file;
  file.url = "file:///tmp/x.html";
  EXPECT_FALSE(file.allHeaderFieldsClean());
  EXPECT_EQ(file.HTTPstatusCode(), -1);
}

TEST_F(WebPageProtocolTest, ProtocolHeadersCountOnlyFromTheStoreOverHTTPS) {
  struct Case {
    const char* url;
    bool kept;
  } cases[] = {
      {"https://shop.example.test/x", true},
      {"https://cdn.example.test/x", true},
      {"https://EXAMPLE.test/x", true},
      {"http://shop.example.test/x", false},
      {"https://evilexample.test/x", false},
      {"https://example.test.evil.org/x", false},
      {"file:///tmp/x", false},
  };
  for (const Case& c : cases) {
    platform::LogCapture log;
    CLURLResponse r = response(c.url, {{"X-VNTCLIENT-UID", "7"}, {"Content-Type", "text/html"}});
    std::optional<Dictionary> clean = r.allHeaderFieldsClean();
    ASSERT_TRUE(clean) << c.url;
    EXPECT_EQ(clean->contains("X-VNTCLIENT-UID"), c.kept) << c.url;
    EXPECT_TRUE(clean->contains("Content-Type")) << c.url;
    EXPECT_EQ(log.contains("Ignoring web-page protocol headers"), !c.kept) << c.url;
  }
}

TEST_F(WebPageProtocolTest, CheckResponseTable) {
  using H = Dictionary;
  const std::optional<std::string> none;
  struct Case {
    const char* what;
    H headers;
    const char* action;
    const char* result;
    std::optional<std::string> callback;
    bool match;
  } cases[] = {
      {"callback nil compares action and result only",
       H{{"X-VNTCLIENT-ACTION", "userlogin"}, {"X-VNTCLIENT-RESULT", "userloggedin"}, {"X-VNTCLIENT-PARAMETER", "x"}},
       "userlogin", "userloggedin", none, true},
      {"other result", H{{"X-VNTCLIENT-ACTION", "userlogin"}, {"X-VNTCLIENT-RESULT", "usernotloggedin"}}, "userlogin",
       "userloggedin", none, false},
      {"other action", H{{"X-VNTCLIENT-ACTION", "userlogout"}, {"X-VNTCLIENT-RESULT", "userloggedin"}}, "userlogin",
       "userloggedin", none, false},
      {"actionerrored never matches", H{{"X-VNTCLIENT-ACTION", "actionerrored"}, {"X-VNTCLIENT-RESULT", ""}},
       "actionerrored", "", none, false},
      {"case matters", H{{"X-VNTCLIENT-ACTION", "UserLogin"}, {"X-VNTCLIENT-RESULT", "userloggedin"}}, "userlogin",
       "userloggedin", none, false},
      {"empty callback expected, header missing",
       H{{"X-VNTCLIENT-ACTION", "userlogin"}, {"X-VNTCLIENT-RESULT", "userloggedin"}}, "userlogin", "userloggedin",
       std::string(""), false},
      {"empty callback expected, header empty, no parameter",
       H{{"X-VNTCLIENT-ACTION", "userlogin"}, {"X-VNTCLIENT-RESULT", "userloggedin"}, {"X-VNTCLIENT-CALLBACK", ""}},
       "userlogin", "userloggedin", std::string(""), true},
      {"empty callback expected, empty parameter",
       H{{"X-VNTCLIENT-ACTION", "userlogin"},
         {"X-VNTCLIENT-RESULT", "userloggedin"},
         {"X-VNTCLIENT-CALLBACK", ""},
         {"X-VNTCLIENT-PARAMETER", ""}},
       "userlogin", "userloggedin", std::string(""), true},
      {"non-game callback with a parameter",
       H{{"X-VNTCLIENT-ACTION", "loginrequired"},
         {"X-VNTCLIENT-RESULT", "userloggedin"},
         {"X-VNTCLIENT-CALLBACK", "CLDebugLastOrder"},
         {"X-VNTCLIENT-PARAMETER", "1"}},
       "loginrequired", "userloggedin", std::string("CLDebugLastOrder"), false},
      {"game callback without parameter",
       H{{"X-VNTCLIENT-ACTION", "loginrequired"},
         {"X-VNTCLIENT-RESULT", "userloggedin"},
         {"X-VNTCLIENT-CALLBACK", "CLReinstallGame"},
         {"X-VNTCLIENT-PARAMETER", ""}},
       "loginrequired", "userloggedin", std::string("CLReinstallGame"), false},
      {"game callback with parameter",
       H{{"X-VNTCLIENT-ACTION", "loginrequired"},
         {"X-VNTCLIENT-RESULT", "userloggedin"},
         {"X-VNTCLIENT-CALLBACK", "CLReinstallGame"},
         {"X-VNTCLIENT-PARAMETER", "123"}},
       "loginrequired", "userloggedin", std::string("CLReinstallGame"), true},
      {"other callback echoed",
       H{{"X-VNTCLIENT-ACTION", "loginrequired"},
         {"X-VNTCLIENT-RESULT", "userloggedin"},
         {"X-VNTCLIENT-CALLBACK", "CLInstallPurchasedDemo"},
         {"X-VNTCLIENT-PARAMETER", "123"}},
       "loginrequired", "userloggedin", std::string("CLReinstallGame"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(XAPICheckResponse(c.headers, c.action, c.result, c.callback), c.match) << c.what;

  gOnline = false;
  EXPECT_FALSE(XAPICheckResponse(cases[0].headers, "userlogin", "userloggedin", none));
}

TEST_F(WebPageProtocolTest, CookieRuleTable) {
  using P = platform::CookieAcceptPolicy;
  struct Case {
    P policy;
    const char* url;
    bool store;
  } cases[] = {
      {P::Always, "https://www.example.test/", false},
      {P::Never, "https://www.example.test/", false},
      {P::OnlyFromMainDocumentDomain, "https://www.example.test/", true},
      {P::OnlyFromMainDocumentDomain, "http://example.test/signin", true},
      {P::OnlyFromMainDocumentDomain, "https://evilexample.test/", false},
      {P::OnlyFromMainDocumentDomain, "https://tracker.other.org/", false},
      {P::OnlyFromMainDocumentDomain, "https://www.example.test:8443/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CLShouldStoreCookiesItself(c.policy, c.url), c.store) << c.url;
}

TEST_F(WebPageProtocolTest, SaveCookiesHandsStoreCookiesToTheSharedStorage) {
  platform::CookieStorage& storage = platform::CookieStorage::shared();
  storage.deleteAllCookies();
  storage.setAcceptPolicy(platform::CookieAcceptPolicy::OnlyFromMainDocumentDomain);
  response("https://shop.example.test/signin", {{"Set-Cookie", "vntsession=7; Path=/"}}).saveCookies();
  response("https://tracker.other.org/", {{"Set-Cookie", "track=1; Path=/"}}).saveCookies();
  EXPECT_EQ(storage.cookieHeaderForURL("https://shop.example.test/x"), "vntsession=7");
  EXPECT_EQ(storage.cookieHeaderForURL("https://tracker.other.org/"), "");

  storage.deleteAllCookies();
  storage.setAcceptPolicy(platform::CookieAcceptPolicy::Always);
  response("https://shop.example.test/signin", {{"Set-Cookie", "vntsession=7; Path=/"}}).saveCookies();
  EXPECT_EQ(storage.cookieHeaderForURL("https://shop.example.test/x"), "");
  storage.setAcceptPolicy(platform::CookieAcceptPolicy::OnlyFromMainDocumentDomain);
}

// Records what a request sent on the store session heard.
struct Recorder : XAPIConnectionDelegate {
  std::vector<std::string> redirects;
  std::optional<CLURLResponse> response;
  std::optional<platform::Error> error;
  bool finished = false;
  std::optional<std::string> connectionWillSendRequest(XAPIConnection&, const std::string& newURL,
                                                       const CLURLResponse&) override {
    redirects.push_back(newURL);
    return newURL;
  }
  void connectionDidReceiveResponse(XAPIConnection&, const CLURLResponse& r) override { response = r; }
  void connectionDidFinishLoading(XAPIConnection&) override { finished = true; }
  void connectionDidFailWithError(XAPIConnection&, const platform::Error& e) override { error = e; }
};

using WebPageProtocolStoreTest = testsupport::StoreClientTest;

TEST_F(WebPageProtocolStoreTest, RequestFromHTTPSendsTheUserAgentAndDecodesOnTheStore) {
  auto rec = std::make_shared<Recorder>();
  auto c = XAPIMakeRequestFromHTTP("loginrequired", "CLGameManagerAction", "q+r/s==", rec);
  ASSERT_TRUE(c);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return rec->finished || rec->error; }));
  ASSERT_TRUE(rec->response);
  EXPECT_EQ(rec->response->HTTPstatusCode(), 200);
  std::optional<Dictionary> headers = rec->response->allHeaderFieldsClean();
  ASSERT_TRUE(headers);
  // Not signed in: the store says so, and echoes the parameter unchanged.
  EXPECT_EQ(headers->get("X-VNTCLIENT-RESULT"), platform::Value("usernotloggedin"));
  EXPECT_EQ(headers->get("X-VNTCLIENT-PARAMETER"), platform::Value("q+r/s=="));
  std::vector<teststore::Request> seen = store.requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().header("User-Agent"), gUserAgentStr);
  EXPECT_EQ(seen.back().queryParameters.at("parameter"), "q+r/s==");
}

TEST_F(WebPageProtocolStoreTest, OfflineSendsNothing) {
  gOnline = false;
  auto rec = std::make_shared<Recorder>();
  EXPECT_EQ(XAPIMakeRequestFromHTTP("logincheck", "", "", rec), nullptr);
  testsupport::drainMainLoop();
  EXPECT_TRUE(store.requests().empty());
}

TEST_F(WebPageProtocolStoreTest, ConnectionFailureReachesTheDelegate) {
  store.switches().set(teststore::kSwitchDropConnections, 1);
  auto rec = std::make_shared<Recorder>();
  ASSERT_TRUE(XAPIMakeRequestFromHTTP("logincheck", "", "", rec));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return rec->finished || rec->error; }));
  ASSERT_TRUE(rec->error);
  EXPECT_LT(rec->error->code, 0);
  EXPECT_FALSE(rec->response);
}

TEST_F(WebPageProtocolStoreTest, CancelledConnectionIsSilent) {
  auto rec = std::make_shared<Recorder>();
  store.switches().set(teststore::kSwitchSlowMilliseconds, 300);
  auto c = XAPIMakeRequestFromHTTP("logincheck", "", "", rec);
  ASSERT_TRUE(c);
  c->cancel();
  testsupport::runMainLoopUntil([] { return false; }, 0.6);
  EXPECT_FALSE(rec->response);
  EXPECT_FALSE(rec->error);
  EXPECT_FALSE(rec->finished);
}

}  // namespace
