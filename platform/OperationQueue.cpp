#include "platform/OperationQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Log.h"

namespace platform {

namespace {

// The worker threads every queue shares. A queue hands the pool one "turn" per
// operation slot it may use; a worker runs that queue's operations one after
// the other for as long as the queue has some, then waits for the next turn of
// any queue. A submission never waits for a free worker: when none is idle a
// new one starts, and workers idle for a while end, so a quiet program keeps no
// threads and a busy one keeps the threads it needs.
class WorkerPool {
 public:
  static WorkerPool& shared() {
    // Never destroyed: detached workers may still wait on it while the program exits.
    static WorkerPool* pool = new WorkerPool;
    return *pool;
  }

  std::pair<size_t, size_t> counts() {
    std::lock_guard lock(mutex_);
    return {started_, idle_};
  }

  void submit(std::function<void()> turn) {
    std::lock_guard lock(mutex_);
    turns_.push_back(std::move(turn));
    // Idle workers that have not yet taken a turn each stand for one of the
    // waiting turns; a turn beyond them gets a worker of its own.
    if (idle_ >= turns_.size()) {
      wake_.notify_one();
      return;
    }
    ++started_;
    std::thread([this] { work(); }).detach();
  }

 private:
  static constexpr std::chrono::seconds kIdleLife{10};

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (turns_.empty()) {
        ++idle_;
        bool woken = wake_.wait_for(lock, kIdleLife, [&] { return !turns_.empty(); });
        --idle_;
        if (!woken) return;
      }
      auto turn = std::move(turns_.front());
      turns_.pop_front();
      lock.unlock();
      turn();
      turn = nullptr;  // whatever the turn held goes before the next wait
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  size_t started_ = 0;
  std::deque<std::function<void()>> turns_;
  size_t idle_ = 0;
};

}  // namespace

// Shared with the pool's turns, so a turn that is still running when the queue
// goes away keeps what it needs.
struct OperationQueue::State {
  std::mutex mutex;
  std::condition_variable idle;
  std::deque<std::shared_ptr<Operation>> pending;
  std::vector<std::shared_ptr<Operation>> running;
  size_t maxConcurrent = 1;
  size_t workers = 0;  // turns handed to the pool and not yet over
};

OperationQueue::OperationQueue(size_t maxConcurrentOperations) : state_(std::make_shared<State>()) {
  state_->maxConcurrent = maxConcurrentOperations ? maxConcurrentOperations : 1;
}

OperationQueue::~OperationQueue() { cancelAllOperations(); }

void OperationQueue::addOperation(std::shared_ptr<Operation> op) {
  if (!op) return;
  bool newTurn = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->pending.push_back(std::move(op));
    if (state_->workers < state_->maxConcurrent && state_->workers < state_->pending.size() + state_->running.size()) {
      ++state_->workers;
      newTurn = true;
    }
  }
  if (newTurn) WorkerPool::shared().submit([state = state_] { runWorker(state); });
}
void OperationQueue::cancelAllOperations() {
  std::lock_guard lock(state_->mutex);
  for (auto& op : state_->pending) op->cancel();
  for (auto& op : state_->running) op->cancel();
  state_->pending.clear();
  if (state_->running.empty()) state_->idle.notify_all();
}

size_t OperationQueue::operationCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->pending.size() + state_->running.size();
}

size_t OperationQueue::workerThreadsStarted() { return WorkerPool::shared().counts().first; }
size_t OperationQueue::idleWorkerThreads() { return WorkerPool::shared().counts().second; }

size_t OperationQueue::maxConcurrentOperationCount() const { return state_->maxConcurrent; }

void OperationQueue::waitUntilAllOperationsAreFinished() {
  std::unique_lock lock(state_->mutex);
  state_->idle.wait(lock, [&] { return state_->pending.empty() && state_->running.empty(); });
}

void OperationQueue::runWorker(std::shared_ptr<State> state) {
  std::unique_lock lock(state->mutex);
  while (!state->pending.empty()) {
    auto op = std::move(state->pending.front());
    state->pending.pop_front();
    state->running.push_back(op);
    lock.unlock();
    if (!op->isCancelled()) logExceptions("A background operation", [&op] { op->main(); });
    lock.lock();
    std::erase(state->running, op);
    lock.unlock();
    // The operation's last reference may go with it; drop it outside the lock.
    op.reset();
    lock.lock();
  }
  --state->workers;
  if (state->running.empty()) state->idle.notify_all();
}

}  // namespace platform
