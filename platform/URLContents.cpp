#include "platform/URLContents.h"

#include <glib.h>
#include <libsoup/soup.h>

#include "platform/ExtraCertificates.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

namespace platform {

std::optional<Data> dataWithContentsOfURL(const std::string& url, unsigned timeoutSeconds) {
  if (url.rfind("file://", 0) == 0 || url.rfind("/", 0) == 0) {
    std::string path = url;
    if (url.rfind("file://", 0) == 0) {
      char* p = g_filename_from_uri(url.c_str(), nullptr, nullptr);
      if (!p) return std::nullopt;
      path = p;
      g_free(p);
    }
    return readFileBytes(path);
  }
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return std::nullopt;
  SoupMessage* message = soup_message_new("GET", url.c_str());
  if (!message) return std::nullopt;
  trustExtraCertificates(message);
  // A session of its own: a synchronous read must not wait behind, or run the
  // callbacks of, the shared sessions' asynchronous work.
  SoupSession* session = soup_session_new_with_options("timeout", timeoutSeconds, "idle-timeout", timeoutSeconds,
                                                       nullptr);
  GError* error = nullptr;
  GBytes* bytes = soup_session_send_and_read(session, message, nullptr, &error);
  std::optional<Data> out;
  guint status = soup_message_get_status(message);
  if (!bytes) {
    CLLog("Could not read %@: %@", url, std::string(error ? error->message : "unknown error"));
  } else if (status < 200 || status > 299) {
    CLLog("Could not read %@: HTTP status %d", url, static_cast<int>(status));
  } else {
    gsize size = 0;
    auto* p = static_cast<const uint8_t*>(g_bytes_get_data(bytes, &size));
    out = Data(p, p + size);
  }
  if (bytes) g_bytes_unref(bytes);
  if (error) g_error_free(error);
  g_object_unref(message);
  g_object_unref(session);
  return out;
}

std::optional<Value> propertyListWithContentsOfURL(const std::string& url, unsigned timeoutSeconds) {
  auto data = dataWithContentsOfURL(url, timeoutSeconds);
  if (!data || data->empty()) return std::nullopt;
  return parsePropertyList(data->data(), data->size());
}

}  // namespace platform
