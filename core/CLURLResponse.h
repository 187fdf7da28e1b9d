// A URL response as the store's readers see it, whoever loaded it: a libsoup
// message of the store session or a WebKitGTK page response. The web-page
// protocol reads its headers, its status and its cookies through the three
// operations below, which also accept responses that are not HTTP at all.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/CookieStorage.h"
#include "platform/Value.h"

typedef struct _SoupMessage SoupMessage;
typedef struct _WebKitURIResponse WebKitURIResponse;

struct CLURLResponse {
  using HeaderList = std::vector<std::pair<std::string, std::string>>;

  // The URL that answered.
  std::string url;
  // False for file: and other responses that carry no HTTP status or headers.
  bool isHTTP = false;
  int statusCode = 0;
  std::string mimeType;
  // The header fields as received, in order, repeated names included.
  HeaderList headers;

  static CLURLResponse fromSoupMessage(SoupMessage* message);
  static CLURLResponse fromWebKitResponse(WebKitURIResponse* response);

  // The first header of that name (any case), or none.
  std::optional<std::string> header(const std::string& name) const;

  // The header fields as one dictionary: a repeated name gives its values joined
  // by ", " under its first spelling. None when the response is not HTTP.
  std::optional<platform::Dictionary> allHeaderFields() const;

  // The header fields with every name that contains "vntclient" (any case) in
  // upper case, other names and all values unchanged; none when the response is
  // not HTTP. Web-page protocol headers count only when the response came from
  // the store over HTTPS: from anywhere else they are left out (and logged), so
  // no page of another site can sign a user in or start a download.
  std::optional<platform::Dictionary> allHeaderFieldsClean() const;

  // The status code; -1 for a response that is not HTTP.
  int HTTPstatusCode() const;

  // Hands the response's cookies to the shared cookie storage where that
  // storage's own policy would not have taken them (CLShouldStoreCookiesItself).
  void saveCookies() const;
};

// The rule of saveCookies. Under the always-accept policy the storage takes every
// cookie itself. Under the main-document policy it refuses cookies that reach it
// without a page, so the store's own cookies (host within the store's domain) are
// stored by hand; other hosts' cookies stay refused. Under never-accept nothing is
// stored: the user's choice stands.
bool CLShouldStoreCookiesItself(platform::CookieAcceptPolicy policy, const std::string& host,
                                const std::string& storeDomain);

// Whether protocol headers of a response from this URL are believed: HTTPS, and a
// host that is the store's HTTPS host or lies within the store's domain.
bool CLIsStoreOrigin(const std::string& url);
