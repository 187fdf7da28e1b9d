// Background work with bounded concurrency: each queue runs at most a fixed number
// of its operations at a time, on worker threads all queues share (a worker
// goes on with the next operation instead of ending, and idle workers end after
// a while). Operations report back to the main thread themselves (postToMain);
// the queue never waits on the main thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace platform {

class Operation {
 public:
  virtual ~Operation() = default;
  // The work, on one of the queue's threads.
  virtual void main() = 0;

  // Cancelling stops an operation that has not started; a running one sees the
  // flag through isCancelled() and decides itself how far to go.
  void cancel() { cancelled_.store(true); }
  bool isCancelled() const { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
};

class OperationQueue {
 public:
  explicit OperationQueue(size_t maxConcurrentOperations);
  // Cancels what is queued and lets running operations finish on their own
  // threads; destruction never blocks on them.
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  void addOperation(std::shared_ptr<Operation> op);
  // Marks every queued and running operation cancelled and drops the queued ones.
  void cancelAllOperations();
  // Queued plus running operations.
  size_t operationCount() const;
  size_t maxConcurrentOperationCount() const;
  // The shared workers (tests): threads started so far, and those waiting for work.
  static size_t workerThreadsStarted();
  static size_t idleWorkerThreads();
  // Blocks until nothing is queued or running (tests and shutdown).
  void waitUntilAllOperationsAreFinished();

 private:
  struct State;
  static void runWorker(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace platform
