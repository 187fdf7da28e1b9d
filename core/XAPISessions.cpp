#include "core/XAPISessions.h"

#include <libsoup/soup.h>

#include "platform/Assert.h"
#include "platform/CookieStorage.h"
#include "platform/ExtraCertificates.h"
#include "platform/StoreSession.h"

SoupSession* XAPIStoreSession() {
  CL_ASSERT_MAIN_THREAD();
  SoupSession* session = platform::StoreSession::shared();
  SoupCookieJar* jar = platform::CookieStorage::shared().jar();
  if (!soup_session_has_feature(session, SOUP_TYPE_COOKIE_JAR))
    soup_session_add_feature(session, SOUP_SESSION_FEATURE(jar));
  return session;
}

SoupSession* XAPIImageSession() { return platform::StoreSession::imageSession(); }

void XAPIPrepareMessage(SoupMessage* message) { platform::trustExtraCertificates(message); }
