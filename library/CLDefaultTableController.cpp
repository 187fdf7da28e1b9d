#include "library/CLDefaultTableController.h"

#include <algorithm>
#include <filesystem>

#include "core/CLConfigurationManager.h"
#include "core/CLDownloadListHook.h"
#include "core/CLImageDownloader.h"
#include "core/NSCollectionExtensions.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/SafePath.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSortAscendingImage = "tbl_sort_ascending";
constexpr const char* kSortDescendingImage = "tbl_sort_descending";
constexpr const char* kCloudBadgeImage = "tbl_cloud_badge";
constexpr const char* kBoxshotMissingImage = "tbl_boxshot_missing";

// The ring turns through 12 positions once a second while a record of the list
// verifies or installs; otherwise the timer idles at one tick a second. Each
// threshold sits well apart from the other rate, so a running timer is
// replaced at most once per change.
constexpr double kIdleInterval = 1.0;
constexpr double kFastInterval = 1.0 / 12.0;
constexpr double kGoFastAbove = 0.9;
constexpr double kGoSlowBelow = 0.5;

bool isRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool isBusy(const CLGame& game) { return game.isDownloadVerify() || game.isInstallBegin() || game.isInstalling(); }

}  // namespace

bool CLTableDrop::offers(std::string_view type) const {
  return !type.empty() && std::find(types.begin(), types.end(), type) != types.end();
}

CLDefaultTableController::CLDefaultTableController() {
  mObservers.add(NSTableViewColumnDidMoveNotification, platform::Value(),
                 [this](const platform::Notification& n) { onColumnDidMove(n); });
}

CLDefaultTableController::~CLDefaultTableController() { cancelActionColumnTimer(); }

// ---- The records ----

std::vector<CLGameRef> CLDefaultTableController::copyItems() const {
  std::lock_guard lock(_itemsLock);
  return _items;
}

platform::Array CLDefaultTableController::itemsAsPrunedDictionaries() const {
  std::lock_guard lock(_itemsLock);
  platform::Array out;
  for (const CLGameRef& game : _items) {
    platform::Dictionary d = NSDictionaryExtensions::prunedDictionary(game->gameAsDictionary());
    if (!d.empty()) out.push_back(std::move(d));
  }
  return out;
}

size_t CLDefaultTableController::countItems() const {
  std::lock_guard lock(_itemsLock);
  return _items.size();
}

bool CLDefaultTableController::containsProductDict(const CLGame& game) const {
  std::lock_guard lock(_itemsLock);
  return std::any_of(_items.begin(), _items.end(), [&](const CLGameRef& g) { return g.get() == &game; });
}

bool CLDefaultTableController::containsGameWithProductID(const std::string& productID) const {
  std::lock_guard lock(_itemsLock);
  return std::any_of(_items.begin(), _items.end(), [&](const CLGameRef& g) { return g->isProductID(productID); });
}

std::optional<std::string> CLDefaultTableController::titleForProductID(const std::string& productID) const {
  std::lock_guard lock(_itemsLock);
  for (const CLGameRef& g : _items)
    if (g->isProductID(productID)) return g->title();
  return std::nullopt;
}

CLGameRef CLDefaultTableController::itemAtRow(int row) const {
  std::lock_guard lock(_itemsLock);
  if (row < 0 || static_cast<size_t>(row) >= _items.size()) return nullptr;
  return _items[static_cast<size_t>(row)];
}

void CLDefaultTableController::reloadTable() const {
  if (auto view = tableView()) view->reloadData();
}

// ---- Set-up ----

void CLDefaultTableController::awakeFromNib() {
  CL_ASSERT(!mTableViewDataType.empty());
  loadProfile();
  reloadTable();
}

// ---- Table data source and delegate ----

int CLDefaultTableController::numberOfRowsInTableView() const { return static_cast<int>(countItems()); }

void CLDefaultTableController::tableViewSelectionDidChange() {
  std::lock_guard lock(_itemsLock);
  auto view = tableView();
  int row = view ? view->selectedRow() : -1;
  mSelectedRow = (row < 0 || static_cast<size_t>(row) >= _items.size()) ? -2 : row;
}

bool CLDefaultTableController::allowCellInput() const {
  auto view = tableView();
  return view && mSelectedRow == view->selectedRow();
}

bool CLDefaultTableController::isPlayable(const CLGame& game) {
  return game.isReady() || game.isSelfInstallerReadyForInstall() || game.isSelfInstallerReadyForFind();
}

// The cell answers take the row's record under the lock and work on it after
// releasing the lock: the record stays alive through its reference, each of its
// values is read atomically, and the list is not held while files are looked
// at or the downloads list is asked.
std::optional<std::string> CLDefaultTableController::objectValueForTableColumn(const std::string& identifier,
                                                                               int row) const {
  CLGameRef game = itemAtRow(row);
  if (!game) return std::nullopt;
  if (identifier == kCLColumnTitle) {
    const char* format = nullptr;
    if (game->isDownloadFail() && CLDownloadListHook::listContainsProductID(game->productID()))
      format = "%@\nThe download has failed. Select Retry to try again.";
    else if (game->isSelfInstallerReadyForInstall())
      format = "%@\nDouble-click to begin installation.";
    else if (game->isSelfInstallerReadyForFind())
      format = "%@\nDouble-click to complete installation.";
    else if (game->isDemoReady() || game->isPurchasedDemo())
      format = "%@ (demo)";
    if (!format) return game->title();
    return platform::format(CLLocalizedString(format), game->title());
  }
  if (identifier == kCLColumnLast) return game->lastPlayedAsString();
  if (identifier == kCLColumnGenre) return CLLocalizedString(game->categoryName(), "Genres");
  return std::nullopt;
}

CLImageCellContent CLImageCellContent::boxshotBeingFetched(const std::string& name,
                                                           const std::weak_ptr<CLTableViewInterface>& table) {
  CLImageCellContent cell;
  cell.source = Source::Placeholder;
  cell.name = name;
  cell.placeholder = CLImageDownloader::requestImageNamed(name, [table] {
    if (auto view = table.lock()) view->setNeedsDisplay();
  });
  return cell;
}

std::optional<CLImageCellContent> CLDefaultTableController::imageCellForRow(int row) const {
  CLGameRef game = itemAtRow(row);
  if (!game) return std::nullopt;
  CLImageCellContent cell;
  cell.source = CLImageCellContent::Source::BundleImage;
  cell.name = kBoxshotMissingImage;
  const std::string folder = CLConfigurationManager::defaultManager()->imageCacheDirectory().value_or("");
  const std::string boxshot = game->boxshot();
  // Names come from the store and from list files: only a plain file name is
  // looked for in the images folder (the image downloader refuses others too).
  if (!boxshot.empty()) {
    if (!platform::isSafeFileNameComponent(boxshot) || folder.empty()) return cell;
    const std::string colour = folder + "/" + boxshot;
    const std::string mono = folder + "/" + CLImageDownloader::monochromeImageName(boxshot);
    if (!isPlayable(*game) && isRegularFile(mono)) {
      cell.source = CLImageCellContent::Source::File;
      cell.name = mono;
      if (game->isBackOrder() || game->isAccountGame() || game->isNoDownloadAppType()) cell.badge = kCloudBadgeImage;
    } else if (isRegularFile(colour)) {
      cell.source = CLImageCellContent::Source::File;
      cell.name = colour;
    } else {
      cell = CLImageCellContent::boxshotBeingFetched(boxshot, mTableView);
    }
    return cell;
  }
  const std::string icon = game->localGameIcon();
  if (!icon.empty() && platform::isSafeFileNameComponent(icon) && !folder.empty() &&
      isRegularFile(folder + "/" + icon)) {
    cell.source = CLImageCellContent::Source::File;
    cell.name = folder + "/" + icon;
  }
  return cell;
}

std::optional<bool> CLDefaultTableController::textCellEnabledForRow(int row) const {
  CLGameRef game = itemAtRow(row);
  if (!game) return std::nullopt;
  return isPlayable(*game);
}

std::optional<CLActionCellContent> CLDefaultTableController::actionCellForRow(int row) const {
  CLGameRef game = itemAtRow(row);
  if (!game) return std::nullopt;
  CLActionCellContent cell;
  bool dynamic = platform::UserDefaults::standardUserDefaults().boolForKey(kDynamicActionButtonsKey);
  cell.hidden = dynamic && row != mMouseOverRow;
  if (game->isDownloadInitialized() || game->isDownloadStart() || game->isDownloadStop()) {
    cell.statusDict = &CLGame::downloadingStatusDict();
    cell.segment1Enabled = false;
  } else if (isBusy(*game)) {
    cell.statusDict = &game->statusDict();
    cell.showProgressIndicator = true;
    cell.segment0Enabled = false;
    cell.segment1Enabled = false;
  } else {
    cell.statusDict = &game->statusDict();
  }
  cell.inCloud = !isPlayable(*game);
  cell.progressIndicatorValue = progressIndicatorValue();
  return cell;
}

// ---- Sorting ----

void CLDefaultTableController::didClickTableColumn(const std::string& identifier) {
  struct Sortable {
    const char* identifier;
    bool CLDefaultTableController::*ascending;
    int (CLGame::*comparator)(const CLGame&) const;
    int (CLGame::*inverse)(const CLGame&) const;
  };
  static const Sortable kSortable[] = {
      {kCLColumnTitle, &CLDefaultTableController::mSortTitleAscending, &CLGame::titleComparator,
       &CLGame::inverseTitleComparator},
      {kCLColumnLast, &CLDefaultTableController::mSortLastPlayedAscending, &CLGame::lastPlayedComparator,
       &CLGame::inverseLastPlayedComparator},
      {kCLColumnGenre, &CLDefaultTableController::mSortGenreAscending, &CLGame::categoryComparator,
       &CLGame::inverseCategoryComparator},
      {kCLColumnAction, &CLDefaultTableController::mSortActionAscending, &CLGame::statusComparator,
       &CLGame::inverseStatusComparator},
  };
  const Sortable* clicked = nullptr;
  for (const Sortable& s : kSortable)
    if (identifier == s.identifier) clicked = &s;
  bool ascending = true;
  if (clicked) {
    std::lock_guard lock(_itemsLock);
    bool& flag = this->*(clicked->ascending);
    if (identifier == mLastClickedColumn) flag = !flag;
    ascending = flag;
    auto comparator = ascending ? clicked->comparator : clicked->inverse;
    // Stable, so records that compare equal keep the order the user gave them.
    std::stable_sort(_items.begin(), _items.end(),
                     [comparator](const CLGameRef& a, const CLGameRef& b) { return ((*a).*comparator)(*b) < 0; });
  }
  if (clicked) {
    if (auto view = tableView()) {
      view->deselectAll();
      for (const Sortable& s : kSortable)
        view->setIndicatorImage(s.identifier,
                                &s == clicked ? (ascending ? kSortAscendingImage : kSortDescendingImage) : "");
    }
    saveProfile();
    reloadTable();
  }
  mLastClickedColumn = identifier;
}

// ---- Drag and drop ----

CLTableDrag CLDefaultTableController::writeRowsWithIndexes(std::vector<int64_t> rows) const {
  return CLTableDrag{mTableViewDataType, std::move(rows)};
}

bool CLDefaultTableController::acceptDrop(const CLTableDrop& drop, int row, CLDropOperation operation) {
  if (!drop.offers(mTableViewDataType)) return false;
  {
    std::lock_guard lock(_itemsLock);
    const int64_t count = static_cast<int64_t>(_items.size());
    // Only the first dragged row moves; a drag without rows, or whose row is not
    // in the list (any more), moves nothing.
    if (!drop.rowIndexes.empty() && drop.rowIndexes.front() >= 0 && drop.rowIndexes.front() < count) {
      const size_t from = static_cast<size_t>(drop.rowIndexes.front());
      const int64_t last = operation == CLDropOperation::On ? count - 1 : count;
      if (row < 0 || row > last) {
        CLLog("%@ refused a drop at row %d of %d", description(), row, count);
        return false;
      }
      const size_t to = static_cast<size_t>(row);
      if (operation == CLDropOperation::On) {
        std::swap(_items[from], _items[to]);
      } else {
        CLGameRef moving = _items[from];
        _items.insert(_items.begin() + static_cast<std::ptrdiff_t>(to), moving);
        _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(from < to ? from : from + 1));
      }
    }
  }
  saveProfile();
  reloadTable();
  return true;
}

// ---- Column-order mirroring ----

void CLDefaultTableController::onColumnDidMove(const platform::Notification& notification) {
  auto other = notification.object.objectAs<CLTableViewInterface>();
  auto mine = tableView();
  if (!other || !mine || other == mine) return;
  const platform::Value* oldIndex = notification.userInfo.find(NSOldColumn);
  const platform::Value* newIndex = notification.userInfo.find(NSNewColumn);
  if (!oldIndex || !newIndex || !oldIndex->isNumber() || !newIndex->isNumber()) return;
  std::vector<std::string> mineIds = mine->columnIdentifiers();
  std::vector<std::string> otherIds = other->columnIdentifiers();
  if (mineIds.size() != otherIds.size()) return;
  const int64_t from = oldIndex->toInt();
  const int64_t to = newIndex->toInt();
  const int64_t n = static_cast<int64_t>(mineIds.size());
  if (from < 0 || from >= n || to < 0 || to >= n) return;
  // The other table has already moved: its column at the new place must be the
  // one this table has at the old place. The moves this mirroring makes fail
  // that test in the tables that already have the order, so nothing echoes.
  if (mineIds[static_cast<size_t>(from)] != otherIds[static_cast<size_t>(to)]) return;
  mine->moveColumn(static_cast<int>(from), static_cast<int>(to));
}

// ---- Action column ----

void CLDefaultTableController::setTableViewIsInWindow(bool inWindow) {
  if (!inWindow) {
    cancelActionColumnTimer();
    return;
  }
  if (!mActionColumnAnimationTimer) scheduleActionColumnTimer(kIdleInterval);
}

void CLDefaultTableController::scheduleActionColumnTimer(double interval) {
  cancelActionColumnTimer();
  std::weak_ptr<platform::Object> weak = weak_from_this();
  mActionColumnAnimationTimer = platform::timers().schedule(interval, true, [weak] {
    if (auto self = weak.lock()) static_cast<CLDefaultTableController*>(self.get())->animateActionColumn();
  });
  mActionColumnAnimationInterval = interval;
}

void CLDefaultTableController::cancelActionColumnTimer() {
  if (mActionColumnAnimationTimer) platform::timers().cancel(mActionColumnAnimationTimer);
  mActionColumnAnimationTimer = 0;
  mActionColumnAnimationInterval = 0;
}

void CLDefaultTableController::animateActionColumn() {
  bool busy = false;
  {
    std::lock_guard lock(_itemsLock);
    busy = std::any_of(_items.begin(), _items.end(), [](const CLGameRef& g) { return isBusy(*g); });
  }
  if (busy) {
    if (mActionColumnAnimationTimer && mActionColumnAnimationInterval > kGoFastAbove)
      scheduleActionColumnTimer(kFastInterval);
    mProgressIndicatorStep = (mProgressIndicatorStep + 1) % 12;
    if (auto view = tableView()) view->setNeedsDisplayInColumn(kCLColumnAction);
  } else if (mActionColumnAnimationTimer && mActionColumnAnimationInterval < kGoSlowBelow) {
    scheduleActionColumnTimer(kIdleInterval);
  }
}
