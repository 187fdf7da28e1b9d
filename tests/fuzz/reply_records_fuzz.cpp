// The "Record" and "MetaRecord" text inside a store reply.
#include "core/CLXMLRPCParser.h"
#include "platform/PropertyList.h"
#include "tests/fuzz/FuzzSupport.h"

FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int code = 0;
  auto records = CLXMLRPCParser::recordsFromReplyText(std::string(fuzzsupport::text(data, size)), &code);
  if (!records) {
    if (code == 0) fuzzsupport::broken("a refused reply without an error code");
    return 0;
  }
  // Records end up in list files: everything in them must be storable.
  if (!platform::serializePropertyList(platform::Value(*records), platform::PlistFormat::Binary))
    fuzzsupport::broken("records that a list file cannot hold");
  return 0;
}
