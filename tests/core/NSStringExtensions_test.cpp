#include "core/NSStringExtensions.h"

#include <gtest/gtest.h>

using namespace NSStringExtensions;

namespace {

TEST(NSStringExtensions, Base64DecodesOnlyStrictTextOfUtf8) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"aGVsbG8=", "hello"},
      {"w6ltaWU=", "\xc3\xa9mie"},
      {"", ""},
      {"aGVsbG8", std::nullopt},     // not padded
      {"aGVs bG8=", std::nullopt},   // white space
      {"aGVsbG8*", std::nullopt},    // outside the alphabet
      {"/w==", std::nullopt},        // 0xFF is not UTF-8
      {"aGVsbG9=", std::nullopt},    // stray bits in the last group
      {"a===", std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(stringWithBase64String(in), out) << in;
}

TEST(NSStringExtensions, SearchesAndComparisons) {
  struct Case {
    const char* text;
    const char* arg;
    bool contains, containsIgnoringCase, prefixIgnoringCase, equalIgnoringCase;
  };
  const Case cases[] = {
      {"Varnholt Games", "Games", true, true, false, false},
      {"Varnholt Games", "games", false, true, false, false},
      {"Varnholt Games", "vARN", false, true, true, false},
      {"Varnholt", "VARNHOLT", false, true, true, true},
      {"Var", "Varnholt", false, false, false, false},  // longer than the text
      {"Varnholt", "", false, false, false, false},     // the empty argument never matches
      {"", "", false, false, false, true},
      {"\xc3\x89t\xc3\xa9", "\xc3\xa9T", false, true, true, false},  // non-ASCII letters fold too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.arg);
    EXPECT_EQ(containsString(c.text, c.arg), c.contains);
    EXPECT_EQ(containsStringIgnoringCase(c.text, c.arg), c.containsIgnoringCase);
    EXPECT_EQ(hasPrefixIgnoringCase(c.text, c.arg), c.prefixIgnoringCase);
    EXPECT_EQ(isEqualToStringIgnoringCase(c.text, c.arg), c.equalIgnoringCase);
  }
}

TEST(NSStringExtensions, CountsUtf16CodeUnits) {
  EXPECT_EQ(countOccurrencesOfChar("a,b,c", u','), 2u);
  EXPECT_EQ(countOccurrencesOfChar("", u','), 0u);
  EXPECT_EQ(countOccurrencesOfChar("\xc3\xa9\xc3\xa9x", u'\u00e9'), 2u);
  // U+1F600 is the pair D83D DE00.
  EXPECT_EQ(countOccurrencesOfChar("\xf0\x9f\x98\x80", char16_t(0xD83D)), 1u);
  EXPECT_EQ(utf16Length("a\xc3\xa9\xf0\x9f\x98\x80"), 4u);
}

}  // namespace
