#include "shell/CLUpdateCheck.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <map>

#include "platform/Assert.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/StoreSession.h"
#include "platform/StoreSettings.h"
#include "platform/Strings.h"
#include "platform/URL.h"
#include "platform/URLError.h"
#include "platform/Workspace.h"
#include "shell/CLSoftwareUpdater.h"

namespace {

constexpr const char* kFeedRoot = "clientupdate";
constexpr size_t kReadChunk = 8192;

std::string trimmed(const std::string& s) {
  const char* space = " \t\r\n";
  size_t first = s.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

struct FeedReading {
  int depth = 0;
  bool rootSeen = false;
  std::string field;  // the item field being read, "" for any other element
  std::map<std::string, std::string> values;
};

void feedStart(GMarkupParseContext*, const gchar* name, const gchar**, const gchar**, gpointer data, GError** error) {
  auto* r = static_cast<FeedReading*>(data);
  if (r->depth == 0) {
    if (std::string_view(name) != kFeedRoot) {
      g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_UNKNOWN_ELEMENT, "not a client update feed");
      return;
    }
    r->rootSeen = true;
  } else if (r->depth == 1) {
    std::string_view n(name);
    r->field = n == "version" || n == "shortVersion" || n == "page" ? std::string(n) : "";
    // A field given twice keeps its first value.
    if (!r->field.empty() && r->values.count(r->field)) r->field = "-";
  }
  ++r->depth;
}

void feedEnd(GMarkupParseContext*, const gchar*, gpointer data, GError**) {
  auto* r = static_cast<FeedReading*>(data);
  --r->depth;
  if (r->depth == 1) r->field.clear();
}

void feedText(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
  auto* r = static_cast<FeedReading*>(data);
  if (r->depth == 2 && !r->field.empty() && r->field != "-") r->values[r->field].append(text, length);
}

bool plainText(const std::string& s) {
  return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

std::optional<CLUpdateItem> CLParseUpdateFeed(std::string_view text) {
  FeedReading reading;
  GMarkupParser parser = {feedStart, feedEnd, feedText, nullptr, nullptr};
  GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_PREFIX_ERROR_POSITION, &reading, nullptr);
  GError* error = nullptr;
  bool ok = g_markup_parse_context_parse(context, text.data(), static_cast<gssize>(text.size()), &error) &&
            g_markup_parse_context_end_parse(context, &error);
  g_markup_parse_context_free(context);
  if (error) g_error_free(error);
  if (!ok || !reading.rootSeen) return std::nullopt;

  CLUpdateItem item;
  item.version = trimmed(reading.values["version"]);
  item.shortVersion = trimmed(reading.values["shortVersion"]);
  item.page = trimmed(reading.values["page"]);
  if (item.version.empty() || !plainText(item.version) || !plainText(item.shortVersion) || !plainText(item.page))
    return std::nullopt;
  if (item.shortVersion.empty()) item.shortVersion = item.version;
  return item;
}

// ---- The check ----

CLUpdateCheck::CLUpdateCheck(Comparator comparator, Ended ended)
    : comparator_(std::move(comparator)), ended_(std::move(ended)) {}

CLUpdateCheck::~CLUpdateCheck() {
  if (stream_) g_object_unref(stream_);
  if (message_) g_object_unref(message_);
  if (cancellable_) g_object_unref(cancellable_);
}

std::string CLUpdateCheck::feedURL() {
  const std::string& set = CLSoftwareUpdater::sharedUpdater().feedURL();
  return set.empty() ? platform::storeHTTPSBase() + CLSoftwareUpdater::kFeedPath : set;
}

std::shared_ptr<CLUpdateCheck> CLUpdateCheck::checkInBackground(Comparator comparator, Ended ended) {
  CL_ASSERT_MAIN_THREAD();
  std::shared_ptr<CLUpdateCheck> check(new CLUpdateCheck(std::move(comparator), std::move(ended)));
  check->self_ = check;
  check->running_ = true;
  check->cancellable_ = g_cancellable_new();
  check->start();
  return std::shared_ptr<CLUpdateCheck>(check.get(), [check](CLUpdateCheck*) { check->cancel(); });
}

void CLUpdateCheck::start() {
  const std::string url = feedURL();
  message_ = platform::StoreSession::newMessage(SOUP_METHOD_GET, url);
  if (!message_) {
    // The caller hears the outcome on a later pass, as for any other ending.
    platform::postToMain([self = self_, url] { self->fail("the feed address " + url + " is not a URL"); });
    return;
  }
  soup_session_send_async(platform::StoreSession::shared(), message_, G_PRIORITY_DEFAULT, cancellable_,
                          reinterpret_cast<GAsyncReadyCallback>(&CLUpdateCheck::sent_cb), this);
}

void CLUpdateCheck::sent_cb(void* source, void* result, void* data) {
  auto* check = static_cast<CLUpdateCheck*>(data);
  auto keep = check->self_;
  GError* error = nullptr;
  GInputStream* stream =
      soup_session_send_finish(static_cast<SoupSession*>(source), static_cast<GAsyncResult*>(result), &error);
  if (!check->running_) {
    if (stream) g_object_unref(stream);
    if (error) g_error_free(error);
    check->self_.reset();
    return;
  }
  if (!stream) {
    std::string why = platform::urlErrorFromGError(error).localizedDescription;
    if (error) g_error_free(error);
    check->fail(why);
    return;
  }
  check->stream_ = stream;
  guint status = soup_message_get_status(check->message_);
  if (!SOUP_STATUS_IS_SUCCESSFUL(status)) {
    check->fail(platform::format("the store answered %u", status));
    return;
  }
  check->readMore();
}

void CLUpdateCheck::readMore() {
  g_input_stream_read_bytes_async(stream_, kReadChunk, G_PRIORITY_DEFAULT, cancellable_,
                                  reinterpret_cast<GAsyncReadyCallback>(&CLUpdateCheck::read_cb), this);
}

void CLUpdateCheck::read_cb(void* source, void* result, void* data) {
  auto* check = static_cast<CLUpdateCheck*>(data);
  auto keep = check->self_;
  GError* error = nullptr;
  GBytes* bytes =
      g_input_stream_read_bytes_finish(static_cast<GInputStream*>(source), static_cast<GAsyncResult*>(result), &error);
  if (!check->running_) {
    if (bytes) g_bytes_unref(bytes);
    if (error) g_error_free(error);
    check->self_.reset();
    return;
  }
  if (!bytes) {
    std::string why = platform::urlErrorFromGError(error).localizedDescription;
    if (error) g_error_free(error);
    check->fail(why);
    return;
  }
  gsize size = 0;
  const auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  if (size > 0) check->body_.append(p, size);
  g_bytes_unref(bytes);
  if (check->body_.size() > kMaxFeedBytes) {
    check->fail("the feed is larger than it may be");
    return;
  }
  if (size > 0) {
    check->readMore();
    return;
  }
  std::optional<CLUpdateItem> item = CLParseUpdateFeed(check->body_);
  if (!item) {
    check->fail("the feed is not in the client's update format");
    return;
  }
  int order = check->comparator_ ? check->comparator_(VH_VERSION, item->version) : 0;
  check->finish(order < 0 ? Outcome::Found : Outcome::NotFound, item);
}

void CLUpdateCheck::fail(const std::string& why) {
  CLLog("The update check failed: %@", why);
  finish(Outcome::Failed, std::nullopt);
}

void CLUpdateCheck::finish(Outcome outcome, const std::optional<CLUpdateItem>& item) {
  if (!running_) return;
  running_ = false;
  auto keep = self_;
  self_.reset();
  if (ended_) ended_(outcome, item ? &*item : nullptr);
  platform::NotificationCenter::defaultCenter().post(CLSoftwareUpdater::kDidFinishUpdateCycleNotification);
}

void CLUpdateCheck::cancel() {
  if (!running_) return;
  running_ = false;
  // A pending callback still comes and lets go of the last reference; with
  // nothing pending, the reference goes now.
  g_cancellable_cancel(cancellable_);
  if (!message_) self_.reset();
}

// ---- What a found update offers ----

platform::AlertContent CLUpdateFoundAlert(const CLUpdateItem& item) {
  platform::AlertContent content;
  content.title = CLLocalizedString("A New Version of Varnholt Is Available", "Alerts");
  content.message = platform::format(
      CLLocalizedString("Varnholt %@ is available; you are running version %@. Would you like to download it now?",
                        "Alerts"),
      item.shortVersion, VH_VERSION);
  content.defaultButton = CLLocalizedString("Download", "Alerts");
  content.alternateButton = CLLocalizedString("Later", "Alerts");
  return content;
}

bool CLOpenPageInBrowser(const std::string& url) {
  std::optional<platform::URL> parsed = platform::URL::parse(url);
  if (!parsed || !parsed->isHTTPOrHTTPS() || parsed->hasUserInfo()) {
    CLLog("Not opening %@ in the browser: it is no web page", url);
    return false;
  }
  CLLog("Opening %@ in the browser", url);
  std::string error;
  if (!platform::Workspace::openURL(url, &error)) {
    CLLog("Could not open %@: %@", url, error);
    return false;
  }
  return true;
}
