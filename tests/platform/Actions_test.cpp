#include "platform/Actions.h"

#include <gtest/gtest.h>

#include "platform/Log.h"

using namespace platform;

namespace {

class Target : public Object {
 public:
  std::vector<std::string> calls;
  void play(const Value& v) { calls.push_back("play:" + v.toString()); }
  void pause(const Value&) { calls.push_back("pause"); }

  static const ActionTable<Target>& table() {
    static const ActionTable<Target> t("Target", {{"play:", &Target::play}, {"pause:", &Target::pause}});
    return t;
  }
  bool respondsToAction(std::string_view name) const override { return table().responds(name); }
  bool performAction(std::string_view name, const Value& arg) override { return table().perform(*this, name, arg); }
};

// A delegate with one optional message answered and one left at its default.
struct Delegate {
  virtual ~Delegate() = default;
  virtual Answer<int> rowCount() { return std::nullopt; }
  virtual Answer<std::string> title() { return std::nullopt; }
};
struct PartialDelegate : Delegate {
  Answer<int> rowCount() override { return 3; }
};

}  // namespace

TEST(Actions, PerformedByNameAndUnknownNamesAreLogged) {
  LogCapture logs;
  auto t = std::make_shared<Target>();
  ObjectRef asObject = t;
  EXPECT_TRUE(asObject->respondsToAction("play:"));
  EXPECT_TRUE(asObject->performAction("play:", Value("game")));
  EXPECT_TRUE(asObject->performAction("pause:", Value()));
  EXPECT_FALSE(asObject->respondsToAction("explode:"));
  EXPECT_FALSE(asObject->performAction("explode:", Value()));
  EXPECT_EQ(t->calls, (std::vector<std::string>{"play:game", "pause"}));
  EXPECT_TRUE(logs.contains("explode:"));
  // A plain object answers no action.
  EXPECT_FALSE(std::make_shared<Object>()->performAction("play:", Value()));
}

TEST(Actions, OptionalDelegateMessagesAnswerOnlyWhenImplemented) {
  auto d = std::make_shared<PartialDelegate>();
  std::weak_ptr<Delegate> weak = d;
  EXPECT_EQ(sendIfAlive(weak, [](Delegate& x) { return x.rowCount(); }), Answer<int>(3));
  EXPECT_FALSE(sendIfAlive(weak, [](Delegate& x) { return x.title(); }).has_value());
  d.reset();
  EXPECT_FALSE(sendIfAlive(weak, [](Delegate& x) { return x.rowCount(); }).has_value());
}
