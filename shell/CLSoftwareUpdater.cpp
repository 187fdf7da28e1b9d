#include "shell/CLSoftwareUpdater.h"

CLSoftwareUpdater& CLSoftwareUpdater::sharedUpdater() {
  static CLSoftwareUpdater updater;
  return updater;
}
