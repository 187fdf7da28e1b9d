#include "platform/CookieStorage.h"

#include <libsoup/soup.h>

#include "platform/Assert.h"
#include "platform/ProcessState.h"

namespace platform {

namespace {

CookieStorage*& sharedSlot() {
  static CookieStorage* storage = nullptr;
  return storage;
}

// No cookies, and the web views' default policy.
const ProcessStateReset kReset([] {
  if (CookieStorage* storage = sharedSlot()) {
    storage->deleteAllCookies();
    storage->setAcceptPolicy(CookieAcceptPolicy::OnlyFromMainDocumentDomain);
  }
});

}  // namespace

CookieStorage& CookieStorage::shared() {
  CL_ASSERT_MAIN_THREAD();
  // Made once; the sessions keep its jar for the life of the process.
  CookieStorage*& storage = sharedSlot();
  if (!storage) storage = new CookieStorage();
  return *storage;
}

CookieStorage::CookieStorage() : jar_(soup_cookie_jar_new()) {
  // The jar itself accepts everything it is given: what reaches it was let
  // through by the policy of whoever handed it over.
  soup_cookie_jar_set_accept_policy(jar_, SOUP_COOKIE_JAR_ACCEPT_ALWAYS);
}

CookieStorage::~CookieStorage() { g_object_unref(jar_); }

void CookieStorage::setCookie(const SoupCookie* cookie) {
  if (!cookie) return;
  // The jar replaces a cookie of the same name, domain and path.
  soup_cookie_jar_add_cookie(jar_, soup_cookie_copy(const_cast<SoupCookie*>(cookie)));
}

std::vector<SoupCookie*> CookieStorage::cookiesFromSetCookieHeaders(const std::vector<std::string>& values,
                                                                   const std::string& url) {
  std::vector<SoupCookie*> cookies;
  GUri* origin = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!origin) return cookies;
  for (const std::string& v : values) {
    // soup_cookie_parse refuses a domain the origin may not set.
    if (SoupCookie* c = soup_cookie_parse(v.c_str(), origin)) cookies.push_back(c);
  }
  g_uri_unref(origin);
  return cookies;
}

std::string CookieStorage::cookieHeaderForURL(const std::string& url) const {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return "";
  char* header = soup_cookie_jar_get_cookies(jar_, uri, TRUE);
  g_uri_unref(uri);
  std::string result = header ? header : "";
  g_free(header);
  return result;
}

void CookieStorage::deleteAllCookies() {
  GSList* all = soup_cookie_jar_all_cookies(jar_);
  for (GSList* l = all; l; l = l->next) soup_cookie_jar_delete_cookie(jar_, static_cast<SoupCookie*>(l->data));
  g_slist_free_full(all, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

}  // namespace platform
