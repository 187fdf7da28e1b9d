#include "shell/CLBackgroundUpdater.h"

#include "core/CLAlertManager.h"
#include "core/CLCommon.h"
#include "library/CLAlertsTable.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLDownloadControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "library/CLSuperProfileInterface.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Strings.h"
#include "platform/ui/SheetHost.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLUIController.h"
#include "shell/CLUpdateCheck.h"

namespace {

constexpr const char* kUpdateDialogResponse = "onUpdateDialogResponse:";


int compareWithRunning(const std::string&, const std::string& offered) {
  return CompareVersionStrings(VH_VERSION, offered);
}

// The update dialog's answer goes to the checker while it lives: the alert
// queue keeps its delegates, and the checker must not outlive its window.
class DialogAnswer : public platform::Object {
 public:
  explicit DialogAnswer(std::weak_ptr<CLBackgroundUpdater> updater) : updater_(std::move(updater)) {}
  bool respondsToAction(std::string_view name) const override { return name == kUpdateDialogResponse; }
  bool performAction(std::string_view name, const platform::Value& argument) override {
    if (name != kUpdateDialogResponse) return platform::Object::performAction(name, argument);
    if (auto updater = updater_.lock()) updater->onUpdateDialogResponse(argument);
    return true;
  }

 private:
  std::weak_ptr<CLBackgroundUpdater> updater_;
};

}  // namespace

CLBackgroundUpdater::CLBackgroundUpdater() = default;

CLBackgroundUpdater::~CLBackgroundUpdater() {
  cancelTimer();
  if (probeDelay_) platform::timers().cancel(probeDelay_);
  for (sigc::connection& c : connections_) c.disconnect();
  if (check_) check_->cancel();
}

bool CLBackgroundUpdater::connectSheet(const Glib::RefPtr<Gtk::Builder>& builder) {
  Gtk::Window* window = nullptr;
  Gtk::Label *title = nullptr, *message = nullptr;
  Gtk::Button *ignore = nullptr, *update = nullptr;
  builder->get_widget("mBackgroundUpdaterWindow", window);
  builder->get_widget("mBackgroundUpdaterTitle", title);
  builder->get_widget("mBackgroundUpdaterMessage", message);
  builder->get_widget("mBackgroundUpdaterIgnore", ignore);
  builder->get_widget("mBackgroundUpdaterUpdate", update);
  if (!window || !title || !message || !ignore || !update) {
    CLLog("CLBackgroundUpdater: the layout has no update sheet; background checks are off");
    delete window;
    return false;
  }
  sheet_.reset(window);
  mBackgroundUpdaterWindow = window;
  mTitle = title;
  mMessage = message;
  mIgnoreButton = ignore;
  mUpdateButton = update;
  connections_.push_back(update->signal_clicked().connect([this] { onUpdate(); }));
  connections_.push_back(ignore->signal_clicked().connect([this] { onIgnore(); }));
  // The sheet is answered with its buttons only, as a sheet has no close box.
  connections_.push_back(window->signal_delete_event().connect([](GdkEventAny*) { return true; }));
  return true;
}

// ---- Scheduling ----

void CLBackgroundUpdater::scheduleRepeatingTimerInHours(double hours) {
  CL_ASSERT_MAIN_THREAD();
  cancelTimer();
  const uint64_t interval = static_cast<uint64_t>(hours * 60 * 60 * 1000000000.0);
  std::weak_ptr<CLBackgroundUpdater> weak = std::static_pointer_cast<CLBackgroundUpdater>(shared_from_this());
  mGCDRepeatingTimer = CLCreateDispatchTimer(interval, kLeewayNanoseconds, false, [weak] {
    if (auto self = weak.lock()) self->timerFired();
  });
  timerHours_ = hours;
}

void CLBackgroundUpdater::cancelTimer() {
  CLCancelDispatchTimer(mGCDRepeatingTimer);
  mGCDRepeatingTimer.reset();
}

void CLBackgroundUpdater::timerFired() {
  // The check waits a little after the timer, as a machine that just woke
  // may not have its network yet.
  if (probeDelay_) platform::timers().cancel(probeDelay_);
  std::weak_ptr<CLBackgroundUpdater> weak = std::static_pointer_cast<CLBackgroundUpdater>(shared_from_this());
  probeDelay_ = platform::timers().schedule(kProbeDelaySeconds, false, [weak] {
    if (auto self = weak.lock()) {
      self->probeDelay_ = 0;
      self->probeForUpdate();
    }
  });
}

// ---- The check ----

void CLBackgroundUpdater::probeForUpdate() {
  CL_ASSERT_MAIN_THREAD();
  if (check_) return;
  check([](CLBackgroundUpdater& self, const CLUpdateItem* offered) {
    if (offered)
      self.updaterDidFindValidUpdate(*offered);
    else
      self.updaterDidNotFindUpdate();
  });
}

void CLBackgroundUpdater::check(std::function<void(CLBackgroundUpdater&, const CLUpdateItem*)> answer) {
  if (check_) check_->cancel();
  std::weak_ptr<CLBackgroundUpdater> weak = std::static_pointer_cast<CLBackgroundUpdater>(shared_from_this());
  check_ = CLUpdateCheck::checkInBackground(
      compareWithRunning, [weak, answer = std::move(answer)](CLUpdateCheck::Outcome outcome, const CLUpdateItem* item) {
        auto self = weak.lock();
        if (!self) return;
        self->check_.reset();
        answer(*self, outcome == CLUpdateCheck::Outcome::Found ? item : nullptr);
      });
}

bool CLBackgroundUpdater::isSheetShown() const {
  if (!mMainWindow || !mBackgroundUpdaterWindow) return false;
  const platform::ui::SheetHost& host = platform::ui::SheetHost::forWindow(*mMainWindow);
  return host.hasSheet() && host.sheet() == mBackgroundUpdaterWindow->gobj();
}

bool CLBackgroundUpdater::criticalOperationInProgress() const {
  auto installing = [](const std::weak_ptr<CLSuperProfileInterface>& list) {
    auto l = list.lock();
    return l && l->isGameInstalling();
  };
  auto downloads = mDownloadController.lock();
  return installing(mProfileController) || installing(mDemoController) ||
         (downloads && downloads->isDownloadVerifying());
}

void CLBackgroundUpdater::updaterDidFindValidUpdate(const CLUpdateItem&) {
  CL_ASSERT_MAIN_THREAD();
  if (!mIsProbing) return;
  CLLog("Software update found");
  if (!mMainWindow || !mBackgroundUpdaterWindow) return;
  platform::ui::SheetHost& host = platform::ui::SheetHost::forWindow(*mMainWindow);
  if (host.hasSheet()) {
    if (!isSheetShown()) scheduleRepeatingTimerInHours(kPostponedHours);
    return;
  }
  if (criticalOperationInProgress()) {
    scheduleRepeatingTimerInHours(kPostponedHours);
    return;
  }
  mTitle->set_text(CLLocalizedString("Software Update Found"));
  mIgnoreButton->set_label(CLLocalizedString("Remind Me Later"));
  mUpdateButton->set_label(CLLocalizedString("Update"));
  if (mNumDelays < kMaxDelays) {
    mMessage->set_text(
        CLLocalizedString("An update to the Varnholt software is now available. Do you want to install it now?"));
    mIgnoreButton->show();
  } else {
    mMessage->set_text(CLLocalizedString("An update to the Varnholt software is now available."));
    mIgnoreButton->hide();
  }
  if (!host.beginSheet(*mBackgroundUpdaterWindow)) {
    scheduleRepeatingTimerInHours(kPostponedHours);
    return;
  }
  // No further checks until the sheet is answered.
  cancelTimer();
}

void CLBackgroundUpdater::updaterDidNotFindUpdate() {}

// ---- The sheet's answers ----

void CLBackgroundUpdater::endSheet() {
  if (mMainWindow && mBackgroundUpdaterWindow) {
    platform::ui::SheetHost::forWindow(*mMainWindow).endSheet(*mBackgroundUpdaterWindow);
    mBackgroundUpdaterWindow->hide();
  }
}

void CLBackgroundUpdater::onUpdate() {
  CL_ASSERT_MAIN_THREAD();
  endSheet();
  if (criticalOperationInProgress()) {
    CLQueueCriticalAlertSheet(CLAlertsText("Software Update Unavailable"),
                              CLAlertsText("The update process cannot be started at this time because a critical "
                                     "operation is in progress."),
                              CLAlertsText("OK"));
    scheduleRepeatingTimerInHours(kPostponedHours);
    return;
  }
  if (auto downloads = mDownloadController.lock()) downloads->pauseAllDownloads();
  mIsProbing = false;
  std::weak_ptr<CLBackgroundUpdater> weak = std::static_pointer_cast<CLBackgroundUpdater>(shared_from_this());
  platform::postToMain([weak] {
    if (auto self = weak.lock()) self->checkWithDialog();
  });
}

void CLBackgroundUpdater::onIgnore() {
  CL_ASSERT_MAIN_THREAD();
  endSheet();
  scheduleRepeatingTimerInHours(kDailyHours);
  ++mNumDelays;
  if (auto manager = CLAlertManager::existingManager()) manager->showQueuedAlertSheet();
}

// ---- The update's own dialog ----

void CLBackgroundUpdater::checkWithDialog() {
  check([](CLBackgroundUpdater& self, const CLUpdateItem* offered) {
    if (!offered) {
      self.updateFlowEnded();
      return;
    }
    const platform::AlertContent dialog = CLUpdateFoundAlert(*offered);
    CLQueueAlertSheetExt(dialog.title, dialog.message, dialog.defaultButton, dialog.alternateButton, std::nullopt,
                         std::make_shared<DialogAnswer>(
                             std::static_pointer_cast<CLBackgroundUpdater>(self.shared_from_this())),
                         kUpdateDialogResponse, platform::Value(offered->page), false);
  });
}

void CLBackgroundUpdater::onUpdateDialogResponse(const platform::Value& argument) {
  CL_ASSERT_MAIN_THREAD();
  const platform::Array* pair = argument.array();
  if (pair && pair->at(0).toInt() == 1) CLOpenPageInBrowser(pair->at(1).toString());
  updateFlowEnded();
}

void CLBackgroundUpdater::updateFlowEnded() {
  // The client was not replaced: it goes on checking as before.
  mIsProbing = true;
  scheduleRepeatingTimerInHours(kDailyHours);
}

// ---- The layout's maker ----

CLMorvalenMaker<CLBackgroundUpdater> CLBackgroundUpdaterMaker() {
  return [](CLMorvalenLayout& layout, Gtk::Box*) {
    auto updater = std::make_shared<CLBackgroundUpdater>();
    updater->mMainWindow = layout.mainWindow.get();
    updater->mProfileController = layout.profileController;
    updater->mDemoController = layout.demoController;
    updater->mDownloadController = layout.downloadController;
    updater->connectSheet(layout.builder);
    if (layout.uiController) layout.uiController->mBackgroundUpdaterWindow = updater->mBackgroundUpdaterWindow;
    return CLMorvalenObject<CLBackgroundUpdater>{updater, {}};
  };
}
