#include "platform/MainThread.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/Timers.h"
#include "tests/support/TestSupport.h"

using namespace platform;

TEST(MainThread, PostIsAlwaysDeferredAndKeepsOrder) {
  ASSERT_TRUE(isMainThread());
  std::vector<int> order;
  postToMain([&] {
    order.push_back(1);
    postToMain([&] { order.push_back(4); });
  });
  postToMain([&] { order.push_back(2); });
  order.push_back(0);  // runs before anything posted
  std::thread worker([&] { postToMain([&] { order.push_back(3); }); });
  worker.join();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return order.size() == 5; }, 5));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(MainThread, WorkPostedFromAThreadRunsOnTheMainThread) {
  bool ranOnMain = false;
  bool done = false;
  std::thread worker([&] {
    EXPECT_FALSE(isMainThread());
    postToMain([&] {
      ranOnMain = isMainThread();
      done = true;
    });
  });
  worker.join();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return done; }, 5));
  EXPECT_TRUE(ranOnMain);
}

TEST(MainThreadDeathTest, AssertionNamesTheCondition) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::thread t([] { CL_ASSERT_MAIN_THREAD(); });
        t.join();
      },
      "pthread_main_np\\(\\)");
  EXPECT_DEATH(CL_ASSERT(1 + 1 == 3), "1 \\+ 1 == 3");
}

TEST(Timers, ManualSourceFiresInOrderAndRepeats) {
  ManualTimerSource source;
  std::vector<std::string> fired;
  TimerId repeating = source.schedule(10, true, [&] { fired.push_back("tick"); });
  source.schedule(15, false, [&] { fired.push_back("once"); });
  TimerId cancelled = source.schedule(5, false, [&] { fired.push_back("never"); });
  source.cancel(cancelled);
  source.advance(25);
  EXPECT_EQ(fired, (std::vector<std::string>{"tick", "once", "tick"}));
  EXPECT_DOUBLE_EQ(source.monotonic(), 25);
  source.cancel(repeating);
  source.advance(100);
  EXPECT_EQ(fired.size(), 3u);
  EXPECT_EQ(source.pendingCount(), 0u);
}

TEST(Timers, ScaledMainLoopSourceRunsLongDelaysQuickly) {
  auto source = makeMainLoopTimerSource(0.001);
  bool fired = false;
  source->schedule(60, false, [&] { fired = true; });  // a minute becomes 60 ms
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return fired; }, 5));
  int ticks = 0;
  TimerId id = source->schedule(1, true, [&] { ++ticks; });
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return ticks >= 3; }, 5));
  source->cancel(id);
}
