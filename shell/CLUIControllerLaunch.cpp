// The launch chain of the main window controller: the helper, the start-up
// probe with its progress window, time-out and resends, the update check at
// launch and the decision on the probe's answer. Everything here runs on the
// main thread.
#include <gtkmm.h>
#include <webkit2/webkit2.h>

#include <filesystem>

#include "core/CLAlertManager.h"
#include "core/CLCommon.h"
#include "core/CLConfigurationManager.h"
#include "core/NSFileManagerExtensions.h"
#include "core/WebPageProtocol.h"
#include "platform/Assert.h"
#include "platform/Bundle.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/StoreSettings.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/WebViewTrust.h"
#include "shell/CLAppDelegate.h"
#include "shell/CLAppLaunchProbe.h"
#include "shell/CLLaunchChain.h"
#include "shell/CLPreferences.h"
#include "shell/CLUIController.h"
#include "shell/CLUpdateCheck.h"

namespace {

constexpr const char* kHelperBundleName = "Varnholt Helper.app";
constexpr const char* kHelperExecutable = "Contents/MacOS/Varnholt Helper";
// The progress window comes this long after the probe went out.
constexpr double kXStartupWindowDelay = 5;
// Resends after the first attempt.
constexpr int kXStartupMaxRetries = 6;

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

// A widget of the layout by its id, among the children of `widget`.
Gtk::Widget* findBuildableChild(GtkWidget* widget, const char* name) {
  if (!widget) return nullptr;
  if (GTK_IS_BUILDABLE(widget)) {
    const char* id = gtk_buildable_get_name(GTK_BUILDABLE(widget));
    if (id && std::string_view(id) == name) return Glib::wrap(widget);
  }
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  Gtk::Widget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = findBuildableChild(GTK_WIDGET(c->data), name);
  g_list_free(children);
  return found;
}

}  // namespace

int CLAppLaunchResult(const platform::Dictionary& headers) {
  const platform::Value* result = headers.find(kXAPIHeaderResult);
  if (!result) return 0;
  // The leading integer of the text, as a 32-bit number.
  int64_t n = platform::stringIntegerValue(result->toString());
  if (n > INT32_MAX) return INT32_MAX;
  if (n < INT32_MIN) return INT32_MIN;
  return static_cast<int>(n);
}

platform::AlertContent CLUpdateRequiredAlert() {
  platform::AlertContent content;
  content.title = CLLocalizedString("Software Update Required", "Alerts");
  content.message = platform::format(
      CLLocalizedString("This version of the Varnholt app is now several revisions behind and must be updated.\n\n"
                        "Please visit %@ to download the latest version.",
                        "Alerts"),
      CLUpdateRequiredPage());
  content.defaultButton = "VarnholtWeb";
  content.alternateButton = CLLocalizedString("Quit", "Alerts");
  return content;
}

std::string CLUpdateRequiredPage() { return platform::storeHTTPBase() + "/app"; }

// ---- The chain ----

void CLUIController::_applicationDidFinishLaunching() {
  CL_ASSERT_MAIN_THREAD();
  startHelper();
  // The shared URL cache is the main web view's context, made with the layout
  // in the client's web cache folder; the engine sizes it by its cache model.
  // Its pages trust the store's certificates as the store session does.
  platform::ui::trustExtraCertificatesInWebView(mL1WebView);
  if (mXStartupWindow && !xStartupCancelConnected_) {
    if (auto* cancel = dynamic_cast<Gtk::Button*>(findBuildableChild(GTK_WIDGET(mXStartupWindow->gobj()),
                                                                    "mXStartupCancel"))) {
      std::weak_ptr<CLUIController> weakSelf = std::static_pointer_cast<CLUIController>(shared_from_this());
      cancel->signal_clicked().connect([weakSelf] {
        if (auto self = weakSelf.lock()) self->onXStartupCancel();
      });
      xStartupCancelConnected_ = true;
    }
  }

  CLLog("Beginning XStartup...");
  if (defaults().boolForKey(DebugSkipAppLaunch)) {
    mAppLaunchResponseHeaders = platform::Dictionary{{kXAPIHeaderResult, kXAPIResultOnline}};
    // No update check runs in this launch.
    observingUpdateCheckEnded_ = false;
    appLaunch();
    return;
  }
  sendAppLaunchProbe();
  std::weak_ptr<CLUIController> weakSelf = std::static_pointer_cast<CLUIController>(shared_from_this());
  xStartupWindowTimer_ = platform::timers().schedule(kXStartupWindowDelay, false, [weakSelf] {
    if (auto self = weakSelf.lock()) {
      self->xStartupWindowTimer_ = 0;
      self->displayXStartupWindow();
    }
  });
}

void CLUIController::startHelper() {
  namespace fs = std::filesystem;
  const std::string helper = platform::Bundle::mainBundle().resourcePath() + "/" + kHelperBundleName;
  std::error_code ec;
  if (!fs::is_directory(helper, ec)) return;
  if (!defaults().boolForKey(AppFirstLaunch)) NSFileManagerExtensions::releaseFromQuarantine(helper);
  if (!defaults().boolForKey(VNTHelper)) return;
  std::string error;
  if (!platform::Workspace::launchExecutable(helper + "/" + kHelperExecutable, {"-command", "start"}, &error))
    CLLog("Could not start Varnholt Helper: %@", error);
}

void CLUIController::sendAppLaunchProbe() {
  std::weak_ptr<CLUIController> weakSelf = std::static_pointer_cast<CLUIController>(shared_from_this());
  CLAppLaunchProbe::Callbacks callbacks;
  callbacks.willRedirect = [weakSelf](const CLURLResponse& r) {
    if (auto self = weakSelf.lock()) self->connectionWillSendRequest(r);
  };
  callbacks.didReceiveResponse = [weakSelf](const CLURLResponse& r) {
    if (auto self = weakSelf.lock()) self->connectionDidReceiveResponse(r);
  };
  callbacks.didFinishLoading = [weakSelf] {
    if (auto self = weakSelf.lock()) self->connectionDidFinishLoading();
  };
  callbacks.didFailWithError = [weakSelf](const platform::Error& e) {
    if (auto self = weakSelf.lock()) self->connectionDidFailWithError(e);
  };
  appLaunchProbe_ = CLAppLaunchProbe::send(XAPIGeneralRequestURL(kXAPIActionAppLaunch, "", ""), std::move(callbacks));
}

void CLUIController::connectionWillSendRequest(const CLURLResponse& redirectResponse) {
  redirectResponse.saveCookies();
}

void CLUIController::connectionDidReceiveResponse(const CLURLResponse& response) {
  response.saveCookies();
  std::optional<platform::Dictionary> headers = response.allHeaderFieldsClean();
  if (headers && headers->get(kXAPIHeaderAction).toString() == kXAPIActionAppLaunch)
    mAppLaunchResponseHeaders = *headers;
}

void CLUIController::connectionDidFinishLoading() {
  mXStartupComplete = true;
  hideXStartupWindow();
  CLLog("XStartup complete");
  CLLog("Beginning software update...");
  checkForUpdatesAtLaunch();
}

void CLUIController::connectionDidFailWithError(const platform::Error& error) {
  CLLog("XStartup failure: domain = %@ code = %d", error.domain, error.code);
  if (mXStartupRetryCount >= kXStartupMaxRetries) {
    mXStartupComplete = true;
    hideXStartupWindow();
    std::weak_ptr<CLUIController> weakSelf = std::static_pointer_cast<CLUIController>(shared_from_this());
    platform::postToMain([weakSelf, error] {
      if (auto self = weakSelf.lock()) self->goOffline(error);
    });
    return;
  }
  sendAppLaunchProbe();
  ++mXStartupRetryCount;
}

void CLUIController::displayXStartupWindow() {
  if (mXStartupComplete || !mXStartupWindow) return;
  mXStartupWindow->set_position(Gtk::WIN_POS_CENTER);
  if (mXStartupProgressIndicator) mXStartupProgressIndicator->start();
  mXStartupWindow->present();
}

void CLUIController::onXStartupCancel() {
  // The attempt in flight goes on: it fails into going offline, or the chain
  // goes on with its answer.
  mXStartupRetryCount = kXStartupMaxRetries;
  hideXStartupWindow();
}

void CLUIController::hideXStartupWindow() {
  if (mXStartupProgressIndicator) mXStartupProgressIndicator->stop();
  if (mXStartupWindow) mXStartupWindow->hide();
}

// ---- The update check at launch ----

void CLUIController::checkForUpdatesAtLaunch() {
  if (defaults().boolForKey(DebugSkipUpdateCheck)) {
    mAppLaunchResponseHeaders = platform::Dictionary{{kXAPIHeaderResult, kXAPIResultOnline}};
    observingUpdateCheckEnded_ = false;
    mUpdateCheckComplete = true;
    std::weak_ptr<CLUIController> weakSelf = std::static_pointer_cast<CLUIController>(shared_from_this());
    platform::postToMain([weakSelf] {
      if (auto self = weakSelf.lock()) self->appLaunch();
    });
    return;
  }
  std::weak_ptr<CLUIController> weakSelf = std::static_pointer_cast<CLUIController>(shared_from_this());
  updateCheck_ = CLUpdateCheck::checkInBackground(
      [weakSelf](const std::string& first, const std::string& second) {
        auto self = weakSelf.lock();
        return self ? self->compareVersion(first, second) : 0;
      },
      [weakSelf](CLUpdateCheck::Outcome outcome, const CLUpdateItem* item) {
        auto self = weakSelf.lock();
        if (!self) return;
        if (outcome == CLUpdateCheck::Outcome::Found && item)
          self->updaterDidFindValidUpdate(*item);
        else if (outcome == CLUpdateCheck::Outcome::NotFound)
          self->updaterDidNotFindUpdate();
        // A failed check says nothing; its end notice moves the chain on.
      });
}

int CLUIController::compareVersion(const std::string&, const std::string& second) const {
  return CompareVersionStrings(VH_VERSION, second);
}

void CLUIController::updaterDidFindValidUpdate(const CLUpdateItem& item) {
  CLLog("Software update found");
  mUpdateCheckComplete = true;
  observingUpdateCheckEnded_ = false;
  // Nothing installs the update here: the user is offered its page, and the
  // client goes on as it is.
  std::weak_ptr<CLUIController> weakSelf = std::static_pointer_cast<CLUIController>(shared_from_this());
  platform::postToMain([weakSelf, item] {
    if (auto self = weakSelf.lock()) self->offerUpdate(item);
  });
}

void CLUIController::offerUpdate(const CLUpdateItem& item) {
  std::optional<platform::AlertResult> answer = runPanel(CLUpdateFoundAlert(item));
  if (answer && answer->button == platform::AlertButton::Default) CLOpenPageInBrowser(item.page);
  std::weak_ptr<CLUIController> weakSelf = std::static_pointer_cast<CLUIController>(shared_from_this());
  platform::postToMain([weakSelf] {
    if (auto self = weakSelf.lock()) self->appLaunch();
  });
}

void CLUIController::updaterDidNotFindUpdate() {
  CLLog("Software update not found");
  mUpdateCheckComplete = true;
  std::weak_ptr<CLUIController> weakSelf = std::static_pointer_cast<CLUIController>(shared_from_this());
  platform::postToMain([weakSelf] {
    if (auto self = weakSelf.lock()) self->appLaunch();
  });
}

void CLUIController::updateCheckComplete(const platform::Notification&) {
  if (!observingUpdateCheckEnded_) return;
  CLLog("Software update complete");
  observingUpdateCheckEnded_ = false;
  // A check that ended without an answer moves the chain on as one that
  // found nothing.
  if (!mUpdateCheckComplete) updaterDidNotFindUpdate();
}

// ---- The decision ----

void CLUIController::appLaunch() {
  CL_ASSERT_MAIN_THREAD();
  if (appLaunchDone_) return;
  appLaunchDone_ = true;
  int result = CLAppLaunchResult(mAppLaunchResponseHeaders);
  if (defaults().boolForKey(DebugForceOfflineMode)) result = 0;
  switch (result) {
    case 0:
      CLLog("appLaunch failure");
      goOffline(std::nullopt);
      break;
    case 1:
      CLLog("appLaunch success");
      goOnline();
      break;
    case 2:
      updateRequired();
      break;
    default:
      // An answer the client does not know would leave it without a window,
      // neither online nor offline: it works offline.
      CLLog("appLaunch result %d is unknown; the client goes offline", result);
      goOffline(std::nullopt);
      break;
  }
}

void CLUIController::updateRequired() {
  std::optional<platform::AlertResult> answer = runPanel(CLUpdateRequiredAlert());
  if (answer && answer->button == platform::AlertButton::Default) CLOpenPageInBrowser(CLUpdateRequiredPage());
  if (mAppDelegate) mAppDelegate->terminate();
}

std::optional<platform::AlertResult> CLUIController::runPanel(const platform::AlertContent& content) {
  // The main window is not shown yet: alerts are application-modal panels.
  std::shared_ptr<platform::AlertPresenter> panels = CLAlertManager::panelManager()->window();
  if (!panels) {
    CLLog("No panel can be shown for \"%@\"", content.title);
    return std::nullopt;
  }
  CLLog("QAS Ttl: %@", content.title);
  CLLog("QAS Msg: %@", content.message);
  return panels->runModal(content);
}
