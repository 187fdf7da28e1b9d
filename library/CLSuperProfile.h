// The common base of the lists whose records the store or the user installs on
// this machine: purchases, demos and hand-added games. On top of the table
// controller it follows the download jobs and the installs (new downloads enter
// the list at the top, every step of a record the list holds saves the list),
// keeps the counters the sidebar badges read, answers the lookups other lists
// ask, and asks the store for newer versions of the listed games.
//
// The install worker, playing, the other record actions, the launch audit and
// the older product's migration are operations of this class as well; the
// virtual members under "Filled in by their own flows" are their places. The
// install from a disk image lives in CLSuperProfileInstall.cpp, playing in
// CLSuperProfilePlay.cpp, reinstalling, removing and the other record actions
// in CLSuperProfileActions.cpp, and the older product's migration in
// CLSuperProfileMigration.cpp.
//
// A list is made with std::make_shared: it hands itself to its version request
// as the reply's delegate and is the object of the notifications it posts.
// Everything here runs on the main thread, where the download jobs post and the
// install completions arrive.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CLUIControllerHook.h"
#include "core/CLXMLRPCParser.h"
#include "library/CLDefaultTableController.h"
#include "library/CLDownloadControllerInterface.h"
#include "library/CLInstallSteps.h"
#include "library/CLInstallUtilities.h"
#include "library/CLRemoveLocalGamePanel.h"
#include "library/CLSuperProfileInterface.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

// The message type of the version request, "vnt_rpc.getProductVersions".
inline constexpr int32_t kCLMsgTypeProductVersions = 1017;

// The client's settings that name the store's own applications (arrays of
// words): a name is one of them when it holds every word of the first and at
// least one of the second, in any case.
inline constexpr const char* kCLStoreAppAllWordsKey = "StoreAppNameAllWords";
inline constexpr const char* kCLStoreAppAnyWordsKey = "StoreAppNameAnyWords";

class CLSuperProfile : public CLDefaultTableController,
                       public virtual CLSuperProfileInterface,
                       public CLXMLRPCParserDelegate {
 public:
  // How old the last version request must be before a view switch asks again.
  static constexpr double kSoftwareUpdateFromGUIInterval = 60;

  // Registers the download and install observers. A list sets its profile
  // path, drag type (and version) in its own constructor.
  CLSuperProfile();
  ~CLSuperProfile() override;

  // ---- Outlets, connected by the layout; not owned. ----
  // Until they are connected the registered downloads list and main window
  // controller answer (the downloads list may be none).
  void setDownloadController(const std::shared_ptr<CLDownloadControllerInterface>& controller) {
    mDownloadController = controller;
  }
  std::shared_ptr<CLDownloadControllerInterface> downloadController() const;
  void setUIController(const std::shared_ptr<CLUIControllerHook>& controller) { mUIController = controller; }
  std::shared_ptr<CLUIControllerHook> uiController() const;
  // The keep-or-Trash sheet on the main window (CLRemoveLocalGameSheet); owned.
  // Without one, a game the store did not install is not removed.
  void setRemoveLocalGameWindow(std::shared_ptr<CLRemoveLocalGamePanelPresenter> sheet) {
    mRemoveLocalGameWindow = std::move(sheet);
  }

  // ---- Set-up. ----
  // Loads the list, then audits it and saves it when the audit changed something.
  void awakeFromNib() override;

  // ---- Counters for the sidebar. ----
  uint32_t downloadCount() const { return mDownloadCount; }
  void resetDownloadCount() { mDownloadCount = 0; }
  uint32_t updateCount() const { return mUpdateCount; }
  void resetUpdateCount() { mUpdateCount = 0; }
  uint32_t badgeReadyCount() const override { return mBadgeReadyCount; }
  void resetBadgeReadyCount() override { mBadgeReadyCount = 0; }

  // ---- Lookups. ----
  // The first record with the product ID decides: YES when it is ready.
  bool containsReadyGameWithProductID(const std::string& productID) const override;
  bool containsGameWithAppPath(const std::string& appPath) const override;

  // ---- Version check. ----
  // Asks the store for the current versions of every listed product; nothing
  // is sent for a list without product IDs.
  void updateSoftware() override;
  // The same, while the main window shows My Games (either form), purchases or
  // demos, and only when no request went out in the last minute.
  void updateSoftwareFromGUI() override;
  // When the last version request was sent; nothing before the first.
  const std::optional<platform::Date>& lastSoftwareUpdateTime() const { return mLastSoftwareUpdateTime; }
  // The version reply: ready records the store has a higher version of get it
  // as their pending update. Other message types are reported as undefined.
  using CLXMLRPCParserDelegate::didUpdateData;
  bool didUpdateData(const platform::Array& data, int32_t type) override;

  // ---- Download and install notifications. ----
  // A new download job's record: inserted at the top, saved, and
  // CLGameOrDemoAdded posted. A record whose product ID the list already holds
  // is logged and left out.
  virtual void onDownloadInitialized(const platform::Notification& notification);
  // A step of a held record's download or install: the list is saved.
  virtual void onDownloadSaveProfile(const platform::Notification& notification);
  // A held record's download was killed: it leaves the list.
  virtual void onDownloadKill(const platform::Notification& notification);
  // A held record was installed: a pending version becomes its version.
  virtual void onInstallFinish(const platform::Notification& notification);

  // ---- Install from a disk image. ----
  // A held record finished downloading: counted, saved and, unless it is its
  // own installer, installed on a thread of its own.
  virtual void onDownloadFinish(const platform::Notification& notification);
  // Whether a name or relative path is that of one of the store's own
  // applications, by the settings above (built in: ".app" and one of
  // "Varnholt" and "Tamberlin"); the test itself, read from the settings once.
  static bool isTamberlin(std::string_view nameOrRelativePath);
  static CLInstallUtilities::StoreAppTest storeAppTest();
  // The install of a request {CLProductDict: record, CLIsDemo: BOOL} for a
  // held record, on the calling thread; its outcome reaches the main thread
  // without waiting.
  void installWithUserInfoDict(const platform::Dictionary& request);
  // Main thread: CLInstallBegin, with this list as object.
  void installWithUserInfoDict_NotifyInstallBegin();
  // Main thread: the record is installed, the list saved, and CLInstallFinish
  // posted with the request.
  void setInstallFinishAndNotify(const platform::Dictionary& request);
  // Main thread, with [record, error code]: the critical alert, the status the
  // code leaves, and CLInstallFail.
  void setInstallFailAndNotify(const platform::Array& failure);

  // ---- Filled in by their own flows. ----
  // The launch audit; YES when it changed the list.
  virtual bool checkForBadInstalls();
  bool isGameInstalling() const override;
  uint64_t removeReadyDMGs() override;
  uint64_t removeAbandonedDMGs() override;
  // Adds a game from the disk; the new record, or nullptr when none was added.
  // Only the hand-added list adds games.
  virtual CLGameRef addLocalGame(const std::string& appPath, const std::optional<std::string>& title,
                                 const std::optional<std::string>& category, bool reportErrors);
  // Removes a held hand-added or self-installed game from the list, with its
  // application moved to the Trash or (Keep) left where it is; its icon and
  // cached images go. Posts CLLocalGameRemoved for a hand-added game, else
  // CLGameRemoved. Any other record is left alone. The hand-added list
  // overrides it to undo a link first and then calls this.
  virtual void removeLocalGame(const CLGameRef& game, bool moveToTrash);
  // Deletes a record's files: its application and install folder (only inside
  // the install folders), its cached images (only plain names in the image
  // folder) and, unless `excludeDownload`, its disk image and chunk folder (only
  // inside the download folders). What lies elsewhere is logged and kept.
  virtual void deleteFiles(const CLGameRef& game, bool excludeDownload);
  // Launches a ready record's application; a moved one is found again by its
  // bundle identifier. A missing record is found again (not launched), any
  // other record that is not ready gets "Game Not Ready". A list that puts
  // steps of its own first overrides this and calls it for a plain ready game.
  void playWithProductDict(const CLGameRef& game) override;
  // A missing record with one application found again, at its path or by its
  // bundle identifier: it becomes ready (and the list is saved when asked).
  bool findMissingProductDict(const CLGameRef& game, bool save) override;
  // The game's manual in the manual window.
  void showManualWithProductDict(const CLGameRef& game) override;
  // The game's page of the store in the store view.
  void viewWithProductDict(const CLGameRef& game) override;
  // Only the demos list sells; here there is nothing to buy.
  void buyWithProductDict(const CLGameRef& game) override;
  // Reinstall or update of a held ready game (unless it is running), after the
  // user agreed: its files go, it leaves the list and the downloads list
  // downloads it again, which brings it back (saved then).
  void reinstallOrUpdateWithProductDict(const CLGameRef& game) override;
  void onReinstallOrUpdateAlertResponse(const platform::Value& response);
  // Reinstall of a held ready game from its kept disk image, after the user agreed.
  void reinstallFromDMGWithProductDict(const CLGameRef& game) override;
  void onReinstallFromDMGAlertResponse(const platform::Value& response);
  // Installs a ready or downloaded record again from its kept image, on a
  // worker: the installed files go first, the image stays. Nothing without the
  // image.
  void installOrReinstallFromDMGWithProductDict(const CLGameRef& game, bool isDemo);
  // "Finish Install": a held downloaded record installed from its image (as a
  // demo in the demos list); nothing without the image.
  void installFromDMGWithProductDict(const CLGameRef& game) override;
  // Removes a held game (unless it is running): the keep-or-Trash sheet for a
  // game the store did not install, else the removal question.
  void removeWithProductDict(const CLGameRef& game) override;
  // The removal question for a store game ("RemindRemoveItem" silences it and
  // answers Remove at once); a game the store did not install is removed at
  // once, without a notification (the caller posts it).
  void _removeWithProductDict(const CLGameRef& game);
  // Remove: the game's download killed, its files deleted, the list saved and
  // CLGameRemoved posted.
  void onRemoveAlertResponse(const platform::Value& response);
  // The end of the keep-or-Trash sheet: Keep (1) or Move to Trash (0) removes
  // the game, Cancel (-1) nothing; then the next queued alert may show.
  void removeLocalGamePanelResponse(int returnCode, const CLGameRef& contextInfo);
  // Deletes a held record's kept image (clearing downloadPath when it went) and
  // chunk folder. The list is not saved here.
  void removeDMGWithProductDict(const CLGameRef& game) override;
  // Shows the record's application selected in the file manager.
  void revealInFinderWithProductDict(const CLGameRef& game) override;
  // The older product's saved list at `path`: its installed games still on the
  // disk whose products neither this list nor the other one holds are asked
  // about at the store (type 1015, the main window controller as delegate);
  // games the user had added by hand are offered to addLocalGame. YES when
  // the request went out.
  bool migrateTMB(const std::string& path,
                  const std::shared_ptr<CLSuperProfileInterface>& alternateController) override;
  // The migration reply, handed on by the main window controller: each store
  // record asked about becomes a ready record pointing at the older
  // product's installation, the list sorted by title and saved. Other message
  // types are reported as undefined.
  bool didUpdateData(const platform::Array& data, int32_t type, const platform::Value& userInfo) override;

  // ---- Row actions of playing, performed by name; on the selected row. ----
  // Plays the selected record through the list's own play operation.
  virtual void onActionPlay(const platform::Value& sender);
  // Plays when the click hit the selected row in the "image" or "title" column.
  virtual void onDoubleClick(const platform::Value& sender);
  // The selected missing record found again, else the alert "Game Missing".
  virtual void onActionMissing(const platform::Value& sender);

  // ---- The other row actions, on the selected row's record. ----
  void onActionManual(const platform::Value& sender) override;
  void onActionDetails(const platform::Value& sender) override;
  void onActionBuy(const platform::Value& sender) override;
  void onActionUpdate(const platform::Value& sender) override;
  void onActionReinstall(const platform::Value& sender) override;
  void onActionReinstallFromDMG(const platform::Value& sender) override;
  void onActionInstallFromDMG(const platform::Value& sender) override;
  void onActionRemove(const platform::Value& sender) override;
  void onActionRemoveDMG(const platform::Value& sender) override;
  void onActionRevealInFinder(const platform::Value& sender) override;

  // Actions by name: the alert answers above, then the table controller's.
  bool respondsToAction(std::string_view name) const override;
  bool performAction(std::string_view name, const platform::Value& sender) override;

 protected:
  // Runs installWithUserInfoDict on a detached thread that holds this list.
  void startInstallWorker(const platform::Dictionary& request);
  // How this list's installs run: the store applications of isTamberlin, and
  // the space test skipped when the free space cannot be read.
  virtual CLInstallSteps::Policy installPolicy() const;
  // The record a download or install notification carries, or nullptr.
  static CLGameRef productDictOf(const platform::Notification& notification);
  // This list as the object of a notification (null when no shared pointer owns it).
  platform::Value selfValue();
  // Calls the store's XML-RPC `method` with the listed product IDs (joined by
  // "," in list order, records without one skipped) and this list as the
  // reply's delegate. NO, and nothing sent, for a list without product IDs.
  bool askStoreAboutListedProducts(const char* method, int32_t type);
  // The first record of the product; the caller holds the list's lock.
  std::vector<CLGameRef>::iterator firstRecordWithProductID(const std::string& productID);
  // A value of a store reply's record that is there: present and not null.
  static const platform::Value* replyValue(const platform::Dictionary& record, const char* key);
  // Whether a view switch may ask again: nothing asked yet, or the last
  // request more than `interval` seconds ago.
  static bool isDueFromGUI(const std::optional<platform::Date>& lastRequest, double interval);
  // The list's class name, as log lines and the undefined-reply alert show it.
  std::string className() const { return CLXMLRPCDelegateClassName(this); }
  // Whether this is the demos list, whose records install as demos.
  bool isDemosList() const;

  std::atomic<uint32_t> mDownloadCount{0};
  std::atomic<uint32_t> mUpdateCount{0};
  std::atomic<uint32_t> mBadgeReadyCount{0};
  std::optional<platform::Date> mLastSoftwareUpdateTime;

 private:
  // When the list holds the notification's record: `change` runs on it under
  // the list's lock, then the list is saved and the table reloaded.
  void changeHeldRecord(const platform::Notification& notification,
                        const std::function<void(std::vector<CLGameRef>::iterator)>& change);
  void versionReply(const platform::Array& data);

  std::weak_ptr<CLDownloadControllerInterface> mDownloadController;
  std::weak_ptr<CLUIControllerHook> mUIController;
  std::shared_ptr<CLRemoveLocalGamePanelPresenter> mRemoveLocalGameWindow;
  platform::ObserverScope mLibraryObservers;
};
