// The purchases list: the games the user bought, and games that came from a
// bought demo, kept in "Games.plist".
//
// On top of the library base it plays its records (the publisher setting
// first, the chooser for a game with several applications), walks the user
// through games that bring their own installer (the installer opened from the
// game's disk image, the installed application located afterwards), lets only
// the signed-in owner reinstall or update a game, takes over a bought demo's
// record from the demos list, makes its games ready when their installs finish
// and never offers Buy.
//
// Main thread, like every list; the one slow step, extracting a game's image
// for its installer, runs on a thread of its own and continues here.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "library/CLDemoControllerInterface.h"
#include "library/CLLocatePanel.h"
#include "library/CLMultipleBinaryTableViewControllerInterface.h"
#include "library/CLPreOrderControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "library/CLSuperProfile.h"
#include "platform/NotificationCenter.h"

// Errors of the games that bring their own installer (after the install
// errors 200 to 207).
inline constexpr int kCL_Err_InstallerMountFailed = 208;
inline constexpr int kCL_Err_InstallerAppFailed = 209;
inline constexpr int kCL_Err_InstallerOpenFailed = 210;
inline constexpr int kCL_Err_InstallerNotFound = 211;

class CLProfileController : public CLSuperProfile, public CLProfileControllerInterface {
 public:
  // The list's file and drag type; observes the application's termination.
  CLProfileController();
  ~CLProfileController() override;

  // ---- Outlets, connected by the layout; not owned. ----
  void setDemoController(const std::shared_ptr<CLDemoControllerInterface>& c) { mDemoController = c; }
  void setPreOrderController(const std::shared_ptr<CLPreOrderControllerInterface>& c) { mPreOrderController = c; }
  void setMultipleBinaryController(const std::shared_ptr<CLMultipleBinaryTableViewControllerInterface>& c) {
    mMultipleBinaryController = c;
  }
  // The locate panel on the main window (CLLocatePanelSheet); owned.
  void setLocatePanel(std::shared_ptr<CLLocatePanelPresenter> panel) { mLocatePanel = std::move(panel); }

  // The installed application the locate panel offers, as a file URL; nothing
  // when none is known.
  std::optional<std::string> searchBundleURL() const;
  void setSearchBundleURL(const std::optional<std::string>& url);

  // ---- Playing. ----
  // A ready game: the publisher setting, then the chooser for several
  // applications or the base launch. A game whose installer still has work
  // asks "Additional Installation Needed"; a missing game is found again; any
  // other gets "Game Not Ready".
  void playWithProductDict(const CLGameRef& game) override;
  // The setting of the publisher that reads one (see CLPublisherPreference.h).
  void disablePublisherAdvertisementForGame(const CLGameRef& game);

  // ---- Games with their own installer. ----
  // The answer [button, record] of "Additional Installation Needed": Install
  // opens the installer, Find locates the installed game once the installer
  // was opened.
  void selfInstallerAlertResponse(const platform::Value& response);
  // Extracts the record's disk image at a new mount point, off the main
  // thread, then opens the installer found in it. A second Install of the
  // record while its image is still being extracted is refused.
  void mountDMGAndLaunchInstaller(const CLGameRef& game);
  // Main thread, with [record, error code]: the alert, and CLInstallFail.
  void selfInstallerShowInstallFailure(const platform::Array& failure);
  // Whether the record's image is being extracted right now.
  bool isMountingInstaller(const CLGameRef& game) const;
  // The locate panel for the installed application of a self-installer.
  void locateInstalledGame(const CLGameRef& game);
  // Whether the panel may take a file URL: an application, and the one
  // searchBundleURL names when one is known.
  bool panelShouldEnableURL(const std::string& url) const;

  // ---- Reinstalling, for the owner only. ----
  // Signed out: the store's sign-in page, which calls back by product ID. An
  // account whose purchases lack the product: "Cannot Update or Reinstall At
  // This Time". Otherwise the base reinstall or update.
  void reinstallOrUpdateWithProductDict(const CLGameRef& game) override;
  void reinstallFromDMGWithProductDict(const CLGameRef& game) override;
  void reinstallOrUpdateWithProductID(const std::string& productID) override;
  void reinstallFromDMGWithProductID(const std::string& productID) override;

  // ---- A bought demo. ----
  bool insertDemoWithDict(const CLGameRef& game) override;

  // ---- Notifications. ----
  // Game downloads only; demo downloads belong to the demos list.
  void onDownloadInitialized(const platform::Notification& notification) override;
  // A held record installed: ready, counted for the badge, its bought demo
  // dropped from the demos list, then the base handling.
  void onInstallFinish(const platform::Notification& notification) override;
  // Detaches the images of installers, by a process that outlives the client.
  void applicationWillTerminate(const platform::Notification& notification);

  // ---- Row menu. ----
  // Titled "Already Purchased" and never shown.
  bool validateBuyMenuItem(CLRowMenuItem& item, const CLGameRef& game) override;

  // ---- Actions by name. ----
  bool respondsToAction(std::string_view name) const override;
  bool performAction(std::string_view name, const platform::Value& sender) override;

 protected:
  // The reinstall or update (or the reinstall from the kept image) of the
  // base, once the owner check has passed.
  virtual void reinstallAsOwner(const CLGameRef& game, bool fromDMG);
  // Opens an installer that is not an application with the desktop's
  // application for it; YES when one was started.
  virtual bool openInstallerFile(const std::string& path);

 private:
  enum class Reinstall { OrUpdate, FromDMG };
  void reinstallWithOwnerCheck(const CLGameRef& game, Reinstall kind);
  void reinstallWithProductID(const std::string& productID, Reinstall kind);
  void queueAdditionalInstallationAlert(const CLGameRef& game);
  // Main thread: the extraction of the record's image at `mountPoint` ended.
  void installerMountDidEnd(const CLGameRef& game, const std::string& mountPoint, bool mounted,
                            const std::optional<std::string>& installer);
  void locateDidEnd(const CLGameRef& game, int response, const std::string& path);
  std::shared_ptr<CLDemoControllerInterface> demoController() const { return mDemoController.lock(); }

  std::weak_ptr<CLDemoControllerInterface> mDemoController;
  std::weak_ptr<CLPreOrderControllerInterface> mPreOrderController;
  std::weak_ptr<CLMultipleBinaryTableViewControllerInterface> mMultipleBinaryController;
  std::shared_ptr<CLLocatePanelPresenter> mLocatePanel;
  mutable std::mutex mSearchBundleURLLock;
  std::optional<std::string> mSearchBundleURL;
  // Records whose image is being extracted for their installer (main thread).
  std::set<const CLGame*> mMountingInstallers;
  platform::ObserverScope mTerminateObserver;
};
