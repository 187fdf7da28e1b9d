// The chat and manual windows with real web views over pages of the local
// store: a store page's pop-up in the chat window (shown, titled, resized and
// centred, new windows sent to the browser, a second one refused, closed by
// the page), and a manual loaded, replaced and hidden.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "core/CLGlobals.h"
#include "platform/Workspace.h"
#include "shell/CLChatWindowController.h"
#include "shell/CLManualWindowController.h"
#include "shell/CLSecondaryWindow.h"
#include "shell/CLUserAgent.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

constexpr const char* kChatPage =
    "<html><head><title>Live Chat</title></head><body>"
    "<a id='web' target='_blank' href='http://help.example.invalid/faq'>FAQ</a>"
    "<a id='file' target='_blank' href='file:///etc/hostname'>file</a>"
    "<iframe srcdoc='<title>Inner</title>'></iframe></body></html>";

class SecondaryWindowsTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    // The User-Agents the main window sets up, the secondary one among them.
    WebKitSettings* mainSettings = webkit_settings_new();
    CLBuildUserAgents(mainSettings, "");
    g_object_unref(mainSettings);
    std::string error;
    store.addHandler("/chat/", [](const teststore::Request&) {
      return teststore::Reply::text(kChatPage, 200, "text/html");
    });
    store.addHandler("/opener/", [](const teststore::Request&) {
      return teststore::Reply::text(
          "<html><body><script>window.open('/chat/live.html', 'chat', 'width=640,height=480');</script></body></html>",
          200, "text/html");
    });
    store.addHandler("/manual/", [](const teststore::Request& r) {
      return teststore::Reply::text("<html><head><title>" + r.path + "</title></head><body>manual</body></html>", 200,
                                    "text/html");
    });
    ASSERT_TRUE(store.start(&error)) << error;
    platform::Workspace::setURLOpenerForTesting([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    platform::Workspace::setURLOpenerForTesting(nullptr);
    testsupport::drainMainLoop();
    store.stop();
    CLSetUserAgentString("");
    ShellTest::TearDown();
  }
  // Runs a script in the view and waits for it to have run.
  static void run(WebKitWebView* view, const std::string& script) {
    bool done = false;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &done);
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return done; }));
  }

  teststore::StoreServer store;
  std::vector<std::string> opened;
};

TEST_F(SecondaryWindowsTest, ChatPopUpLivesInTheChatWindow) {
  auto chat = std::make_shared<CLChatWindowController>();
  chat->awakeFromNib();
  Gtk::Window* window = chat->window();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->get_titlebar());

  // The store page in a view of its own, whose pop-ups the chat window takes.
  WebKitSettings* openerSettings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(openerSettings, TRUE);
  webkit_settings_set_user_agent(openerSettings, "opener agent");
  WebKitWebView* opener = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
  webkit_web_view_set_settings(opener, openerSettings);
  g_object_unref(openerSettings);
  Gtk::Window openerWindow;
  gtk_container_add(GTK_CONTAINER(openerWindow.gobj()), GTK_WIDGET(opener));
  openerWindow.show_all();
  g_signal_connect(opener, "create", G_CALLBACK(+[](WebKitWebView* view, WebKitNavigationAction*, gpointer c) {
                     return GTK_WIDGET(static_cast<CLChatWindowController*>(c)->createWebViewWithRequest(view));
                   }),
                   chat.get());

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    webkit_web_view_load_uri(opener, (store.httpBase() + "/opener/" + std::to_string(round)).c_str());
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return chat->webView() && window->get_visible(); }));
    WebKitWebView* view = chat->webView();
    // Its own User-Agent; the opener's stays as it was.
    EXPECT_NE(webkit_web_view_get_settings(view), webkit_web_view_get_settings(opener));
    EXPECT_TRUE(std::string(webkit_settings_get_user_agent(webkit_web_view_get_settings(view))).ends_with("subwebview"));
    EXPECT_EQ(std::string(webkit_settings_get_user_agent(webkit_web_view_get_settings(opener))), "opener agent");
    // The main frame's title, not the inner frame's.
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return chat->title() == "Live Chat"; }));
    int w = 0, h = 0;
    gtk_widget_get_size_request(GTK_WIDGET(view), &w, &h);
    EXPECT_EQ(w, CLChatWindowController::kWebViewWidth);
    EXPECT_EQ(h, CLChatWindowController::kWebViewHeight);

    // One chat at a time.
    EXPECT_EQ(chat->createWebViewWithRequest(opener), nullptr);
    EXPECT_EQ(chat->webView(), view);

    if (round == 0) {
      // The page's size, the client's place: centred on the screen.
      run(view, "window.resizeTo(500, 300)");
      ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
        int rw = 0, rh = 0;
        gtk_widget_get_size_request(GTK_WIDGET(view), &rw, &rh);
        return rw == 500 && rh == 300;
      }));
      ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
        int x = 0, y = 0;
        window->get_position(x, y);
        return x == (1280 - 500) / 2;
      }));
      // Links for a new window: web addresses to the browser, nothing else anywhere.
      run(view, "document.getElementById('web').click(); document.getElementById('file').click();");
      ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !opened.empty(); }));
      testsupport::drainMainLoop();
      EXPECT_EQ(opened, std::vector<std::string>{"http://help.example.invalid/faq"});
      EXPECT_EQ(chat->webView(), view);  // still the one chat
    } else {
      // A fresh chat starts at the window's own size again.
      int ww = 0, wh = 0;
      window->get_size(ww, wh);
      EXPECT_EQ(ww, CLChatWindowController::kMaxContentWidth);
    }

    // The page closes its window: the chat ends and its view goes.
    run(view, "window.close()");
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !chat->webView(); }));
    EXPECT_FALSE(window->get_visible());
    EXPECT_EQ(chat->title(), "");
  }
  gtk_widget_destroy(GTK_WIDGET(opener));
  g_object_unref(opener);
}

TEST(CLOpenInBrowserIfWeb, OnlyWebAddressesLeave) {
  std::vector<std::string> opened;
  platform::Workspace::setURLOpenerForTesting([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  for (const char* url : {"http://a.example/x", "HTTPS://b.example/", "file:///etc/passwd", "smb://host/share",
                          "javascript:alert(1)", "vnt://command", "no scheme"})
    CLOpenInBrowserIfWeb(url);
  platform::Workspace::setURLOpenerForTesting(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"http://a.example/x", "HTTPS://b.example/"}));
}

TEST_F(SecondaryWindowsTest, ManualIsLoadedReplacedAndHidden) {
  CLManualWindowController manual(nullptr);
  manual.awakeFromNib();
  Gtk::Window* window = manual.window();
  int w = 0, h = 0;
  window->get_default_size(w, h);
  EXPECT_EQ(w, CLManualWindowController::kContentWidth);
  EXPECT_EQ(h, CLManualWindowController::kContentHeight);

  // Nothing to open: no window.
  manual.openManualWindowWithString("");
  manual.openManualWindowWithString("not a url");
  testsupport::drainMainLoop();
  EXPECT_FALSE(window->get_visible());

  for (const char* page : {"/manual/one.html", "/manual/two.html"}) {
    SCOPED_TRACE(page);
    manual.openManualWindowWithString(store.httpBase() + page);
    EXPECT_TRUE(window->get_visible());
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
      const char* title = webkit_web_view_get_title(manual.webView());
      return title && std::string(title) == page;
    }));
    EXPECT_TRUE(std::string(webkit_settings_get_user_agent(webkit_web_view_get_settings(manual.webView())))
                    .ends_with("subwebview"));
  }
  // Closing only hides it; the page stays.
  manual.closeManualWindow();
  EXPECT_FALSE(window->get_visible());
  EXPECT_EQ(std::string(webkit_web_view_get_title(manual.webView())), "/manual/two.html");
  manual.openManualWindowWithString(store.httpBase() + "/manual/two.html");
  GdkEventAny close{};
  close.type = GDK_DELETE;
  close.window = window->get_window()->gobj();
  gtk_widget_event(GTK_WIDGET(window->gobj()), reinterpret_cast<GdkEvent*>(&close));
  EXPECT_FALSE(window->get_visible());
  EXPECT_TRUE(manual.webView());
}

}  // namespace
