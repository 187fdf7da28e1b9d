// The helper's requests in the client: after going online has passed its
// resume-or-migration step, every "VNT.Helper" notification makes a pass over
// the request files (core/CLHelperRequests.h). Downloads go to the downloads
// list, the Downloads view and store pages to the sidebar and the main web
// view. Main thread only.
#include "core/CLCategorySourceHook.h"
#include "core/CLConfigurationManager.h"
#include "core/CLGlobals.h"
#include "core/CLHelperRequests.h"
#include "library/CLDownloadControllerInterface.h"
#include "platform/Assert.h"
#include "platform/StoreSettings.h"
#include "shell/CLUIController.h"

bool CLUIController::processExternalNotificationFiles(bool showDownloads) {
  CL_ASSERT_MAIN_THREAD();
  std::lock_guard<std::recursive_mutex> lock(mLock);
  // Requests written while offline wait in the folder.
  if (!gOnline) return false;
  std::optional<std::string> folder = CLConfigurationManager::defaultManager()->notificationsDirectory();
  if (!folder) return false;

  CLHelperRequestActions actions;
  actions.download = [this](const std::string& productID) {
    if (mDownloadController)
      mDownloadController->downloadWithProductID(productID);
    else
      skipped("CLDownloadController", "downloadWithProductID");
  };
  actions.showDownloads = [] { CLCategorySourceHook::sharedSource()->onShowDownloads(platform::Value()); };
  actions.showPage = [this](const std::string& url) { switchMainView(0, url, false); };
  return CLProcessHelperRequests(*folder, showDownloads, platform::storeHTTPBase(), actions);
}

void CLUIController::onHelperNotification(const platform::Notification&) {
  if (mHackPassedResumePartialDownloadsCheck) processExternalNotificationFiles(false);
}
