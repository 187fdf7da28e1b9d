#include "core/CLGameManagerHook.h"

#include <mutex>

#include "platform/ProcessState.h"

namespace {
std::mutex gManagerMutex;
std::weak_ptr<CLGameManagerHook> gManager;
// Unregistered again, as at start.
const platform::ProcessStateReset kReset([] {
  std::lock_guard lock(gManagerMutex);
  gManager.reset();
});
}  // namespace

std::shared_ptr<CLGameManagerHook> CLGameManagerHook::sharedManager() {
  std::lock_guard lock(gManagerMutex);
  return gManager.lock();
}

void CLGameManagerHook::setSharedManager(const std::shared_ptr<CLGameManagerHook>& manager) {
  std::lock_guard lock(gManagerMutex);
  gManager = manager;
}

bool CLGameManagerHook::managerContainsGame(const CLGame& game) {
  auto manager = sharedManager();
  return manager && manager->containsGame(game);
}
