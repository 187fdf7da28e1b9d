#include "platform/Value.h"

#include <gtest/gtest.h>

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
