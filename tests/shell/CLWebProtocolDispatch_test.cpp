// The store web view's rules without a web view: the link whitelist, the
// navigation and content decisions, the protocol table's rows, pop-up routing,
// and what the view remembers of its frames and redirects.
#include "shell/CLWebProtocolDispatch.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "core/CLGlobals.h"
#include "core/CLURLResponse.h"
#include "core/WebPageProtocol.h"
#include "shell/ClientBridge.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

TEST(LinkWhiteListTest, EntriesAdmitTheirHostPortAndPathOnly) {
  struct Case {
    const char* entry;
    const char* url;
    bool admits;
  } cases[] = {
      {"www.store.example", "https://www.store.example/games/", true},
      {"www.store.example", "http://www.store.example", true},
      {"www.store.example", "HTTPS://WWW.Store.Example/Games", true},
      {"www.store.example", "https://www.store.example:8443/", true},
      // Another host that merely begins with the entry, or hides behind a user name.
      {"www.store.example", "https://www.store.example.evil.net/", false},
      {"www.store.example", "https://www.store.example@evil.net/", false},
      {"www.store.example", "https://user@www.store.example/", false},
      {"store.example", "https://www.store.example/", false},
      {"www.store.example", "ftp://www.store.example/", false},
      {"www.store.example", "mailto:help@www.store.example", false},
      {"www.store.example", "not a url", false},
      // An entry with a port, and with a path.
      {"127.0.0.1:4431/", "https://127.0.0.1:4431/pages/store", true},
      {"127.0.0.1:4431/", "https://127.0.0.1:4432/pages/store", false},
      {"127.0.0.1:443", "https://127.0.0.1/", true},
      {"127.0.0.1:x", "https://127.0.0.1/", false},
      {"help.store.example/kb", "https://help.store.example/kb/12", true},
      {"help.store.example/kb", "https://help.store.example/kb?q=1", true},
      {"help.store.example/kb", "https://help.store.example/forum", false},
      {"help.store.example/kb", "https://help.store.example", false},
      // The list is compared with lower-cased URLs: capitals never match.
      {"WWW.store.example", "https://www.store.example/", false},
      {"help.store.example/KB", "https://help.store.example/KB", false},
      {"", "https://www.store.example/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.entry << " / " << c.url);
    EXPECT_EQ(CLLinkWhiteListEntryAdmits(c.entry, c.url), c.admits);
  }
  EXPECT_TRUE(CLLinkWhiteListAdmits({"a.example", "b.example"}, "http://b.example/x"));
  EXPECT_FALSE(CLLinkWhiteListAdmits({}, "http://b.example/x"));
}

TEST(LinkWhiteListTest, TheStoresReplyGivesItsPrefixesInOrder) {
  Array reply{Value(Dictionary{{"prefix", "b.example/"}}), Value(Dictionary{{"other", "x"}}), Value("text"),
              Value(Dictionary{{"prefix", "a.example"}})};
  EXPECT_EQ(CLLinkWhiteListFromReply(reply), (std::vector<std::string>{"b.example/", "a.example"}));
  EXPECT_TRUE(CLLinkWhiteListFromReply(Array{}).empty());
}

TEST(NavigationDecisionTest, EveryNavigationStaysButMailLinksAndTrailersAreLogged) {
  const std::string agent =
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) VarnholtApp/2.4.50";
  struct Case {
    const char* url;
    bool system;
    const char* log;
  } cases[] = {
      {"", false, nullptr},
      {"about:blank", false, nullptr},
      {"https://store.example/api_clientapp/xapi.php?appaction=logincheck", false, nullptr},
      {"https://store.example/games/", false, nullptr},
      {"MAILTO:help@store.example", true, nullptr},
      {"https://store.example/mediaviewer.php?trailer=1234567", false,
       "Playing video for PID: 1234 (WebKit vers = 605.1.15)"},
      {"https://store.example/MediaViewer.php?trailer=AB", false, "Playing video for PID: ab (WebKit vers = 605.1.15)"},
      // A trailer page asking for the protocol stays quiet.
      {"https://store.example/xapi.php?x=mediaviewer.php?trailer=1", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CLNavigationDecision d = CLDecideNavigation(c.url, agent);
    EXPECT_EQ(d.openWithSystem, c.system);
    EXPECT_EQ(d.logLine.value_or("none"), c.log ? c.log : "none");
  }
  EXPECT_EQ(CLWebKitVersionInUserAgent("A/1 B WebKit/2.3 AppleWebKit/9"), "2.3");
  EXPECT_EQ(CLWebKitVersionInUserAgent("Mozilla/5.0 Gecko"), "");
}

TEST(ContentDecisionTest, DiskImagesDownloadAnswersDispatchAndPagesByTheWhitelist) {
  using D = CLContentDecision;
  const std::vector<std::string> whitelist = {"www.store.example", "help.store.example/kb"};
  struct Case {
    const char* mime;
    bool mainFrame;
    const char* url;
    D expected;
  } cases[] = {
      {"application/x-apple-diskimage", true, "https://cdn.elsewhere.net/game.dmg", D::Download},
      {"application/x-apple-diskimage", false, "https://www.store.example/game.dmg", D::Download},
      {"application/x-vntclient-api", true, "https://www.store.example/signin", D::Dispatch},
      {"application/x-vntclient-api", false, "http://elsewhere.net/signin", D::Dispatch},
      {"text/html", false, "http://elsewhere.net/ad", D::Show},
      {"text/html", true, "https://WWW.STORE.EXAMPLE/games", D::Show},
      {"text/html", true, "https://help.store.example/kb/1", D::Show},
      {"text/html", true, "https://help.store.example/forum", D::OpenInBrowser},
      {"text/html", true, "https://www.store.example.evil.net/", D::OpenInBrowser},
      {"text/html", true, "mailto:help@store.example", D::OpenWithSystem},
      {"text/html", true, "about:srcdoc", D::Show},
      {"text/html", true, "data:text/html,hello", D::Show},
      {"text/html", true, "file:///etc/passwd", D::Refuse},
      {"text/html", true, "steam://run/1", D::Refuse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mime << " " << c.mainFrame << " " << c.url);
    EXPECT_EQ(CLDecideContent(c.mime, c.mainFrame, c.url, whitelist), c.expected);
  }
  // An empty list sends every page of the main frame to the browser.
  EXPECT_EQ(CLDecideContent("text/html", true, "https://www.store.example/", {}), D::OpenInBrowser);
}

class DispatchRowTest : public ::testing::Test {
 protected:
  void SetUp() override { gOnline = true; }
  void TearDown() override { gOnline = false; }

  // Headers as the store sends them; a null value leaves the header out.
  static Dictionary answer(const char* action, const char* result, const char* callback,
                           const char* parameter = nullptr) {
    Dictionary d;
    if (action) d.set(kXAPIHeaderAction, action);
    if (result) d.set(kXAPIHeaderResult, result);
    if (callback) d.set(kXAPIHeaderCallback, callback);
    if (parameter) d.set(kXAPIHeaderParameter, parameter);
    return d;
  }
};

TEST_F(DispatchRowTest, TheFirstRowTheAnswerMatches) {
  const std::string longID(65, '7');
  struct Case {
    Dictionary headers;
    int row;
  } cases[] = {
      {answer("userlogin", "userloggedin", ""), 1},
      {answer("userlogin", "userloggedin", nullptr), 0},
      {answer("userlogin", "userloggedin", "", "5"), 0},
      {answer("userlogin", "usernotloggedin", ""), 0},
      {answer("userlogout", "usernotloggedin", ""), 2},
      {answer("userupdated", "userloggedin", ""), 3},
      {answer("userupdated", "userloggedin", nullptr), 0},
      {answer("loginrequired", "userloggedin", "CLInstallPreOrderedGame", "1003"), 4},
      {answer("loginrequired", "userloggedin", "CLReinstallGame", "1001"), 5},
      {answer("loginrequired", "userloggedin", "CLReinstallGameFromDMG", "game_one-2"), 6},
      {answer("loginrequired", "userloggedin", "CLInstallPurchasedDemo", "1002"), 7},
      {answer("checkoutcomplete", "saved", ""), 8},
      {answer("checkoutcomplete", "saved", nullptr), 0},
      {answer("loginrequired", "userloggedin", "CLDebugLastOrder"), 9},
      // A game callback needs its product; the lists take identifiers only.
      {answer("loginrequired", "userloggedin", "CLReinstallGame"), 0},
      {answer("loginrequired", "userloggedin", "CLReinstallGame", ""), 0},
      {answer("loginrequired", "userloggedin", "CLReinstallGame", "../1001"), 0},
      {answer("loginrequired", "userloggedin", "CLReinstallGame", "10 01"), 0},
      {answer("loginrequired", "userloggedin", "CLReinstallGame", "1001%00"), 0},
      {answer("loginrequired", "userloggedin", "CLReinstallGame", longID.c_str()), 0},
      {answer("loginrequired", "userloggedin", "CLReinstallGame", longID.substr(1).c_str()), 5},
      {answer("loginrequired", "userloggedin", "CLGameManagerAction", "Q0xH"), 0},
      {answer("loginrequired", "usernotloggedin", "CLReinstallGame", "1001"), 0},
      {answer("actionerrored", "userloggedin", ""), 0},
      {answer(nullptr, nullptr, nullptr), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Value(c.headers).description());
    EXPECT_EQ(CLMatchDispatchRow(c.headers), c.row);
  }
  // Offline nothing matches.
  gOnline = false;
  EXPECT_EQ(CLMatchDispatchRow(answer("userlogin", "userloggedin", "")), 0);
}

TEST_F(DispatchRowTest, OnlyTheStoresHTTPSAnswersReachTheRows) {
  testsupport::ScopedEnvironment env;
  env.set("VARNHOLT_STORE_URL", "https://store.example");
  env.set("VARNHOLT_STORE_HTTP_URL", "http://store.example");
  env.set("VARNHOLT_STORE_DOMAIN", "store.example");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "x-vntclient-action", "userlogin");
  soup_message_headers_append(headers, "X-VNTCLIENT-RESULT", "userloggedin");
  soup_message_headers_append(headers, "X-VntClient-Callback", "");
  struct Case {
    const char* url;
    int row;
  } cases[] = {
      {"https://store.example/signin", 1},          {"https://www.store.example/signin", 1},
      {"http://store.example/signin", 0},           {"https://store.example.evil.net/signin", 0},
      {"https://store.example@evil.net/signin", 0}, {"https://evil.net/store.example", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CLURLResponse response(platform::URLResponse::fromPageLoad(c.url, kXAPIContentType, 200, headers));
    std::optional<Dictionary> clean = response.allHeaderFieldsClean();
    ASSERT_TRUE(clean);
    EXPECT_EQ(CLMatchDispatchRow(*clean), c.row);
  }
  soup_message_headers_unref(headers);
}

TEST(PopUpRoutingTest, OneRequestForTheChatWindowRoutesOnePopUp) {
  gOpenChatWindow = false;
  EXPECT_EQ(CLRoutePopUp(), CLPopUpTarget::ScriptSheet);
  ClientBridge bridge;
  bridge.setOpenChatWindow();
  bridge.setOpenChatWindow();
  EXPECT_EQ(CLRoutePopUp(), CLPopUpTarget::ChatWindow);
  EXPECT_FALSE(gOpenChatWindow);
  EXPECT_EQ(CLRoutePopUp(), CLPopUpTarget::ScriptSheet);
}

TEST(WebViewMemoryTest, AFramesAnswerIsTakenOnce) {
  CLDispatchedFrameResponses frames;
  frames.noteDispatched("https://s/a");
  EXPECT_FALSE(frames.takeDispatched("https://s/b"));
  EXPECT_TRUE(frames.takeDispatched("https://s/a"));
  EXPECT_FALSE(frames.takeDispatched("https://s/a"));
  // Only the latest notes are kept.
  for (int i = 0; i < 40; ++i) frames.noteDispatched("https://s/" + std::to_string(i));
  EXPECT_FALSE(frames.takeDispatched("https://s/0"));
  EXPECT_TRUE(frames.takeDispatched("https://s/39"));
}

}  // namespace
