#include "library/CLPreOrderLinkController.h"

#include <algorithm>
#include <filesystem>

#include "core/CLAlertManager.h"
#include "core/CLConfigurationManager.h"
#include "core/CLImageDownloader.h"
#include "library/CLAlertsTable.h"
#include "platform/Assert.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/SafePath.h"
#include "platform/Strings.h"

namespace {

constexpr const char* kLinkCompleteTitle = "Link Complete";
constexpr const char* kLinkCompleteMessage =
    "%@ is now linked to %@. The game will only appear as an Add Your Own game and will no longer appear as part of "
    "the Cloud list.";
constexpr const char* kUnlinkCompleteTitle = "Unlink Complete";
constexpr const char* kUnlinkCompleteMessage =
    "%@ is no longer linked. The game will appear as an Add Your Own game as well as part of the Cloud list.";


}  // namespace

CLPreOrderLinkController::CLPreOrderLinkController() = default;
CLPreOrderLinkController::~CLPreOrderLinkController() = default;

// ---- Linking ----

void CLPreOrderLinkController::linkOrUnlinkWithLocalProductDict(const CLGameRef& localGame) {
  CL_ASSERT_MAIN_THREAD();
  if (!localGame) return;
  if (!localGame->localCloudLinkedProductID().empty()) {
    localGame->setLocalCloudLinkedProductID("");
    linkChanged(true);
    CLQueueAlertSheetWithReminder(CLAlertsText(kUnlinkCompleteTitle),
                                  platform::format(CLAlertsText(kUnlinkCompleteMessage), localGame->title()),
                                  CLAlertsText("OK"), RemindCloudUnlinked);
    return;
  }

  auto window = mLinkWindow.lock();
  {
    std::lock_guard lock(_itemsLock);
    if (_items) {
      CLLog("The link sheet is open already; %@ is not linked", localGame->title());
      return;
    }
    auto preOrders = mPreOrderController.lock();
    _items = preOrders ? preOrders->copyItems() : std::vector<CLGameRef>{};
    mLocalProductDict = localGame;
  }
  if (auto table = mTableView.lock()) table->reloadData();

  const int rows = std::min(numberOfRowsInTableView(), kMaximumShownRows);
  const double height = getContentHeightForRowCount(rows) + kSheetHeightBelowTable;
  if (!window || !window->beginSheet(height)) {
    // Without its window the sheet cannot open; it goes back to idle at once.
    CLLog("The link sheet cannot be shown for %@", localGame->title());
    std::lock_guard lock(_itemsLock);
    _items.reset();
    mLocalProductDict.reset();
  }
}

void CLPreOrderLinkController::linkQuietly(const CLGameRef& accountGame, const CLGameRef& localGame) {
  CL_ASSERT_MAIN_THREAD();
  if (!accountGame || !localGame) return;
  const std::string productID = accountGame->productID();
  if (productID.empty() || !accountGame->localCloudLinkedProductID().empty()) return;
  auto locals = localController();
  if (locals && locals->containsLinkedGameWithProductID(productID)) return;
  localGame->setLocalCloudLinkedProductID(productID);
  linkChanged(false);
}

void CLPreOrderLinkController::unlinkQuietlyWithLocalProductDict(const CLGameRef& localGame) {
  CL_ASSERT_MAIN_THREAD();
  if (!localGame || localGame->localCloudLinkedProductID().empty()) return;
  localGame->setLocalCloudLinkedProductID("");
  linkChanged(true);
}

void CLPreOrderLinkController::linkChanged(bool reloadLocalTable) {
  if (auto locals = localController()) {
    locals->saveProfile();
    if (reloadLocalTable)
      if (auto table = locals->tableView()) table->reloadData();
  }
  if (auto preOrders = mPreOrderController.lock()) preOrders->updatePreOrders();
}

// ---- The sheet ----

double CLPreOrderLinkController::getContentHeightForRowCount(int rowCount) const {
  auto window = mLinkWindow.lock();
  const CLLinkTableMetrics metrics = window ? window->tableMetrics() : CLLinkTableMetrics{};
  return metrics.headerHeight + rowCount * metrics.rowHeight + rowCount * metrics.intercellSpacing;
}

void CLPreOrderLinkController::onActionLink(const platform::Value& sender) {
  CL_ASSERT_MAIN_THREAD();
  {
    std::lock_guard lock(_itemsLock);
    auto table = mTableView.lock();
    CLGameRef account = recordAtRow(table ? table->selectedRow() : -1);
    if (account && mLocalProductDict) {
      const std::string productID = account->productID();
      if (productID.empty()) {
        CLLog("%@ has no product ID; %@ is not linked to it", account->title(), mLocalProductDict->title());
      } else {
        mLocalProductDict->setLocalCloudLinkedProductID(productID);
        linkChanged(false);
        CLQueueAlertSheetWithReminder(
            CLAlertsText(kLinkCompleteTitle),
            platform::format(CLAlertsText(kLinkCompleteMessage), mLocalProductDict->title(), account->title()),
            CLAlertsText("OK"), RemindCloudLinked);
      }
    }
  }
  onLinkWindowClose(sender);
}

void CLPreOrderLinkController::onDoubleClick(const platform::Value& sender) {
  auto table = mTableView.lock();
  if (table && table->selectedRow() == table->clickedRow()) onActionLink(sender);
}

void CLPreOrderLinkController::onLinkWindowClose(const platform::Value&) {
  CL_ASSERT_MAIN_THREAD();
  if (auto window = mLinkWindow.lock()) window->endSheet();
  {
    std::lock_guard lock(_itemsLock);
    _items.reset();
    mLocalProductDict.reset();
  }
  if (auto table = mTableView.lock()) table->reloadData();
  if (auto alerts = CLAlertManager::existingManager()) alerts->showQueuedAlertSheet();
}

bool CLPreOrderLinkController::isLinkSheetOpen() const {
  std::lock_guard lock(_itemsLock);
  return _items.has_value();
}

CLGameRef CLPreOrderLinkController::localProductDict() const {
  std::lock_guard lock(_itemsLock);
  return mLocalProductDict;
}

// ---- Table ----

CLGameRef CLPreOrderLinkController::recordAtRow(int row) const {
  std::lock_guard lock(_itemsLock);
  if (!_items || row < 0 || static_cast<size_t>(row) >= _items->size()) return nullptr;
  return (*_items)[static_cast<size_t>(row)];
}

int CLPreOrderLinkController::numberOfRowsInTableView() const {
  std::lock_guard lock(_itemsLock);
  return _items ? static_cast<int>(_items->size()) : 0;
}

std::optional<std::string> CLPreOrderLinkController::objectValueForTableColumn(const std::string& identifier,
                                                                              int row) const {
  if (identifier != kColumnTitle) return std::nullopt;
  CLGameRef game = recordAtRow(row);
  if (!game) return std::nullopt;
  return game->title();
}

std::optional<CLPreOrderLinkController::ImageCell> CLPreOrderLinkController::imageCellForRow(int row) const {
  CLGameRef game = recordAtRow(row);
  if (!game) return std::nullopt;
  // The box-shot name comes from the store: it may only name a file of the
  // image folder.
  const std::string boxshot = game->boxshot();
  if (!platform::isSafeFileNameComponent(boxshot)) return std::nullopt;
  auto folder = CLConfigurationManager::defaultManager()->imageCacheDirectory();
  if (!folder) return std::nullopt;
  const std::string path = *folder + "/" + CLImageDownloader::monochromeImageName(boxshot);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return ImageCell{path, kCloudBadge};
}

void CLPreOrderLinkController::didClickTableColumn(const std::string&) {
  if (auto table = mTableView.lock()) table->deselectAll();
}
