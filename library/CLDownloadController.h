// The downloads list: the one object that owns every download job of the
// library. It keeps one row per job for the Downloads table and the sidebar's
// overall-progress row, starts queued jobs while fewer than three of the jobs
// it started are unfinished and more than 1 GiB is free on the home volume,
// pauses every running download when the disk runs low, lets the user pause,
// resume, retry and cancel a row, drops a row when its job finishes or could
// not be made, and answers what the rest of the client asks about downloads.
//
// Rows are CLDownloadJob objects (the running client's are CLDownloadCell2),
// made through a CLDownloadJobMaker that tests replace. The list's lock is
// re-entrant. The rows a job posts about, the timers, the table callbacks and
// the alert answers all come on the main thread.
//
// The main window's layout makes the one list with std::make_shared, connects
// its outlets and calls awakeFromNib; from then on sharedController() answers
// it and CLDownloadListHook finds it.
//
// How rows enter from store responses, orders, helper requests and partial
// downloads at launch, and what the two tables show, are operations of this
// class as well; the members under "Download entry" and "Tables" are their
// places. They live in CLDownloadControllerEntry.cpp and
// CLDownloadControllerTables.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CLCategorySourceHook.h"
#include "core/CLURLResponse.h"
#include "core/CLXMLRPCParser.h"
#include "downloader/CLDownloadJob.h"
#include "library/CLDefaultTableController.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLDownloadCellProgress.h"
#include "library/CLDownloadControllerInterface.h"
#include "library/CLLocalControllerInterface.h"
#include "library/CLMouseOverTableController.h"
#include "library/CLProfileControllerInterface.h"
#include "library/CLTableViewInterface.h"
#include "platform/NotificationCenter.h"
#include "platform/Timers.h"
#include "platform/Value.h"

// Column identifiers of the two tables that only the downloads list has.
inline constexpr const char* kCLColumnProgress = "progress";
inline constexpr const char* kCLColumnGlobalProgress = "globalProgress";

// What the "progress" and "globalProgress" cells show for one row.
struct CLDownloadProgressCellContent {
  double percentComplete = 0;
  std::string progressInWords;
};

// The order-details calls of the download entry: for an "orderinstall" redirect
// of the store and for an account game's download.
inline constexpr int32_t kCLMsgTypeOrderDetails = 1010;
inline constexpr int32_t kCLMsgTypeAccountOrderDetails = 1011;
// Keys of their userInfo. CLOrderID names the order in the alert that an
// error reply gets.
inline constexpr const char* CLUserID = "CLUserID";
inline constexpr const char* CLPreOrderProductID = "CLPreOrderProductID";
inline constexpr const char* CLMetaIndex = "CLMetaIndex";
inline constexpr const char* CLOrderID = "CLOrderID";

// The type of a game's disk image. The main web view turns a response of this
// type into a web download that the downloads list takes over.
inline constexpr const char* kCLDiskImageMIMEType = "application/x-apple-diskimage";
// What the shared "action" cell shows for one row.
struct CLDownloadActionCellContent {
  platform::Dictionary statusDict;
  bool showProgressIndicator = false;
  // Both segments together: a verifying row takes no clicks.
  bool segmentsEnabled = true;
  // Only the status description, as plain text.
  bool hidden = false;
  // The ring's phase, shared by every row of the column: 0 <= value < 1.
  double progressIndicatorValue = 0;
};

// How the row menu shows an item.
struct CLDownloadMenuItemState {
  bool valid = false;  // an invalid item is hidden and disabled
  std::optional<std::string> title;
};

class CLDownloadController : public CLMouseOverTableController,
                             public CLDownloadControllerInterface,
                             public CLXMLRPCParserDelegate {
 public:
  // The free-space limits. Below kLowDiskSpaceLimit + 1 bytes running
  // downloads pause; above kStartLimit queued rows may start. Exactly 1 GiB
  // does neither.
  static constexpr uint64_t kLowDiskSpaceLimit = 0x3FFFFFFF;
  static constexpr uint64_t kStartLimit = 0x40000000;
  // What must be free beyond a row's remaining bytes for it to resume.
  static constexpr uint64_t kResumeMargin = 1073741824;
  // How many started rows may be unfinished at once.
  static constexpr size_t kMaxActiveDownloads = 3;
  // The monitor's interval, in seconds.
  static constexpr double kMonitorInterval = 0.5;

  // A reading of the home volume's free bytes; nothing when it failed.
  using FreeSpaceReading = std::function<std::optional<uint64_t>()>;

  // Observes the download notifications and the will-terminate notification.
  CLDownloadController();
  ~CLDownloadController() override;

  // The list the layout made. Asking before awakeFromNib is a programming error.
  static std::shared_ptr<CLDownloadController> sharedController();

  // The last reading of the home volume's free bytes, one value for the whole
  // process (the game manager reads it as well); 0 until the first reading.
  static uint64_t downloadBytesFree();
  static void setDownloadBytesFree(uint64_t bytes);

  // ---- Outlets, connected by the layout; not owned. ----
  // The Downloads table is the inherited setTableView.
  void setGlobalTableView(const std::shared_ptr<CLTableViewInterface>& table) { mGlobalTableView = table; }
  std::shared_ptr<CLTableViewInterface> globalTableView() const { return mGlobalTableView.lock(); }
  // Until one is connected the registered sidebar answers.
  void setCategorySource(const std::shared_ptr<CLCategorySourceHook>& source) { mCategorySource = source; }
  std::shared_ptr<CLCategorySourceHook> categorySource() const;
  void setDemoController(const std::shared_ptr<CLDemoControllerInterface>& list) { mDemoController = list; }
  std::shared_ptr<CLDemoControllerInterface> demoController() const { return mDemoController.lock(); }
  void setProfileController(const std::shared_ptr<CLProfileControllerInterface>& list) { mProfileController = list; }
  std::shared_ptr<CLProfileControllerInterface> profileController() const { return mProfileController.lock(); }
  void setLocalController(const std::shared_ptr<CLLocalControllerInterface>& list) { mLocalController = list; }
  std::shared_ptr<CLLocalControllerInterface> localController() const { return mLocalController.lock(); }
  std::shared_ptr<CLTableViewInterface> getTableDownloadView() const { return tableView(); }

  // ---- Seams; the defaults make CLDownloadCell2 jobs and read the home volume. ----
  void setJobMaker(std::shared_ptr<CLDownloadJobMaker> maker);
  CLDownloadJobMaker& jobMaker() const { return *mJobMaker; }
  void setFreeSpaceReading(FreeSpaceReading reading);

  // ---- Set-up. ----
  // Reads the free space once, starts the monitor and registers this list as
  // the process-wide one.
  void awakeFromNib();

  // ---- The rows. ----
  size_t count() const override;
  // A copy of the rows and of the active set, in their order.
  std::vector<CLDownloadJobRef> copyItems() const;
  std::vector<CLDownloadJobRef> copyActiveDownloads() const;
  // A copy of the overall-progress snapshots.
  std::vector<CLDownloadCellProgress> copyGlobalProgressItems() const;
  platform::Array itemsAsPrunedDictionaries() const override;

  // These read the rows without the list's lock: game records ask them while
  // their own locks are held, and the list's lock must never be taken then.
  bool isDownloadInProgress() const override;
  bool isDownloadVerifying() const override;
  bool containsGameWithProductID(const std::string& productID) const override;
  bool containsGameWithProductID(const std::string& productID, const CLDownloadJob* ignoreCell) const;
  std::optional<std::string> titleForProductID(const std::string& productID) const;

  // ---- The monitor. ----
  // One tick: free space, the low-disk pause, the start rule, the snapshots.
  void downloadCellMonitor();
  // Reads the home volume's free bytes into downloadBytesFree(); NO (with one
  // log line per run of failures) when the reading failed, which keeps the
  // last value.
  bool readDownloadBytesFree();

  // ---- Commands. ----
  // Adds a row that downloads a ready game again; a record that is not ready
  // is a programming error.
  void downloadWithProductDict(const CLGameRef& game) override;
  void removeSelected();
  void retrySelected();
  // The same for a given job, when it is still listed.
  void removeJob(const CLDownloadJobRef& job);
  void retryJob(const CLDownloadJobRef& job);
  void removeWithProductDict(const CLGameRef& game) override;
  void toggleSelected();
  void pauseAllDownloads() override;
  // Selects the row whose job downloads that very record and asks whether to
  // retry it; NO, with nothing asked, when no row holds the record.
  bool retryWithProductDict(const CLGameRef& game) override;

  // ---- Actions by name (the row's buttons and menu, the alert answers). ----
  void onActionStatusDefault(const platform::Value& sender);
  void onActionToggle(const platform::Value& sender);
  void onActionRetry(const platform::Value& sender);
  void onActionCancel(const platform::Value& sender);
  // The answers are arrays whose first element is the button code and whose
  // second is the job the question was asked about.
  void onActionCancelAlertResponse(const platform::Value& answer);
  void onRetryAlertResponse(const platform::Value& answer);
  bool respondsToAction(std::string_view name) const override;
  bool performAction(std::string_view name, const platform::Value& argument) override;

  // ---- Notifications. ----
  void onDownloadInitialized(const platform::Notification& notification);
  void onDownloadVerify(const platform::Notification& notification);
  void onDownloadFinish(const platform::Notification& notification);
  void onDownloadFail(const platform::Notification& notification);
  void onDownloadDestroy(const platform::Notification& notification);
  void applicationWillTerminate(const platform::Notification& notification);

  std::string description() const override { return "CLDownloadController"; }

  // ---- Download entry (CLDownloadControllerEntry.cpp). ----
  void downloadWithProductID(const std::string& productID) override;
  void downloadFromAccount(const CLGameRef& game) override;
  void resumePartialDownloads() override;
  void resumeWithArray(const std::vector<CLGameRef>& records, bool isDemo, bool resume);
  // The admission check; `pushDemo` may be null.
  bool shouldDownload(const std::string& productID, const std::string& title, const std::string& cpuReq,
                      bool isDemo, bool* pushDemo);
  // The order-details replies.
  using CLXMLRPCParserDelegate::didUpdateData;
  bool didUpdateData(const platform::Array& data, int32_t type, const platform::Value& userInfo) override;

  // ---- The main web view's downloads (CLDownloadControllerWebDownload.h binds them). ----
  // The store's redirect of a web download: "downloadfile" adds a job for the
  // product, "orderinstall" asks for the order's items, any other action is
  // logged. The redirect itself is never followed.
  void downloadWillSendRequest(const CLURLResponse& redirectResponse);
  // The web download's own response: only its cookies are kept.
  void downloadDidReceiveResponse(const CLURLResponse& response);
  // Whether a response of that type becomes a web download (a disk image) or
  // is shown in the view.
  static bool decidePolicyForMIMEType(const std::string& mimeType);

  // ---- Tables (CLDownloadControllerTables.cpp). ----
  // The action column's ring turns only while a row verifies; otherwise its
  // timer idles at one tick a second.
  static constexpr double kActionColumnIdleInterval = 1.0;
  static constexpr double kActionColumnFastInterval = 1.0 / 12.0;
  // Row-menu tags: pause and resume, retry. Any other tag is always valid.
  static constexpr int kMenuTagToggle = 0;
  static constexpr int kMenuTagRetry = 1;

  // The Downloads table entered (YES) or left (NO) its window: starts or
  // stops the action column's timer.
  void setTableViewIsInWindow(bool inWindow);
  // One tick of that timer.
  void animateActionColumn();
  // The running timer's interval, 0 while none runs.
  double actionColumnAnimationInterval() const { return mActionColumnAnimationInterval; }
  double progressIndicatorValue() const { return mProgressIndicatorStep / 12.0; }

  // Either table: the sidebar's (its global table) or the Downloads table
  // (any other). Asking the sidebar table's count also shows or hides the
  // sidebar's overall-progress row.
  int numberOfRowsInTableView(const CLTableViewInterface& table);
  bool shouldSelectRow(const CLTableViewInterface& table, int row) const;
  // "title" of the Downloads table and "globalProgress" of the sidebar's;
  // nothing for other columns and rows outside the list.
  std::optional<std::string> objectValueForTableColumn(const CLTableViewInterface& table,
                                                       const std::string& identifier, int row) const;
  // The Downloads table's cells for a row; nothing outside the list. Asking
  // for the image may start the box shot's download.
  std::optional<CLImageCellContent> imageCellForRow(int row) const;
  std::optional<CLDownloadProgressCellContent> progressCellForRow(int row) const;
  std::optional<CLDownloadActionCellContent> actionCellForRow(int row) const;
  // The sidebar's overall progress, from the snapshots.
  CLDownloadProgressCellContent globalProgressCell() const;
  // By the item's tag, for the Downloads table's selected row.
  CLDownloadMenuItemState validateMenuItem(int tag) const;

 protected:
  // Row changes; each keeps the active set inside the list. Callers hold the
  // list's lock.
  void appendRow(const CLDownloadJobRef& job);
  void insertRow(size_t index, const CLDownloadJobRef& job);
  // Drops the job from the active set and the list; NO when it had no row.
  bool dropRow(const CLDownloadJob* job);
  void clearRows();
  bool isActive(const CLDownloadJob* job) const;
  // The selected row of the Downloads table, when it lies inside the list.
  std::optional<size_t> selectedIndex() const;
  std::optional<size_t> indexOfJob(const CLDownloadJob* job) const;
  CLDownloadJobRef selectedJob() const;
  // The row whose job posted the notification, or nullptr.
  CLDownloadJobRef jobOf(const platform::Notification& notification) const;
  // Reloads the Downloads table and the sidebar table.
  void reloadTables() const;
  platform::ObjectRef selfRef();

  // The rows, guarded by _itemsLock. Every change also takes mRowsMutex, a
  // lock that is never held while anything else is called, so the queries
  // above can copy the rows from any thread.
  mutable std::recursive_mutex _itemsLock;
  std::vector<CLDownloadJobRef> _items;
  std::vector<CLDownloadCellProgress> mGlobalProgressItems;
  std::vector<CLDownloadJobRef> mActiveDownloads;
  platform::TimerId mDownloadCellTimer = 0;
  platform::TimerId mActionColumnAnimationTimer = 0;
  double mActionColumnAnimationInterval = 0;
  int mProgressIndicatorStep = 0;

 private:
  std::vector<CLDownloadJobRef> rowsSnapshot() const;
  // The questions carry their job as the alert's argument; an answer acts on
  // that job only while it is still listed.
  void queueRetryQuestion(const CLDownloadJobRef& job);
  static platform::Value jobValue(const CLDownloadJobRef& job);
  CLDownloadJobRef listedJobOfAnswer(const platform::Value& answer) const;
  void cancelTimer(platform::TimerId& timer);
  // Download entry: a new row for the job, reloading both tables after.
  void addJob(const CLDownloadJobRef& job);
  void addGameJob(const std::string& productID, std::optional<int64_t> metaIndex);
  void storeDownloadFile(const platform::Dictionary& headers);
  void storeOrderInstall(const platform::Dictionary& headers);
  void requestOrderDetails(const std::string& userID, const std::string& orderID, int32_t type,
                           platform::Dictionary userInfo);
  void orderDetailsReply(const platform::Array& data, int32_t type, const platform::Dictionary& userInfo);
  bool askToResume() const;
  void scheduleActionColumnTimer(double interval);

  mutable std::mutex mRowsMutex;
  std::weak_ptr<CLTableViewInterface> mGlobalTableView;
  std::weak_ptr<CLCategorySourceHook> mCategorySource;
  std::weak_ptr<CLDemoControllerInterface> mDemoController;
  std::weak_ptr<CLProfileControllerInterface> mProfileController;
  std::weak_ptr<CLLocalControllerInterface> mLocalController;
  std::shared_ptr<CLDownloadJobMaker> mJobMaker;
  FreeSpaceReading mFreeSpaceReading;
  bool mFreeSpaceReadingFailed = false;
  platform::ObserverScope mObservers;
};
