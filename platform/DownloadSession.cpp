#include "platform/DownloadSession.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <strings.h>

#include "platform/Assert.h"
#include "platform/CookieStorage.h"
#include "platform/ExtraCertificates.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/ProcessState.h"

namespace platform {

namespace {

constexpr gsize kReadBlock = 64 * 1024;

SoupSession* gSession = nullptr;
unsigned gTimeout = DownloadSession::kTimeoutSeconds;

// The standard time-out, and nothing left running.
const ProcessStateReset kReset([] {
  gTimeout = DownloadSession::kTimeoutSeconds;
  if (gSession) {
    soup_session_abort(gSession);
    soup_session_set_timeout(gSession, gTimeout);
  }
});

}  // namespace

std::string HTTPResponse::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return "";
}

SoupSession* DownloadSession::shared() {
  CL_ASSERT_MAIN_THREAD();
  if (!gSession) {
    gSession = soup_session_new_with_options("max-conns", kMaxConnections, "max-conns-per-host",
                                             kMaxConnectionsPerHost, "timeout", gTimeout, "idle-timeout", 60,
                                             nullptr);
    soup_session_remove_feature_by_type(gSession, SOUP_TYPE_CONTENT_DECODER);
    soup_session_remove_feature_by_type(gSession, SOUP_TYPE_CONTENT_SNIFFER);
    soup_session_set_user_agent(gSession, nullptr);
    // A sign-in on a store page counts for the store's download path too.
    soup_session_add_feature(gSession, SOUP_SESSION_FEATURE(CookieStorage::shared().jar()));
  }
  return gSession;
}

void DownloadSession::setTimeoutForTesting(unsigned seconds) {
  gTimeout = seconds ? seconds : kTimeoutSeconds;
  if (gSession) soup_session_set_timeout(gSession, gTimeout);
}

// Everything the asynchronous steps need. Each step holds a reference, so the
// state outlives a request object that was let go mid-way.
struct DownloadRequest::State {
  DownloadRequest::Handlers handlers;
  SoupMessage* message = nullptr;
  GCancellable* cancellable = nullptr;
  GInputStream* stream = nullptr;
  bool done = false;  // finished, failed or cancelled: no handler runs any more

  ~State() {
    if (stream) g_object_unref(stream);
    if (cancellable) g_object_unref(cancellable);
    if (message) g_object_unref(message);
  }
};

namespace {

using StatePtr = std::shared_ptr<DownloadRequest::State>;

void readNext(const StatePtr& state);

void failWith(const StatePtr& state, const Error& e) {
  state->done = true;
  if (state->cancellable) g_cancellable_cancel(state->cancellable);
  auto handler = state->handlers.fail;
  if (handler) logExceptions("A download's failure handler", [&] { handler(e); });
}

void fail(const StatePtr& state, GError* error) {
  bool ours = state->done || isCancellation(error);
  Error e = urlErrorFromGError(error);
  g_error_free(error);
  if (ours) return;
  failWith(state, e);
}

// Runs one of the request's handlers from a libsoup callback. What it throws
// ends this exchange as a failure, and the program goes on.
template <class F>
void runHandler(const StatePtr& state, F&& handler) {
  std::string what;
  try {
    handler();
    return;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown error";
  }
  log("A download's answer could not be handled: %s", what);
  if (state->done) return;
  Error e = urlError(kURLErrorBadServerResponse);
  e.failureReason = "The answer could not be handled: " + what;
  failWith(state, e);
}

void readFinished_cb(GObject* source, GAsyncResult* result, gpointer data) {
  StatePtr state = std::move(*static_cast<StatePtr*>(data));
  delete static_cast<StatePtr*>(data);
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (!bytes) {
    fail(state, error);
    return;
  }
  if (state->done) {
    g_bytes_unref(bytes);
    return;
  }
  gsize length = 0;
  const auto* p = static_cast<const uint8_t*>(g_bytes_get_data(bytes, &length));
  if (length == 0) {
    g_bytes_unref(bytes);
    state->done = true;
    g_input_stream_close_async(state->stream, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    if (state->handlers.finish)
      logExceptions("A download's finish handler", [&] { state->handlers.finish(); });
    return;
  }
  if (state->handlers.data) runHandler(state, [&] { state->handlers.data(p, length); });
  g_bytes_unref(bytes);
  if (!state->done) readNext(state);
}

void readNext(const StatePtr& state) {
  g_input_stream_read_bytes_async(state->stream, kReadBlock, G_PRIORITY_DEFAULT, state->cancellable,
                                  readFinished_cb, new StatePtr(state));
}

void sendFinished_cb(GObject* source, GAsyncResult* result, gpointer data) {
  StatePtr state = std::move(*static_cast<StatePtr*>(data));
  delete static_cast<StatePtr*>(data);
  GError* error = nullptr;
  GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  if (!stream) {
    fail(state, error);
    return;
  }
  state->stream = stream;
  if (state->done) return;

  HTTPResponse response;
  response.status = static_cast<int>(soup_message_get_status(state->message));
  SoupMessageHeaders* headers = soup_message_get_response_headers(state->message);
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    // A length beyond the signed range reads as none at all.
    goffset length = soup_message_headers_get_content_length(headers);
    response.contentLength = length >= 0 ? static_cast<int64_t>(length) : -1;
  }
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) response.headers.emplace_back(name, value);
  char* url = g_uri_to_string(soup_message_get_uri(state->message));
  response.url = url;
  g_free(url);

  if (state->handlers.response) runHandler(state, [&] { state->handlers.response(response); });
  if (!state->done) readNext(state);
}

}  // namespace

std::shared_ptr<DownloadRequest> DownloadRequest::start(const std::string& url, Options options, Handlers handlers) {
  CL_ASSERT_MAIN_THREAD();
  std::shared_ptr<DownloadRequest> request(new DownloadRequest);
  auto state = std::make_shared<State>();
  state->handlers = std::move(handlers);
  request->state_ = state;

  state->message = soup_message_new(options.method.c_str(), url.c_str());
  if (!state->message) {
    // Reported like any other failure: later, on the main loop.
    state->done = true;
    auto failHandler = state->handlers.fail;
    std::weak_ptr<State> weak = state;
    postToMain([weak, failHandler] {
      if (weak.lock() && failHandler) failHandler(urlError(kURLErrorBadURL));
    });
    return request;
  }
  SoupMessageHeaders* headers = soup_message_get_request_headers(state->message);
  for (const auto& [k, v] : options.headers) soup_message_headers_replace(headers, k.c_str(), v.c_str());
  if (!options.followRedirects) soup_message_add_flags(state->message, SOUP_MESSAGE_NO_REDIRECT);
  trustExtraCertificates(state->message);
  state->cancellable = g_cancellable_new();
  soup_session_send_async(DownloadSession::shared(), state->message, G_PRIORITY_DEFAULT, state->cancellable,
                          sendFinished_cb, new StatePtr(state));
  return request;
}

DownloadRequest::~DownloadRequest() { cancel(); }

void DownloadRequest::cancel() {
  if (!state_ || state_->done) return;
  state_->done = true;
  if (state_->cancellable) g_cancellable_cancel(state_->cancellable);
}

bool DownloadRequest::isRunning() const { return state_ && !state_->done; }

}  // namespace platform
