// The main window controller as the delegate of the store web view: its
// navigation and content decisions, the web-page protocol dispatch, the
// ClientBridge object, pop-ups, cookies of every response and redirect, the
// sidebar's URL synchronisation, back and forward, the spinner, the file
// chooser, context menus and drag and drop, the disk-image downloads, and the
// store's certificates.
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <vector>

#include "core/CLAlertManager.h"
#include "core/CLGlobals.h"
#include "core/CLURLResponse.h"
#include "core/CLUserManager.h"
#include "core/CLXMLRPCParser.h"
#include "core/WebPageProtocol.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLDownloadController.h"
#include "library/CLDownloadControllerWebDownload.h"
#include "library/CLPreOrderControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/StoreSettings.h"
#include "platform/URL.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/SheetHost.h"
#include "platform/ui/WebViewPageLoader.h"
#include "platform/ui/WebViewTrust.h"
#include "shell/CLCategorySource.h"
#include "shell/CLChatWindowController.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLJSSheetController.h"
#include "shell/CLPreferences.h"
#include "shell/CLUIController.h"
#include "shell/CLUserAgent.h"
#include "shell/CLWebProtocolDispatch.h"
#include "shell/ClientBridge.h"

namespace {

// The link whitelist request and the message type of its reply.
constexpr const char* kLinkWhiteListMethod = "vnt_rpc.getLinkWhiteList";
constexpr int32_t kCLMsgTypeLinkWhiteList = 1008;
constexpr const char* kSidebarHeader = "CLURLFromSidebar";

// Nothing can be dragged out of the store's pages.
constexpr const char* kNoDragScript =
    "document.addEventListener('dragstart', function(e) { e.preventDefault(); }, true);";

CLURLResponse responseOf(WebKitURIResponse* response) {
  return CLURLResponse(platform::ui::responseOfPageLoad(response));
}

std::string text(const char* s) { return s ? std::string(s) : std::string(); }

bool beginsIgnoringCase(const std::string& s, const std::string& prefix) {
  return !prefix.empty() && s.size() >= prefix.size() &&
         g_ascii_strncasecmp(s.c_str(), prefix.c_str(), prefix.size()) == 0;
}

}  // namespace

// What the delegates remember between the engine's reports. Resources keep it
// weakly: a resource may report after the controller is gone.
struct CLMainWebViewState {
  CLUIController* owner = nullptr;
  CLDispatchedFrameResponses dispatchedFrames;
  // The downloads list's delegate for the view's disk images, when the layout
  // made a downloads list.
  std::unique_ptr<CLWebDownloadDelegate> webDownloads;
  // The URL the main frame's current load started with.
  std::string loadStartURL;
  // The engine ends a failed load with "finished" too; that one is no page.
  bool loadFailed = false;
  // The next load was asked for by the sidebar; the one under way was.
  bool sidebarLoadPending = false;
  bool sidebarLoad = false;
  // The load under way went out with the full User-Agent.
  bool userAgentToRestore = false;
  // The load failed on its certificate and may be loaded again as soon as it
  // has ended (platform/ui/WebViewTrust.h); the engine then reports no
  // "load-failed" for it.
  bool tlsRetryPossible = false;
};

// The engine's signals, each handed to the controller's operation.
struct CLUIControllerWebView {
  using State = CLMainWebViewState;

  static CLUIController& ui(gpointer self) { return *static_cast<CLUIController*>(self); }

  // ---- Policies ----

  static gboolean decidePolicy_cb(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self) {
    CLUIController& c = ui(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      decideContent(c, view, WEBKIT_RESPONSE_POLICY_DECISION(decision));
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) CLNavigationWithoutPopUp();
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string url = text(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    CLNavigationDecision d = CLDecideNavigation(url, gUserAgentStr);
    if (d.logLine) CLLog("%@", *d.logLine);
    if (d.openWithSystem) {
      webkit_policy_decision_ignore(decision);
      platform::Workspace::openURL(url);
      return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
  }

  static void decideContent(CLUIController& c, WebKitWebView*, WebKitResponsePolicyDecision* decision) {
    // Disk images are the downloads list's.
    State& state = *c.webViewState_;
    if (state.webDownloads && state.webDownloads->decideResponsePolicy(decision)) return;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const std::string requestURL =
        text(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision)));
    const std::string responseURL = text(webkit_uri_response_get_uri(response));
    const bool mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(decision);
    WebKitPolicyDecision* d = WEBKIT_POLICY_DECISION(decision);
    switch (CLDecideContent(text(webkit_uri_response_get_mime_type(response)), mainFrame, requestURL, gLinkWhiteList)) {
      case CLContentDecision::Download:
        webkit_policy_decision_ignore(d);
        CLLog("CLUIController: no downloads list takes web downloads; %@ is dropped", responseURL);
        return;
      case CLContentDecision::Dispatch: {
        // Ignored first: the frame keeps its page whatever the rows load.
        webkit_policy_decision_ignore(d);
        if (!mainFrame) state.dispatchedFrames.noteDispatched(responseURL);
        c.parseResponseHeadersClientAction(responseOf(response).allHeaderFieldsClean(),
                                           CLWebDataSource{requestURL, responseURL});
        return;
      }
      case CLContentDecision::Show:
        webkit_policy_decision_use(d);
        return;
      case CLContentDecision::OpenInBrowser:
      case CLContentDecision::OpenWithSystem:
        webkit_policy_decision_ignore(d);
        platform::Workspace::openURL(requestURL);
        return;
      case CLContentDecision::Refuse:
        webkit_policy_decision_ignore(d);
        CLLog("CLUIController: the main web view opens no %@", requestURL);
        return;
    }
  }

  // ---- Resources: cookies, redirects and protocol answers of sub-resources ----

  static std::shared_ptr<State> stateOf(gpointer data) {
    std::shared_ptr<State> state = static_cast<std::weak_ptr<State>*>(data)->lock();
    return state && state->owner ? state : nullptr;
  }
  static void deleteWeakState(gpointer data, GClosure*) { delete static_cast<std::weak_ptr<State>*>(data); }

  static void resourceLoadStarted_cb(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer self) {
    CLUIController& c = ui(self);
    std::weak_ptr<State> weak = c.webViewState_;
    g_signal_connect_data(resource, "sent-request", G_CALLBACK(sentRequest_cb), new std::weak_ptr<State>(weak),
                          deleteWeakState, GConnectFlags(0));
    g_signal_connect_data(resource, "notify::response", G_CALLBACK(resourceResponse_cb), new std::weak_ptr<State>(weak),
                          deleteWeakState, GConnectFlags(0));
  }

  // Each redirect's cookies are kept.
  static void sentRequest_cb(WebKitWebResource*, WebKitURIRequest*, WebKitURIResponse* redirect, gpointer data) {
    if (stateOf(data) && redirect) responseOf(redirect).saveCookies();
  }

  static void resourceResponse_cb(WebKitWebResource* resource, GParamSpec*, gpointer data) {
    std::shared_ptr<State> state = stateOf(data);
    WebKitURIResponse* uriResponse = webkit_web_resource_get_response(resource);
    if (!state || !uriResponse) return;
    CLURLResponse response = responseOf(uriResponse);
    response.saveCookies();
    if (response.header("Content-Type") != std::optional<std::string>(kXAPIContentType)) return;
    // A frame's answer was dispatched by its content decision already.
    CLUIController& c = *state->owner;
    if (resource == webkit_web_view_get_main_resource(c.mL1WebView)) return;
    if (state->dispatchedFrames.takeDispatched(response.url)) return;
    c.parseResponseHeadersClientAction(response.allHeaderFieldsClean(),
                                       CLWebDataSource{text(webkit_web_resource_get_uri(resource)), response.url});
  }

  // ---- Loads ----

  static void loadChanged_cb(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    CLUIController& c = ui(self);
    State& state = *c.webViewState_;
    const std::string url = text(webkit_web_view_get_uri(view));
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        state.loadStartURL = url;
        state.loadFailed = false;
        state.userAgentToRestore =
            !gUserAgentStr.empty() &&
            text(webkit_settings_get_user_agent(webkit_web_view_get_settings(view))) == gUserAgentStr;
        state.sidebarLoad = state.sidebarLoadPending;
        if (state.sidebarLoadPending) {
          // The sidebar already shows the page it asked for.
          state.sidebarLoadPending = false;
          return;
        }
        c.updateSidebarWithURL(url);
        return;
      case WEBKIT_LOAD_REDIRECTED:
        c.updateSidebarWithURL(url);
        return;
      case WEBKIT_LOAD_COMMITTED:
        return;
      case WEBKIT_LOAD_FINISHED:
        if (state.tlsRetryPossible) {
          // The page is loaded again over the certificate it was refused
          // for, with the User-Agent this load had, still as the sidebar's
          // page when it was.
          state.tlsRetryPossible = false;
          state.sidebarLoadPending = state.sidebarLoad;
          c.updateBackForward();
          return;
        }
        if (view == c.mL1WebView && !state.loadFailed &&
            (beginsIgnoringCase(state.loadStartURL, platform::storeHTTPBase()) ||
             beginsIgnoringCase(state.loadStartURL, platform::storeHTTPSBase())))
          c.mWebViewLoadedURLStr = state.loadStartURL;
        c.updateBackForward();
        restoreUserAgent(c, view);
        return;
    }
  }

  static gboolean loadFailed_cb(WebKitWebView* view, WebKitLoadEvent, gchar*, GError*, gpointer self) {
    CLUIController& c = ui(self);
    c.webViewState_->loadFailed = true;
    c.webViewState_->tlsRetryPossible = false;
    c.spinnieThingieStopSpinnin();
    restoreUserAgent(c, view);
    // The engine's own handling stays: an ignored or interrupted load shows
    // nothing, other failures its error page.
    return FALSE;
  }

  // A protocol request goes out with the full User-Agent; pages never see it.
  static void restoreUserAgent(CLUIController& c, WebKitWebView* view) {
    if (!c.webViewState_->userAgentToRestore) return;
    c.webViewState_->userAgentToRestore = false;
    CLApplyMainWebViewUserAgent(webkit_web_view_get_settings(view));
  }

  static void backForwardChanged_cb(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer self) {
    ui(self).updateBackForward();
  }

  static void isLoading_cb(WebKitWebView* view, GParamSpec*, gpointer) {
    platform::NotificationCenter::defaultCenter().post(
        webkit_web_view_is_loading(view) ? WebViewProgressStartedNotification : WebViewProgressFinishedNotification);
  }

  // ---- The store's certificates ----

  // Runs before the store's certificate rule, which may load the page again.
  static gboolean tlsErrors_cb(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer self) {
    State& state = *ui(self).webViewState_;
    state.loadFailed = true;
    state.tlsRetryPossible = true;
    return FALSE;
  }

  // ---- Downloads ----

  static void downloadStarted_cb(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    State& state = *ui(self).webViewState_;
    if (state.webDownloads && state.webDownloads->downloadStarted(download)) return;
    // A pop-up's download, or one without a downloads list: the engine never
    // writes a file.
    webkit_download_cancel(download);
    CLLog("CLUIController: a web download is cancelled: %@",
          text(webkit_uri_request_get_uri(webkit_download_get_request(download))));
  }

  // ---- Pop-ups, the file chooser, the context menu ----

  static GtkWidget* create_cb(WebKitWebView* view, WebKitNavigationAction*, gpointer self) {
    CLUIController& c = ui(self);
    if (view != c.mL1WebView) {
      CLLog("### Something besides the main web view is trying to create a new web view");
      return nullptr;
    }
    switch (CLRoutePopUp()) {
      case CLPopUpTarget::ChatWindow:
        if (c.mChatWindowController) return GTK_WIDGET(c.mChatWindowController->createWebViewWithRequest(view));
        c.skipped("CLChatWindowController", "createWebViewWithRequest");
        return nullptr;
      case CLPopUpTarget::ScriptSheet:
        if (c.mJSSheetController) return GTK_WIDGET(c.mJSSheetController->createWebViewWithRequest(view));
        c.skipped("CLJSSheetController", "createWebViewWithRequest");
        return nullptr;
    }
    return nullptr;
  }

  static gboolean runFileChooser_cb(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self) {
    ui(self).runOpenPanel(request);
    return TRUE;
  }

  static gboolean contextMenu_cb(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    // The engine's own items only for the web inspector's sake.
    return platform::UserDefaults::standardUserDefaults().boolForKey(DebugAllowWebInspector) ? FALSE : TRUE;
  }
};

// ---- Connecting ----

void CLUIController::connectMainWebView() {
  CL_ASSERT(mL1WebView && webContext_ && !webViewState_);
  webViewState_ = std::make_shared<CLMainWebViewState>();
  webViewState_->owner = this;
  using W = CLUIControllerWebView;
  g_signal_connect(mL1WebView, "decide-policy", G_CALLBACK(W::decidePolicy_cb), this);
  g_signal_connect(mL1WebView, "resource-load-started", G_CALLBACK(W::resourceLoadStarted_cb), this);
  g_signal_connect(mL1WebView, "load-changed", G_CALLBACK(W::loadChanged_cb), this);
  g_signal_connect(mL1WebView, "load-failed", G_CALLBACK(W::loadFailed_cb), this);
  g_signal_connect(mL1WebView, "load-failed-with-tls-errors", G_CALLBACK(W::tlsErrors_cb), this);
  platform::ui::trustExtraCertificatesInWebView(mL1WebView);
  g_signal_connect(mL1WebView, "create", G_CALLBACK(W::create_cb), this);
  g_signal_connect(mL1WebView, "run-file-chooser", G_CALLBACK(W::runFileChooser_cb), this);
  g_signal_connect(mL1WebView, "context-menu", G_CALLBACK(W::contextMenu_cb), this);
  g_signal_connect(webkit_web_view_get_back_forward_list(mL1WebView), "changed", G_CALLBACK(W::backForwardChanged_cb),
                   this);
  g_signal_connect(webContext_, "download-started", G_CALLBACK(W::downloadStarted_cb), this);
  watchWebViewProgress(mL1WebView);
  if (auto list = std::dynamic_pointer_cast<CLDownloadController>(mDownloadController))
    webViewState_->webDownloads = std::make_unique<CLWebDownloadDelegate>(mL1WebView, list);

  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(mL1WebView);
  mClientBridge->attachTo(content);
  WebKitUserScript* noDrag = webkit_user_script_new(kNoDragScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, noDrag);
  webkit_user_script_unref(noDrag);
  // Nothing can be dropped into the view.
  gtk_drag_dest_unset(GTK_WIDGET(mL1WebView));
  WebKitSettings* settings = webkit_web_view_get_settings(mL1WebView);
  // Store pages open their pop-ups (the chat window, script sheets) from
  // their scripts.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  if (platform::UserDefaults::standardUserDefaults().boolForKey(DebugAllowWebInspector))
    webkit_settings_set_enable_developer_extras(settings, TRUE);
}

void CLUIController::disconnectMainWebView() {
  if (!webViewState_) return;
  webViewState_->owner = nullptr;
  webViewState_->webDownloads.reset();
  if (mL1WebView) g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(mL1WebView), this);
  if (webContext_) g_signal_handlers_disconnect_by_data(webContext_, this);
  webViewState_.reset();
}

void CLUIController::watchWebViewProgress(WebKitWebView* webView) {
  g_signal_connect(webView, "notify::is-loading", G_CALLBACK(CLUIControllerWebView::isLoading_cb), nullptr);
}

// ---- Requests in the main web view ----

bool CLUIController::loadRequestInMainWebView(const std::string& url, bool fromSidebar) {
  CL_ASSERT_MAIN_THREAD();
  if (!mL1WebView || !platform::URL::parse(url)) return false;
  WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
  if (fromSidebar)
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request))
      soup_message_headers_replace(headers, kSidebarHeader, "1");
  webViewState_->sidebarLoadPending = fromSidebar;
  webkit_web_view_load_request(mL1WebView, request);
  g_object_unref(request);
  return true;
}

void CLUIController::updateSidebarWithURL(const std::string& url) {
  if (mCategorySource)
    mCategorySource->updateWithURL(url);
  else
    skipped("CLCategorySource", "updateWithURL");
}

void CLUIController::updateBackForward() {
  if (mWebViewBack) mWebViewBack->set_sensitive(webkit_web_view_can_go_back(mL1WebView));
  if (mWebViewForward) mWebViewForward->set_sensitive(webkit_web_view_can_go_forward(mL1WebView));
}

// ---- The web-page protocol ----

void CLUIController::parseResponseHeadersClientAction(const std::optional<platform::Dictionary>& headers,
                                                      const CLWebDataSource& dataSource) {
  CL_ASSERT_MAIN_THREAD();
  if (!headers) return;
  auto orNull = [](const std::optional<std::string>& s) { return s ? platform::Value(*s) : platform::Value(); };
  CLLog("[XA] Req:  %@", orNull(dataSource.requestURL));
  CLLog("[XA] Resp: %@", orNull(dataSource.responseURL));
  CLLog("[XA] Act:  %@", headers->get(kXAPIHeaderAction));
  CLLog("[XA] Res:  %@", headers->get(kXAPIHeaderResult));
  CLLog("[XA] Call: %@", headers->get(kXAPIHeaderCallback));

  const int row = CLMatchDispatchRow(*headers);
  if (row == 0) return;
  std::shared_ptr<CLUserManager> account = mUserManager ? mUserManager : CLUserManager::sharedManager();
  if (!account) {
    skipped("CLUserManager", "parseResponseHeadersClientAction");
    return;
  }
  const std::string parameter = headers->get(kXAPIHeaderParameter).toString();
  auto signIn = [&] { account->loginWithResponseHeadersDict(*headers); };
  // The rows for a list: sign in, show the list's view, then the list's
  // operation on the product.
  auto forList = [&](int view, auto& list, const char* listName, const char* operation, auto call) {
    signIn();
    switchMainView(view, std::nullopt, false);
    if (list)
      call(*list);
    else
      skipped(listName, operation);
  };
  switch (row) {
    case 1:
      signIn();
      return;
    case 2:
      account->logout();
      return;
    case 3:
      account->updateWithResponseHeadersDict(*headers);
      return;
    case 4:
      forList(4, mPreOrderController, "CLPreOrderController", "installWithProductID",
              [&](CLPreOrderControllerInterface& l) { l.installWithProductID(parameter); });
      return;
    case 5:
      forList(3, mProfileController, "CLProfileController", "reinstallOrUpdateWithProductID",
              [&](CLProfileControllerInterface& l) { l.reinstallOrUpdateWithProductID(parameter); });
      return;
    case 6:
      forList(3, mProfileController, "CLProfileController", "reinstallFromDMGWithProductID",
              [&](CLProfileControllerInterface& l) { l.reinstallFromDMGWithProductID(parameter); });
      return;
    case 7:
      forList(2, mDemoController, "CLDemoController", "installPurchasedDemo",
              [&](CLDemoControllerInterface& l) { l.installPurchasedDemo(parameter); });
      return;
    case 8:
      if (mPreOrderController)
        mPreOrderController->updatePreOrders();
      else
        skipped("CLPreOrderController", "updatePreOrders");
      account->updateWithResponseHeadersDict(*headers);
      return;
    case 9:
      signIn();
      switchMainView(0, platform::storeHTTPBase() + "/checkout-complete/", false);
      return;
  }
}

void CLUIController::requestLinkWhiteList() {
  CLXMLRPCParser::parserWithDictionary(
      platform::Dictionary{{CLServerNameKey, CLXMLRPCServerURL()}, {CLServerFunctionNameKey, kLinkWhiteListMethod}},
      std::static_pointer_cast<CLUIController>(shared_from_this()), kCLMsgTypeLinkWhiteList);
}

bool CLUIController::didUpdateData(const platform::Array& data, int32_t type) {
  CL_ASSERT_MAIN_THREAD();
  if (type != kCLMsgTypeLinkWhiteList) {
    CLXMLRPCUndefinedCallbackCode(*this, type);
    return true;
  }
  gLinkWhiteList = CLLinkWhiteListFromReply(data);
  return true;
}

// ---- The spinner ----

void CLUIController::webViewProgressStarted(const platform::Notification&) { _spinnieThingieStartSpinnin(); }

void CLUIController::webViewProgressFinished(const platform::Notification&) { _spinnieThingieStopSpinnin(); }

void CLUIController::spinnieThingieStartSpinnin() {
  postToMainWhileAlive(&CLUIController::_spinnieThingieStartSpinnin);
}

void CLUIController::spinnieThingieStopSpinnin() { postToMainWhileAlive(&CLUIController::_spinnieThingieStopSpinnin); }

void CLUIController::postToMainWhileAlive(void (CLUIController::*operation)()) {
  std::weak_ptr<CLUIController> weak = std::static_pointer_cast<CLUIController>(shared_from_this());
  platform::postToMain([weak, operation] {
    if (auto self = weak.lock()) ((*self).*operation)();
  });
}

void CLUIController::_spinnieThingieStartSpinnin() {
  CL_ASSERT_MAIN_THREAD();
  if (mSpinnieThingie) mSpinnieThingie->start();
}

void CLUIController::_spinnieThingieStopSpinnin() {
  CL_ASSERT_MAIN_THREAD();
  if (mSpinnieThingie) mSpinnieThingie->stop();
}

// ---- The file chooser ----

void CLUIController::runOpenPanel(WebKitFileChooserRequest* request) {
  auto* panel = new Gtk::FileChooserDialog("Open", Gtk::FILE_CHOOSER_ACTION_OPEN);
  panel->add_button("Cancel", Gtk::RESPONSE_CANCEL);
  panel->add_button("Open", Gtk::RESPONSE_OK);
  panel->set_default_response(Gtk::RESPONSE_OK);
  panel->set_select_multiple(false);
  panel->set_current_folder(Glib::get_home_dir());
  if (!mMainWindow || !platform::ui::SheetHost::forWindow(*mMainWindow).beginSheet(*panel)) {
    // Another sheet is up: the page gets no file.
    webkit_file_chooser_request_cancel(request);
    delete panel;
    return;
  }
  // The request is held until the panel ends.
  g_object_ref(request);
  std::weak_ptr<CLUIController> weak = std::static_pointer_cast<CLUIController>(shared_from_this());
  panel->signal_response().connect([weak, panel, request](int response) {
    std::string path = response == Gtk::RESPONSE_OK ? panel->get_filename() : std::string();
    if (!path.empty()) {
      const gchar* files[] = {path.c_str(), nullptr};
      webkit_file_chooser_request_select_files(request, files);
    } else {
      webkit_file_chooser_request_cancel(request);
    }
    g_object_unref(request);
    auto self = weak.lock();
    if (self && self->mMainWindow) platform::ui::SheetHost::forWindow(*self->mMainWindow).endSheet(*panel);
    panel->hide();
    platform::postToMain([panel] { delete panel; });
    if (auto alerts = CLAlertManager::existingManager()) alerts->showQueuedAlertSheet();
  });
}
