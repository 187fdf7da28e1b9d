// Quitting once the launch is complete: the warnings while games install or
// download, and the answers to them.
#include <string>

#include "library/CLAlertsTable.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLDownloadControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "core/CLAlertManager.h"
#include "platform/Actions.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Strings.h"
#include "shell/CLAppDelegate.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLUIController.h"
#include "shell/CLUIControllerCommands.h"

namespace {

constexpr const char* kQuitAlertResponse = "onQuitAlertResponse:";


}  // namespace

CLQuitWarning CLQuitWarningFor(bool gameInstalling, bool downloadVerifying, bool downloadInProgress) {
  if (gameInstalling || downloadVerifying) return CLQuitWarning::Installing;
  if (downloadInProgress) return CLQuitWarning::Downloading;
  return CLQuitWarning::None;
}

platform::AlertContent CLQuitWarningAlert(CLQuitWarning warning) {
  platform::AlertContent content;
  content.title = CLAlertsText("Varnholt");
  if (warning == CLQuitWarning::Installing)
    content.message =
        CLAlertsText("One or more games is currently being installed to your Mac's hard disk. Please wait until all "
               "installations are complete before quitting this application.") +
        "\n\n" +
        CLAlertsText("If you wish, you may Quit anyway. However you risk leaving one or more new games in an unplayable "
               "state.");
  else if (warning == CLQuitWarning::Downloading)
    content.message = CLAlertsText("You have one or more downloads in progress. Are you sure you want to quit?");
  content.defaultButton = CLAlertsText("Cancel");
  content.alternateButton = CLAlertsText("Quit");
  return content;
}

const platform::ActionTable<CLUIController>& CLUIController::actionTable() {
  static const platform::ActionTable<CLUIController> table(
      "CLUIController",
      {
          {kQuitAlertResponse, [](CLUIController& c, const platform::Value& a) { c.onQuitAlertResponse(a); }},
          {"onQuit:", [](CLUIController& c, const platform::Value&) { c.onQuit(); }},
          {"onMainWindow:", [](CLUIController& c, const platform::Value&) { c.onMainWindow(); }},
          {"onToggleFullScreen:", [](CLUIController& c, const platform::Value&) { c.onToggleFullScreen(); }},
          {"closeChildWindowView:", [](CLUIController& c, const platform::Value&) { c.closeChildWindowView(); }},
          {"onAboutAction:", [](CLUIController& c, const platform::Value&) { c.onAboutAction(); }},
          {"onShowReleaseNotes:", [](CLUIController& c, const platform::Value&) { c.onShowReleaseNotes(); }},
          {"onShowEULA:", [](CLUIController& c, const platform::Value&) { c.onShowEULA(); }},
          {"onVNTFeedback:", [](CLUIController& c, const platform::Value&) { c.onVNTFeedback(); }},
          {"onLogin:", [](CLUIController& c, const platform::Value&) { c.onLogin(); }},
          {"onLogout:", [](CLUIController& c, const platform::Value&) { c.onLogout(); }},
          {"onAccount:", [](CLUIController& c, const platform::Value&) { c.onAccount(); }},
          {"onSyncAccount:", [](CLUIController& c, const platform::Value&) { c.onSyncAccount(); }},
          {"onPreferences:", [](CLUIController& c, const platform::Value&) { c.onPreferences(); }},
          {"onVNTHelp:", [](CLUIController& c, const platform::Value&) { c.onVNTHelp(); }},
          {"onVNTForum:", [](CLUIController& c, const platform::Value&) { c.onVNTForum(); }},
      });
  return table;
}

bool CLUIController::respondsToAction(std::string_view name) const { return actionTable().responds(name); }

bool CLUIController::performAction(std::string_view name, const platform::Value& argument) {
  return actionTable().perform(*this, name, argument);
}

void CLUIController::onQuit() { handleQuit(); }

void CLUIController::handleQuit() {
  CL_ASSERT_MAIN_THREAD();
  if (!mAppDelegate) return;
  // Warned already (a sheet is up or waits): this request goes through.
  if (mAppDelegate->quitWarningsDisplayed()) {
    quitApplication();
    return;
  }
  mAppDelegate->setQuitWarningsDisplayed(true);
  const bool installing = (mProfileController && mProfileController->isGameInstalling()) ||
                          (mDemoController && mDemoController->isGameInstalling());
  const bool verifying = mDownloadController && mDownloadController->isDownloadVerifying();
  const bool downloading = mDownloadController && mDownloadController->isDownloadInProgress();
  const CLQuitWarning warning = CLQuitWarningFor(installing, verifying, downloading);
  if (warning == CLQuitWarning::None) {
    quitApplication();
    return;
  }
  const platform::AlertContent sheet = CLQuitWarningAlert(warning);
  CLQueueAlertSheetExt(sheet.title, sheet.message, sheet.defaultButton, sheet.alternateButton, std::nullopt,
                       shared_from_this(), kQuitAlertResponse, platform::Value(),
                       warning == CLQuitWarning::Installing);
}

void CLUIController::onQuitAlertResponse(const platform::Value& answer) {
  CL_ASSERT_MAIN_THREAD();
  const platform::Array* codes = answer.array();
  CL_ASSERT(codes && codes->size() == 1);
  if (codes->at(0).toInt() == 0) {
    quitApplication();
    return;
  }
  // Cancelled: the next request warns again.
  if (mAppDelegate) mAppDelegate->setQuitWarningsDisplayed(false);
}

void CLUIController::quitApplication() {
  if (mMainWindow) mMainWindow->hide();
  // On a later pass, so the request that led here has returned first.
  platform::postToMain([weakSelf = std::weak_ptr<platform::Object>(shared_from_this())] {
    auto self = std::static_pointer_cast<CLUIController>(weakSelf.lock());
    if (!self) return;
    if (self->terminateApplication) {
      self->terminateApplication();
      return;
    }
    CLAppDelegate* delegate = self->mAppDelegate;
    if (delegate && delegate == CLAppDelegate::sharedDelegate()) delegate->terminate();
  });
}
