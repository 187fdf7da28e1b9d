#include "shell/CLSoftwareUpdater.h"

#include "platform/ProcessState.h"

CLSoftwareUpdater& CLSoftwareUpdater::sharedUpdater() {
  static CLSoftwareUpdater updater;
  return updater;
}

namespace {
// The settings are made again at every launch.
const platform::ProcessStateReset kReset([] { CLSoftwareUpdater::sharedUpdater() = CLSoftwareUpdater(); });
}  // namespace
