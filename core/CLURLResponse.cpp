#include "core/CLURLResponse.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>

#include "platform/Log.h"
#include "platform/URL.h"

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

}  // namespace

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

bool CLShouldStoreCookiesItself(platform::CookieAcceptPolicy policy, const std::string& url) {
  switch (policy) {
    case platform::CookieAcceptPolicy::OnlyFromMainDocumentDomain:
      return platform::isStoreHost(url);
    case platform::CookieAcceptPolicy::Always:
    case platform::CookieAcceptPolicy::Never:
      return false;
  }
  return false;
}

void CLURLResponse::saveCookies() const {
  if (!isHTTP) return;
  platform::CookieStorage& storage = platform::CookieStorage::shared();
  if (!CLShouldStoreCookiesItself(storage.acceptPolicy(), url)) return;
  std::vector<std::string> values;
  for (const auto& [n, v] : headers)
    if (lowercase(n) == "set-cookie") values.push_back(v);
  for (SoupCookie* c : platform::CookieStorage::cookiesFromSetCookieHeaders(values, url)) {
    storage.setCookie(c);
    soup_cookie_free(c);
  }
}

bool CLIsStoreOrigin(const std::string& url) {
  std::optional<platform::URL> u = platform::URL::parse(url);
  return u && u->scheme() == "https" && platform::isStoreHost(*u);
}
