// The yes/no value transformer of the game manager's bindings, as two plain
// functions: a value read as a boolean becomes "1" or "0", and back.
#pragma once

#include <string>
#include <string_view>

#include "platform/Value.h"

namespace CLBOOLPropertyTransformer {

// The name the game inspector registers it under.
inline constexpr std::string_view kName = "CLBOOLPropertyTransformer";
// The transformer works both ways.
inline constexpr bool kAllowsReverseTransformation = true;

// "1" when the value reads as YES, otherwise "0" (also for no value).
std::string transformedValue(const platform::Value& value);
// YES when the value is the text "1", otherwise NO.
platform::Value reverseTransformedValue(const platform::Value& value);

}  // namespace CLBOOLPropertyTransformer
