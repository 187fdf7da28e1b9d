#include "platform/Format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

using platform::format;

TEST(Format, TranslatesPrintfFormats) {
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {format("[XR %d] %@", 7, "getProductDetails"), "[XR 7] getProductDetails"},
      {format("%-22s|", "Name"), "Name                  |"},
      {format("%5s|", "ab"), "   ab|"},
      {format("%.02f%%", 12.345), "12.35%"},
      {format("%02x%02x", 10, 255), "0aff"},
      {format("%u", -1), "4294967295"},
      {format("%lu", static_cast<unsigned long>(-1)), "18446744073709551615"},
      {format("%ld / %lld", 123456789012L, -5LL), "123456789012 / -5"},
      {format("%@", platform::Value(platform::Dictionary{{"a", 1}})), "{a = 1; }"},
      {format("%d", "12abc"), "12"},
      {format("%s", std::string("caf\xC3\xA9")), "caf\xC3\xA9"},
      {format("%-6@|", "caf\xC3\xA9"), "caf\xC3\xA9  |"},  // padding counts characters
      {format("%.2s", "abc"), "ab"},
      {format("100%%"), "100%"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, MismatchedArgumentsNeverMisbehave) {
  // Too few arguments print as nothing, extra ones are ignored, and a server
  // text given as an argument is never read as a format.
  EXPECT_EQ(format("%@ and %@", "one"), "one and ");
  EXPECT_EQ(format("%d", 1, 2, 3), "1");
  EXPECT_EQ(format("%@", "%s%s%n%d"), "%s%s%n%d");
  EXPECT_EQ(format("%d", nullptr == nullptr ? "x" : "y"), "0");
  EXPECT_EQ(format("trailing %"), "trailing %");
  EXPECT_EQ(format("%y odd"), "%y odd");
  EXPECT_EQ(format("%99999d", 1).size(), 4096u);  // widths are bounded
}

TEST(Format, WidthsFromArgumentsAreBoundedLikeWrittenOnes) {
  EXPECT_EQ(format("%*d|", 3, 7), "  7|");
  EXPECT_EQ(format("%*d|", -3, 7), "7  |");
  EXPECT_EQ(format("%.*s", 2, "abc"), "ab");
  EXPECT_EQ(format("%*d", INT_MIN, 1).size(), 4096u);
  EXPECT_EQ(format("%*d", int64_t{1} << 40, 1).size(), 4096u);
  EXPECT_EQ(format("%*s", INT64_MIN, "x").size(), 4096u);
  EXPECT_EQ(format("%.*f", INT64_MAX, 1.0).size(), 4098u);
  EXPECT_EQ(format("%*.*f", UINT64_MAX, INT_MAX, 1e308).size(), 309u + 1 + 4096);
  EXPECT_EQ(format("%.*s", INT_MIN, "whole"), "whole");  // a negative precision is none
}
