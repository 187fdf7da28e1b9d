// The query of "installgame.html" from any web page, and the request file the
// helper makes of it for the client.
#include "helper/HelperEndpoint.h"
#include "platform/PropertyList.h"
#include "tests/fuzz/FuzzSupport.h"

FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string query(fuzzsupport::text(data, size));
  std::vector<std::string> ids = HelperEndpoint::productListFromQuery(query);
  platform::Dictionary products;
  for (const auto& id : ids) {
    if (!HelperEndpoint::isProductIdentifier(id)) return 0;  // the whole request is refused
    products.set(id, "");
  }
  if (products.empty()) return 0;
  // The file the client reads holds exactly the identifiers.
  auto file = platform::serializePropertyList(platform::Value(products), platform::PlistFormat::XML);
  if (!file) fuzzsupport::broken("a request file cannot be written");
  auto back = platform::parsePropertyList(file->data(), file->size());
  if (!back || !(*back == platform::Value(products))) fuzzsupport::broken("a request file reads back different");
  // The file read as the client reads it, whatever its bytes.
  (void)platform::parsePropertyList(data, size);
  return 0;
}
