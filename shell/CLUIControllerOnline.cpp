// Going online and going offline: the two states the launch chain ends in for
// the rest of the process. Each runs once and shows the main window for the
// first time. Main thread only.
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <filesystem>

#include "core/CLConfigurationManager.h"
#include "core/CLGlobals.h"
#include "core/CLUserManager.h"
#include "core/CLXMLRPCParser.h"
#include "core/NSFileManagerExtensions.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLDownloadControllerInterface.h"
#include "library/CLLocalControllerInterface.h"
#include "library/CLPreOrderControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "platform/Assert.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/StoreSettings.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"
#include "shell/CLAnalyticsFiles.h"
#include "shell/CLAppDelegate.h"
#include "shell/CLFeedbackReporter.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLLaunchChain.h"
#include "shell/CLUIController.h"

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

// A usage report: sent, its reply read by nobody.
void logUserAction(const char* action) {
  CLXMLRPCParser::parserWithDictionary(platform::Dictionary{{CLServerNameKey, CLXMLRPCServerURL()},
                                                            {CLServerFunctionNameKey, "vnt_rpc.logUserAction"},
                                                            {CLFunctionParameterNameKey, platform::Array{action, ""}}});
}

// The feedback dialog asks the main window controller while it lives.
class FeedbackAnswers : public CLFeedbackReporterDelegate {
 public:
  explicit FeedbackAnswers(std::weak_ptr<CLUIController> controller) : controller_(std::move(controller)) {}
  platform::Dictionary customParametersForFeedbackReport() override {
    auto c = controller_.lock();
    return c ? c->feedbackReportCustomParameters() : platform::Dictionary();
  }
  platform::Dictionary anonymizePreferencesForFeedbackReport(const platform::Dictionary& preferences) override {
    auto c = controller_.lock();
    return c ? c->feedbackReportAnonymizedPreferences(preferences) : preferences;
  }

 private:
  std::weak_ptr<CLUIController> controller_;
};

}  // namespace

// ---- Rules ----

platform::AlertContent CLOfflineAlert(const std::optional<platform::Error>& error) {
  platform::AlertContent content;
  content.title = CLLocalizedString("VarnholtWeb Is Currently Unavailable", "Alerts");
  if (error)
    content.message = platform::format(
        CLLocalizedString("The Varnholt is temporarily unavailable (%@). Please enjoy playing your currently "
                          "installed Games and Demos.",
                          "Alerts"),
        error->localizedDescription);
  else
    content.message = CLLocalizedString(
        "The Varnholt is temporarily unavailable. Please enjoy playing your currently installed Games and Demos.",
        "Alerts");
  content.defaultButton = CLLocalizedString("OK", "Alerts");
  return content;
}

bool CLShouldLoadStoreHomePage(bool sidebarSelectedMyGames, bool requestsShowedDownloads,
                               const std::optional<std::string>& requestedURL) {
  return !sidebarSelectedMyGames && !requestsShowedDownloads && !requestedURL;
}

void CLRemoveMetricsFiles() {
  std::shared_ptr<CLConfigurationManager> folders = CLConfigurationManager::defaultManager();
  std::error_code ignored;
  if (std::optional<std::string> cache = folders->webKitCacheDirectory())
    std::filesystem::remove(*cache + "/" + kCLAnalyticsQueueFileName, ignored);
  if (std::optional<std::string> metrics = folders->metricsDirectory())
    std::filesystem::remove(*metrics + "/" + kCLAnalyticsIdentityFileName, ignored);
}

std::string CLLeftoverDataFolderPath() { return platform::dataHome() + "/Varnholt"; }

void CLRemoveSmallLeftoverFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (NSFileManagerExtensions::fastFolderSizeAtPath(path) > kCLLeftoverFolderMaxBytes) return;
  NSFileManagerExtensions::safeRemoveItemAtPath(path);
}

// ---- Going online ----

void CLUIController::goOnline() {
  CL_ASSERT_MAIN_THREAD();
  if (mLaunchChainComplete) return;
  gOnline = true;
  mLaunchChainComplete = true;
  CLLog("Client going online");

  CLRemoveMetricsFiles();
  if (mUserManager) mUserManager->loginWithResponseHeadersDict(mAppLaunchResponseHeaders);
  hidePartialDownloadConversionWindow();

  const bool laterLaunch = defaults().boolForKey(AppFirstLaunch);
  if (laterLaunch) {
    if (mDownloadController)
      mDownloadController->resumePartialDownloads();
    else
      skipped("CLDownloadController", "resumePartialDownloads");
  } else {
    migrateTMB();
    if (mMigrateTMB) {
      tmbMigrationWaiting_ = startTMBMigrationPart(true) || startTMBMigrationPart(false);
      logUserAction("TMB Migrate");
    }
  }
  mHackPassedResumePartialDownloadsCheck = true;

  logUserAction(laterLaunch ? "App Launched" : "First Run");
  requestLinkWhiteList();
  const bool sidebarSelectedMyGames = createSidebarItemList(true);

  bool requestsShowedDownloads = false;
  if (!mMigrateTMB) {
    if (mDemoController)
      mDemoController->updateSoftware();
    else
      skipped("CLDemoController", "updateSoftware");
    if (mProfileController)
      mProfileController->updateSoftware();
    else
      skipped("CLProfileController", "updateSoftware");
    requestsShowedDownloads = processExternalNotificationFiles(true);
  } else if (!tmbMigrationWaiting_) {
    // No part of the migration asked the store, so no reply will bring the
    // helper's requests: they are taken now, as without a migration.
    requestsShowedDownloads = processExternalNotificationFiles(true);
  }

  if (CLShouldLoadStoreHomePage(sidebarSelectedMyGames, requestsShowedDownloads, mWebViewRequestedURLStr))
    loadStoreHomePage();
  mMainWindow->present();

  if (!feedbackDelegate_)
    feedbackDelegate_ =
        std::make_shared<FeedbackAnswers>(std::static_pointer_cast<CLUIController>(shared_from_this()));
  CLFeedbackReporter::sharedReporter().setDelegate(feedbackDelegate_);

  if (!mAppDelegate || !mAppDelegate->parentProcessIsUpdaterOrUnknown())
    CLRemoveSmallLeftoverFolder(CLLeftoverDataFolderPath());
  startBackgroundUpdateTimer();
  queryForOlderBuilds();
}

// ---- Going offline ----

void CLUIController::goOffline(const std::optional<platform::Error>& error) {
  CL_ASSERT_MAIN_THREAD();
  if (mLaunchChainComplete) return;
  gOnline = false;
  mLaunchChainComplete = true;
  CLLog("Client going offline");
  runPanel(CLOfflineAlert(error));
  createSidebarItemList(false);
  if (mSearchFieldText) mSearchFieldText->set_sensitive(false);
  if (mLoginNameBtn) mLoginNameBtn->set_sensitive(false);
  switchMainView(1, std::nullopt, false);
  mMainWindow->present();
}

// ---- The feedback dialog's questions ----

platform::Dictionary CLUIController::feedbackReportCustomParameters() const {
  platform::Dictionary parameters;
  auto put = [&](const char* key, const CLDefaultTableControllerInterface* list) {
    if (list) parameters.set(key, platform::Value(list->itemsAsPrunedDictionaries()).description());
  };
  put("Demos_plist", mDemoController.get());
  put("Games_plist", mProfileController.get());
  put("Locals_plist", mLocalController.get());
  put("PreOrders_plist", mPreOrderController.get());
  if (mDownloadController)
    parameters.set("Download_data", platform::Value(mDownloadController->itemsAsPrunedDictionaries()).description());
  return parameters;
}

platform::Dictionary CLUIController::feedbackReportAnonymizedPreferences(const platform::Dictionary& preferences) const {
  return preferences;
}

// ---- Steps their own parts fill in ----
// Each placeholder below goes when its part defines the operation in a file
// of its own.

void CLUIController::loadStoreHomePage() {
  // As view 0 with its page, so the list views' buttons go too.
  switchMainView(0, platform::storeHTTPSBase() + "/", false);
}
