#include "core/CLDownloadListHook.h"

#include <mutex>

#include "platform/ProcessState.h"

namespace {
std::mutex gListMutex;
std::weak_ptr<CLDownloadListHook> gList;
// Unregistered again, as at start.
const platform::ProcessStateReset kReset([] {
  std::lock_guard lock(gListMutex);
  gList.reset();
});
}  // namespace

std::shared_ptr<CLDownloadListHook> CLDownloadListHook::sharedController() {
  std::lock_guard lock(gListMutex);
  return gList.lock();
}

void CLDownloadListHook::setSharedController(const std::shared_ptr<CLDownloadListHook>& controller) {
  std::lock_guard lock(gListMutex);
  gList = controller;
}

bool CLDownloadListHook::listContainsProductID(const std::string& productID) {
  auto list = sharedController();
  return list && list->containsGameWithProductID(productID);
}
