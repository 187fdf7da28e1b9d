// The registration behind a hook: the higher layer's object, held weakly, so a
// registered object that goes away stops answering without unregistering.
#pragma once

#include <memory>
#include <mutex>

template <class Hook>
class CLHookRegistration {
 public:
  std::shared_ptr<Hook> get() const {
    std::lock_guard lock(mutex_);
    return registered_.lock();
  }
  void set(const std::shared_ptr<Hook>& hook) {
    std::lock_guard lock(mutex_);
    registered_ = hook;
  }

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<Hook> registered_;
};
