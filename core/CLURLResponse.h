// A URL response as the store's readers see it, whoever loaded it: a libsoup
// message of the store session or a web view's page load (platform::URLResponse
// holds what was received). The web-page protocol reads its headers, its status
// and its cookies through the three operations below, which also accept
// responses that are not HTTP at all.
#pragma once

#include <optional>
#include <string>

#include "platform/CookieStorage.h"
#include "platform/URLResponse.h"
#include "platform/Value.h"

struct CLURLResponse : platform::URLResponse {
  CLURLResponse() = default;
  CLURLResponse(platform::URLResponse response) : platform::URLResponse(std::move(response)) {}

  static CLURLResponse fromSoupMessage(SoupMessage* message) { return platform::URLResponse::fromSoupMessage(message); }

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

// The rule of saveCookies for a response from `url`. Under the always-accept
// policy the storage takes every cookie itself. Under the main-document policy
// it refuses cookies that reach it without a page, so the store's own cookies
// (a URL on the store, platform::isStoreHost) are stored by hand; other hosts'
// cookies stay refused. Under never-accept nothing is stored: the user's choice
// stands.
bool CLShouldStoreCookiesItself(platform::CookieAcceptPolicy policy, const std::string& url);

// Whether protocol headers of a response from this URL are believed: HTTPS on
// the store (platform::isStoreHost).
bool CLIsStoreOrigin(const std::string& url);
