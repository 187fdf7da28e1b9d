#include "core/NSStringExtensions.h"

#include <gtest/gtest.h>

using namespace NSStringExtensions;

namespace {

TEST(NSStringExtensions, Base64DecodesOnlyStrictTextOfUtf8) {
  using E = Base64TextError;
  const std::optional<E> none;
  struct Case {
    const char* in;
    std::optional<std::string> out;
    std::optional<E> error;
  } cases[] = {
      {"aGVsbG8=", "hello", none},
      {"w6ltaWU=", "\xc3\xa9mie", none},
      {"Qm9i", "Bob", none},
      {"", "", none},
      {"aGVsbG8", std::nullopt, E::NotBase64},     // not padded
      {"aGVs bG8=", std::nullopt, E::NotBase64},   // white space
      {"aGVsbG8=\n", std::nullopt, E::NotBase64},  // a line end after it
      {"aGVsbG8*", std::nullopt, E::NotBase64},    // outside the alphabet
      {"aGVsbG8-", std::nullopt, E::NotBase64},    // the URL alphabet
      {"aGVsbG9=", std::nullopt, E::NotBase64},    // stray bits in the last group
      {"a===", std::nullopt, E::NotBase64},
      {"=aGV", std::nullopt, E::NotBase64},
      {"/w==", std::nullopt, E::NotUTF8},          // 0xFF is not UTF-8
      {"wA==", std::nullopt, E::NotUTF8},          // an over-long form
      {"7aCA", std::nullopt, E::NotUTF8},          // a lone surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    E error{};
    std::optional<std::string> text = stringWithBase64String(c.in, &error);
    EXPECT_EQ(text, c.out);
    if (c.error) {
      EXPECT_EQ(error, *c.error);
    }
  }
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
