// Property lists, in the form given at build time (PLIST_BINARY or XML): read,
// and whatever is read can be written again and reads back the same.
#include <cmath>
#include <cstring>

#include "platform/PropertyList.h"
#include "tests/fuzz/FuzzSupport.h"

FUZZ_INITIALIZE()

namespace {

// Equal as the form keeps values: dates to the microsecond in binary and to
// the second in XML, NaN equal to NaN.
bool same(const platform::Value& a, const platform::Value& b, double dateStep) {
  if (a.isReal() && b.isReal())
    return (std::isnan(a.toDouble()) && std::isnan(b.toDouble())) || a.toDouble() == b.toDouble();
  if (a.isDate() && b.isDate())
    return std::fabs(a.date()->secondsSince1970 - b.date()->secondsSince1970) < dateStep;
  if (a.isArray() && b.isArray()) {
    if (a.array()->size() != b.array()->size()) return false;
    for (size_t i = 0; i < a.array()->size(); ++i)
      if (!same((*a.array())[i], (*b.array())[i], dateStep)) return false;
    return true;
  }
  if (a.isDictionary() && b.isDictionary()) {
    if (a.dictionary()->size() != b.dictionary()->size()) return false;
    for (const auto& [k, item] : *a.dictionary()) {
      const platform::Value* other = b.dictionary()->find(k);
      if (!other || !same(item, *other, dateStep)) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(fuzzsupport::text(data, size));
#ifdef PLIST_BINARY
  if (bytes.compare(0, 8, "bplist00") != 0) bytes.insert(0, "bplist00");
#else
  if (bytes.compare(0, 8, "bplist00") == 0) return 0;
#endif
  auto v = platform::parsePropertyList(bytes.data(), bytes.size());
  if (!v) return 0;
  for (auto format : {platform::PlistFormat::Binary, platform::PlistFormat::XML}) {
    auto written = platform::serializePropertyList(*v, format);
    // Nothing that was read may be refused when it is written again.
    if (!written) fuzzsupport::broken("a property list that was read cannot be written");
    auto back = platform::parsePropertyList(written->data(), written->size());
    if (!back) fuzzsupport::broken("a written property list cannot be read");
    if (!same(*v, *back, format == platform::PlistFormat::Binary ? 1e-6 : 1.0))
      fuzzsupport::broken("a property list reads back different");
  }
  return 0;
}
