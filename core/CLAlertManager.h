// The queue of alert sheets on the main window.
//
// Any thread queues an alert (title, message, up to three buttons, an optional
// delegate with an answer action and an argument, a critical flag and an optional
// user-defaults key that lets the user silence it). The queue shows one alert at
// a time on the main thread, critical ones first, and answers the delegate on the
// main thread with [button code, argument]: 1 for the default button, 0 for the
// alternate, -1 for the other; the argument is left out when there is none.
//
// The manager made by the main window's layout is the process-wide one. Alerts
// queued before it exists go to a second queue shown as application-modal panels
// (see setPanelPresenter), so a fault at start-up never stops the program.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AlertPresenter.h"
#include "platform/Value.h"

using CLOptionalText = std::optional<std::string>;

// One queued alert.
class CLAlertManagerContextInfo : public platform::Object {
 public:
  std::string mTitle;  // after the literal pass below
  std::string mMsg;    // after the literal pass below
  std::string mDefButton;
  CLOptionalText mAltButton;
  CLOptionalText mOthButton;
  platform::ObjectRef mDelegate;
  std::string mSelector;  // the delegate's action that takes the answer
  platform::Value mArg;   // null: none
  bool mIsCritical = false;
  CLOptionalText mPrefsKey;  // present: a reminder alert

  std::string description() const override;
};

using CLAlertContextRef = std::shared_ptr<CLAlertManagerContextInfo>;

class CLAlertManager : public platform::Object {
 public:
  CLAlertManager();
  ~CLAlertManager() override;

  // The layout's outlet: the window the sheets attach to.
  void setMainWindow(std::shared_ptr<platform::AlertPresenter> mainWindow);
  // Registers this manager as the process-wide one; the layout calls it once the
  // outlets are connected. The registration ends when the manager is destroyed.
  // Alerts still waiting for a panel presenter move to this queue.
  void awakeFromNib();

  // The process-wide manager; asking before the layout made it is a programming
  // error. existingManager() answers null instead.
  static std::shared_ptr<CLAlertManager> defaultManager();
  static std::shared_ptr<CLAlertManager> existingManager();

  // The queue for alerts that come before the main window: its alerts are shown
  // by the panel presenter, once one is set.
  static std::shared_ptr<CLAlertManager> panelManager();
  static void setPanelPresenter(std::shared_ptr<platform::AlertPresenter> panels);
  // The window the alerts appear on (null: none yet).
  std::shared_ptr<platform::AlertPresenter> window() const;
  // The manager alerts go to now: the process-wide one, else the panel queue.
  static std::shared_ptr<CLAlertManager> managerForQueueing();

  // The one entry behind the CLQueue... functions. Any thread; never waits.
  void queueAlertSheet(const std::string& title, const std::string& msg, const std::string& defButton,
                       const CLOptionalText& altButton, const CLOptionalText& othButton,
                       platform::ObjectRef delegate, std::string_view selector, platform::Value arg,
                       bool isCritical, const CLOptionalText& prefsKey);

  // Shows the first waiting alert when the window has no sheet. Controllers that
  // show sheets of their own call it when theirs closed. Any thread.
  void showQueuedAlertSheet();

  // The alert on screen (if any) and the ones waiting, in the order they come.
  std::vector<CLAlertContextRef> queuedAlerts() const;

  std::string description() const override;

  // Main thread: what a sheet or panel shows for an alert.
  static platform::AlertContent contentFor(const CLAlertManagerContextInfo& info);

 private:
  // Asks the main thread, without waiting, to show the first entry.
  void scheduleShowLocked();
  // Main thread: shows the first entry unless something is on the window.
  void showFirstQueuedAlert();
  void showAlertSheet(const CLAlertContextRef& info);
  void sheetDidEnd(const CLAlertContextRef& info, platform::AlertResult result);
  void sheetDidDismiss(const CLAlertContextRef& info);
  void alertDidEnd(const CLAlertContextRef& info, platform::AlertResult result);
  void removeLocked(const CLAlertContextRef& info);

  mutable std::recursive_mutex mLock;
  std::shared_ptr<platform::AlertPresenter> mMainWindow;
  std::vector<CLAlertContextRef> mAlertQueue;
  CLAlertContextRef mOnScreen;   // the entry whose sheet is up, until it is removed
  bool mShowScheduled = false;   // a show step waits on the main loop
};

// The functions the rest of the system queues alerts with. All may be called on
// any thread and none waits for the user. Texts are already localised.
void CLQueueAlertSheet(const std::string& title, const std::string& msg, const std::string& defButton);
void CLQueueCriticalAlertSheet(const std::string& title, const std::string& msg, const std::string& defButton);
void CLQueueAlertSheetExt(const std::string& title, const std::string& msg, const std::string& defButton,
                          const CLOptionalText& altButton, const CLOptionalText& othButton,
                          platform::ObjectRef delegate, std::string_view selector, platform::Value arg,
                          bool isCritical);
// Nothing happens while the user default `prefsKey` is YES.
void CLQueueAlertSheetWithReminder(const std::string& title, const std::string& msg, const std::string& defButton,
                                   const std::string& prefsKey);
// While `prefsKey` is YES the delegate (if any) is answered [1, arg] at once, as
// if the default button had been pressed, and nothing is shown.
void CLQueueAlertSheetWithReminderExt(const std::string& title, const std::string& msg,
                                      const std::string& defButton, const CLOptionalText& altButton,
                                      const CLOptionalText& othButton, platform::ObjectRef delegate,
                                      std::string_view selector, platform::Value arg,
                                      const std::string& prefsKey);
// Main thread. A modal alert with the suppression box: -1 at once while the key is
// YES (or when no alert can be shown), else 1 for the default button and 0 for
// the alternate. The default button with the box ticked sets the key to YES.
int CLRunAlertPanelWithReminder(const std::string& title, const std::string& msg, const std::string& defButton,
                                const CLOptionalText& altButton, const std::string& prefsKey,
                                bool* suppressed);

// The stored form of an alert's title and message: the first three "%@" are
// dropped and "%%" becomes "%"; everything else, server text included, stays as
// it is. This is a literal pass, never a format.
std::string CLAlertStoredText(std::string_view text);

// The text of the suppression box.
inline constexpr const char* kCLAlertSuppressionTitle = "Don't show this message again.";

// The suppression keys in use (each owned by the code that shows its alert).
inline constexpr const char* RemindDownloadLowDiskSpace = "RemindDownloadLowDiskSpace";
inline constexpr const char* RemindRemoveItem = "RemindRemoveItem";
inline constexpr const char* RemindMoveOldBuildsToTrash = "RemindMoveOldBuildsToTrash";
inline constexpr const char* RemindCloudLinked = "RemindCloudLinked";
inline constexpr const char* RemindCloudUnlinked = "RemindCloudUnlinked";
inline constexpr const char* RemindDownloadPreflightLowDiskSpace = "RemindDownloadPreflightLowDiskSpace";
inline constexpr const char* RemindDownloadProgressLowDiskSpace = "RemindDownloadProgressLowDiskSpace";
