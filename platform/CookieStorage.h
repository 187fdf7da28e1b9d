// The shared cookie storage of the client's store connections: one libsoup cookie
// jar that the store session carries, and that the web views' cookie manager is
// bridged to (platform/ui/WebCookieBridge.h), so a sign-in on a store page is
// seen by store calls and downloads, and cookies handed over here reach the pages.
#pragma once

#include <string>
#include <vector>

typedef struct _SoupCookieJar SoupCookieJar;
typedef struct _SoupCookie SoupCookie;

namespace platform {

enum class CookieAcceptPolicy {
  Always,
  // Only cookies of the main document's domain (the web views' default).
  OnlyFromMainDocumentDomain,
  Never,
};

class CookieStorage {
 public:
  // The client's storage (main thread only).
  static CookieStorage& shared();

  CookieStorage();
  ~CookieStorage();
  CookieStorage(const CookieStorage&) = delete;
  CookieStorage& operator=(const CookieStorage&) = delete;

  // The jar: add it to a session with soup_session_add_feature.
  SoupCookieJar* jar() const { return jar_; }

  // The policy the web views apply; the client sets it, so it is known here
  // without asking the web process.
  CookieAcceptPolicy acceptPolicy() const { return policy_; }
  void setAcceptPolicy(CookieAcceptPolicy policy) { policy_ = policy; }

  // Stores a copy of the cookie (replacing one of the same name, domain and path).
  void setCookie(const SoupCookie* cookie);
  // The cookies of "Set-Cookie" header values for a response from `url`; values
  // that do not parse, or that the URL may not set, are left out.
  static std::vector<SoupCookie*> cookiesFromSetCookieHeaders(const std::vector<std::string>& values,
                                                             const std::string& url);
  // The "Cookie" header the jar would send to `url` ("" when none).
  std::string cookieHeaderForURL(const std::string& url) const;
  void deleteAllCookies();

 private:
  SoupCookieJar* jar_;
  CookieAcceptPolicy policy_ = CookieAcceptPolicy::OnlyFromMainDocumentDomain;
};

}  // namespace platform
