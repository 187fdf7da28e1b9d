// The background update checker. People keep the client running for days, so
// besides the check at launch it checks the update feed once a day while
// online. When an update is offered it shows its own sheet on the main window
// ("Update" and "Remind Me Later"), never while an install or a download check
// runs and never over another sheet; after three postponements in one process
// the sheet can only be answered with "Update".
//
// "Update" offers the new version's page as the launch's check does (nothing
// is installed by the client itself); the main window stays, and the daily
// check starts again once that is answered. The main window layout makes the
// checker (CLBackgroundUpdaterMaker); the sheet is "mBackgroundUpdaterWindow"
// in its layout file. Main thread only.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/CLDispatchTimer.h"
#include "platform/Timers.h"
#include "platform/Value.h"
#include "shell/CLMorvalenLayout.h"

class CLDownloadControllerInterface;
class CLSuperProfileInterface;
class CLUpdateCheck;
struct CLUpdateItem;

class CLBackgroundUpdater : public platform::Object {
 public:
  // The timer's slack and the wait between its firing and the check.
  static constexpr uint64_t kLeewayNanoseconds = 120ull * 1000 * 1000 * 1000;
  static constexpr double kProbeDelaySeconds = 10;
  // The intervals: daily, and after a postponement for a critical operation.
  static constexpr double kDailyHours = 24;
  static constexpr double kPostponedHours = 3;
  // "Remind Me Later" is offered this often in one process.
  static constexpr int64_t kMaxDelays = 3;

  CLBackgroundUpdater();
  ~CLBackgroundUpdater() override;
  CLBackgroundUpdater(const CLBackgroundUpdater&) = delete;
  CLBackgroundUpdater& operator=(const CLBackgroundUpdater&) = delete;

  // ---- Outlets. ----
  Gtk::Window* mMainWindow = nullptr;
  Gtk::Window* mBackgroundUpdaterWindow = nullptr;
  Gtk::Label* mTitle = nullptr;
  Gtk::Label* mMessage = nullptr;
  Gtk::Button* mIgnoreButton = nullptr;
  Gtk::Button* mUpdateButton = nullptr;
  // The purchases, demos and downloads lists; missing lists run nothing.
  std::weak_ptr<CLSuperProfileInterface> mProfileController;
  std::weak_ptr<CLSuperProfileInterface> mDemoController;
  std::weak_ptr<CLDownloadControllerInterface> mDownloadController;

  // Takes the sheet and its parts from the layout's builder and connects the
  // buttons; the checker owns the sheet from then on. False (nothing taken)
  // when the layout lacks a part.
  bool connectSheet(const Glib::RefPtr<Gtk::Builder>& builder);

  // Asks the feed whether an update is offered, without a dialog; the answer
  // comes to updaterDidFindValidUpdate or updaterDidNotFindUpdate.
  void probeForUpdate();
  // (Re)starts the repeating timer, first firing one interval from now.
  void scheduleRepeatingTimerInHours(double hours);
  void updaterDidFindValidUpdate(const CLUpdateItem& item);
  void updaterDidNotFindUpdate();
  // The sheet's buttons.
  void onUpdate();
  void onIgnore();

  // ---- State. ----
  bool isProbing() const { return mIsProbing; }
  int64_t numDelays() const { return mNumDelays; }
  bool isTimerScheduled() const { return mGCDRepeatingTimer != nullptr; }
  // The running timer's interval in hours (0 when none runs).
  double timerHours() const { return mGCDRepeatingTimer ? timerHours_ : 0; }
  bool isSheetShown() const;

  // The update dialog's answer, [answer, page]: "Download" opens the page.
  void onUpdateDialogResponse(const platform::Value& argument);

 private:
  void cancelTimer();
  void timerFired();
  bool criticalOperationInProgress() const;
  void endSheet();
  // The update's own dialog, after "Update": a new check, then its page
  // offered.
  void checkWithDialog();
  // One check of the feed; `answer` gets the offered item, or null when
  // nothing is offered or the check failed.
  void check(std::function<void(CLBackgroundUpdater&, const CLUpdateItem*)> answer);
  void updateFlowEnded();

  bool mIsProbing = true;
  CLDispatchTimerRef mGCDRepeatingTimer;
  int64_t mNumDelays = 0;

  double timerHours_ = 0;
  platform::TimerId probeDelay_ = 0;
  std::shared_ptr<CLUpdateCheck> check_;
  std::unique_ptr<Gtk::Window> sheet_;
  std::vector<sigc::connection> connections_;
};

// The layout's maker: the checker on the main window, with the layout's
// purchases, demos and downloads lists, its sheet from the layout file; it
// also becomes the main window controller's outlet.
CLMorvalenMaker<CLBackgroundUpdater> CLBackgroundUpdaterMaker();
