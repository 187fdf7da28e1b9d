// Keeps the web views' cookies and the store session's cookie jar the same, so
// a sign-in on a store page is seen by store calls and downloads, and cookies
// that reach the jar (store answers, cookies handed over) reach the pages.
//
// The jar's changes are copied to the web engine as they happen. The engine
// only says that something changed, so on each change the bridge reads all its
// cookies and copies what is new or different into the jar, and deletes from
// the jar what the engine deleted since its last reading. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <glib.h>

#include "platform/CookieStorage.h"

typedef struct _WebKitCookieManager WebKitCookieManager;
typedef struct _SoupCookie SoupCookie;

namespace platform::ui {

class WebCookieBridge {
 public:
  explicit WebCookieBridge(WebKitCookieManager* manager, CookieStorage& storage = CookieStorage::shared());
  ~WebCookieBridge();
  WebCookieBridge(const WebCookieBridge&) = delete;
  WebCookieBridge& operator=(const WebCookieBridge&) = delete;

  // Sets the web views' policy and the storage's record of it together.
  void setAcceptPolicy(CookieAcceptPolicy policy);

  // Reads the engine's cookies into the jar now (the bridge does this when it
  // starts and after every change the engine reports).
  void pullFromWebViews();

  // Operations sent to the engine that have not answered yet.
  int pendingOperations() const { return *pending_; }

 private:
  static void jarChanged_cb(SoupCookieJar* jar, SoupCookie* oldCookie, SoupCookie* newCookie, gpointer self);
  static void webChanged_cb(WebKitCookieManager* manager, gpointer self);
  void applyWebCookies(GList* cookies);

  WebKitCookieManager* manager_;
  CookieStorage& storage_;
  gulong jarHandler_ = 0, webHandler_ = 0;
  bool applyingFromWeb_ = false;
  // name, domain and path -> value, as the engine had them at its last reading.
  std::map<std::string, std::string> lastWebCookies_;
  std::shared_ptr<int> pending_ = std::make_shared<int>(0);
  // Cleared when the bridge goes away, so late answers touch nothing of it.
  std::shared_ptr<WebCookieBridge*> self_ = std::make_shared<WebCookieBridge*>(this);
};

}  // namespace platform::ui
