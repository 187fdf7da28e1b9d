#include "library/CLBOOLPropertyTransformer.h"

namespace CLBOOLPropertyTransformer {

std::string transformedValue(const platform::Value& value) { return value.toBool() ? "1" : "0"; }

platform::Value reverseTransformedValue(const platform::Value& value) {
  const std::string* text = value.string();
  return platform::Value(text != nullptr && *text == "1");
}

}  // namespace CLBOOLPropertyTransformer
