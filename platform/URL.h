// One reading of a URL for every rule that looks at its parts (whose host a
// cookie, a header, a User-Agent or a certificate may be trusted for), so the
// rules cannot differ in how they split a URL or in upper and lower case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class URL {
 public:
  // An absolute URL with a scheme and a host; nothing otherwise. A host that is
  // not a plain name or address (letters, digits, ".", "-", "_", and ":" of an
  // IPv6 address) is refused too: what another parser (a web engine) makes of a
  // "\" or an escape in a host is not ours to guess.
  static std::optional<URL> parse(std::string_view text);

  const std::string& text() const { return text_; }
  const std::string& scheme() const { return scheme_; }  // lower case
  const std::string& host() const { return host_; }      // lower case; IPv6 without brackets
  // The port given, else the scheme's own (80 for http, 443 for https); -1 when
  // neither is known.
  int port() const { return port_; }
  // As written, escapes kept; "" when the URL has none.
  const std::string& path() const { return path_; }
  bool hasUserInfo() const { return hasUserInfo_; }
  // Only a scheme, a host and maybe a port, as in an "Origin" header: no user
  // information, path, query or fragment.
  bool isOrigin() const { return isOrigin_; }
  bool isHTTPOrHTTPS() const { return scheme_ == "http" || scheme_ == "https"; }

 private:
  URL() = default;
  std::string text_, scheme_, host_, path_;
  int port_ = -1;
  bool hasUserInfo_ = false;
  bool isOrigin_ = false;
};

// The port a scheme uses when a URL names none: 80 for http, 443 for https, -1
// for any other.
int defaultPortOfScheme(std::string_view scheme);

// Whether `host` is `domain` or lies under it at a dot ("a.b.example" within
// "b.example", "evilb.example" not). Case-insensitive; a leading "." on the
// domain is ignored; an empty host or domain is never within.
bool hostWithinDomain(std::string_view host, std::string_view domain);

// Whether a URL is on the store, the one rule for every decision that trusts the
// store: http or https, no user name or password in it, and either the origin
// (scheme, host and port) of one of the store's two base addresses, or a host
// within the store domain (StoreSettings.h) on its scheme's own port.
bool isStoreHost(const URL& url);
// The same for URL text; false for text that does not parse.
bool isStoreHost(std::string_view url);

}  // namespace platform
