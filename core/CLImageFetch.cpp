#include "core/CLImageFetch.h"

#include <libsoup/soup.h>

#include "core/XAPISessions.h"
#include "platform/Assert.h"

struct CLImageFetch::State {
  Done done;
  SoupMessage* message = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  bool ended = false;
  ~State() {
    if (message) g_object_unref(message);
    g_object_unref(cancellable);
  }
};

namespace {

void sent_cb(GObject* source, GAsyncResult* result, gpointer data) {
  auto* holder = static_cast<std::shared_ptr<CLImageFetch::State>*>(data);
  std::shared_ptr<CLImageFetch::State> s = *holder;
  delete holder;
  GError* error = nullptr;
  GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  CLImageFetch::Result r;
  if (body) {
    r.ok = true;
    r.status = static_cast<int>(soup_message_get_status(s->message));
    gsize size = 0;
    const auto* bytes = static_cast<const uint8_t*>(g_bytes_get_data(body, &size));
    if (size) r.body.assign(bytes, bytes + size);
    g_bytes_unref(body);
  } else {
    r.error = platform::urlErrorFromGError(error);
  }
  if (GUri* uri = soup_message_get_uri(s->message)) {
    char* text = g_uri_to_string(uri);
    r.url = text ? text : "";
    g_free(text);
  }
  bool cancelled = error && platform::isCancellation(error);
  if (error) g_error_free(error);
  if (s->ended || cancelled) return;
  s->ended = true;
  CLImageFetch::Done done = std::move(s->done);
  if (done) done(r);
}

}  // namespace

std::shared_ptr<CLImageFetch> CLImageFetch::start(const std::string& url, Done done) {
  CL_ASSERT_MAIN_THREAD();
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return nullptr;
  std::string scheme;
  if (const char* sc = g_uri_get_scheme(uri)) {
    gchar* lower = g_ascii_strdown(sc, -1);
    scheme = lower;
    g_free(lower);
  }
  bool web = (scheme == "http" || scheme == "https") && g_uri_get_host(uri) && *g_uri_get_host(uri);
  if (!web) {
    g_uri_unref(uri);
    return nullptr;
  }
  auto state = std::make_shared<State>();
  state->done = std::move(done);
  state->message = soup_message_new_from_uri(SOUP_METHOD_GET, uri);
  g_uri_unref(uri);
  XAPIPrepareMessage(state->message);
  soup_session_send_and_read_async(XAPIImageSession(), state->message, G_PRIORITY_DEFAULT, state->cancellable,
                                   sent_cb, new std::shared_ptr<State>(state));
  return std::shared_ptr<CLImageFetch>(new CLImageFetch(state));
}

CLImageFetch::~CLImageFetch() { cancel(); }

void CLImageFetch::cancel() {
  if (!state_ || state_->ended) return;
  state_->ended = true;
  state_->done = nullptr;
  g_cancellable_cancel(state_->cancellable);
}

bool CLImageFetch::isRunning() const { return state_ && !state_->ended; }
