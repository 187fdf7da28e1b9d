// The formatter with any format and typed arguments. The first byte says how
// many arguments follow (up to 8, from the next 9 bytes each: a type and a
// value); the rest is the format.
#include <cstring>

#include "platform/Format.h"
#include "tests/fuzz/FuzzSupport.h"

FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t count = data[0] % 9;
  size_t at = 1;
  std::vector<platform::FormatArg> args;
  for (size_t i = 0; i < count && at + 9 <= size; ++i, at += 9) {
    uint64_t bits;
    std::memcpy(&bits, data + at + 1, 8);
    switch (data[at] % 6) {
      case 0: args.emplace_back(static_cast<long long>(bits)); break;
      case 1: args.emplace_back(static_cast<unsigned long long>(bits)); break;
      case 2: {
        double d;
        std::memcpy(&d, &bits, 8);
        args.emplace_back(d);
        break;
      }
      case 3: args.emplace_back(std::string(reinterpret_cast<const char*>(data + at + 1), 8)); break;
      case 4: args.emplace_back(static_cast<int>(bits)); break;
      default: args.emplace_back(platform::Value(static_cast<int64_t>(bits))); break;
    }
  }
  std::string_view format = fuzzsupport::text(data + at, size - at);
  std::string out = platform::formatArgs(format, args);
  // Each conversion writes at most a bounded width; the text can never grow
  // beyond a few kilobytes per byte of format.
  if (out.size() > (format.size() + 1) * 8300 + 1024) fuzzsupport::broken("formatted text out of bounds");
  return 0;
}
