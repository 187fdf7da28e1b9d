#include "core/CLGlobals.h"

#include "platform/ProcessState.h"
#include "platform/StoreSession.h"

bool gOnline = false;
const std::string& gUserAgentStr = platform::StoreSession::userAgent();
uint64_t gHomeBytesFree = 0;

void CLSetUserAgentString(const std::string& userAgent) { platform::StoreSession::setUserAgent(userAgent); }

namespace {
// The User-Agent text is reset with the store session it belongs to.
const platform::ProcessStateReset kResetGlobals([] {
  gOnline = false;
  gHomeBytesFree = 0;
});
}  // namespace
