#include "library/CLDownloadControllerWebDownload.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "core/CLGlobals.h"
#include "core/XAPISessions.h"
#include "library/CLDownloadController.h"
#include "platform/Log.h"
#include "platform/ui/WebViewPageLoader.h"

struct CLWebDownloadDelegate::State {
  WebKitWebView* view = nullptr;
  std::weak_ptr<CLDownloadController> list;
  gulong resourceHandler = 0;
  // The main resource of the view's current load, its first request's URL and
  // the URL it was last redirected to.
  WebKitWebResource* mainResource = nullptr;
  std::string firstURI, currentURI;
  // The first redirect of that load, until a download takes it.
  std::optional<CLURLResponse> redirect;
};

namespace {

using State = CLWebDownloadDelegate::State;
using WeakState = std::weak_ptr<State>;

void deleteWeakState(gpointer data, GClosure*) { delete static_cast<WeakState*>(data); }

std::shared_ptr<State> stateOf(gpointer data) { return static_cast<WeakState*>(data)->lock(); }

std::string uriOf(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// Every request of the main resource: the first one, then one per redirect.
void sentRequest_cb(WebKitWebResource* resource, WebKitURIRequest* request, WebKitURIResponse* redirectedResponse,
                    gpointer data) {
  auto state = stateOf(data);
  if (!state || resource != state->mainResource) return;
  state->currentURI = uriOf(request);
  if (redirectedResponse && !state->redirect) state->redirect = platform::ui::responseOfPageLoad(redirectedResponse);
}

void resourceLoadStarted_cb(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                            gpointer data) {
  auto state = stateOf(data);
  if (!state || resource != webkit_web_view_get_main_resource(view)) return;
  // A new main-frame load: what the last one kept is of no use any more.
  state->mainResource = resource;
  state->firstURI = state->currentURI = uriOf(request);
  state->redirect.reset();
  g_signal_connect_data(resource, "sent-request", G_CALLBACK(sentRequest_cb), new WeakState(state), deleteWeakState,
                        GConnectFlags(0));
}

gboolean decideDestination_cb(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;
}

void responseOfDownload(WebKitDownload* download, const std::shared_ptr<State>& state) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (!response || !state) return;
  if (auto list = state->list.lock()) list->downloadDidReceiveResponse(platform::ui::responseOfPageLoad(response));
}

void notifyResponse_cb(WebKitDownload* download, GParamSpec*, gpointer data) {
  responseOfDownload(download, stateOf(data));
}

// The store's link asked once more on the store session, stopping at its
// redirect: the web engine hands on only a few headers of a redirect (Location,
// Date), never the protocol's. Only the answer's headers are read.
struct StoreRequest {
  WeakState state;
  SoupMessage* message;
};

void storeAnswered_cb(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<StoreRequest> request(static_cast<StoreRequest*>(data));
  GError* error = nullptr;
  if (GInputStream* body = soup_session_send_finish(SOUP_SESSION(source), result, &error)) {
    g_input_stream_close(body, nullptr, nullptr);
    g_object_unref(body);
  }
  auto state = request->state.lock();
  auto list = state ? state->list.lock() : nullptr;
  CLURLResponse response = CLURLResponse::fromSoupMessage(request->message);
  const bool redirected = !error && SOUP_STATUS_IS_REDIRECTION(soup_message_get_status(request->message)) &&
                          response.header("Location");
  if (error) {
    CLLog("CLDownloadController web download: the store could not be asked for %@: %s", response.url, error->message);
    g_error_free(error);
  } else if (list && redirected) {
    list->downloadWillSendRequest(response);
  } else if (list) {
    list->downloadDidReceiveResponse(response);
    CLLog("CLDownloadController web download of %@ ends without a store redirect", response.url);
  }
  g_object_unref(request->message);
}

void askStoreAgain(const std::shared_ptr<State>& state, const std::string& url) {
  SoupMessage* message = soup_message_new(SOUP_METHOD_GET, url.c_str());
  if (!message) return;
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  soup_message_headers_replace(soup_message_get_request_headers(message), "User-Agent", gUserAgentStr.c_str());
  XAPIPrepareMessage(message);
  soup_session_send_async(XAPIStoreSession(), message, G_PRIORITY_DEFAULT, nullptr, storeAnswered_cb,
                          new StoreRequest{state, message});
}

}  // namespace

CLWebDownloadDelegate::CLWebDownloadDelegate(WebKitWebView* view, std::weak_ptr<CLDownloadController> list)
    : state_(std::make_shared<State>()) {
  state_->view = WEBKIT_WEB_VIEW(g_object_ref(view));
  state_->list = std::move(list);
  state_->resourceHandler = g_signal_connect_data(view, "resource-load-started", G_CALLBACK(resourceLoadStarted_cb),
                                                  new WeakState(state_), deleteWeakState, GConnectFlags(0));
}

CLWebDownloadDelegate::~CLWebDownloadDelegate() {
  // A view destroyed before the delegate has let go of its handlers already.
  if (g_signal_handler_is_connected(state_->view, state_->resourceHandler))
    g_signal_handler_disconnect(state_->view, state_->resourceHandler);
  g_object_unref(state_->view);
}

bool CLWebDownloadDelegate::decideResponsePolicy(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  const char* type = response ? webkit_uri_response_get_mime_type(response) : nullptr;
  if (!type || !CLDownloadController::decidePolicyForMIMEType(type)) return false;
  webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
  return true;
}

bool CLWebDownloadDelegate::downloadStarted(WebKitDownload* download) {
  if (webkit_download_get_web_view(download) != state_->view) return false;
  g_signal_connect(download, "decide-destination", G_CALLBACK(decideDestination_cb), nullptr);
  if (webkit_download_get_response(download))
    responseOfDownload(download, state_);
  else
    g_signal_connect_data(download, "notify::response", G_CALLBACK(notifyResponse_cb), new WeakState(state_),
                          deleteWeakState, GConnectFlags(0));

  // The load the download came from, when its main resource was redirected:
  // that redirect is the answer to the page's link.
  const std::string uri = uriOf(webkit_download_get_request(download));
  auto list = state_->list.lock();
  if (!list || !state_->redirect || (uri != state_->currentURI && uri != state_->firstURI)) {
    CLLog("CLDownloadController web download of %@ ends without a store redirect", uri);
    return true;
  }
  CLURLResponse redirect = std::move(*state_->redirect);
  state_->redirect.reset();
  // Only the store's own answer can carry headers the list believes, and the
  // store session talks only to the store while the client is online; the
  // engine's copy of any other redirect goes to the list as it is.
  if (gOnline && CLIsStoreOrigin(state_->firstURI))
    askStoreAgain(state_, state_->firstURI);
  else
    list->downloadWillSendRequest(redirect);
  return true;
}
