// Small text operations every subsystem uses. Lengths and single characters are
// counted in UTF-16 code units, as the platform's strings count them; texts are
// UTF-8. Case-insensitive comparisons fold case by Unicode rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace NSStringExtensions {

// The Base64 text decoded and read as UTF-8; nothing when the text is not strict
// Base64 (standard alphabet, padded to a multiple of four, no white space) or the
// bytes are not UTF-8.
std::optional<std::string> stringWithBase64String(std::string_view base64);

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
