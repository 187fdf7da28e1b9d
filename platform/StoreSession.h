// The HTTP sessions the client's store services share (all on the main thread).
//
// The store session carries the store calls (XML-RPC, page-protocol requests):
// the client's User-Agent, the shared store cookies (CookieStorage), a 60 s
// inactivity time-out, TLS verified against
// the system's authorities plus the store settings' extra CA file (so the local
// test store's certificate is accepted, and nothing else is). The image session
// fetches box shots and avatars and sends no User-Agent at all.
#pragma once

#include <string>

typedef struct _SoupSession SoupSession;
typedef struct _SoupMessage SoupMessage;

namespace platform {

class StoreSession {
 public:
  static constexpr unsigned kTimeoutSeconds = 60;

  static SoupSession* shared();
  static SoupSession* imageSession();

  // The client's User-Agent text, the one home of it: the store session sends
  // it, and it is what the client's gUserAgentStr reads (core/CLGlobals.h), so
  // the two never differ. The main window sets it when it makes the text,
  // before the first store call; main thread only.
  static void setUserAgent(const std::string& userAgent);
  static const std::string& userAgent();

  // A request on the store session with the store's trust rule (see
  // ExtraCertificates.h); the caller owns the returned reference. Null for a URL
  // that does not parse.
  static SoupMessage* newMessage(const char* method, const std::string& url);

  // Tests shorten the inactivity time-out; 0 restores the default.
  static void setTimeoutForTesting(unsigned seconds);
};

}  // namespace platform
