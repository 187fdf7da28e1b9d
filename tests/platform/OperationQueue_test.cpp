#include "platform/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using platform::Operation;
using platform::OperationQueue;

namespace {

class FnOperation : public Operation {
 public:
  explicit FnOperation(std::function<void(FnOperation&)> fn) : fn_(std::move(fn)) {}
  void main() override { fn_(*this); }

 private:
  std::function<void(FnOperation&)> fn_;
};

// Holds operations inside main() until released.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock l(m);
    cv.wait(l, [&] { return open; });
  }
  void release() {
    std::lock_guard l(m);
    open = true;
    cv.notify_all();
  }
};

}  // namespace

TEST(OperationQueueTest, RunsAtMostTheLimitAtOnceAndCountsQueuedAndRunning) {
  OperationQueue queue(4);
  Gate gate;
  std::atomic<int> running{0}, peak{0}, done{0};
  for (int i = 0; i < 10; ++i) {
    queue.addOperation(std::make_shared<FnOperation>([&](FnOperation&) {
      int now = ++running;
      int p = peak.load();
      while (now > p && !peak.compare_exchange_weak(p, now)) {
      }
      gate.wait();
      --running;
      ++done;
    }));
  }
  EXPECT_EQ(queue.operationCount(), 10u);
  // Give the workers time to pick up what they may.
  for (int i = 0; i < 200 && running.load() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(running.load(), 4);
  EXPECT_EQ(queue.operationCount(), 10u);
  gate.release();
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(done.load(), 10);
  EXPECT_EQ(peak.load(), 4);
  EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueueTest, CancelDropsQueuedOperationsAndFlagsRunningOnes) {
  OperationQueue queue(1);
  Gate started, gate;
  std::atomic<bool> sawCancel{false};
  std::atomic<int> ran{0};
  queue.addOperation(std::make_shared<FnOperation>([&](FnOperation& self) {
    ++ran;
    started.release();
    gate.wait();
    sawCancel = self.isCancelled();
  }));
  for (int i = 0; i < 3; ++i) queue.addOperation(std::make_shared<FnOperation>([&](FnOperation&) { ++ran; }));
  started.wait();
  queue.cancelAllOperations();
  EXPECT_EQ(queue.operationCount(), 1u);  // the running one
  gate.release();
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(sawCancel.load());
  EXPECT_EQ(ran.load(), 1);
}

TEST(OperationQueueTest, ARunningOperationOutlivesItsQueue) {
  Gate started, gate;
  std::atomic<bool> finished{false};
  {
    OperationQueue queue(2);
    queue.addOperation(std::make_shared<FnOperation>([&](FnOperation&) {
      started.release();
      gate.wait();
      finished = true;
    }));
    started.wait();
  }  // the queue goes away without waiting
  gate.release();
  for (int i = 0; i < 400 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(finished.load());
}

TEST(OperationQueueTest, OperationsReuseTheWorkerThreads) {
  // One operation after the other, each added once the last has finished and
  // its worker waits for more: a thread per operation would start forty.
  OperationQueue queue(4);
  auto workerIsIdle = [] {
    for (int i = 0; i < 400 && OperationQueue::idleWorkerThreads() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return OperationQueue::idleWorkerThreads() > 0;
  };
  std::atomic<int> ran{0};
  size_t startedBefore = OperationQueue::workerThreadsStarted();
  for (int i = 0; i < 40; ++i) {
    queue.addOperation(std::make_shared<FnOperation>([&](FnOperation&) { ++ran; }));
    queue.waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(workerIsIdle());
  }
  EXPECT_EQ(ran.load(), 40);
  EXPECT_LE(OperationQueue::workerThreadsStarted() - startedBefore, 1u);
}
