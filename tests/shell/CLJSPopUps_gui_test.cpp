// Script pop-ups of the main window as its layout builds them, over pages of
// the local store: window.open from the main web view opens the sheet, from
// the sheet the separate window; pages resize and close their windows; titles
// come from the main frame; pop-ups get the secondary User-Agent and none of
// the main view's page scripts; closing goes the last made first; the sheet
// waits while another sheet is on the main window.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "core/CLGlobals.h"
#include "platform/ui/SheetHost.h"
#include "shell/CLJSSheetController.h"
#include "shell/CLJSWindowController.h"
#include "shell/CLPreferences.h"
#include "tests/shell/MainWindowTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

std::string page(const std::string& title, const std::string& body) {
  return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

class JSPopUpTest : public shelltest::MainWindowLayoutTest {
 protected:
  void SetUp() override {
    MainWindowLayoutTest::SetUp();
    if (HasFatalFailure()) return;
    store.addHandler("/js/", [](const teststore::Request& r) {
      // The inner frame names itself; only the page's own title counts.
      const std::string frame = "<iframe srcdoc=\"<title>Inner</title><script>document.title='Inner'</script>\">"
                                "</iframe>";
      return teststore::Reply::text(page(r.path == "/js/window" ? "Window Page" : "Sheet Page", frame), 200,
                                    "text/html");
    });
    defaults().setBool(true, DebugForceOfflineMode);
    load();
    ASSERT_TRUE(waitUntilShown());
    // Going offline ends the launch after the window shows; a page loaded
    // before that could be replaced.
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return ui->launchChainComplete(); }));
    gOnline = true;
    sheet = ui->mJSSheetController.get();
    window = ui->mJSWindowController.get();
    ASSERT_TRUE(sheet && window);
    const std::string opener = store.httpBase() + "/js/opener";
    ASSERT_TRUE(ui->loadRequestInMainWebView(opener, false));
    ASSERT_TRUE(testsupport::runMainLoopUntil(
        [&] { return ui->webViewLoadedURLStr() == opener && !webkit_web_view_is_loading(ui->mL1WebView); }));
  }

  // Runs a script in a view and answers its value as text.
  static std::string eval(WebKitWebView* view, const std::string& script) {
    struct Answer {
      bool done = false;
      std::string value;
    } answer;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* a = static_cast<Answer*>(data);
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (value) {
            char* text = jsc_value_to_string(value);
            a->value = text;
            g_free(text);
            g_object_unref(value);
          } else {
            a->value = "<failed>";
          }
          a->done = true;
        },
        &answer);
    EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return answer.done; }));
    return answer.value;
  }
  // A window.open of the store's page `path` from `view`.
  static void open(WebKitWebView* view, const std::string& path) { eval(view, "window.open('" + path + "'); 0"); }

  // Opens the sheet from the main view and waits until it is on the window.
  void openSheet() {
    open(ui->mL1WebView, "/js/sheet");
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return sheet->isSheetAttached(); }));
    ASSERT_EQ(sheet->webViews().size(), 1u);
    ASSERT_TRUE(loaded(sheet->webViews().front(), "/js/sheet"));
  }
  // Opens the separate window from the sheet's page and waits until it shows.
  void openWindow() {
    open(sheet->webViews().back(), "/js/window");
    ASSERT_TRUE(testsupport::runMainLoopUntil(
        [&] { return !window->webViews().empty() && window->window()->get_visible(); }));
    ASSERT_TRUE(loaded(window->webViews().back(), "/js/window"));
  }
  // Waits until `view` has loaded the store's page `path`.
  bool loaded(WebKitWebView* view, const std::string& path) {
    return testsupport::runMainLoopUntil([&] {
      const char* uri = webkit_web_view_get_uri(view);
      return uri && std::string(uri).ends_with(path) && !webkit_web_view_is_loading(view);
    });
  }
  bool sheetAt(int width) {
    std::optional<Gdk::Point> at = ui->sheetOrigin(width);
    int x = 0, y = 0;
    sheet->window()->get_position(x, y);
    return at && x == at->get_x() && y == at->get_y();
  }
  std::vector<teststore::Request> requestsFor(const std::string& path) const {
    std::vector<teststore::Request> out;
    for (const teststore::Request& r : store.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }

  CLJSSheetController* sheet = nullptr;
  CLJSWindowController* window = nullptr;
};

TEST_F(JSPopUpTest, MainViewOpensTheSheetAndTheSheetTheWindow) {
  ASSERT_NO_FATAL_FAILURE(openSheet());
  WebKitWebView* first = sheet->webViews().front();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !requestsFor("/js/sheet").empty(); }));
  // The store sees the pop-up's own User-Agent; the main view keeps its own.
  EXPECT_TRUE(requestsFor("/js/sheet").front().header("User-Agent").ends_with(" subwebview"))
      << requestsFor("/js/sheet").front().header("User-Agent");
  EXPECT_FALSE(std::string(webkit_settings_get_user_agent(webkit_web_view_get_settings(ui->mL1WebView)))
                   .ends_with("subwebview"));
  // The client bridge is the main view's alone.
  EXPECT_EQ(eval(ui->mL1WebView, "typeof window.ClientBridge"), "object");
  EXPECT_EQ(eval(first, "typeof window.ClientBridge"), "undefined");
  int width = 0, height = 0;
  gtk_widget_get_size_request(GTK_WIDGET(first), &width, &height);
  EXPECT_EQ(width, kCLJSWebViewWidth);
  EXPECT_EQ(height, kCLJSWebViewHeight);
  // Dropped from below the title bar, centred.
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return sheetAt(CLJSSheetController::kMaxContentWidth); }));
  EXPECT_TRUE(sheet->isResizable());

  // The page sets its size: the sheet takes it, stays centred and can no
  // longer be resized by the user.
  eval(first, "window.resizeTo(500, 300); 0");
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] {
    int w = 0, h = 0;
    sheet->window()->get_size(w, h);
    return w == 500 && h == 300;
  }));
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return sheetAt(500); }));
  EXPECT_FALSE(sheet->isResizable());

  // The sheet's page opens the separate window, titled by the page's main
  // frame and not by its inner frame.
  ASSERT_NO_FATAL_FAILURE(openWindow());
  WebKitWebView* inWindow = window->webViews().front();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return window->title() == "Window Page"; }));
  EXPECT_EQ(eval(inWindow, "document.querySelector('iframe').contentDocument.title"), "Inner");
  EXPECT_EQ(window->title(), "Window Page");
  EXPECT_EQ(eval(inWindow, "typeof window.ClientBridge"), "undefined");
  EXPECT_TRUE(window->window()->get_titlebar());

  // Further pop-ups replace the page shown and keep their windows.
  open(ui->mL1WebView, "/js/sheet");
  open(inWindow, "/js/window");
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [&] { return sheet->webViews().size() == 2 && window->webViews().size() == 2; }));
  EXPECT_TRUE(sheet->isSheetAttached());
  EXPECT_TRUE(window->window()->get_visible());
  EXPECT_FALSE(gtk_widget_get_parent(GTK_WIDGET(first)));
  EXPECT_TRUE(gtk_widget_get_parent(GTK_WIDGET(sheet->webViews().back())));

  // The close button: the sheet's views go the last made first, then the
  // window's.
  std::vector<WebKitWebView*> made = {sheet->webViews()[1], sheet->webViews()[0], window->webViews()[1],
                                      window->webViews()[0]};
  std::vector<WebKitWebView*> destroyed;
  for (WebKitWebView* view : made)
    g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer list) {
                       static_cast<std::vector<WebKitWebView*>*>(list)->push_back(WEBKIT_WEB_VIEW(w));
                     }),
                     &destroyed);
  sheet->closeButton()->clicked();
  EXPECT_EQ(destroyed, made);
  EXPECT_FALSE(sheet->isSheetAttached());
  EXPECT_FALSE(sheet->window()->get_visible());
  EXPECT_TRUE(sheet->webViews().empty());
  EXPECT_FALSE(window->window()->get_visible());
  EXPECT_TRUE(window->webViews().empty());
  EXPECT_EQ(window->title(), "");
  // The next sheet starts at its own size again.
  EXPECT_TRUE(sheet->isResizable());
  int w = 0, h = 0;
  sheet->window()->get_default_size(w, h);
  EXPECT_EQ(w, CLJSSheetController::kMaxContentWidth);
  EXPECT_EQ(h, CLJSSheetController::kMaxContentHeight);
}

TEST_F(JSPopUpTest, PagesResizeAndCloseTheSeparateWindowAndTheSheet) {
  ASSERT_NO_FATAL_FAILURE(openSheet());
  ASSERT_NO_FATAL_FAILURE(openWindow());
  // The window takes the page's size, centred on the screen.
  eval(window->webViews().front(), "window.resizeTo(400, 200); 0");
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] {
    int w = 0, h = 0, x = 0, y = 0;
    window->window()->get_size(w, h);
    window->window()->get_position(x, y);
    return w == 400 && x == (1280 - 400) / 2;
  }));
  // The window's page closes the window only; the sheet stays.
  eval(window->webViews().front(), "window.close(); 0");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return window->webViews().empty(); }));
  EXPECT_FALSE(window->window()->get_visible());
  EXPECT_TRUE(sheet->isSheetAttached());

  // The window once more, then the sheet's page closes the sheet and with it
  // the window.
  ASSERT_NO_FATAL_FAILURE(openWindow());
  eval(sheet->webViews().front(), "window.close(); 0");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return sheet->webViews().empty(); }));
  EXPECT_FALSE(sheet->isSheetAttached());
  EXPECT_TRUE(window->webViews().empty());
  EXPECT_FALSE(window->window()->get_visible());
}

TEST_F(JSPopUpTest, TheSheetWaitsForTheMainWindowsOtherSheet) {
  platform::ui::SheetHost& host = platform::ui::SheetHost::forWindow(*layout->mainWindow);
  Gtk::Window other;
  other.set_default_size(200, 100);
  ASSERT_TRUE(host.beginSheet(other));

  open(ui->mL1WebView, "/js/sheet");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return sheet->webViews().size() == 1; }));
  ASSERT_TRUE(loaded(sheet->webViews().front(), "/js/sheet"));
  EXPECT_FALSE(sheet->isSheetAttached());
  EXPECT_EQ(host.sheet(), other.gobj());
  // Until the sheet is on the window its page opens nothing.
  EXPECT_EQ(eval(sheet->webViews().front(), "String(window.open('/js/window'))"), "null");
  EXPECT_TRUE(window->webViews().empty());

  host.endSheet(other);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return sheet->isSheetAttached(); }));
  EXPECT_TRUE(sheet->window()->get_visible());
  sheet->onCloseJSSheet();
  EXPECT_FALSE(host.hasSheet());
}

}  // namespace
