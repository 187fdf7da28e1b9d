#include "core/CLGlobals.h"

#include "platform/StoreSession.h"

bool gOnline = false;
std::string gUserAgentStr;
uint64_t gHomeBytesFree = 0;

void CLSetUserAgentString(const std::string& userAgent) {
  gUserAgentStr = userAgent;
  platform::StoreSession::setUserAgent(userAgent);
}
