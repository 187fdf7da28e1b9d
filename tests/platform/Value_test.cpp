#include "platform/Value.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/Format.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

TEST(Value, StringCoercionsFollowThePlatformRules) {
  struct Case {
    const char* text;
    bool b;
    int64_t i;
    double d;
  };
  const Case cases[] = {
      {"", false, 0, 0},           {"YES", true, 0, 0},         {"no", false, 0, 0},
      {"  true", true, 0, 0},      {"0", false, 0, 0},          {"007", true, 7, 7},
      {"-3abc", true, -3, -3},     {"+0", false, 0, 0},         {"12.75", true, 12, 12.75},
      {"1e3", true, 1, 1000},      {"abc", false, 0, 0},        {"99999999999999999999", true, INT64_MAX, 1e20},
      {"-99999999999999999999", true, INT64_MIN, -1e20},
  };
  for (const auto& c : cases) {
    Value v(c.text);
    EXPECT_EQ(v.toBool(), c.b) << c.text;
    EXPECT_EQ(v.toInt(), c.i) << c.text;
    EXPECT_DOUBLE_EQ(v.toDouble(), c.d) << c.text;
  }
}

TEST(Value, NumbersAreReadAndWrittenWithAPointInAnyLocale) {
  // Text and numbers go to and come from files and servers, which write a
  // point whatever the user's locale says.
  std::string before = std::setlocale(LC_NUMERIC, nullptr);
  const char* commaLocale = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "ru_RU.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name) && std::string(std::localeconv()->decimal_point) == ",") {
      commaLocale = name;
      break;
    }
  }
  if (!commaLocale) {
    std::setlocale(LC_NUMERIC, before.c_str());
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  SCOPED_TRACE(commaLocale);
  const std::pair<const char*, double> read[] = {{"12.75", 12.75}, {"-0.5e2", -50}, {"1,5", 1}, {".25", 0.25}};
  for (const auto& [text, want] : read) EXPECT_DOUBLE_EQ(Value(text).toDouble(), want) << text;
  const std::pair<double, const char*> written[] = {
      {2.5, "2.5"}, {-0.125, "-0.125"}, {1e300, "1e+300"}, {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& [d, want] : written) EXPECT_EQ(Value(d).toString(), want) << d;
  double third = 1.0 / 3;
  EXPECT_EQ(Value(Value(third).toString()).toDouble(), third);
  // The formatter as well.
  EXPECT_EQ(platform::format("%.02f|%g|%.1e|%@", 0.0, 2.5, 1234.5, 0.75), "0.00|2.5|1.2e+03|0.75");
  std::setlocale(LC_NUMERIC, before.c_str());
}

TEST(Value, NumbersAndContainers) {
  EXPECT_EQ(Value(42).toString(), "42");
  EXPECT_EQ(Value(2.5).toString(), "2.5");
  EXPECT_EQ(Value(true).toString(), "1");
  EXPECT_EQ(Value(3), Value(3.0));  // numbers compare by value across types
  EXPECT_FALSE(Value("3") == Value(3));

  Dictionary d{{"b", 1}, {"a", "x"}};
  d.set("b", 2);
  EXPECT_EQ(d.keys(), (std::vector<std::string>{"b", "a"}));  // first-set order is kept
  EXPECT_EQ(d.get("b").toInt(), 2);
  EXPECT_TRUE(d.get("missing").isNull());
  EXPECT_EQ(d, (Dictionary{{"a", "x"}, {"b", 2}}));  // order does not matter for equality

  Array a{1, "two"};
  EXPECT_TRUE(a.at(5).isNull());
  a.erase(9);  // out of range does nothing
  EXPECT_EQ(a.size(), 2u);
}

TEST(Value, ObjectReferencesAreComparedByIdentity) {
  auto one = std::make_shared<platform::Object>();
  auto two = std::make_shared<platform::Object>();
  EXPECT_TRUE(Value(one).isIdenticalTo(Value(one)));
  EXPECT_FALSE(Value(one).isIdenticalTo(Value(two)));
  EXPECT_TRUE(Value(std::shared_ptr<platform::Object>()).isNull());
  EXPECT_EQ(Value(one).objectAs<platform::Object>(), one);
}
