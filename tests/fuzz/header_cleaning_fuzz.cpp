// Response headers as any server or page could send them. The input holds the
// response's URL on its first line, then "name: value" lines.
#include <glib.h>

#include "core/CLURLResponse.h"
#include "tests/fuzz/FuzzSupport.h"

FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzzsupport::text(data, size);
  CLURLResponse response;
  response.isHTTP = true;
  response.statusCode = 200;
  size_t start = 0;
  bool first = true;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    std::string_view line = input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (first) {
      response.url = std::string(line);
      first = false;
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  auto clean = response.allHeaderFieldsClean();
  if (!clean) fuzzsupport::broken("an HTTP response without header fields");
  // Protocol headers survive only from the store over HTTPS.
  bool store = CLIsStoreOrigin(response.url);
  for (const auto& [name, value] : *clean) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(g_ascii_toupper(c));
    if (!store && upper.find("VNTCLIENT") != std::string::npos)
      fuzzsupport::broken("a protocol header from outside the store survived");
  }
  (void)response.allHeaderFields();
  (void)response.header("X-VNTCLIENT-ACTION");
  return 0;
}
