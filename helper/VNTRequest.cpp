#include "helper/VNTRequest.h"

#include <libsoup/soup.h>

#include <deque>

#include "platform/Assert.h"
#include "platform/MainThread.h"
#include "platform/StoreSession.h"
#include "platform/StoreSettings.h"
#include "platform/Timers.h"

struct VNTRequest::State {
  Done done;
  size_t maxBytes = 0;
  SoupMessage* message = nullptr;
  GInputStream* stream = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  platform::TimerId timeout = 0;
  platform::Data body;
  bool ended = false;      // the network side is done
  bool delivered = false;  // the answer was handed over, or will never be

  ~State() {
    if (stream) g_object_unref(stream);
    if (message) g_object_unref(message);
    g_object_unref(cancellable);
  }
};

namespace {

using StatePtr = std::shared_ptr<VNTRequest::State>;

// Ends the request once: the time-out goes, and the answer is handed over on a
// later pass of the loop (so a caller never hears it inside its own call),
// unless the request is cancelled before then.
void finish(const StatePtr& s, std::optional<platform::Data> result) {
  if (s->ended) return;
  s->ended = true;
  if (s->timeout) platform::timers().cancel(s->timeout);
  s->timeout = 0;
  g_cancellable_cancel(s->cancellable);
  platform::postToMain([s, result = std::move(result)] {
    if (s->delivered) return;
    s->delivered = true;
    VNTRequest::Done done = std::move(s->done);
    s->done = nullptr;
    if (done) done(result);
  });
}

constexpr gsize kChunk = 64 * 1024;

void readChunk(StatePtr s);

void chunkRead(GObject* source, GAsyncResult* result, gpointer data) {
  auto* holder = static_cast<StatePtr*>(data);
  StatePtr s = *holder;
  delete holder;
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (error) g_error_free(error);
  if (s->ended) {
    if (bytes) g_bytes_unref(bytes);
    return;
  }
  if (!bytes) return finish(s, std::nullopt);
  gsize size = 0;
  const auto* p = static_cast<const uint8_t*>(g_bytes_get_data(bytes, &size));
  if (size == 0) {
    g_bytes_unref(bytes);
    return finish(s, std::move(s->body));
  }
  if (s->body.size() + size > s->maxBytes) {
    g_bytes_unref(bytes);
    return finish(s, std::nullopt);
  }
  s->body.insert(s->body.end(), p, p + size);
  g_bytes_unref(bytes);
  readChunk(std::move(s));
}

void readChunk(StatePtr s) {
  g_input_stream_read_bytes_async(s->stream, kChunk, G_PRIORITY_DEFAULT, s->cancellable, chunkRead,
                                  new StatePtr(s));
}

void sent(GObject* source, GAsyncResult* result, gpointer data) {
  auto* holder = static_cast<StatePtr*>(data);
  StatePtr s = *holder;
  delete holder;
  GError* error = nullptr;
  GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  if (error) g_error_free(error);
  if (s->ended) {
    if (stream) g_object_unref(stream);
    return;
  }
  if (!stream) return finish(s, std::nullopt);
  s->stream = stream;
  guint status = soup_message_get_status(s->message);
  if (status < 200 || status > 299) return finish(s, std::nullopt);
  goffset length = soup_message_headers_get_content_length(soup_message_get_response_headers(s->message));
  if (length > 0 && static_cast<guint64>(length) > s->maxBytes) return finish(s, std::nullopt);
  readChunk(std::move(s));
}

}  // namespace

bool VNTIsWebURL(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  bool ok = false;
  if (const char* scheme = g_uri_get_scheme(uri)) {
    const char* host = g_uri_get_host(uri);
    ok = (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) && host && *host;
  }
  g_uri_unref(uri);
  return ok;
}

std::shared_ptr<VNTRequest> VNTRequest::get(const std::string& url, Done done, size_t maxBytes) {
  CL_ASSERT_MAIN_THREAD();
  auto state = std::make_shared<State>();
  state->done = std::move(done);
  state->maxBytes = maxBytes;
  auto request = std::shared_ptr<VNTRequest>(new VNTRequest(state));
  if (!VNTIsWebURL(url) || !(state->message = soup_message_new(SOUP_METHOD_GET, url.c_str()))) {
    finish(state, std::nullopt);
    return request;
  }
  std::weak_ptr<State> weak = state;
  state->timeout = platform::timers().schedule(kTimeoutSeconds, false, [weak] {
    if (auto s = weak.lock()) {
      s->timeout = 0;
      finish(s, std::nullopt);
    }
  });
  soup_session_send_async(platform::StoreSession::imageSession(), state->message, G_PRIORITY_DEFAULT,
                          state->cancellable, sent, new StatePtr(state));
  return request;
}

VNTRequest::~VNTRequest() { cancel(); }

void VNTRequest::cancel() {
  if (!state_ || state_->delivered) return;
  state_->delivered = true;
  state_->done = nullptr;
  finish(state_, std::nullopt);
}

bool VNTRequest::isRunning() const { return state_ && !state_->delivered; }

namespace {

struct ReportQueue {
  std::deque<std::string> waiting;
  std::shared_ptr<VNTRequest> current;
};

ReportQueue& reports() {
  static ReportQueue q;
  return q;
}

void sendNextReport() {
  ReportQueue& q = reports();
  if ((q.current && q.current->isRunning()) || q.waiting.empty()) return;
  std::string url = std::move(q.waiting.front());
  q.waiting.pop_front();
  q.current = VNTRequest::get(url, [](const std::optional<platform::Data>&) { sendNextReport(); });
}

}  // namespace

void VNTSendReport(const std::string& word) {
  CL_ASSERT_MAIN_THREAD();
  reports().waiting.push_back(platform::storeHTTPBase() + "/api_clientapp/xhelper.php?" + word);
  sendNextReport();
}
