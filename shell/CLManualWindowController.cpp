#include "shell/CLManualWindowController.h"

#include <webkit2/webkit2.h>

#include "core/CLCommon.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/ui/CLScroller.h"
#include "platform/ui/WebViewTrust.h"
#include "shell/CLScroller.h"
#include "shell/CLSecondaryWindow.h"
#include "shell/CLUIController.h"
#include "shell/CLUserAgent.h"

CLManualWindowController::CLManualWindowController(WebKitWebContext* context) {
  mManualWindow = std::make_unique<Gtk::Window>();
  mManualWindow->set_title("Manual");
  mManualWindowBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  mManualWindow->add(*mManualWindowBox);
  mWebView = context ? WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context))
                     : WEBKIT_WEB_VIEW(webkit_web_view_new());
  CL_ASSERT(mWebView);
  // The view's own settings: its User-Agent is not the main view's.
  WebKitSettings* settings = webkit_settings_new();
  webkit_web_view_set_settings(mWebView, settings);
  g_object_unref(settings);
  Gtk::Widget* view = Glib::wrap(GTK_WIDGET(mWebView));
  view->set_hexpand(true);
  view->set_vexpand(true);
  mManualWindowBox->pack_start(*view, Gtk::PACK_EXPAND_WIDGET);
  mManualWindowBox->show_all();
}

CLManualWindowController::~CLManualWindowController() {
  if (mWebView) g_signal_handlers_disconnect_by_data(mWebView, this);
  mManualWindow.reset();
}

void CLManualWindowController::awakeFromNib() {
  CL_ASSERT_MAIN_THREAD();
  mManualWindowTitle = CLInstallSecondaryTitleBar(*mManualWindow);
  mManualWindow->set_default_size(kContentWidth, kContentHeight);
  CLCentreSecondaryWindow(*mManualWindow, kContentWidth, kContentHeight);
  // The window's close button only hides it, so the page stays for next time.
  mManualWindow->signal_delete_event().connect([this](GdkEventAny*) {
    mManualWindow->hide();
    return true;
  });
  int major = 0, minor = 0, build = 0;
  GetWebKitVersionFromUserAgent(webkit_settings_get_user_agent(webkit_web_view_get_settings(mWebView)), &major,
                                &minor, &build);
  if (CLScrollerAppliesToWebKitVersion(major, minor, build)) platform::ui::CLScroller::applyToWebView(mWebView);
  platform::ui::trustExtraCertificatesInWebView(mWebView);
  // Navigation inside the manual is always allowed: the engine's own decision stands.
  g_signal_connect(mWebView, "load-failed", G_CALLBACK(loadFailed_cb), this);
}

void CLManualWindowController::openManualWindowWithString(const std::string& address) {
  if (address.empty()) return;
  char* scheme = g_uri_parse_scheme(address.c_str());
  const bool usable = scheme != nullptr && g_uri_is_valid(address.c_str(), G_URI_FLAGS_PARSE_RELAXED, nullptr);
  g_free(scheme);
  if (!usable) {
    CLLog("The manual address %@ is not a URL; no manual is shown", address);
    return;
  }
  openManualWindowWithURL(address);
}

void CLManualWindowController::openManualWindowWithURL(const std::string& url) {
  CL_ASSERT_MAIN_THREAD();
  if (url.empty()) return;
  CLApplySecondaryWebViewUserAgent(webkit_web_view_get_settings(mWebView));
  webkit_web_view_load_uri(mWebView, url.c_str());
  mManualWindow->present();
}

void CLManualWindowController::closeManualWindow() { mManualWindow->hide(); }

int CLManualWindowController::loadFailed_cb(WebKitWebView*, int, const char*, void*, void* self) {
  // A finished load changes nothing; a failed one stops the main window's spinner.
  auto* me = static_cast<CLManualWindowController*>(self);
  if (me->mUIController) me->mUIController->spinnieThingieStopSpinnin();
  return FALSE;  // the engine shows its own error page
}
