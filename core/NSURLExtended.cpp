#include "core/NSURLExtended.h"

#include <glib.h>

#include <optional>
#include <string>

namespace NSURLExtended {

namespace {

struct Parts {
  std::optional<std::string> scheme, host, path, query;
  int port = -1;
};

std::optional<std::string> opt(const char* s) {
  return s ? std::optional<std::string>(s) : std::nullopt;
}

std::optional<Parts> parse(std::string_view text) {
  std::string s(text);
  GUri* uri = g_uri_parse(s.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), nullptr);
  if (!uri) return std::nullopt;
  Parts p;
  p.scheme = opt(g_uri_get_scheme(uri));
  p.host = opt(g_uri_get_host(uri));
  const char* path = g_uri_get_path(uri);
  if (path && *path) p.path = path;
  p.query = opt(g_uri_get_query(uri));
  p.port = g_uri_get_port(uri);
  g_uri_unref(uri);
  return p;
}

bool equalIgnoringCase(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return g_ascii_strcasecmp(a->c_str(), b->c_str()) == 0;
}

}  // namespace

bool isEquivalent(std::string_view a, std::string_view b) {
  if (a == b) return true;
  auto pa = parse(a), pb = parse(b);
  if (!pa || !pb) return false;
  return equalIgnoringCase(pa->scheme, pb->scheme) && equalIgnoringCase(pa->host, pb->host) &&
         pa->path == pb->path && pa->port == pb->port && pa->query == pb->query;
}

}  // namespace NSURLExtended
