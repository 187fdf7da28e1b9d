#include "platform/URL.h"

#include <glib.h>

#include <algorithm>

#include "platform/StoreSettings.h"

namespace platform {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  return out;
}

bool isPlainHost(std::string_view host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return g_ascii_isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':';
  });
}

bool sameOrigin(const URL& a, const URL& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
  std::string copy(text);
  if (copy.find('\0') != std::string::npos) return std::nullopt;
  // Escapes stay as they are: a path is compared as written, and an escaped host
  // is refused below rather than decoded into something else.
  GUri* uri = g_uri_parse(copy.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  URL u;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  u.scheme_ = scheme ? lower(scheme) : "";
  u.host_ = host ? lower(host) : "";
  u.path_ = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
  u.hasUserInfo_ = g_uri_get_userinfo(uri) != nullptr;
  u.isOrigin_ = !u.hasUserInfo_ && u.path_.empty() && !g_uri_get_query(uri) && !g_uri_get_fragment(uri);
  int port = g_uri_get_port(uri);
  g_uri_unref(uri);
  if (u.scheme_.empty() || !isPlainHost(u.host_)) return std::nullopt;
  u.port_ = port > 0 ? port : defaultPortOfScheme(u.scheme_);
  u.text_ = std::move(copy);
  return u;
}

int defaultPortOfScheme(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return -1;
}

bool hostWithinDomain(std::string_view host, std::string_view domain) {
  std::string h = lower(host), d = lower(domain);
  if (!d.empty() && d.front() == '.') d.erase(0, 1);
  if (h.empty() || d.empty()) return false;
  if (h == d) return true;
  return h.size() > d.size() && h.ends_with(d) && h[h.size() - d.size() - 1] == '.';
}

bool isStoreHost(const URL& url) {
  if (!url.isHTTPOrHTTPS() || url.hasUserInfo()) return false;
  for (const std::string& base : {storeHTTPSBase(), storeHTTPBase()})
    if (std::optional<URL> b = URL::parse(base); b && sameOrigin(url, *b)) return true;
  return url.port() == defaultPortOfScheme(url.scheme()) && hostWithinDomain(url.host(), storeDomain());
}

bool isStoreHost(std::string_view url) {
  std::optional<URL> u = URL::parse(url);
  return u && isStoreHost(*u);
}

}  // namespace platform
