#include "shell/CLJSWindowController.h"

#include <webkit2/webkit2.h>

#include <algorithm>

#include "platform/Assert.h"
#include "platform/ui/WebViewTrust.h"
#include "shell/CLSecondaryWindow.h"
#include "shell/CLUIController.h"
#include "shell/CLUserAgent.h"

// ---- Pop-up web views ----

WebKitWebView* CLMakeJSPopUpWebView(WebKitWebView* opener) {
  CL_ASSERT_MAIN_THREAD();
  // Its own settings and user content: a view made with the opener's would
  // give the opener this view's User-Agent and this view the main view's page
  // scripts (the client bridge among them).
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings", settings,
                                            "user-content-manager", content, nullptr));
  CL_ASSERT(view);
  g_object_ref_sink(view);
  g_object_unref(settings);
  g_object_unref(content);
  CLApplySecondaryWebViewUserAgent(webkit_web_view_get_settings(view));
  platform::ui::trustExtraCertificatesInWebView(view);
  CLUIController::watchWebViewProgress(view);
  gtk_widget_set_size_request(GTK_WIDGET(view), kCLJSWebViewWidth, kCLJSWebViewHeight);
  gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
  return view;
}

bool CLJSWebViewList::contains(const WebKitWebView* view) const {
  return std::find(views_.begin(), views_.end(), view) != views_.end();
}

void CLJSWebViewList::closeAll() {
  while (!views_.empty()) {
    WebKitWebView* view = views_.back();
    views_.pop_back();
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_window_properties(view), owner_);
    g_signal_handlers_disconnect_by_data(view, owner_);
    if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view)))
      gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view));
    // Destroying the view closes its page; the last reference goes with it.
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
  }
}

void CLEmptyBox(Gtk::Box& box) {
  for (Gtk::Widget* child : box.get_children()) box.remove(*child);
}

void CLShowInBox(Gtk::Box& box, WebKitWebView* view) {
  CLEmptyBox(box);
  gtk_box_pack_start(box.gobj(), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_widget_show(GTK_WIDGET(view));
}

// ---- What both pop-up windows do ----

WebKitWebView* CLJSPopUpController::makeWebView(WebKitWebView* opener, Gtk::Box& box) {
  WebKitWebView* view = CLMakeJSPopUpWebView(opener);
  g_signal_connect(view, "create", G_CALLBACK(create_cb), this);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(readyToShow_cb), this);
  g_signal_connect(view, "close", G_CALLBACK(close_cb), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(loadFailed_cb), this);
  g_signal_connect(webkit_web_view_get_window_properties(view), "notify::geometry", G_CALLBACK(geometry_cb), this);
  // Every navigation in a pop-up is the engine's to make: no link list
  // applies here.
  CLShowInBox(box, view);
  mJSWebViews.add(view);
  return view;
}

GtkWidget* CLJSPopUpController::create_cb(WebKitWebView* sender, void*, void* self) {
  return GTK_WIDGET(static_cast<CLJSPopUpController*>(self)->popUpFrom(sender));
}

void CLJSPopUpController::readyToShow_cb(WebKitWebView* view, void* self) {
  auto* me = static_cast<CLJSPopUpController*>(self);
  if (me->mJSWebViews.contains(view)) me->showPage(view);
}

void CLJSPopUpController::close_cb(WebKitWebView* view, void* self) {
  auto* me = static_cast<CLJSPopUpController*>(self);
  if (!me->mJSWebViews.contains(view) || !me->isOpen()) return;
  // Leave the engine's signal before the views go.
  Glib::signal_idle().connect_once([weak = std::weak_ptr<platform::Object>(me->shared_from_this()), me] {
    if (weak.lock() && me->isOpen()) me->closeByPage();
  });
}

void CLJSPopUpController::geometry_cb(void* properties, void*, void* self) {
  auto* me = static_cast<CLJSPopUpController*>(self);
  GdkRectangle frame{};
  webkit_window_properties_get_geometry(WEBKIT_WINDOW_PROPERTIES(properties), &frame);
  // Opening a window reports the frame it has already; only a change counts.
  int width = 0, height = 0;
  me->window()->get_size(width, height);
  if (frame.width > 0 && frame.height > 0 && (frame.width != width || frame.height != height))
    me->setFrame(frame.width, frame.height);
}

int CLJSPopUpController::loadFailed_cb(WebKitWebView*, int, char*, void*, void* self) {
  auto* me = static_cast<CLJSPopUpController*>(self);
  if (me->mUIController) me->mUIController->spinnieThingieStopSpinnin();
  return FALSE;  // the engine shows its own error page
}

// ---- The separate window ----

CLJSWindowController::CLJSWindowController() {
  mJSWindow = std::make_unique<Gtk::Window>();
  mJSWindow->set_title("Varnholt");
  mJSWindowBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  mJSWindowBox->show();
  mJSWindow->add(*mJSWindowBox);
}

CLJSWindowController::~CLJSWindowController() {
  mJSWebViews.closeAll();
  mJSWindow.reset();
}

void CLJSWindowController::awakeFromNib() {
  CL_ASSERT_MAIN_THREAD();
  mJSWindowTitle = CLInstallSecondaryTitleBar(*mJSWindow);
  mJSWindow->set_default_size(kMaxContentWidth, kMaxContentHeight);
  CLCentreSecondaryWindow(*mJSWindow, kMaxContentWidth, kMaxContentHeight);
  // The window's close button closes it and its pages; the window stays for
  // the next pop-up.
  mJSWindow->signal_delete_event().connect([this](GdkEventAny*) {
    closeJSWindow();
    return true;
  });
}

WebKitWebView* CLJSWindowController::createWebViewWithRequest(WebKitWebView* opener) {
  CL_ASSERT_MAIN_THREAD();
  WebKitWebView* view = makeWebView(opener, *mJSWindowBox);
  g_signal_connect(view, "notify::title", G_CALLBACK(title_cb), static_cast<CLJSPopUpController*>(this));
  return view;
}

void CLJSWindowController::closeJSWindow() {
  CL_ASSERT_MAIN_THREAD();
  mJSWindow->hide();
  CLCentreSecondaryWindow(*mJSWindow, kMaxContentWidth, kMaxContentHeight);
  if (mJSWindowTitle) mJSWindowTitle->set_text("");
  CLEmptyBox(*mJSWindowBox);
  mJSWebViews.closeAll();
}

void CLJSWindowController::showPage(WebKitWebView*) { mJSWindow->present(); }

// The window takes the page's size and is centred on the screen again.
void CLJSWindowController::setFrame(int width, int height) {
  for (WebKitWebView* view : mJSWebViews.views())
    if (gtk_widget_get_parent(GTK_WIDGET(view))) gtk_widget_set_size_request(GTK_WIDGET(view), width, height);
  CLCentreSecondaryWindow(*mJSWindow, width, height);
  mJSWindow->queue_draw();
}

// The view reports its main frame's title only.
void CLJSWindowController::title_cb(WebKitWebView* view, void*, void* self) {
  auto* me = static_cast<CLJSWindowController*>(static_cast<CLJSPopUpController*>(self));
  if (!me->mJSWindowTitle) return;
  const char* title = webkit_web_view_get_title(view);
  me->mJSWindowTitle->set_text(title ? title : "");
}
