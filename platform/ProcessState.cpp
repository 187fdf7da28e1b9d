#include "platform/ProcessState.h"

#include <mutex>
#include <vector>

#include "platform/Assert.h"

namespace platform {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::function<void()>> resets;
};

// Made on first use: registrations run during static initialisation.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

void registerProcessStateReset(std::function<void()> reset) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.resets.push_back(std::move(reset));
}

void resetProcessState() {
  CL_ASSERT_MAIN_THREAD();
  std::vector<std::function<void()>> resets;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    resets = r.resets;
  }
  for (const auto& reset : resets) reset();
}

}  // namespace platform
