#include "platform/URLResponse.h"

#include <libsoup/soup.h>
#include <strings.h>

namespace platform {

namespace {

void readSoupHeaders(SoupMessageHeaders* headers, URLResponse::HeaderList& out) {
  if (!headers) return;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) out.emplace_back(name, value ? value : "");
}

}  // namespace

URLResponse URLResponse::fromSoupMessage(SoupMessage* message) {
  URLResponse r;
  if (!message) return r;
  if (GUri* uri = soup_message_get_uri(message)) {
    char* text = g_uri_to_string(uri);
    r.url = text ? text : "";
    g_free(text);
  }
  r.isHTTP = true;
  r.statusCode = static_cast<int>(soup_message_get_status(message));
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  readSoupHeaders(headers, r.headers);
  if (const char* type = soup_message_headers_get_content_type(headers, nullptr)) r.mimeType = type;
  return r;
}

URLResponse URLResponse::fromPageLoad(std::string url, std::string mimeType, int statusCode,
                                      SoupMessageHeaders* headers) {
  URLResponse r;
  r.url = std::move(url);
  r.mimeType = std::move(mimeType);
  const char* scheme = g_uri_peek_scheme(r.url.c_str());  // lower case, interned
  r.isHTTP = headers && scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https"));
  if (r.isHTTP) {
    r.statusCode = statusCode;
    readSoupHeaders(headers, r.headers);
  }
  return r;
}

std::optional<std::string> URLResponse::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
  return std::nullopt;
}

}  // namespace platform
