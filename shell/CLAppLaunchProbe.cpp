#include "shell/CLAppLaunchProbe.h"

#include <libsoup/soup.h>

#include "core/CLGlobals.h"
#include "core/XAPISessions.h"
#include "platform/Assert.h"
#include "platform/MainThread.h"

CLAppLaunchProbe::CLAppLaunchProbe(std::string url, Callbacks callbacks, double timeoutSeconds)
    : url_(std::move(url)), callbacks_(std::move(callbacks)), timeoutSeconds_(timeoutSeconds) {}

CLAppLaunchProbe::~CLAppLaunchProbe() {
  if (timeout_) platform::timers().cancel(timeout_);
  if (message_) g_object_unref(message_);
  if (cancellable_) g_object_unref(cancellable_);
}

std::shared_ptr<CLAppLaunchProbe> CLAppLaunchProbe::send(const std::string& url, Callbacks callbacks,
                                                         double timeoutSeconds) {
  CL_ASSERT_MAIN_THREAD();
  std::shared_ptr<CLAppLaunchProbe> probe(new CLAppLaunchProbe(url, std::move(callbacks), timeoutSeconds));
  probe->self_ = probe;
  probe->running_ = true;
  probe->cancellable_ = g_cancellable_new();
  // One time-out for the attempt, its redirects included.
  std::weak_ptr<CLAppLaunchProbe> weak = probe;
  probe->timeout_ = platform::timers().schedule(timeoutSeconds, false, [weak] {
    auto p = weak.lock();
    if (!p || !p->running_) return;
    p->timeout_ = 0;
    p->timedOut_ = true;
    g_cancellable_cancel(p->cancellable_);
  });
  probe->sendRequest();
  return std::shared_ptr<CLAppLaunchProbe>(probe.get(), [probe](CLAppLaunchProbe*) { probe->cancel(); });
}

void CLAppLaunchProbe::sendRequest() {
  if (message_) g_object_unref(message_);
  message_ = soup_message_new(SOUP_METHOD_GET, url_.c_str());
  if (!message_) {
    // Heard on a later pass, as every other ending.
    platform::postToMain([self = self_] {
      if (self->running_)
        self->fail(platform::urlError(platform::kURLErrorBadURL));
      else
        self->self_.reset();
    });
    return;
  }
  soup_message_add_flags(message_, SOUP_MESSAGE_NO_REDIRECT);
  soup_message_headers_replace(soup_message_get_request_headers(message_), "User-Agent", gUserAgentStr.c_str());
  XAPIPrepareMessage(message_);
  soup_session_send_async(XAPIStoreSession(), message_, G_PRIORITY_DEFAULT, cancellable_,
                          reinterpret_cast<GAsyncReadyCallback>(&CLAppLaunchProbe::sent_cb), this);
}

void CLAppLaunchProbe::sent_cb(void* source, void* result, void* self) {
  auto* probe = static_cast<CLAppLaunchProbe*>(self);
  auto keep = probe->self_;
  GError* error = nullptr;
  GInputStream* stream =
      soup_session_send_finish(static_cast<SoupSession*>(source), static_cast<GAsyncResult*>(result), &error);
  probe->received(stream, error);
  if (stream) g_object_unref(stream);
  if (error) g_error_free(error);
}

void CLAppLaunchProbe::received(GInputStream* stream, GError* error) {
  if (!running_) {
    // Cancelled: this was the last callback.
    self_.reset();
    return;
  }
  if (!stream) {
    fail(timedOut_ ? platform::urlError(platform::kURLErrorTimedOut) : platform::urlErrorFromGError(error));
    return;
  }
  CLURLResponse response = CLURLResponse::fromSoupMessage(message_);
  guint status = soup_message_get_status(message_);
  const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message_), "Location");
  if (SOUP_STATUS_IS_REDIRECTION(status) && location) {
    GUri* next = g_uri_parse_relative(soup_message_get_uri(message_), location, G_URI_FLAGS_NONE, nullptr);
    if (!next || ++redirects_ > kMaxRedirects) {
      if (next) g_uri_unref(next);
      fail(platform::urlError(platform::kURLErrorHTTPTooManyRedirects));
      return;
    }
    char* text = g_uri_to_string(next);
    g_uri_unref(next);
    std::string nextURL = text ? text : "";
    g_free(text);
    if (callbacks_.willRedirect) callbacks_.willRedirect(response);
    if (!running_) return;
    // The redirect is followed unchanged.
    url_ = nextURL;
    sendRequest();
    return;
  }
  // The answer is in the headers; the body is not read.
  g_input_stream_close(stream, nullptr, nullptr);
  if (callbacks_.didReceiveResponse) callbacks_.didReceiveResponse(response);
  if (!running_) return;
  auto keep = self_;
  end();
  if (callbacks_.didFinishLoading) callbacks_.didFinishLoading();
}

void CLAppLaunchProbe::fail(const platform::Error& error) {
  auto keep = self_;
  end();
  if (callbacks_.didFailWithError) callbacks_.didFailWithError(error);
}

void CLAppLaunchProbe::end() {
  running_ = false;
  if (timeout_) platform::timers().cancel(timeout_);
  timeout_ = 0;
  self_.reset();
}

void CLAppLaunchProbe::cancel() {
  if (!running_) return;
  running_ = false;
  if (timeout_) platform::timers().cancel(timeout_);
  timeout_ = 0;
  // The pending callback still comes and lets go of the last reference.
  g_cancellable_cancel(cancellable_);
}
