// Collections, addresses, colours, shared date formatters and optional messages.
#include <gtest/gtest.h>

#include <set>

#include "core/CLGame.h"
#include "core/NSCollectionExtensions.h"
#include "core/NSColorEx.h"
#include "core/NSDateFormatterMorvalen.h"
#include "core/NSURLExtended.h"
#include "platform/Actions.h"
#include "platform/Log.h"

using namespace platform;

namespace {

TEST(NSCollectionExtensions, FirstObjectWithValueAtKeyPath) {
  Array items{Value(Dictionary{{"id", Value(1)}, {"meta", Value(Dictionary{{"kind", Value("demo")}})}}),
              Value(Dictionary{{"id", Value(2)}, {"meta", Value(Dictionary{{"kind", Value("game")}})}}),
              Value(Dictionary{{"id", Value(3)}, {"meta", Value(Dictionary{{"kind", Value("game")}})}}),
              Value("not a dictionary")};
  const Value* found = NSArrayExtensions::firstObjectWithValue(items, Value("game"), "meta.kind");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->dictionary()->get("id"), Value(2));
  EXPECT_FALSE(NSArrayExtensions::firstObjectWithValue(items, Value("dlc"), "meta.kind"));
  EXPECT_FALSE(NSArrayExtensions::firstObjectWithValue(items, Value(1), "id.more"));

  struct Record {
    Value id;
    std::optional<Value> valueForKey(std::string_view key) const {
      return key == "productID" ? std::optional<Value>(id) : std::nullopt;
    }
  };
  auto a = std::make_shared<Record>(Record{Value("A")});
  auto b = std::make_shared<Record>(Record{Value("B")});
  std::vector<std::shared_ptr<Record>> list{a, nullptr, b};
  EXPECT_EQ(NSArrayExtensions::firstObjectWithValue(list, Value("B"), "productID"), b);
  EXPECT_EQ(NSArrayExtensions::firstObjectWithValue(list, Value("C"), "productID"), nullptr);
  std::set<std::shared_ptr<Record>> set{a, b};
  EXPECT_EQ(NSSetExtensions::firstObjectWithValue(set, Value("A"), "productID"), a);
}

TEST(NSCollectionExtensions, PrunedDictionaryDropsNulls) {
  Dictionary d{{"a", Value(1)}, {"b", Value()}, {"c", Value("")}};
  EXPECT_EQ(NSDictionaryExtensions::prunedDictionary(d), (Dictionary{{"a", Value(1)}, {"c", Value("")}}));
}

TEST(NSURLExtended, IsEquivalent) {
  struct Case {
    const char* a;
    const char* b;
    bool equivalent;
  };
  const Case cases[] = {
      {"file:///Games/Demo.app", "FILE:///Games/Demo.app", true},
      {"file:///Games/Demo.app", "file:///games/demo.app", false},
      {"http://Store.Example.com/a?x=1", "HTTP://store.example.com/a?x=1", true},
      {"http://store.example.com/a?x=1", "http://store.example.com/a?x=2", false},
      {"http://store.example.com/a", "http://store.example.com/a?x=1", false},  // missing against present
      {"http://store.example.com:80/a", "http://store.example.com/a", false},
      {"http://store.example.com:8080/a", "http://STORE.example.com:8080/a", true},
      {"not an address", "not an address", true},
      {"not an address", "NOT AN ADDRESS", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NSURLExtended::isEquivalent(c.a, c.b), c.equivalent) << c.a << " " << c.b;
}

TEST(NSColorEx, ComponentsAreDividedBy255) {
  CLDeviceColor c = NSColorEx::colorWithDeviceIntRed(43, 46, 51, 255);
  EXPECT_DOUBLE_EQ(c.red, 43 / 255.0);
  EXPECT_DOUBLE_EQ(c.green, 46 / 255.0);
  EXPECT_DOUBLE_EQ(c.blue, 51 / 255.0);
  EXPECT_DOUBLE_EQ(c.alpha, 1.0);
  EXPECT_DEATH(NSColorEx::colorWithDeviceIntRed(256, 0, 0, 0), "red <= 255");
}

TEST(NSDateFormatterMorvalen, HttpDatesReadAndWriteInEnglishGmt) {
  const auto& f = NSDateFormatterMorvalen::sharedURLModDateFormatter();
  EXPECT_EQ(&f, &NSDateFormatterMorvalen::sharedURLModDateFormatter());
  auto d = f.dateFromString("Wed, 21 Oct 2015 07:28:00 GMT");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->secondsSince1970, 1445412480.0);
  EXPECT_EQ(f.stringFromDate(*d), "Wed, 21 Oct 2015 07:28:00 GMT");
  EXPECT_FALSE(f.dateFromString("yesterday"));
  EXPECT_FALSE(f.dateFromString(""));
}

TEST(NSDateFormatterMorvalen, LastPlayedIsAMediumDateWithoutTime) {
  const auto& f = NSDateFormatterMorvalen::sharedLastPlayedDateFormatter();
  // Noon UTC keeps the day the same in every time zone the test may run in.
  std::string text = f.stringFromDate(Date{1445428800.0});
  EXPECT_NE(text.find("2015"), std::string::npos) << text;
  EXPECT_EQ(text.find(':'), std::string::npos) << text;
  auto back = f.dateFromString(text);
  ASSERT_TRUE(back);
  EXPECT_LT(std::abs(back->secondsSince1970 - 1445428800.0), 86400.0);
}

class Listener : public Object {
 public:
  bool respondsToAction(std::string_view name) const override { return table().responds(name); }
  bool performAction(std::string_view name, const Value& arg) override { return table().perform(*this, name, arg); }
  Value received;

 private:
  static const ActionTable<Listener>& table() {
    static const ActionTable<Listener> t("Listener", {{"didFinish:", [](Listener& l, const Value& v) { l.received = v; }}});
    return t;
  }
};

TEST(NSObjectExtensions, PerformSelectorIfRespondsSendsOnlyWhatIsAnswered) {
  auto l = std::make_shared<Listener>();
  LogCapture log;
  EXPECT_TRUE(performSelectorIfResponds(l, "didFinish:", Value(7)));
  EXPECT_EQ(l->received, Value(7));
  EXPECT_FALSE(performSelectorIfResponds(l, "didFail:", Value(1)));
  EXPECT_FALSE(performSelectorIfResponds(ObjectRef(), "didFinish:", Value(1)));
  EXPECT_TRUE(log.lines().empty());  // an unanswered optional message is quiet
}

}  // namespace
