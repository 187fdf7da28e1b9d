#include "core/WebPageProtocol.h"

#include <libsoup/soup.h>

#include <array>

#include "core/CLGlobals.h"
#include "core/XAPISessions.h"
#include "platform/Assert.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/StoreSettings.h"

namespace {

constexpr int kMaxRedirects = 20;

std::string escaped(const std::string& value) {
  // Only unreserved characters stay as they are, so "+" is not read as a space
  // and "&", "#" or "=" cannot rewrite the query.
  char* e = g_uri_escape_string(value.c_str(), nullptr, FALSE);
  std::string result = e ? e : "";
  g_free(e);
  return result;
}

std::optional<std::string> headerValue(const platform::Dictionary& headers, const char* name) {
  const platform::Value* v = headers.find(name);
  if (!v) return std::nullopt;
  return v->toString();
}

}  // namespace

bool XAPIIsGameCallback(std::string_view callback) {
  static constexpr std::array<std::string_view, 5> games = {
      kXAPICallbackInstallPurchasedDemo, kXAPICallbackInstallPreOrderedGame, kXAPICallbackReinstallGame,
      kXAPICallbackReinstallGameFromDMG, kXAPICallbackGameManagerAction};
  for (std::string_view g : games)
    if (g == callback) return true;
  return false;
}

std::string XAPIGeneralRequestURL(const std::string& action, const std::string& callback,
                                  const std::string& parameter) {
  return platform::format("%@/api_clientapp/xapi.php?appaction=%@&callback=%@&parameter=%@",
                          platform::storeHTTPSBase(), escaped(action), escaped(callback), escaped(parameter));
}

std::string XAPIDownloadPurchaseRequestURL(const std::string& productID) {
  return platform::format("%@/api_clientapp/xapi.php?appaction=downloadfile&type=purchase&pid=%@",
                          platform::storeHTTPSBase(), escaped(productID));
}

bool XAPICheckResponse(const platform::Dictionary& headers, const std::string& expectedAction,
                       const std::string& expectedResult, const std::optional<std::string>& expectedCallback) {
  if (!gOnline) return false;
  std::optional<std::string> action = headerValue(headers, kXAPIHeaderAction);
  if (action == kXAPIActionErrored) return false;
  if (action != expectedAction) return false;
  if (headerValue(headers, kXAPIHeaderResult) != expectedResult) return false;
  if (!expectedCallback) return true;
  // A missing callback header differs from every value, the empty one included.
  if (headerValue(headers, kXAPIHeaderCallback) != *expectedCallback) return false;
  std::string parameter = headerValue(headers, kXAPIHeaderParameter).value_or("");
  if (XAPIIsGameCallback(*expectedCallback)) return !parameter.empty();
  return parameter.empty();
}

void XAPIMakeRequestFromWebView(const std::string& action, const std::string& callback,
                                const std::string& parameter, platform::PageLoader& webView) {
  CL_ASSERT_MAIN_THREAD();
  CL_ASSERT(!gUserAgentStr.empty());
  if (!gOnline) return;
  CL_ASSERT(!action.empty());
  CL_ASSERT(webView.readsResponses());
  webView.load(XAPIGeneralRequestURL(action, callback, parameter), gUserAgentStr);
}

void XAPIMakeDownloadPurchaseRequestFromWebView(const std::string& productID, platform::PageLoader& webView) {
  CL_ASSERT_MAIN_THREAD();
  CL_ASSERT(!gUserAgentStr.empty());
  if (!gOnline) return;
  CL_ASSERT(!productID.empty());
  CL_ASSERT(webView.readsResponses());
  webView.load(XAPIDownloadPurchaseRequestURL(productID), gUserAgentStr);
}

// ---- XAPIConnection ----

std::optional<std::string> XAPIConnectionDelegate::connectionWillSendRequest(XAPIConnection&,
                                                                             const std::string& newURL,
                                                                             const CLURLResponse&) {
  return newURL;
}
void XAPIConnectionDelegate::connectionDidReceiveData(XAPIConnection&, const platform::Data&) {}
void XAPIConnectionDelegate::connectionDidFinishLoading(XAPIConnection&) {}
void XAPIConnectionDelegate::connectionDidFailWithError(XAPIConnection&, const platform::Error&) {}

XAPIConnection::XAPIConnection(std::string url, std::shared_ptr<XAPIConnectionDelegate> delegate)
    : url_(std::move(url)), delegate_(std::move(delegate)) {}

XAPIConnection::~XAPIConnection() {
  if (cancellable_) g_object_unref(cancellable_);
  if (message_) g_object_unref(message_);
}

void XAPIConnection::send() {
  if (message_) g_object_unref(message_);
  message_ = soup_message_new(SOUP_METHOD_GET, url_.c_str());
  if (!message_) {
    auto keep = shared_from_this();
    end();
    keep->delegate_->connectionDidFailWithError(*keep, platform::urlError(platform::kURLErrorBadURL));
    return;
  }
  // Redirects are followed here, so the delegate sees each one with its cookies.
  soup_message_add_flags(message_, SOUP_MESSAGE_NO_REDIRECT);
  soup_message_headers_replace(soup_message_get_request_headers(message_), "User-Agent", gUserAgentStr.c_str());
  XAPIPrepareMessage(message_);
  soup_session_send_and_read_async(XAPIStoreSession(), message_, G_PRIORITY_DEFAULT, cancellable_,
                                   reinterpret_cast<GAsyncReadyCallback>(&XAPIConnection::sent_cb), this);
}

void XAPIConnection::sent_cb(void* source, void* result, void* self) {
  auto* c = static_cast<XAPIConnection*>(self);
  GError* error = nullptr;
  GBytes* body = soup_session_send_and_read_finish(static_cast<SoupSession*>(source),
                                                   static_cast<GAsyncResult*>(result), &error);
  // The connection is alive: it holds itself until end(), and a cancelled one
  // still gets this last callback before it lets go.
  auto keep = c->self_;
  c->finished(c->message_, body, error);
  if (body) g_bytes_unref(body);
  if (error) g_error_free(error);
}

void XAPIConnection::finished(SoupMessage* message, GBytes* body, GError* error) {
  auto keep = shared_from_this();
  if (!running_) {
    self_.reset();
    return;
  }
  if (error) {
    platform::Error e = platform::urlErrorFromGError(error);
    bool ours = platform::isCancellation(error);
    end();
    if (!ours) delegate_->connectionDidFailWithError(*this, e);
    return;
  }
  CLURLResponse response = CLURLResponse::fromSoupMessage(message);
  guint status = soup_message_get_status(message);
  const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
  if (SOUP_STATUS_IS_REDIRECTION(status) && location) {
    GUri* next = g_uri_parse_relative(soup_message_get_uri(message), location, G_URI_FLAGS_NONE, nullptr);
    if (next && ++redirects_ <= kMaxRedirects) {
      char* text = g_uri_to_string(next);
      std::string nextURL = text ? text : "";
      g_free(text);
      g_uri_unref(next);
      std::optional<std::string> go = delegate_->connectionWillSendRequest(*this, nextURL, response);
      if (!running_) return;
      if (go && !go->empty()) {
        url_ = *go;
        send();
        return;
      }
      // The delegate stopped at the redirect: the redirect response is the answer.
    } else {
      if (next) g_uri_unref(next);
      end();
      delegate_->connectionDidFailWithError(*this, platform::urlError(platform::kURLErrorHTTPTooManyRedirects));
      return;
    }
  }
  delegate_->connectionDidReceiveResponse(*this, response);
  if (!running_) return;
  gsize size = 0;
  const auto* bytes = body ? static_cast<const uint8_t*>(g_bytes_get_data(body, &size)) : nullptr;
  if (size > 0) {
    delegate_->connectionDidReceiveData(*this, platform::Data(bytes, bytes + size));
    if (!running_) return;
  }
  end();
  delegate_->connectionDidFinishLoading(*this);
}

void XAPIConnection::end() {
  running_ = false;
  self_.reset();
}

void XAPIConnection::cancel() {
  if (!running_) return;
  running_ = false;
  // The pending callback still comes, and lets go of the last reference.
  g_cancellable_cancel(cancellable_);
}

std::shared_ptr<XAPIConnection> XAPIMakeRequestFromHTTP(const std::string& action, const std::string& callback,
                                                        const std::string& parameter,
                                                        std::shared_ptr<XAPIConnectionDelegate> delegate) {
  CL_ASSERT_MAIN_THREAD();
  CL_ASSERT(!gUserAgentStr.empty());
  if (!gOnline) return nullptr;
  CL_ASSERT(!action.empty() && delegate);
  std::shared_ptr<XAPIConnection> c(
      new XAPIConnection(XAPIGeneralRequestURL(action, callback, parameter), std::move(delegate)));
  c->self_ = c;
  c->running_ = true;
  c->cancellable_ = g_cancellable_new();
  c->send();
  return c;
}
