#include "platform/ui/WebCookieBridge.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "platform/Assert.h"

namespace platform::ui {
namespace {

std::string keyOf(SoupCookie* c) {
  auto s = [](const char* v) { return std::string(v ? v : ""); };
  return s(soup_cookie_get_name(c)) + '\n' + s(soup_cookie_get_domain(c)) + '\n' + s(soup_cookie_get_path(c));
}

std::string valueOf(SoupCookie* c) { return soup_cookie_get_value(c) ? soup_cookie_get_value(c) : ""; }

WebKitCookieAcceptPolicy webPolicy(CookieAcceptPolicy p) {
  switch (p) {
    case CookieAcceptPolicy::Always: return WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS;
    case CookieAcceptPolicy::Never: return WEBKIT_COOKIE_POLICY_ACCEPT_NEVER;
    case CookieAcceptPolicy::OnlyFromMainDocumentDomain: break;
  }
  return WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY;
}

// What an asynchronous engine call needs when it answers.
struct Pending {
  std::shared_ptr<int> count;
  std::weak_ptr<WebCookieBridge*> bridge;
};

void operationDone_cb(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> p(static_cast<Pending*>(data));
  // Either kind of answer; a failure leaves the two stores to the next change.
  (void)source;
  (void)result;
  --*p->count;
}

}  // namespace

WebCookieBridge::WebCookieBridge(WebKitCookieManager* manager, CookieStorage& storage)
    : manager_(WEBKIT_COOKIE_MANAGER(g_object_ref(manager))), storage_(storage) {
  CL_ASSERT_MAIN_THREAD();
  jarHandler_ = g_signal_connect(storage_.jar(), "changed", G_CALLBACK(jarChanged_cb), this);
  webHandler_ = g_signal_connect(manager_, "changed", G_CALLBACK(webChanged_cb), this);
  webkit_cookie_manager_set_accept_policy(manager_, webPolicy(storage_.acceptPolicy()));
  // What the jar holds already goes to the pages, and what they hold to the jar.
  GSList* all = soup_cookie_jar_all_cookies(storage_.jar());
  for (GSList* l = all; l; l = l->next) jarChanged_cb(storage_.jar(), nullptr, static_cast<SoupCookie*>(l->data), this);
  g_slist_free_full(all, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  pullFromWebViews();
}

WebCookieBridge::~WebCookieBridge() {
  *self_ = nullptr;
  g_signal_handler_disconnect(storage_.jar(), jarHandler_);
  g_signal_handler_disconnect(manager_, webHandler_);
  g_object_unref(manager_);
}

void WebCookieBridge::setAcceptPolicy(CookieAcceptPolicy policy) {
  storage_.setAcceptPolicy(policy);
  webkit_cookie_manager_set_accept_policy(manager_, webPolicy(policy));
}

void WebCookieBridge::jarChanged_cb(SoupCookieJar*, SoupCookie* oldCookie, SoupCookie* newCookie, gpointer data) {
  auto* self = static_cast<WebCookieBridge*>(data);
  if (self->applyingFromWeb_) return;
  if (newCookie) {
    ++*self->pending_;
    webkit_cookie_manager_add_cookie(self->manager_, newCookie, nullptr, operationDone_cb,
                                     new Pending{self->pending_, self->self_});
  } else if (oldCookie) {
    ++*self->pending_;
    webkit_cookie_manager_delete_cookie(self->manager_, oldCookie, nullptr, operationDone_cb,
                                        new Pending{self->pending_, self->self_});
  }
}

void WebCookieBridge::webChanged_cb(WebKitCookieManager*, gpointer data) {
  static_cast<WebCookieBridge*>(data)->pullFromWebViews();
}

void WebCookieBridge::pullFromWebViews() {
  ++*pending_;
  webkit_cookie_manager_get_all_cookies(
      manager_, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        --*p->count;
        GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        std::shared_ptr<WebCookieBridge*> bridge = p->bridge.lock();
        if (bridge && *bridge) (*bridge)->applyWebCookies(cookies);
        g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
      },
      new Pending{pending_, self_});
}

void WebCookieBridge::applyWebCookies(GList* cookies) {
  std::map<std::string, std::string> now;
  std::map<std::string, SoupCookie*> inJar;
  GSList* jarCookies = soup_cookie_jar_all_cookies(storage_.jar());
  for (GSList* l = jarCookies; l; l = l->next) inJar[keyOf(static_cast<SoupCookie*>(l->data))] = static_cast<SoupCookie*>(l->data);

  applyingFromWeb_ = true;
  for (GList* l = cookies; l; l = l->next) {
    auto* c = static_cast<SoupCookie*>(l->data);
    std::string key = keyOf(c);
    now[key] = valueOf(c);
    auto j = inJar.find(key);
    if (j == inJar.end() || valueOf(j->second) != valueOf(c)) soup_cookie_jar_add_cookie(storage_.jar(), soup_cookie_copy(c));
  }
  // Deleted in the pages since the last reading: deleted in the jar too.
  for (const auto& [key, value] : lastWebCookies_) {
    if (now.count(key)) continue;
    if (auto j = inJar.find(key); j != inJar.end()) soup_cookie_jar_delete_cookie(storage_.jar(), j->second);
  }
  applyingFromWeb_ = false;
  lastWebCookies_ = std::move(now);
  g_slist_free_full(jarCookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

}  // namespace platform::ui
