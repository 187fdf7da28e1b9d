// The last two steps of going online: the background update checker's daily
// timer and the search for older copies of the client.
#include "platform/UserDefaults.h"
#include "shell/CLAppDelegate.h"
#include "shell/CLBackgroundUpdater.h"
#include "shell/CLOlderBuilds.h"
#include "shell/CLPreferences.h"
#include "shell/CLUIController.h"

void CLUIController::startBackgroundUpdateTimer() {
  if (mBackgroundUpdater)
    mBackgroundUpdater->scheduleRepeatingTimerInHours(CLBackgroundUpdater::kDailyHours);
  else
    skipped("CLBackgroundUpdater", "scheduleRepeatingTimerInHours");
}

void CLUIController::queryForOlderBuilds() {
  // Right after an update (or when the parent is unknown) the copy just
  // replaced may still be in use.
  if (platform::UserDefaults::standardUserDefaults().boolForKey(DebugSkipSearchForOldBuilds)) return;
  if (mAppDelegate && mAppDelegate->parentProcessIsUpdaterOrUnknown()) return;
  if (mOlderBuildsQuery) return;
  std::weak_ptr<CLUIController> weakSelf = std::static_pointer_cast<CLUIController>(shared_from_this());
  mOlderBuildsQuery = CLOlderBuildsQuery::start([weakSelf] {
    if (auto self = weakSelf.lock()) self->mOlderBuildsQuery.reset();
  });
}
