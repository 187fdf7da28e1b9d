#include "platform/StoreSession.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "platform/Assert.h"
#include "platform/CookieStorage.h"
#include "platform/ExtraCertificates.h"
#include "platform/ProcessState.h"

namespace platform {
namespace {

SoupSession* gStore = nullptr;
SoupSession* gImages = nullptr;
unsigned gTimeout = StoreSession::kTimeoutSeconds;

std::string& userAgentText() {
  static std::string* text = new std::string;  // read by gUserAgentStr for the whole process
  return *text;
}

// No User-Agent, the standard time-out, and nothing left running.
const ProcessStateReset kReset([] {
  userAgentText().clear();
  gTimeout = StoreSession::kTimeoutSeconds;
  for (SoupSession* session : {gStore, gImages}) {
    if (!session) continue;
    soup_session_abort(session);
    if (session == gStore) {
      soup_session_set_user_agent(session, nullptr);
      soup_session_set_timeout(session, gTimeout);
    }
  }
});

}  // namespace

SoupSession* StoreSession::shared() {
  CL_ASSERT_MAIN_THREAD();
  if (!gStore) {
    gStore = soup_session_new_with_options("timeout", gTimeout, "idle-timeout", 60, nullptr);
    const std::string& agent = userAgentText();
    soup_session_set_user_agent(gStore, agent.empty() ? nullptr : agent.c_str());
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
  userAgentText() = userAgent;
  if (gStore) soup_session_set_user_agent(gStore, userAgent.empty() ? nullptr : userAgent.c_str());
}

const std::string& StoreSession::userAgent() { return userAgentText(); }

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
