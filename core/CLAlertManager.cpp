#include "core/CLAlertManager.h"

#include <algorithm>

#include "platform/Actions.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/ProcessState.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"

namespace {

// The process-wide manager. The raw pointer lets the destructor see whether the
// registration is its own: the weak reference has already expired by then.
std::mutex gRegistryLock;
std::weak_ptr<CLAlertManager> gAlertManager;
const CLAlertManager* gAlertManagerObject = nullptr;

std::mutex gPanelLock;
std::shared_ptr<CLAlertManager>& panelSlot() {
  static auto* slot = new std::shared_ptr<CLAlertManager>;
  return *slot;
}

// A fresh start: no registered manager, and a new, empty panel queue.
const platform::ProcessStateReset kResetAlerts([] {
  {
    std::lock_guard lock(gRegistryLock);
    gAlertManager.reset();
    gAlertManagerObject = nullptr;
  }
  std::shared_ptr<CLAlertManager> panels;
  {
    std::lock_guard lock(gPanelLock);
    panels.swap(panelSlot());
  }
});

int answerCode(platform::AlertButton button) {
  switch (button) {
    case platform::AlertButton::Default:
      return 1;
    case platform::AlertButton::Alternate:
      return 0;
    case platform::AlertButton::Other:
      return -1;
  }
  return -1;
}

// Hands the answer to the delegate at a later pass of the main loop, so it always
// runs after the step that produced it has returned.
void sendAnswer(const platform::ObjectRef& delegate, const std::string& selector, int code,
                const platform::Value& arg) {
  if (!delegate) return;
  platform::Array answer{platform::Value(code)};
  if (!arg.isNull()) answer.push_back(arg);
  platform::postToMain([delegate, selector, answer = platform::Value(std::move(answer))] {
    if (!delegate->performAction(selector, answer)) platform::logUnknownAction(delegate->description(), selector);
  });
}

bool isSilenced(const std::string& prefsKey) {
  return platform::UserDefaults::standardUserDefaults().boolForKey(prefsKey);
}

void silence(const std::string& prefsKey) {
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  defaults.setBool(true, prefsKey);
  if (!defaults.synchronize()) CLLog("Could not save the preference %@", prefsKey);
}

}  // namespace

std::string CLAlertStoredText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int dropped = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      if (text[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (text[i + 1] == '@' && dropped < 3) {
        ++dropped;
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string CLAlertManagerContextInfo::description() const {
  return "<CLAlertManagerContextInfo \"" + mTitle + "\">";
}

CLAlertManager::CLAlertManager() = default;

CLAlertManager::~CLAlertManager() {
  {
    std::lock_guard lock(gRegistryLock);
    if (gAlertManagerObject == this) {
      gAlertManagerObject = nullptr;
      gAlertManager.reset();
    }
  }
  // A thread that queued an alert may hold the last reference; the window's
  // presenter is still released on the main thread, where its toolkit lives.
  if (mMainWindow && !platform::isMainThread()) platform::postToMain([window = std::move(mMainWindow)] {});
}

std::string CLAlertManager::description() const { return "CLAlertManager"; }

void CLAlertManager::setMainWindow(std::shared_ptr<platform::AlertPresenter> mainWindow) {
  std::weak_ptr<CLAlertManager> weakSelf = std::static_pointer_cast<CLAlertManager>(shared_from_this());
  std::lock_guard lock(mLock);
  mMainWindow = std::move(mainWindow);
  // Any sheet that ends on the window lets waiting alerts come next, so an alert
  // that met another component's sheet never waits for a call that may not come.
  if (mMainWindow)
    mMainWindow->setSheetEndedHandler([weakSelf] {
      if (auto self = weakSelf.lock()) self->showQueuedAlertSheet();
    });
}

std::shared_ptr<platform::AlertPresenter> CLAlertManager::window() const {
  std::lock_guard lock(mLock);
  return mMainWindow;
}

void CLAlertManager::awakeFromNib() {
  auto self = std::static_pointer_cast<CLAlertManager>(shared_from_this());
  {
    std::lock_guard lock(gRegistryLock);
    gAlertManager = self;
    gAlertManagerObject = this;
  }
  // Alerts that came before the window and that no panel could show are not
  // lost: they come first on the window, in the order they would have had.
  auto panels = panelManager();
  if (panels == self || panels->window()) return;
  std::vector<CLAlertContextRef> waiting;
  {
    std::lock_guard lock(panels->mLock);
    waiting.swap(panels->mAlertQueue);
  }
  if (waiting.empty()) return;
  std::lock_guard lock(mLock);
  mAlertQueue.insert(mAlertQueue.begin(), waiting.begin(), waiting.end());
  scheduleShowLocked();
}

std::shared_ptr<CLAlertManager> CLAlertManager::existingManager() {
  std::lock_guard lock(gRegistryLock);
  return gAlertManager.lock();
}

std::shared_ptr<CLAlertManager> CLAlertManager::defaultManager() {
  auto manager = existingManager();
  CL_ASSERT(manager != nullptr);
  return manager;
}

std::shared_ptr<CLAlertManager> CLAlertManager::panelManager() {
  // Made on first use and kept for the life of the process (or until its state
  // is reset).
  std::lock_guard lock(gPanelLock);
  std::shared_ptr<CLAlertManager>& panels = panelSlot();
  if (!panels) panels = std::make_shared<CLAlertManager>();
  return panels;
}

void CLAlertManager::setPanelPresenter(std::shared_ptr<platform::AlertPresenter> panels) {
  auto manager = panelManager();
  manager->setMainWindow(std::move(panels));
  manager->showQueuedAlertSheet();
}

std::shared_ptr<CLAlertManager> CLAlertManager::managerForQueueing() {
  if (auto manager = existingManager()) return manager;
  return panelManager();
}

void CLAlertManager::queueAlertSheet(const std::string& title, const std::string& msg,
                                     const std::string& defButton, const CLOptionalText& altButton,
                                     const CLOptionalText& othButton, platform::ObjectRef delegate,
                                     std::string_view selector, platform::Value arg, bool isCritical,
                                     const CLOptionalText& prefsKey) {
  // A reminder is never critical, and a delegate needs its answer action.
  CL_ASSERT(!(isCritical && prefsKey));
  CL_ASSERT(!delegate || !selector.empty());

  auto info = std::make_shared<CLAlertManagerContextInfo>();
  info->mTitle = CLAlertStoredText(title);
  info->mMsg = CLAlertStoredText(msg);
  info->mDefButton = defButton;
  info->mAltButton = altButton;
  info->mOthButton = othButton;
  info->mDelegate = std::move(delegate);
  info->mSelector = std::string(selector);
  info->mArg = std::move(arg);
  info->mIsCritical = isCritical;
  info->mPrefsKey = prefsKey;

  std::lock_guard lock(mLock);
  if (isCritical) {
    // In front of every waiting alert, but never in front of the one on screen.
    auto at = mAlertQueue.begin();
    if (mOnScreen && at != mAlertQueue.end() && *at == mOnScreen) ++at;
    mAlertQueue.insert(at, info);
  } else {
    mAlertQueue.push_back(info);
  }
  // Whether the window is free can only be asked on the main thread; the show
  // step finds out and does nothing when it is not.
  scheduleShowLocked();
}

void CLAlertManager::showQueuedAlertSheet() {
  std::lock_guard lock(mLock);
  if (!mAlertQueue.empty()) scheduleShowLocked();
}

std::vector<CLAlertContextRef> CLAlertManager::queuedAlerts() const {
  std::lock_guard lock(mLock);
  return mAlertQueue;
}

void CLAlertManager::scheduleShowLocked() {
  if (mShowScheduled) return;
  mShowScheduled = true;
  std::weak_ptr<CLAlertManager> weakSelf = std::static_pointer_cast<CLAlertManager>(shared_from_this());
  platform::postToMain([weakSelf] {
    if (auto self = weakSelf.lock()) self->showFirstQueuedAlert();
  });
}

void CLAlertManager::showFirstQueuedAlert() {
  CL_ASSERT_MAIN_THREAD();
  std::lock_guard lock(mLock);
  mShowScheduled = false;
  // Our own alert on screen: the next one comes when it has gone.
  if (mAlertQueue.empty() || mOnScreen) return;
  if (!mMainWindow) return;  // panels before any presenter is set: they wait
  if (mMainWindow->hasSheet()) {
    CLLog("Sheet is already being displayed on the main window!");
    return;
  }
  showAlertSheet(mAlertQueue.front());
}

platform::AlertContent CLAlertManager::contentFor(const CLAlertManagerContextInfo& info) {
  platform::AlertContent content;
  content.title = info.mTitle;
  content.message = info.mMsg;
  content.defaultButton = info.mDefButton;
  content.alternateButton = info.mAltButton;
  content.otherButton = info.mOthButton;
  content.critical = info.mIsCritical;
  if (info.mPrefsKey) content.suppressionTitle = CLLocalizedString(kCLAlertSuppressionTitle, "Alerts");
  // An alert whose default answer is "Cancel" backs out with it: Escape must
  // not pick the other, acting button.
  if (info.mDefButton == CLLocalizedString("Cancel", "Alerts")) content.cancelButton = platform::AlertButton::Default;
  return content;
}

void CLAlertManager::showAlertSheet(const CLAlertContextRef& info) {
  CL_ASSERT_MAIN_THREAD();
  std::lock_guard lock(mLock);
  mOnScreen = info;
  CLLog("QAS Ttl: %@", info->mTitle);
  CLLog("QAS Msg: %@", info->mMsg);

  std::weak_ptr<CLAlertManager> weakSelf = std::static_pointer_cast<CLAlertManager>(shared_from_this());
  auto content = contentFor(*info);
  if (info->mPrefsKey) {
    CL_ASSERT(!info->mIsCritical);
    mMainWindow->present(
        content,
        [weakSelf, info](platform::AlertResult result) {
          if (auto self = weakSelf.lock()) self->alertDidEnd(info, result);
        },
        [] {});
  } else {
    mMainWindow->present(
        content,
        [weakSelf, info](platform::AlertResult result) {
          if (auto self = weakSelf.lock()) self->sheetDidEnd(info, result);
        },
        [weakSelf, info] {
          if (auto self = weakSelf.lock()) self->sheetDidDismiss(info);
        });
  }
}

void CLAlertManager::sheetDidEnd(const CLAlertContextRef& info, platform::AlertResult result) {
  std::lock_guard lock(mLock);
  // The entry stays queued (and counts as on screen) until its sheet is gone.
  sendAnswer(info->mDelegate, info->mSelector, answerCode(result.button), info->mArg);
}

void CLAlertManager::sheetDidDismiss(const CLAlertContextRef& info) {
  std::lock_guard lock(mLock);
  removeLocked(info);
  if (!mAlertQueue.empty()) scheduleShowLocked();
}

void CLAlertManager::alertDidEnd(const CLAlertContextRef& info, platform::AlertResult result) {
  std::lock_guard lock(mLock);
  sendAnswer(info->mDelegate, info->mSelector, answerCode(result.button), info->mArg);
  // The box silences the alert only together with the default button.
  if (result.button == platform::AlertButton::Default && result.suppressionTicked && info->mPrefsKey)
    silence(*info->mPrefsKey);
  removeLocked(info);
  if (!mAlertQueue.empty()) scheduleShowLocked();
}

void CLAlertManager::removeLocked(const CLAlertContextRef& info) {
  std::erase(mAlertQueue, info);
  if (mOnScreen == info) mOnScreen.reset();
}

// ---- the functions the system queues alerts with

void CLQueueAlertSheet(const std::string& title, const std::string& msg, const std::string& defButton) {
  CLAlertManager::managerForQueueing()->queueAlertSheet(title, msg, defButton, std::nullopt, std::nullopt, nullptr,
                                                        "", platform::Value(), false, std::nullopt);
}

void CLQueueCriticalAlertSheet(const std::string& title, const std::string& msg, const std::string& defButton) {
  CLAlertManager::managerForQueueing()->queueAlertSheet(title, msg, defButton, std::nullopt, std::nullopt, nullptr,
                                                        "", platform::Value(), true, std::nullopt);
}

void CLQueueAlertSheetExt(const std::string& title, const std::string& msg, const std::string& defButton,
                          const CLOptionalText& altButton, const CLOptionalText& othButton,
                          platform::ObjectRef delegate, std::string_view selector, platform::Value arg,
                          bool isCritical) {
  CLAlertManager::managerForQueueing()->queueAlertSheet(title, msg, defButton, altButton, othButton,
                                                        std::move(delegate), selector, std::move(arg), isCritical,
                                                        std::nullopt);
}

void CLQueueAlertSheetWithReminder(const std::string& title, const std::string& msg, const std::string& defButton,
                                   const std::string& prefsKey) {
  CL_ASSERT(!prefsKey.empty());
  if (isSilenced(prefsKey)) return;
  CLAlertManager::managerForQueueing()->queueAlertSheet(title, msg, defButton, std::nullopt, std::nullopt, nullptr,
                                                        "", platform::Value(), false, prefsKey);
}

void CLQueueAlertSheetWithReminderExt(const std::string& title, const std::string& msg,
                                      const std::string& defButton, const CLOptionalText& altButton,
                                      const CLOptionalText& othButton, platform::ObjectRef delegate,
                                      std::string_view selector, platform::Value arg,
                                      const std::string& prefsKey) {
  CL_ASSERT(!prefsKey.empty());
  CL_ASSERT(!delegate || !selector.empty());
  if (isSilenced(prefsKey)) {
    // Silenced: answered as if the default button had been pressed.
    sendAnswer(delegate, std::string(selector), 1, arg);
    return;
  }
  CLAlertManager::managerForQueueing()->queueAlertSheet(title, msg, defButton, altButton, othButton,
                                                        std::move(delegate), selector, std::move(arg), false,
                                                        prefsKey);
}

int CLRunAlertPanelWithReminder(const std::string& title, const std::string& msg, const std::string& defButton,
                                const CLOptionalText& altButton, const std::string& prefsKey, bool* suppressed) {
  CL_ASSERT_MAIN_THREAD();
  CL_ASSERT(!prefsKey.empty());
  if (isSilenced(prefsKey)) return -1;
  if (suppressed) *suppressed = false;

  CLAlertManagerContextInfo info;
  info.mTitle = CLAlertStoredText(title);
  info.mMsg = CLAlertStoredText(msg);
  info.mDefButton = defButton;
  info.mAltButton = altButton;
  info.mPrefsKey = prefsKey;
  auto panels = CLAlertManager::panelManager()->window();
  std::optional<platform::AlertResult> result;
  if (panels) {
    CLLog("QAS Ttl: %@", info.mTitle);
    CLLog("QAS Msg: %@", info.mMsg);
    result = panels->runModal(CLAlertManager::contentFor(info));
  }
  if (!result) {
    CLLog("No alert panel could be shown for \"%@\"", info.mTitle);
    return -1;
  }
  if (result->button != platform::AlertButton::Default) return 0;
  if (result->suppressionTicked) {
    silence(prefsKey);
    if (suppressed) *suppressed = true;
  }
  return 1;
}
