#include "core/CLSynchronousTask.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "core/CLDispatchTimer.h"
#include "platform/MainThread.h"
#include "platform/Timers.h"
#include "tests/support/TestSupport.h"

using platform::Data;
namespace fs = std::filesystem;

namespace {

Data bytes(std::string_view s) { return Data(s.begin(), s.end()); }

class CLSynchronousTaskTest : public testsupport::TempHomeTest {};

TEST_F(CLSynchronousTaskTest, AnswersOutputOnlyForStatusZero) {
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> args;
    std::optional<Data> input;
    std::optional<Data> expected;
  };
  const Case cases[] = {
      {"output then status 1", "/bin/sh", {"-c", "echo x; exit 1"}, std::nullopt, std::nullopt},
      {"status 0 without output", "/bin/sh", {"-c", "exit 0"}, std::nullopt, Data{}},
      {"input echoed", "/bin/cat", {}, bytes("hello\nworld"), bytes("hello\nworld")},
      {"no input: reads end of file at once", "/bin/cat", {}, std::nullopt, Data{}},
      {"missing tool", "/nonexistent/tool", {}, std::nullopt, std::nullopt},
      {"tool found only through PATH is not looked up", "sh", {"-c", "echo x"}, std::nullopt, std::nullopt},
      {"ended by a signal", "/bin/sh", {"-c", "echo x; kill -9 $$"}, std::nullopt, std::nullopt},
      {"arguments are never shell text", "/bin/echo", {"$(echo injected); true"}, std::nullopt,
       bytes("$(echo injected); true\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CLSynchronousTask::task(c.path, "", c.args, c.input), c.expected);
  }
}

TEST_F(CLSynchronousTaskTest, KeepsStatusAndRunsInTheGivenFolder) {
  std::string dir = fs::canonical(tempPath("work", true)).string();
  EXPECT_EQ(CLSynchronousTask::task("/bin/pwd", dir, {}, std::nullopt), bytes(dir + "\n"));
  EXPECT_FALSE(CLSynchronousTask::task("/bin/pwd", dir + "/missing", {}, std::nullopt));

  CLSynchronousTask t;
  t.run("/bin/sh", "", {"-c", "printf abc; exit 3"}, std::nullopt);
  EXPECT_TRUE(t.launched());
  EXPECT_TRUE(t.done());
  EXPECT_EQ(t.result(), 3);
  EXPECT_EQ(t.output(), bytes("abc"));

  CLSynchronousTask failed;
  failed.run("/nonexistent/tool", "", {}, std::nullopt);
  EXPECT_FALSE(failed.launched());
  EXPECT_EQ(failed.result(), 0);
}

TEST_F(CLSynchronousTaskTest, ToolThatExitsBeforeReadingItsInputDoesNotKillUs) {
  // Far more than a pipe holds, so the writer is still writing when the tool is gone.
  Data big(8 << 20, 'x');
  EXPECT_EQ(CLSynchronousTask::task("/bin/true", "", {}, big), Data{});
  EXPECT_EQ(CLSynchronousTask::task("/bin/sh", "", {"-c", "head -c 10 >/dev/null; echo read-some"}, big),
            bytes("read-some\n"));
  EXPECT_FALSE(CLSynchronousTask::task("/bin/false", "", {}, big));
  // The signal was taken back, not left pending for the thread.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);

  // The install flows run tasks on worker threads.
  std::optional<Data> fromThread;
  std::thread worker([&] { fromThread = CLSynchronousTask::task("/bin/cat", "", {}, bytes("on a thread")); });
  worker.join();
  EXPECT_EQ(fromThread, bytes("on a thread"));
}

class CLDispatchTimerTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::setTimerSource(clock_); }
  void TearDown() override { platform::setTimerSource(nullptr); }
  std::shared_ptr<platform::ManualTimerSource> clock_ = std::make_shared<platform::ManualTimerSource>();
};

TEST_F(CLDispatchTimerTest, FiresNowOrAfterOneIntervalThenRepeatsUntilCancelled) {
  const uint64_t second = 1000000000ull;
  for (bool fireNow : {true, false}) {
    SCOPED_TRACE(fireNow ? "fire now" : "after one interval");
    int calls = 0;
    auto timer = CLCreateDispatchTimer(10 * second, second, fireNow, [&] {
      EXPECT_TRUE(platform::isMainThread());
      ++calls;
    });
    ASSERT_TRUE(timer);
    clock_->advance(0);
    EXPECT_EQ(calls, fireNow ? 1 : 0);
    clock_->advance(10);
    EXPECT_EQ(calls, fireNow ? 2 : 1);
    clock_->advance(10);
    EXPECT_EQ(calls, fireNow ? 3 : 2);
    CLCancelDispatchTimer(timer);
    clock_->advance(30);
    EXPECT_EQ(calls, fireNow ? 3 : 2);
    EXPECT_EQ(clock_->pendingCount(), 0u);
  }
  CLCancelDispatchTimer(nullptr);
  EXPECT_FALSE(CLCreateDispatchTimer(0, 0, true, [] {}));
}

TEST(CLDispatchTimerSources, ATimerOutlivingItsReplacedSourceIsStillCancelledThere) {
  // A controller made while a test clock was installed may be destroyed after
  // the test put the real source back; its cancel must reach the old clock.
  auto clock = std::make_shared<platform::ManualTimerSource>();
  platform::setTimerSource(clock);
  int calls = 0;
  auto timer = CLCreateDispatchTimer(1000000000ull, 0, false, [&] { ++calls; });
  platform::setTimerSource(nullptr);
  std::weak_ptr<platform::ManualTimerSource> old = clock;
  clock.reset();
  ASSERT_FALSE(old.expired());
  CLCancelDispatchTimer(timer);
  old.lock()->advance(5);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(old.lock()->pendingCount(), 0u);
  timer.reset();
  EXPECT_TRUE(old.expired());
}

TEST(CLDispatchTimerMainLoop, RunsOnTheRealMainLoop) {
  int calls = 0;
  auto timer = CLCreateDispatchTimer(20000000ull, 0, false, [&] { ++calls; });
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return calls >= 2; }, 5));
  CLCancelDispatchTimer(timer);
  int seen = calls;
  testsupport::runMainLoopUntil([] { return false; }, 0.1);
  EXPECT_EQ(calls, seen);
}

}  // namespace
