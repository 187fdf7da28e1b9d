#include "platform/OperationQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Log.h"

namespace platform {

// Shared with the worker threads, so a worker that is still running when the
// queue goes away keeps what it needs.
struct OperationQueue::State {
  std::mutex mutex;
  std::condition_variable idle;
  std::deque<std::shared_ptr<Operation>> pending;
  std::vector<std::shared_ptr<Operation>> running;
  size_t maxConcurrent = 1;
  size_t workers = 0;
};

OperationQueue::OperationQueue(size_t maxConcurrentOperations) : state_(std::make_shared<State>()) {
  state_->maxConcurrent = maxConcurrentOperations ? maxConcurrentOperations : 1;
}

OperationQueue::~OperationQueue() { cancelAllOperations(); }

void OperationQueue::addOperation(std::shared_ptr<Operation> op) {
  if (!op) return;
  std::lock_guard lock(state_->mutex);
  state_->pending.push_back(std::move(op));
  if (state_->workers < state_->maxConcurrent && state_->workers < state_->pending.size() + state_->running.size()) {
    ++state_->workers;
    std::thread(runWorker, state_).detach();
  }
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
