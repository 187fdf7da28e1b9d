// What the Downloads table and the sidebar's overall-progress row show: the
// row counts, the texts, each column's cell for a row, the action column's
// ring and the row menu. All of it runs on the main thread; everything but
// the ring's tick reads the rows under the list's lock.
#include "library/CLDownloadController.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "core/CLConfigurationManager.h"
#include "library/CLDownloadTexts.h"
#include "platform/SafePath.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"

namespace {

constexpr const char* kBoxshotMissingImage = "tbl_boxshot_missing";

// Each threshold sits well apart from the other rate, so a running timer is
// replaced at most once per change.
constexpr double kGoFastAbove = 0.9;
constexpr double kGoSlowBelow = 0.5;

CLDownloadTexts::State stateOf(const CLDownloadJob& job) {
  using State = CLDownloadTexts::State;
  if (job.isDownloadStart()) return State::Downloading;
  if (job.isDownloadVerify()) return State::Verifying;
  if (job.isDownloadFail()) return State::Failed;
  if (job.isDownloadStop()) return State::Paused;
  return State::Other;
}

bool isRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// ---------------------------------------------------------------- the ring

void CLDownloadController::setTableViewIsInWindow(bool inWindow) {
  if (!inWindow) {
    cancelTimer(mActionColumnAnimationTimer);
    mActionColumnAnimationInterval = 0;
    return;
  }
  if (mActionColumnAnimationTimer == 0) scheduleActionColumnTimer(kActionColumnIdleInterval);
}

void CLDownloadController::scheduleActionColumnTimer(double interval) {
  cancelTimer(mActionColumnAnimationTimer);
  std::weak_ptr<platform::Object> weakSelf = weak_from_this();
  mActionColumnAnimationTimer = platform::timers().schedule(interval, true, [weakSelf] {
    if (auto self = weakSelf.lock()) static_cast<CLDownloadController*>(self.get())->animateActionColumn();
  });
  mActionColumnAnimationInterval = interval;
}

void CLDownloadController::animateActionColumn() {
  // Without the list's lock: a copy of the rows is enough to see whether one verifies.
  const std::vector<CLDownloadJobRef> rows = rowsSnapshot();
  const bool verifying =
      std::any_of(rows.begin(), rows.end(), [](const CLDownloadJobRef& job) { return job->isDownloadVerify(); });
  if (verifying) {
    if (mActionColumnAnimationTimer != 0 && mActionColumnAnimationInterval > kGoFastAbove)
      scheduleActionColumnTimer(kActionColumnFastInterval);
    mProgressIndicatorStep = (mProgressIndicatorStep + 1) % 12;
    if (auto view = tableView()) view->setNeedsDisplayInColumn(kCLColumnAction);
  } else if (mActionColumnAnimationTimer != 0 && mActionColumnAnimationInterval < kGoSlowBelow) {
    scheduleActionColumnTimer(kActionColumnIdleInterval);
  }
}

// ---------------------------------------------------------------- rows and texts

int CLDownloadController::numberOfRowsInTableView(const CLTableViewInterface& table) {
  std::lock_guard lock(_itemsLock);
  if (&table != globalTableView().get()) return static_cast<int>(_items.size());
  const bool downloading = std::any_of(mActiveDownloads.begin(), mActiveDownloads.end(),
                                       [](const CLDownloadJobRef& job) { return job->isDownloadStart(); });
  // The sidebar shows its overall-progress row exactly while this table has its row.
  if (auto source = categorySource()) source->showGlobalProgress(downloading);
  return downloading ? 1 : 0;
}

bool CLDownloadController::shouldSelectRow(const CLTableViewInterface& table, int) const {
  return &table != globalTableView().get();
}

std::optional<std::string> CLDownloadController::objectValueForTableColumn(const CLTableViewInterface& table,
                                                                           const std::string& identifier,
                                                                           int row) const {
  std::lock_guard lock(_itemsLock);
  if (row < 0 || static_cast<size_t>(row) >= _items.size()) return std::nullopt;
  const CLDownloadJobRef& job = _items[static_cast<size_t>(row)];
  const bool sidebar = &table == globalTableView().get();
  if (!sidebar && identifier == kCLColumnTitle) {
    const CLGameRef& game = job->productDict();
    return game ? game->title() : CLLocalizedString("Unknown");
  }
  if (sidebar && identifier == kCLColumnGlobalProgress) return job->title();
  return std::nullopt;
}

// ---------------------------------------------------------------- cells

std::optional<CLImageCellContent> CLDownloadController::imageCellForRow(int row) const {
  std::lock_guard lock(_itemsLock);
  if (row < 0 || static_cast<size_t>(row) >= _items.size()) return std::nullopt;
  const CLGameRef& game = _items[static_cast<size_t>(row)]->productDict();
  CLImageCellContent cell;
  cell.source = CLImageCellContent::Source::BundleImage;
  cell.name = kBoxshotMissingImage;
  const std::string boxshot = game ? game->boxshot() : std::string();
  // Only a plain file name is looked for in the images folder; the image
  // downloader refuses other names too.
  if (boxshot.empty() || !platform::isSafeFileNameComponent(boxshot)) return cell;
  const std::string folder = CLConfigurationManager::defaultManager()->imageCacheDirectory().value_or("");
  if (!folder.empty() && isRegularFile(folder + "/" + boxshot)) {
    cell.source = CLImageCellContent::Source::File;
    cell.name = folder + "/" + boxshot;
    return cell;
  }
  return CLImageCellContent::boxshotBeingFetched(boxshot, mTableView);
}

std::optional<CLDownloadProgressCellContent> CLDownloadController::progressCellForRow(int row) const {
  std::lock_guard lock(_itemsLock);
  if (row < 0 || static_cast<size_t>(row) >= _items.size()) return std::nullopt;
  const CLDownloadJob& job = *_items[static_cast<size_t>(row)];
  CLDownloadTexts::Progress progress;
  progress.state = stateOf(job);
  progress.hasRecord = job.productDict() != nullptr;
  progress.isConnecting = job.isConnecting();
  // Counts beyond 2^63 bytes do not occur; the clamp keeps the sign right.
  progress.receivedBytes = static_cast<int64_t>(std::min<uint64_t>(job.receivedBytes(), INT64_MAX));
  progress.expectedBytes = job.expectedBytes();
  progress.bytesPerSecond = job.calculateDownloadSpeed();
  return CLDownloadProgressCellContent{job.percentComplete(), CLDownloadTexts::progressText(progress)};
}

std::optional<CLDownloadActionCellContent> CLDownloadController::actionCellForRow(int row) const {
  std::lock_guard lock(_itemsLock);
  if (row < 0 || static_cast<size_t>(row) >= _items.size()) return std::nullopt;
  const CLDownloadJob& job = *_items[static_cast<size_t>(row)];
  CLDownloadActionCellContent cell;
  const bool dynamic =
      platform::UserDefaults::standardUserDefaults().boolForKey(CLDefaultTableController::kDynamicActionButtonsKey);
  cell.hidden = dynamic && row != mMouseOverRow;
  if (!job.productDict()) {
    cell.statusDict = CLGame::unknownStatusDict();
    cell.showProgressIndicator = true;
  } else {
    cell.statusDict = job.statusDict();
    cell.showProgressIndicator = job.isDownloadVerify();
    cell.segmentsEnabled = !job.isDownloadVerify();
  }
  cell.progressIndicatorValue = progressIndicatorValue();
  return cell;
}

CLDownloadProgressCellContent CLDownloadController::globalProgressCell() const {
  std::lock_guard lock(_itemsLock);
  int64_t expected = 0;
  int64_t received = 0;
  for (const CLDownloadCellProgress& snapshot : mGlobalProgressItems) {
    expected += snapshot.expectedBytes();
    received += snapshot.receivedBytes();
  }
  if (expected == 0) return {};
  return {static_cast<double>(received) / static_cast<double>(expected),
          CLDownloadTexts::downloadsRemainingText(static_cast<int64_t>(_items.size()))};
}

// ---------------------------------------------------------------- row menu

CLDownloadMenuItemState CLDownloadController::validateMenuItem(int tag) const {
  std::lock_guard lock(_itemsLock);
  CLDownloadJobRef job = selectedJob();
  if (!job) return {};
  switch (tag) {
    case kMenuTagToggle:
      if (job->isDownloadStart()) return {true, CLLocalizedString("Pause")};
      if (job->isDownloadStop()) return {true, CLLocalizedString("Resume")};
      return {};
    case kMenuTagRetry: return {job->isDownloadFail(), std::nullopt};
    default: return {true, std::nullopt};
  }
}
