#include "library/CLDownloadController.h"

#include <algorithm>

#include "core/CLAlertManager.h"
#include "core/CLGlobals.h"
#include "core/CLUIControllerHook.h"
#include "core/NSCollectionExtensions.h"
#include "core/NSFileManagerExtensions.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLAlertsTable.h"
#include "platform/Actions.h"
#include "platform/Assert.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

using platform::Notification;
using platform::Value;

namespace {

// Alert texts, looked up by their own wording: titles, texts and "OK",
// "Close" and "Cancel" in "Alerts"; "Retry", "Cancel Download" and "Remove"
// in the main table.
constexpr const char* kLowDiskSpaceTitle = "Low Disk Space";
constexpr const char* kLowDiskSpaceText =
    "Your Mac's startup disk is running low on free space and automatic downloads have been suspended.\n\nPlease use "
    "the Finder or this app's Preferences to reclaim space on your startup disk before resuming your downloads. "
    "After reclaiming disk space, you can Resume by going to My Games - Downloads.";
constexpr const char* kQueuedLowDiskSpaceText =
    "Your game has been Queued for Download. However, your Mac's startup disk is running low on free space and "
    "automatic downloads have been suspended. Please reclaim space on your startup disk and then your download will "
    "start.";
constexpr const char* kNoSpaceToResumeTitle = "Not Enough Disk Space To Resume";
constexpr const char* kNoSpaceToResumeText =
    "Your Mac's startup disk is running low on free space. Please make sure there's at least %.2f GB of available "
    "space on your startup disk before resuming this download.";
constexpr const char* kAreYouSureTitle = "Are you sure?";
constexpr const char* kAreYouSureText = "This will cancel and remove the game from Downloads.";
constexpr const char* kDownloadFailedTitle = "Download Failed";
constexpr const char* kDownloadFailedText =
    "A problem occurred while downloading the game. Would you like to Retry the download? If the problem persists, "
    "Cancel the download and contact Customer Support.";
constexpr const char* kQueuedTitle = "Queued For Download";
constexpr const char* kQueuedText = "This game will be downloaded as soon as a free slot becomes available.";
constexpr const char* kServerUnavailableTitle = "The Download Server May Not Be Available";
constexpr const char* kServerUnavailableText =
    "If you see a download marked \"Unknown\" for a long period of time, Cancel it and try downloading the file "
    "again.";
constexpr const char* kFailedToDownloadTitle = "%@ Failed To Download";
constexpr const char* kFailedToDownloadText =
    "A problem occurred while downloading the game. %@\n\nTo try again, go to the \"Downloads\" list and select "
    "Retry. If the problem persists, Cancel the download and contact Customer Support.";

constexpr const char* kRetryAlertResponse = "onRetryAlertResponse:";
constexpr const char* kCancelAlertResponse = "onActionCancelAlertResponse:";

// The resume margin is 2^30 bytes, but the alert names decimal gigabytes.
constexpr double kBytesPerGB = 1000000000.0;

std::string text(std::string_view key) { return CLLocalizedString(key); }

// The button code of an alert answer: [code] or [code, argument].
int64_t answerCode(const Value& answer) {
  const platform::Array* a = answer.array();
  return a && !a->empty() ? (*a)[0].toInt() : -1;
}

// The jobs of the running client.
class CLDownloadCell2Maker : public CLDownloadJobMaker {
 public:
  CLDownloadJobRef initWithProductDict(const CLGameRef& game, bool isDemo) override {
    return CLDownloadCell2::initWithProductDict(game, isDemo);
  }
  CLDownloadJobRef initWithSavedProductDict(const CLGameRef& game, bool isDemo, bool resumeIfPossible) override {
    return CLDownloadCell2::initWithSavedProductDict(game, isDemo, resumeIfPossible);
  }
  CLDownloadJobRef initWithGameProductID(const std::string& productID) override {
    return CLDownloadCell2::initWithGameProductID(productID);
  }
  CLDownloadJobRef initWithGameProductID(const std::string& productID, int64_t metaIndex) override {
    return CLDownloadCell2::initWithGameProductID(productID, metaIndex);
  }
  CLDownloadJobRef initWithProductID(const std::string& productID) override {
    return CLDownloadCell2::initWithProductID(productID);
  }
};

std::optional<uint64_t> readHomeVolume() {
  return NSFileManagerExtensions::readVolumeAvailableCapacityAtPath(platform::homeDirectory());
}

const platform::ActionTable<CLDownloadController>& actionTable() {
  using C = CLDownloadController;
  static const platform::ActionTable<C> table(
      "CLDownloadController",
      {
          {"onActionStatusDefault:", [](C& c, const Value& v) { c.onActionStatusDefault(v); }},
          {"onActionToggle:", [](C& c, const Value& v) { c.onActionToggle(v); }},
          {"onActionRetry:", [](C& c, const Value& v) { c.onActionRetry(v); }},
          {"onActionCancel:", [](C& c, const Value& v) { c.onActionCancel(v); }},
          {kCancelAlertResponse, [](C& c, const Value& v) { c.onActionCancelAlertResponse(v); }},
          {kRetryAlertResponse, [](C& c, const Value& v) { c.onRetryAlertResponse(v); }},
      });
  return table;
}

}  // namespace

// ---------------------------------------------------------------- making

CLDownloadController::CLDownloadController()
    : mJobMaker(std::make_shared<CLDownloadCell2Maker>()), mFreeSpaceReading(readHomeVolume) {
  auto observe = [this](const char* name, void (CLDownloadController::*handler)(const Notification&)) {
    mObservers.add(name, Value(), [this, handler](const Notification& n) { (this->*handler)(n); });
  };
  observe(CLDownloadInitialized, &CLDownloadController::onDownloadInitialized);
  observe(CLDownloadVerify, &CLDownloadController::onDownloadVerify);
  observe(CLDownloadFinish, &CLDownloadController::onDownloadFinish);
  observe(CLDownloadFail, &CLDownloadController::onDownloadFail);
  observe(CLDownloadDestroy, &CLDownloadController::onDownloadDestroy);
  observe(NSApplicationWillTerminateNotification, &CLDownloadController::applicationWillTerminate);
}

// The registration is weak and ends by itself; the rows' jobs go with the list.
CLDownloadController::~CLDownloadController() {
  mObservers.reset();
  cancelTimer(mDownloadCellTimer);
  cancelTimer(mActionColumnAnimationTimer);
}

std::shared_ptr<CLDownloadController> CLDownloadController::sharedController() {
  auto list = std::dynamic_pointer_cast<CLDownloadController>(CLDownloadListHook::sharedController());
  CL_ASSERT(list != nullptr);
  return list;
}

std::shared_ptr<CLCategorySourceHook> CLDownloadController::categorySource() const {
  if (auto connected = mCategorySource.lock()) return connected;
  return CLCategorySourceHook::sharedSource();
}

void CLDownloadController::setJobMaker(std::shared_ptr<CLDownloadJobMaker> maker) {
  mJobMaker = maker ? std::move(maker) : std::make_shared<CLDownloadCell2Maker>();
}

void CLDownloadController::setFreeSpaceReading(FreeSpaceReading reading) {
  mFreeSpaceReading = reading ? std::move(reading) : FreeSpaceReading(readHomeVolume);
}

void CLDownloadController::awakeFromNib() {
  CL_ASSERT(mDownloadCellTimer == 0);
  // A job can be queued before the first tick, and a value never read would
  // tell it the disk is full.
  readDownloadBytesFree();
  std::weak_ptr<CLDownloadController> weakSelf = std::static_pointer_cast<CLDownloadController>(shared_from_this());
  mDownloadCellTimer = platform::timers().schedule(kMonitorInterval, true, [weakSelf] {
    if (auto self = weakSelf.lock()) self->downloadCellMonitor();
  });
  CLDownloadListHook::setSharedController(weakSelf.lock());
}

platform::ObjectRef CLDownloadController::selfRef() { return weak_from_this().lock(); }

void CLDownloadController::cancelTimer(platform::TimerId& timer) {
  if (timer == 0) return;
  platform::timers().cancel(timer);
  timer = 0;
}

// ---------------------------------------------------------------- the rows

std::vector<CLDownloadJobRef> CLDownloadController::rowsSnapshot() const {
  std::lock_guard rows(mRowsMutex);
  return _items;
}

void CLDownloadController::appendRow(const CLDownloadJobRef& job) { insertRow(_items.size(), job); }

void CLDownloadController::insertRow(size_t index, const CLDownloadJobRef& job) {
  CL_ASSERT(job != nullptr);
  std::lock_guard lock(_itemsLock);
  std::lock_guard rows(mRowsMutex);
  _items.insert(_items.begin() + static_cast<std::ptrdiff_t>(std::min(index, _items.size())), job);
}

bool CLDownloadController::dropRow(const CLDownloadJob* job) {
  std::lock_guard lock(_itemsLock);
  // The job may go away with its row. It stops its download file then, so it
  // is released only after the rows lock.
  CLDownloadJobRef dropped;
  auto same = [&](const CLDownloadJobRef& j) { return j.get() == job; };
  if (auto it = std::find_if(mActiveDownloads.begin(), mActiveDownloads.end(), same); it != mActiveDownloads.end()) {
    dropped = *it;
    mActiveDownloads.erase(it);
  }
  std::lock_guard rows(mRowsMutex);
  auto it = std::find_if(_items.begin(), _items.end(), same);
  if (it == _items.end()) return false;
  dropped = *it;
  _items.erase(it);
  return true;
}

void CLDownloadController::clearRows() {
  std::lock_guard lock(_itemsLock);
  mActiveDownloads.clear();
  std::vector<CLDownloadJobRef> released;
  {
    std::lock_guard rows(mRowsMutex);
    released.swap(_items);
  }
}

bool CLDownloadController::isActive(const CLDownloadJob* job) const {
  std::lock_guard lock(_itemsLock);
  return std::any_of(mActiveDownloads.begin(), mActiveDownloads.end(),
                     [&](const CLDownloadJobRef& j) { return j.get() == job; });
}

std::optional<size_t> CLDownloadController::indexOfJob(const CLDownloadJob* job) const {
  std::lock_guard lock(_itemsLock);
  auto it = std::find_if(_items.begin(), _items.end(), [&](const CLDownloadJobRef& j) { return j.get() == job; });
  if (it == _items.end()) return std::nullopt;
  return static_cast<size_t>(it - _items.begin());
}

std::optional<size_t> CLDownloadController::selectedIndex() const {
  auto view = tableView();
  if (!view) return std::nullopt;
  int row = view->selectedRow();
  std::lock_guard lock(_itemsLock);
  if (row < 0 || static_cast<size_t>(row) >= _items.size()) return std::nullopt;
  return static_cast<size_t>(row);
}

CLDownloadJobRef CLDownloadController::selectedJob() const {
  std::lock_guard lock(_itemsLock);
  auto index = selectedIndex();
  return index ? _items[*index] : nullptr;
}

CLDownloadJobRef CLDownloadController::jobOf(const Notification& notification) const {
  return notification.object.objectAs<CLDownloadJob>();
}

void CLDownloadController::reloadTables() const {
  if (auto view = tableView()) view->reloadData();
  if (auto view = globalTableView()) view->reloadData();
}

size_t CLDownloadController::count() const {
  std::lock_guard lock(_itemsLock);
  return _items.size();
}

std::vector<CLDownloadJobRef> CLDownloadController::copyItems() const {
  std::lock_guard lock(_itemsLock);
  return _items;
}

std::vector<CLDownloadJobRef> CLDownloadController::copyActiveDownloads() const {
  std::lock_guard lock(_itemsLock);
  return mActiveDownloads;
}

std::vector<CLDownloadCellProgress> CLDownloadController::copyGlobalProgressItems() const {
  std::lock_guard lock(_itemsLock);
  return mGlobalProgressItems;
}

platform::Array CLDownloadController::itemsAsPrunedDictionaries() const {
  std::lock_guard lock(_itemsLock);
  platform::Array out;
  for (const CLDownloadJobRef& job : _items)
    if (const CLGameRef& game = job->productDict())
      out.push_back(NSDictionaryExtensions::prunedDictionary(game->gameAsDictionary()));
  return out;
}

bool CLDownloadController::isDownloadInProgress() const {
  auto rows = rowsSnapshot();
  return std::any_of(rows.begin(), rows.end(), [](const CLDownloadJobRef& j) { return j->isDownloadStart(); });
}

bool CLDownloadController::isDownloadVerifying() const {
  auto rows = rowsSnapshot();
  return std::any_of(rows.begin(), rows.end(), [](const CLDownloadJobRef& j) { return j->isDownloadVerify(); });
}

bool CLDownloadController::containsGameWithProductID(const std::string& productID) const {
  return containsGameWithProductID(productID, nullptr);
}

bool CLDownloadController::containsGameWithProductID(const std::string& productID,
                                                     const CLDownloadJob* ignoreCell) const {
  auto rows = rowsSnapshot();
  return std::any_of(rows.begin(), rows.end(), [&](const CLDownloadJobRef& j) {
    return j.get() != ignoreCell && j->productID() == productID;
  });
}

std::optional<std::string> CLDownloadController::titleForProductID(const std::string& productID) const {
  for (const CLDownloadJobRef& job : rowsSnapshot())
    if (job->productID() == productID) return job->title();
  return std::nullopt;
}

// ---------------------------------------------------------------- process-wide free space

uint64_t CLDownloadController::downloadBytesFree() { return gDownloadBytesFree; }
void CLDownloadController::setDownloadBytesFree(uint64_t bytes) { gDownloadBytesFree = bytes; }

// ---------------------------------------------------------------- the monitor

bool CLDownloadController::readDownloadBytesFree() {
  std::optional<uint64_t> reading = mFreeSpaceReading();
  if (!reading) {
    // An unknown volume is not a full one: nothing is paused or started on it,
    // and the last good reading stands for the checks that read it.
    if (!mFreeSpaceReadingFailed)
      CLLog("The free space of the home volume could not be read; downloads are neither started nor paused "
            "for space until it can be");
    mFreeSpaceReadingFailed = true;
    return false;
  }
  if (mFreeSpaceReadingFailed) CLLog("The free space of the home volume can be read again");
  mFreeSpaceReadingFailed = false;
  setDownloadBytesFree(*reading);
  return true;
}

void CLDownloadController::downloadCellMonitor() {
  const bool haveReading = readDownloadBytesFree();
  const uint64_t bytesFree = downloadBytesFree();

  bool paused = false;
  if (haveReading && bytesFree <= kLowDiskSpaceLimit) {
    for (const CLDownloadJobRef& job : rowsSnapshot()) {
      if (!job->isDownloadStart()) continue;
      job->pauseDownload();
      paused = true;
    }
  }

  {
    std::lock_guard lock(_itemsLock);
    if (_items.empty()) mGlobalProgressItems.clear();
    size_t active = mActiveDownloads.size();
    size_t waiting = _items.size() > active ? _items.size() - active : 0;
    // A job told to start may post at once, and its handlers may change the rows.
    for (const CLDownloadJobRef& job : std::vector<CLDownloadJobRef>(_items)) {
      if (haveReading && bytesFree > kStartLimit && active < kMaxActiveDownloads && waiting > 0 &&
          job->isDownloadInitialized() && !isActive(job.get())) {
        // Into the active set first, so a job that finishes at once leaves it again.
        mActiveDownloads.push_back(job);
        ++active;
        --waiting;
        job->startDownload();
      }
      const std::string& productID = job->productID();
      auto snapshot = std::find_if(mGlobalProgressItems.begin(), mGlobalProgressItems.end(),
                                   [&](const CLDownloadCellProgress& p) { return p.productID() == productID; });
      if (snapshot == mGlobalProgressItems.end()) {
        mGlobalProgressItems.push_back(CLDownloadCellProgress::initWithProductID(productID));
        snapshot = mGlobalProgressItems.end() - 1;
      }
      snapshot->updateWithDownloadCell(*job);
    }
    if (active != 0) reloadTables();
  }

  if (paused)
    CLQueueAlertSheetExt(CLAlertsText(kLowDiskSpaceTitle), CLAlertsText(kLowDiskSpaceText), CLAlertsText("OK"), std::nullopt,
                         std::nullopt, nullptr, "", Value(), true);
}

// ---------------------------------------------------------------- commands

void CLDownloadController::downloadWithProductDict(const CLGameRef& game) {
  {
    std::lock_guard lock(_itemsLock);
    CL_ASSERT(game && game->isReady());
    const bool isDemo = game->isDemoReady();
    game->removeStatus();
    appendRow(mJobMaker->initWithProductDict(game, isDemo));
  }
  reloadTables();
}

void CLDownloadController::removeSelected() {
  std::lock_guard lock(_itemsLock);
  removeJob(selectedJob());
}

void CLDownloadController::removeJob(const CLDownloadJobRef& job) {
  std::lock_guard lock(_itemsLock);
  if (!job || !indexOfJob(job.get())) return;
  job->killDownload();
  const std::string productID = job->productID();
  for (size_t i = mGlobalProgressItems.size(); i-- > 0;)
    if (mGlobalProgressItems[i].productID() == productID) mGlobalProgressItems.erase(mGlobalProgressItems.begin() + i);
  dropRow(job.get());
  reloadTables();
}

void CLDownloadController::retrySelected() {
  std::lock_guard lock(_itemsLock);
  retryJob(selectedJob());
}

void CLDownloadController::retryJob(const CLDownloadJobRef& job) {
  std::lock_guard lock(_itemsLock);
  auto index = job ? indexOfJob(job.get()) : std::nullopt;
  if (!index || !job->isDownloadFail()) return;
  job->killDownloadForRetry();
  const std::string productID = job->productID();
  const bool isDemo = job->isDemo();
  dropRow(job.get());
  insertRow(*index, isDemo ? mJobMaker->initWithProductID(productID) : mJobMaker->initWithGameProductID(productID));
  // The table would otherwise keep showing the job that went.
  reloadTables();
}

void CLDownloadController::removeWithProductDict(const CLGameRef& game) {
  {
    std::lock_guard lock(_itemsLock);
    auto it = std::find_if(_items.begin(), _items.end(),
                           [&](const CLDownloadJobRef& j) { return game && j->productDict() == game; });
    if (it == _items.end()) return;
    CLDownloadJobRef job = *it;
    job->killDownload();
    dropRow(job.get());
  }
  // A table left with the old row count would ask for a row that is gone.
  reloadTables();
}

void CLDownloadController::toggleSelected() {
  std::optional<uint64_t> shortage;
  {
    std::lock_guard lock(_itemsLock);
    CLDownloadJobRef job = selectedJob();
    if (!job) return;
    if (job->isDownloadStart()) {
      job->pauseDownload();
    } else if (job->isDownloadStop() || job->isDownloadFail()) {
      // The remaining bytes are never negative and at most 2^63, so the sum
      // cannot wrap.
      const uint64_t needed = job->remainingBytes() + kResumeMargin;
      if (downloadBytesFree() >= needed)
        job->resumeDownload();
      else
        shortage = needed;
    }
    reloadTables();
  }
  if (shortage)
    CLQueueCriticalAlertSheet(CLAlertsText(kNoSpaceToResumeTitle),
                              platform::format(CLAlertsText(kNoSpaceToResumeText), static_cast<double>(*shortage) / kBytesPerGB),
                              CLAlertsText("OK"));
}

void CLDownloadController::pauseAllDownloads() {
  std::lock_guard lock(_itemsLock);
  for (const CLDownloadJobRef& job : std::vector<CLDownloadJobRef>(_items)) job->pauseDownload();
}

bool CLDownloadController::retryWithProductDict(const CLGameRef& game) {
  CLDownloadJobRef job;
  {
    std::lock_guard lock(_itemsLock);
    // The very record, not its product ID: a demo and the full game of one
    // product may both be listed, and a job still waiting for its product
    // details has a product ID but no record.
    auto it = std::find_if(_items.begin(), _items.end(),
                           [&](const CLDownloadJobRef& j) { return game && j->productDict() == game; });
    if (it == _items.end()) return false;
    job = *it;
    if (auto view = tableView()) view->selectRow(static_cast<int>(it - _items.begin()));
  }
  queueRetryQuestion(job);
  return true;
}

void CLDownloadController::queueRetryQuestion(const CLDownloadJobRef& job) {
  CLQueueAlertSheetExt(CLAlertsText(kDownloadFailedTitle), CLAlertsText(kDownloadFailedText), text("Retry"),
                       text("Cancel Download"), CLAlertsText("Close"), selfRef(), kRetryAlertResponse,
                       jobValue(job), false);
}

Value CLDownloadController::jobValue(const CLDownloadJobRef& job) {
  return Value(std::dynamic_pointer_cast<platform::Object>(job));
}

CLDownloadJobRef CLDownloadController::listedJobOfAnswer(const Value& answer) const {
  const platform::Array* a = answer.array();
  CLDownloadJobRef job = a && a->size() > 1 ? (*a)[1].objectAs<CLDownloadJob>() : nullptr;
  std::lock_guard lock(_itemsLock);
  if (job && indexOfJob(job.get())) return job;
  CLLog("The download a question was asked about is no longer listed; the answer is ignored");
  return nullptr;
}

// ---------------------------------------------------------------- actions

void CLDownloadController::onActionStatusDefault(const Value&) {
  std::lock_guard lock(_itemsLock);
  CLDownloadJobRef job = selectedJob();
  if (!job) return;
  if (job->isDownloadInitialized())
    CLQueueAlertSheet(CLAlertsText(kQueuedTitle), CLAlertsText(kQueuedText), CLAlertsText("OK"));
  else if (job->isDownloadStart() || job->isDownloadStop())
    onActionToggle(Value());
  else if (job->isDownloadFail())
    queueRetryQuestion(job);
  else if (!job->productDict())
    CLQueueAlertSheet(CLAlertsText(kServerUnavailableTitle), CLAlertsText(kServerUnavailableText), CLAlertsText("OK"));
}

void CLDownloadController::onActionToggle(const Value&) { toggleSelected(); }

void CLDownloadController::onActionRetry(const Value&) { retrySelected(); }

void CLDownloadController::onActionCancel(const Value&) {
  // The question carries the row it is about: rows above it may go while it
  // waits for the user, and the selection then names another download.
  CLDownloadJobRef job = selectedJob();
  if (!job) return;
  CLQueueAlertSheetWithReminderExt(CLAlertsText(kAreYouSureTitle), CLAlertsText(kAreYouSureText), text("Remove"), CLAlertsText("Cancel"),
                                   std::nullopt, selfRef(), kCancelAlertResponse, jobValue(job), RemindRemoveItem);
}

void CLDownloadController::onActionCancelAlertResponse(const Value& answer) {
  if (answerCode(answer) != 1) return;
  std::lock_guard lock(_itemsLock);
  removeJob(listedJobOfAnswer(answer));
}

void CLDownloadController::onRetryAlertResponse(const Value& answer) {
  const int64_t code = answerCode(answer);
  if (code != 1 && code != 0) return;
  std::lock_guard lock(_itemsLock);
  CLDownloadJobRef job = listedJobOfAnswer(answer);
  if (code == 1)
    retryJob(job);
  else
    removeJob(job);
}

bool CLDownloadController::respondsToAction(std::string_view name) const { return actionTable().responds(name); }

bool CLDownloadController::performAction(std::string_view name, const Value& argument) {
  return actionTable().perform(*this, name, argument);
}

// ---------------------------------------------------------------- notifications

void CLDownloadController::onDownloadInitialized(const Notification&) {
  size_t active;
  {
    std::lock_guard lock(_itemsLock);
    active = mActiveDownloads.size();
  }
  // The new row would start now but for the disk.
  if (downloadBytesFree() <= kLowDiskSpaceLimit && active < kMaxActiveDownloads)
    CLQueueAlertSheetWithReminder(CLAlertsText(kLowDiskSpaceTitle), CLAlertsText(kQueuedLowDiskSpaceText), CLAlertsText("OK"),
                                  RemindDownloadLowDiskSpace);
}

void CLDownloadController::onDownloadVerify(const Notification&) { reloadTables(); }

void CLDownloadController::onDownloadFinish(const Notification& notification) {
  CLDownloadJobRef job = jobOf(notification);
  {
    std::lock_guard lock(_itemsLock);
    if (job) dropRow(job.get());
  }
  reloadTables();
}

void CLDownloadController::onDownloadFail(const Notification& notification) {
  CLGameRef game = notification.userInfo.get(CLProductDict).objectAs<CLGame>();
  const std::string title = game ? game->title() : std::string();
  const std::string message = notification.userInfo.get(CLError).toString();
  CLQueueAlertSheet(platform::format(CLAlertsText(kFailedToDownloadTitle), title),
                    platform::format(CLAlertsText(kFailedToDownloadText), message), CLAlertsText("OK"));
  if (auto view = tableView()) view->deselectAll();
  reloadTables();
}

void CLDownloadController::onDownloadDestroy(const Notification& notification) {
  CLDownloadJobRef job = jobOf(notification);
  if (!job) return;
  std::lock_guard lock(_itemsLock);
  // A job is destroyed only when its product details could not be had.
  CL_ASSERT(!job->productDict());
  if (dropRow(job.get())) reloadTables();
}

void CLDownloadController::applicationWillTerminate(const Notification&) {
  cancelTimer(mDownloadCellTimer);
  {
    std::lock_guard lock(_itemsLock);
    // Each record is saved as paused by its game list and offered for resuming
    // at the next launch.
    for (const CLDownloadJobRef& job : std::vector<CLDownloadJobRef>(_items)) job->pauseDownload();
    clearRows();
  }
  reloadTables();
}
