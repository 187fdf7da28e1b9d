// Small text operations every subsystem uses. Lengths and single characters are
// counted in UTF-16 code units, as the platform's strings count them; texts are
// UTF-8. Case-insensitive comparisons fold case by Unicode rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace NSStringExtensions {

// Why stringWithBase64String gave nothing.
enum class Base64TextError {
  NotBase64,  // not strict Base64
  NotUTF8,    // Base64, but its bytes are not UTF-8 text
};

// The one decoder of Base64 text from outside (store headers, older files): the
// text decoded and read as UTF-8; nothing when the text is not strict Base64
// (standard alphabet, padded to a multiple of four, no white space, no bits left
// over) or the bytes are not UTF-8. `error` says which, for callers whose rules
// tell the two apart.
std::optional<std::string> stringWithBase64String(std::string_view base64, Base64TextError* error = nullptr);

// Literal search; an empty needle never occurs.
bool containsString(std::string_view haystack, std::string_view needle);
bool containsStringIgnoringCase(std::string_view haystack, std::string_view needle);
// NO for an empty prefix or one longer than the text.
bool hasPrefixIgnoringCase(std::string_view text, std::string_view prefix);
bool isEqualToStringIgnoringCase(std::string_view a, std::string_view b);
// How many UTF-16 code units of the text equal `unit`.
size_t countOccurrencesOfChar(std::string_view text, char16_t unit);

// The text's length in UTF-16 code units (invalid UTF-8 bytes count one each).
size_t utf16Length(std::string_view text);

}  // namespace NSStringExtensions
