#include "platform/StoreSession.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "platform/Assert.h"
#include "platform/CookieStorage.h"
#include "platform/ExtraCertificates.h"

namespace platform {
namespace {

SoupSession* gStore = nullptr;
SoupSession* gImages = nullptr;
std::string gUserAgent;
unsigned gTimeout = StoreSession::kTimeoutSeconds;

}  // namespace

SoupSession* StoreSession::shared() {
  CL_ASSERT_MAIN_THREAD();
  if (!gStore) {
    gStore = soup_session_new_with_options("timeout", gTimeout, "idle-timeout", 60, nullptr);
    soup_session_set_user_agent(gStore, gUserAgent.empty() ? nullptr : gUserAgent.c_str());
    // Store calls carry the same cookies as the store's pages (a sign-in there
    // counts here).
    soup_session_add_feature(gStore, SOUP_SESSION_FEATURE(CookieStorage::shared().jar()));
  }
  return gStore;
}

SoupSession* StoreSession::imageSession() {
  CL_ASSERT_MAIN_THREAD();
  if (!gImages) {
    gImages = soup_session_new_with_options("timeout", kTimeoutSeconds, nullptr);
    // libsoup sends no User-Agent header while the session has none.
    soup_session_set_user_agent(gImages, nullptr);
  }
  return gImages;
}

void StoreSession::setUserAgent(const std::string& userAgent) {
  CL_ASSERT_MAIN_THREAD();
  gUserAgent = userAgent;
  if (gStore) soup_session_set_user_agent(gStore, gUserAgent.empty() ? nullptr : gUserAgent.c_str());
}

std::string StoreSession::userAgent() { return gUserAgent; }

SoupMessage* StoreSession::newMessage(const char* method, const std::string& url) {
  SoupMessage* message = soup_message_new(method, url.c_str());
  if (message) platform::trustExtraCertificates(message);
  return message;
}

void StoreSession::setTimeoutForTesting(unsigned seconds) {
  gTimeout = seconds ? seconds : kTimeoutSeconds;
  if (gStore) soup_session_set_timeout(gStore, gTimeout);
}

}  // namespace platform
