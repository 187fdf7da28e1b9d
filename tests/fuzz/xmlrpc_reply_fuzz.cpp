// An XML-RPC method response as the store could send it.
#include "platform/XMLRPCClient.h"
#include "tests/fuzz/FuzzSupport.h"

FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto r = platform::XMLRPCResponse::fromBody(std::string(fuzzsupport::text(data, size)));
  if (r.parseFailed() && (r.isFault() || !r.object().isNull())) fuzzsupport::broken("a failed reply with a value");
  if (r.isFault() && !r.faultCode().isInteger()) fuzzsupport::broken("a fault without a numeric code");
  (void)r.object().description();
  return 0;
}
