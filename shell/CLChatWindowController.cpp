#include "shell/CLChatWindowController.h"

#include <webkit2/webkit2.h>

#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/ui/WebViewTrust.h"
#include "shell/CLSecondaryWindow.h"
#include "shell/CLUserAgent.h"

CLChatWindowController::CLChatWindowController() {
  mChatWindow = std::make_unique<Gtk::Window>();
  mChatWindow->set_title("Chat");
  mChatWindowBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  mChatWindowBox->show();
  mChatWindow->add(*mChatWindowBox);
}

CLChatWindowController::~CLChatWindowController() {
  if (mWebView) closeChatWindow();
  mChatWindow.reset();
}

void CLChatWindowController::awakeFromNib() {
  CL_ASSERT_MAIN_THREAD();
  mChatWindowTitle = CLInstallSecondaryTitleBar(*mChatWindow);
  mChatWindow->set_default_size(kMaxContentWidth, kMaxContentHeight);
  CLCentreSecondaryWindow(*mChatWindow, kMaxContentWidth, kMaxContentHeight);
  // The window's close button ends the chat.
  mChatWindow->signal_delete_event().connect([this](GdkEventAny*) {
    closeChatWindow();
    return true;
  });
}

WebKitWebView* CLChatWindowController::createWebViewWithRequest(WebKitWebView* opener) {
  CL_ASSERT_MAIN_THREAD();
  if (mWebView) {
    CLLog("The chat window is open already; the new pop-up is refused");
    return nullptr;
  }
  // Its own settings: a related view would otherwise share the opener's, and
  // the chat's User-Agent would become the main view's too.
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  mWebView = WEBKIT_WEB_VIEW(opener ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings", settings,
                                                   nullptr)
                                    : g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
  CL_ASSERT(mWebView);
  g_object_ref_sink(mWebView);
  webkit_web_view_set_settings(mWebView, settings);
  g_object_unref(settings);
  CLApplySecondaryWebViewUserAgent(webkit_web_view_get_settings(mWebView));
  platform::ui::trustExtraCertificatesInWebView(mWebView);
  gtk_widget_set_size_request(GTK_WIDGET(mWebView), kWebViewWidth, kWebViewHeight);
  g_signal_connect(mWebView, "ready-to-show", G_CALLBACK(readyToShow_cb), this);
  g_signal_connect(mWebView, "close", G_CALLBACK(close_cb), this);
  g_signal_connect(mWebView, "notify::title", G_CALLBACK(title_cb), this);
  g_signal_connect(mWebView, "decide-policy", G_CALLBACK(decidePolicy_cb), this);
  gtk_box_pack_start(mChatWindowBox->gobj(), GTK_WIDGET(mWebView), TRUE, TRUE, 0);
  gtk_widget_show(GTK_WIDGET(mWebView));
  return mWebView;
}

void CLChatWindowController::closeChatWindow() {
  CL_ASSERT_MAIN_THREAD();
  mChatWindow->hide();
  mChatWindow->resize(kMaxContentWidth, kMaxContentHeight);
  CLCentreSecondaryWindow(*mChatWindow, kMaxContentWidth, kMaxContentHeight);
  if (mChatWindowTitle) mChatWindowTitle->set_text("");
  if (!mWebView) return;
  WebKitWebView* view = mWebView;
  mWebView = nullptr;
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_window_properties(view), this);
  g_signal_handlers_disconnect_by_data(view, this);
  gtk_container_remove(GTK_CONTAINER(mChatWindowBox->gobj()), GTK_WIDGET(view));
  webkit_web_view_try_close(view);
  g_object_unref(view);
}

void CLChatWindowController::readyToShow_cb(WebKitWebView* view, void* self) {
  auto* me = static_cast<CLChatWindowController*>(self);
  // The window's size and place are the client's until the page itself moves
  // or resizes its window: the frame the opener asked for is not followed.
  g_signal_connect(webkit_web_view_get_window_properties(view), "notify::geometry", G_CALLBACK(geometry_cb), me);
  me->mChatWindow->present();
}

void CLChatWindowController::close_cb(WebKitWebView*, void* self) {
  auto* me = static_cast<CLChatWindowController*>(self);
  // Leave the engine's signal before the view goes.
  if (me->mChatWindow->get_visible())
    Glib::signal_idle().connect_once([weak = std::weak_ptr<platform::Object>(me->shared_from_this()), me] {
      if (weak.lock()) me->closeChatWindow();
    });
}

// The main frame's title only: that is the one the view reports.
void CLChatWindowController::title_cb(WebKitWebView* view, void*, void* self) {
  auto* me = static_cast<CLChatWindowController*>(self);
  if (!me->mChatWindowTitle) return;
  const char* title = webkit_web_view_get_title(view);
  me->mChatWindowTitle->set_text(title ? title : "");
}

// The page decides the size; the window is centred again.
void CLChatWindowController::geometry_cb(void* properties, void*, void* self) {
  auto* me = static_cast<CLChatWindowController*>(self);
  GdkRectangle frame{};
  webkit_window_properties_get_geometry(WEBKIT_WINDOW_PROPERTIES(properties), &frame);
  if (frame.width <= 0 || frame.height <= 0) return;
  const int width = frame.width, height = frame.height;
  gtk_widget_set_size_request(GTK_WIDGET(me->mWebView), width, height);
  me->mChatWindow->resize(width, height);
  CLCentreSecondaryWindow(*me->mChatWindow, width, height);
}

// Navigation inside the chat is always allowed; a new window goes to the
// default browser instead.
int CLChatWindowController::decidePolicy_cb(WebKitWebView*, void* decision, int type, void*) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  if (uri) CLOpenInBrowserIfWeb(uri);
  return TRUE;
}
