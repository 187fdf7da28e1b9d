#include "core/CLURLResponse.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>

#include "platform/Log.h"
#include "platform/StoreSettings.h"

namespace {

std::string lowercase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string uppercase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

bool isProtocolHeaderName(const std::string& name) { return lowercase(name).find("vntclient") != std::string::npos; }

void readSoupHeaders(SoupMessageHeaders* headers, CLURLResponse::HeaderList& out) {
  if (!headers) return;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) out.emplace_back(name, value ? value : "");
}

struct ParsedURL {
  std::string scheme, host;
};

ParsedURL parseURL(const std::string& url) {
  ParsedURL p;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return p;
  if (const char* s = g_uri_get_scheme(uri)) p.scheme = lowercase(s);
  if (const char* h = g_uri_get_host(uri)) p.host = lowercase(h);
  g_uri_unref(uri);
  return p;
}

}  // namespace

CLURLResponse CLURLResponse::fromSoupMessage(SoupMessage* message) {
  CLURLResponse r;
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

CLURLResponse CLURLResponse::fromWebKitResponse(WebKitURIResponse* response) {
  CLURLResponse r;
  if (!response) return r;
  if (const char* uri = webkit_uri_response_get_uri(response)) r.url = uri;
  if (const char* type = webkit_uri_response_get_mime_type(response)) r.mimeType = type;
  // WebKit gives file: and data: responses no header dictionary.
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  ParsedURL u = parseURL(r.url);
  r.isHTTP = headers && (u.scheme == "http" || u.scheme == "https");
  if (r.isHTTP) {
    r.statusCode = static_cast<int>(webkit_uri_response_get_status_code(response));
    readSoupHeaders(headers, r.headers);
  }
  return r;
}

std::optional<std::string> CLURLResponse::header(const std::string& name) const {
  std::string wanted = lowercase(name);
  for (const auto& [n, v] : headers)
    if (lowercase(n) == wanted) return v;
  return std::nullopt;
}

std::optional<platform::Dictionary> CLURLResponse::allHeaderFields() const {
  if (!isHTTP) return std::nullopt;
  platform::Dictionary d;
  std::vector<std::string> spellings;  // first spelling of each name, by lower-case form
  std::vector<std::string> lowered;
  for (const auto& [n, v] : headers) {
    std::string l = lowercase(n);
    auto it = std::find(lowered.begin(), lowered.end(), l);
    if (it == lowered.end()) {
      lowered.push_back(l);
      spellings.push_back(n);
      d.set(n, v);
    } else {
      const std::string& key = spellings[static_cast<size_t>(it - lowered.begin())];
      d.set(key, d.get(key).toString() + ", " + v);
    }
  }
  return d;
}

std::optional<platform::Dictionary> CLURLResponse::allHeaderFieldsClean() const {
  std::optional<platform::Dictionary> all = allHeaderFields();
  if (!all) return std::nullopt;
  bool trusted = CLIsStoreOrigin(url);
  bool dropped = false;
  platform::Dictionary clean;
  for (const auto& [name, value] : *all) {
    if (!isProtocolHeaderName(name)) {
      clean.set(name, value);
    } else if (trusted) {
      // Names that differ only in case collapse here; the last one wins.
      clean.set(uppercase(name), value);
    } else {
      dropped = true;
    }
  }
  if (dropped) CLLog("Ignoring web-page protocol headers of a response from %@", url);
  return clean;
}

int CLURLResponse::HTTPstatusCode() const { return isHTTP ? statusCode : -1; }

bool CLShouldStoreCookiesItself(platform::CookieAcceptPolicy policy, const std::string& host,
                                const std::string& storeDomain) {
  switch (policy) {
    case platform::CookieAcceptPolicy::OnlyFromMainDocumentDomain:
      return platform::hostWithinDomain(host, storeDomain);
    case platform::CookieAcceptPolicy::Always:
    case platform::CookieAcceptPolicy::Never:
      return false;
  }
  return false;
}

void CLURLResponse::saveCookies() const {
  if (!isHTTP) return;
  platform::CookieStorage& storage = platform::CookieStorage::shared();
  if (!CLShouldStoreCookiesItself(storage.acceptPolicy(), parseURL(url).host, platform::storeDomain())) return;
  std::vector<std::string> values;
  for (const auto& [n, v] : headers)
    if (lowercase(n) == "set-cookie") values.push_back(v);
  for (SoupCookie* c : platform::CookieStorage::cookiesFromSetCookieHeaders(values, url)) {
    storage.setCookie(c);
    soup_cookie_free(c);
  }
}

bool CLIsStoreOrigin(const std::string& url) {
  ParsedURL u = parseURL(url);
  if (u.scheme != "https" || u.host.empty()) return false;
  if (u.host == parseURL(platform::storeHTTPSBase()).host) return true;
  return platform::hostWithinDomain(u.host, platform::storeDomain());
}
