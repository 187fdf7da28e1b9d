#include "core/XAPISessions.h"

#include <libsoup/soup.h>

#include "platform/Assert.h"
#include "platform/CookieStorage.h"
#include "platform/DownloadSession.h"

namespace {
constexpr unsigned kTimeoutSeconds = 60;
}

SoupSession* XAPIStoreSession() {
  CL_ASSERT_MAIN_THREAD();
  static SoupSession* session = [] {
    SoupSession* s = soup_session_new_with_options("timeout", kTimeoutSeconds, "user-agent", nullptr, nullptr);
    soup_session_add_feature(s, SOUP_SESSION_FEATURE(platform::CookieStorage::shared().jar()));
    return s;
  }();
  return session;
}

SoupSession* XAPIImageSession() {
  CL_ASSERT_MAIN_THREAD();
  static SoupSession* session =
      soup_session_new_with_options("timeout", kTimeoutSeconds, "user-agent", nullptr, nullptr);
  return session;
}

void XAPIPrepareMessage(SoupMessage* message) { platform::DownloadSession::trustExtraCertificates(message); }
