// The row actions and the row menu of the game lists: actions by name, the
// status action of the selected row, the failed-download and failed-install
// explanations, and which row-menu items the selected record offers.
#include "core/CLAlertManager.h"
#include "core/CLCategorySourceHook.h"
#include "core/CLUserManager.h"
#include "library/CLAlertsTable.h"
#include "library/CLDefaultTableController.h"
#include "library/CLDownloadControllerInterface.h"
#include "platform/Strings.h"

namespace {

constexpr const char* kDownloadFailedTitle = "Download Failed";
constexpr const char* kDownloadFailedMessage =
    "A problem occurred while downloading the file and you should Remove it from this list.\n\n"
    "If you were downloading a purchased game you can try again by going to the \"My Games - Purchases\" list and "
    "clicking the Install button.";
constexpr const char* kInstallFailedTitle = "Installation Failure";
constexpr const char* kInstallFailedMessage =
    "A problem occurred while installing the game. Please remove the game from the My Games list and download it "
    "again.\n\nIf this problem persists quit Varnholt and restart your Macintosh before trying again.";
constexpr const char* kGameMissingTitle = "Game Missing";
constexpr const char* kGameMissingMessage =
    "This game could not be located on your Mac's hard disk. Please delete it from this list. If this game came "
    "from VarnholtWeb, please download it again.";
constexpr const char* kOK = "OK";
constexpr const char* kRetryResponseAction = "onRetryAlertResponse:";


}  // namespace

// ---- Actions by name ----

const platform::ActionTable<CLDefaultTableController>& CLDefaultTableController::defaultActions() {
  using C = CLDefaultTableController;
  // The members are virtual, so a list's overrides answer through this table.
  static const platform::ActionTable<C> table(
      "CLDefaultTableController",
      {
          {"onActionStatusDefault:", &C::onActionStatusDefault},
          {kRetryResponseAction, &C::onRetryAlertResponse},
          {"onActionDownloadFailed:", &C::onActionDownloadFailed},
          {"onActionInstallFailed:", &C::onActionInstallFailed},
          {"onActionMissing:", &C::onActionMissing},
          {"onDoubleClick:", &C::onDoubleClick},
          {"onActionPlay:", &C::onActionPlay},
          {"onActionInstall:", &C::onActionInstall},
          {"onActionWhatsThis:", &C::onActionWhatsThis},
          {"onActionManual:", &C::onActionManual},
          {"onActionDetails:", &C::onActionDetails},
          {"onActionBuy:", &C::onActionBuy},
          {"onActionUpdate:", &C::onActionUpdate},
          {"onActionReinstall:", &C::onActionReinstall},
          {"onActionReinstallFromDMG:", &C::onActionReinstallFromDMG},
          {"onActionInstallFromDMG:", &C::onActionInstallFromDMG},
          {"onActionRemove:", &C::onActionRemove},
          {"onActionRemoveDMG:", &C::onActionRemoveDMG},
          {"onActionRevealInFinder:", &C::onActionRevealInFinder},
          {"onActionInstallPurchasedDemo:", &C::onActionInstallPurchasedDemo},
          {"onActionLink:", &C::onActionLink},
          {"onActionFind:", &C::onActionFind},
          {"onActionSwitchToDownloads:", &C::onActionSwitchToDownloads},
      });
  return table;
}

bool CLDefaultTableController::respondsToAction(std::string_view name) const { return defaultActions().responds(name); }

bool CLDefaultTableController::performAction(std::string_view name, const platform::Value& sender) {
  if (defaultActions().performIfResponds(*this, name, sender)) return true;
  platform::logUnknownAction(description(), name);
  return false;
}

bool CLDefaultTableController::sendAction(std::string_view name, const platform::Value& sender) {
  std::lock_guard lock(_itemsLock);
  return performAction(name, sender);
}

std::string CLDefaultTableController::description() const {
  return mProfilePath.empty() ? mTableViewDataType : mProfilePath;
}

CLGameRef CLDefaultTableController::selectedItem() const {
  auto view = tableView();
  return view ? itemAtRow(view->selectedRow()) : nullptr;
}

void CLDefaultTableController::withSelectedRecord(const std::function<void(const CLGameRef&)>& action) {
  std::lock_guard lock(_itemsLock);
  if (CLGameRef game = selectedItem()) action(game);
}

bool CLDefaultTableController::isPlayingDoubleClick() const {
  auto view = tableView();
  if (!view || view->selectedRow() != view->clickedRow()) return false;
  const std::string column = view->clickedColumn();
  return column == kCLColumnImage || column == kCLColumnTitle;
}

void CLDefaultTableController::queueGameMissingAlert() {
  CLQueueAlertSheet(CLAlertsText(kGameMissingTitle), CLAlertsText(kGameMissingMessage), CLAlertsText(kOK));
}

// ---- Row actions ----

void CLDefaultTableController::onActionStatusDefault(const platform::Value& sender) {
  std::lock_guard lock(_itemsLock);
  CLGameRef game = selectedItem();
  if (!game) return;
  const std::string action = game->statusDict().get(CLStatusSelector).toString();
  // The lock is re-entrant: the action may save the list, which takes it again.
  if (!action.empty()) performAction(action, sender);
}

void CLDefaultTableController::onRetryAlertResponse(const platform::Value& /*response*/) {
  onActionRemove(platform::Value(shared_from_this()));
}

void CLDefaultTableController::onActionDownloadFailed(const platform::Value& /*sender*/) {
  std::lock_guard lock(_itemsLock);
  CLGameRef game = selectedItem();
  if (!game || !game->isDownloadFail()) return;
  // Only the downloads list's row of this very record can be retried: another
  // row of the product (the full game beside a demo, or a job still waiting
  // for its details) is a different download.
  auto downloads = CLDownloadControllerInterface::sharedController();
  if (downloads && downloads->retryWithProductDict(game)) return;
  // The downloads list no longer has the row, so it cannot be retried from
  // here; closing the alert starts this list's removal of the row.
  CLQueueAlertSheetExt(CLAlertsText(kDownloadFailedTitle), CLAlertsText(kDownloadFailedMessage), CLAlertsText(kOK),
                       std::nullopt, std::nullopt, shared_from_this(), kRetryResponseAction, platform::Value(),
                       false);
}

void CLDefaultTableController::onActionInstallFailed(const platform::Value& /*sender*/) {
  CLQueueAlertSheet(CLAlertsText(kInstallFailedTitle), CLAlertsText(kInstallFailedMessage), CLAlertsText(kOK));
}

void CLDefaultTableController::onActionSwitchToDownloads(const platform::Value& /*sender*/) {
  CLCategorySourceHook::sharedSource()->onShowDownloads(platform::Value(shared_from_this()));
}

// ---- Row menu ----

CLRowMenuState CLDefaultTableController::menuNeedsUpdate() {
  std::lock_guard lock(_itemsLock);
  CLGameRef game = selectedItem();
  // Without a row every item is hidden by validateMenuItem.
  if (!game) return {};
  std::shared_ptr<CLUserManager> user = CLUserManager::sharedManager();
  mRowMenu = CLRowMenuStateForGame(*game, user && user->isLoggedIn());
  return mRowMenu;
}

bool CLDefaultTableController::validateMenuItem(CLRowMenuItem& item) {
  std::lock_guard lock(_itemsLock);
  CLGameRef game = selectedItem();
  if (!game) return false;
  const CLRowMenuFlags& f = mRowMenu.flags;
  if (game->isPurchasedDemo()) {
    switch (item.tag) {
      case kCLRowMenuTagInstallPurchasedDemo: return f.mShowInstallPurchasedDemoMenuItem;
      case kCLRowMenuTagRemove: return f.mShowRemoveMenuItem;
      case kCLRowMenuTagWhatsThis: return f.mShowWhatsThisMenuItem;
      default: return false;
    }
  }
  switch (item.tag) {
    case kCLRowMenuTagPlay: return f.mShowPlayMenuItem;
    case kCLRowMenuTagInstall: return f.mShowInstallMenuItem;
    case kCLRowMenuTagWhatsThis: return f.mShowWhatsThisMenuItem;
    case kCLRowMenuTagDetails: return f.mShowDetailsMenuItem;
    // The list decides Buy alone; the Buy flag only places the separator.
    case kCLRowMenuTagBuy: return validateBuyMenuItem(item, game);
    case kCLRowMenuTagUpdate: return f.mShowUpdateMenuItem;
    case kCLRowMenuTagReinstall: return f.mShowReinstallMenuItem;
    case kCLRowMenuTagRemove: return f.mShowRemoveMenuItem;
    case kCLRowMenuTagRevealInFinder: return f.mShowRevealInFinderMenuItem;
    case kCLRowMenuTagInstallPurchasedDemo: return false;
    case kCLRowMenuTagLink:
      if (game->localCloudLinkedProductID().empty()) {
        item.title = CLLocalizedString(kCLRowMenuLinkTitle);
        return f.mShowLinkMenuItem && validateLinkMenuItem(item, game);
      }
      item.title = CLLocalizedString(kCLRowMenuUnlinkTitle);
      return f.mShowLinkMenuItem;
    case kCLRowMenuTagFind: return f.mShowFindMenuItem && validateFindMenuItem(item, game);
    case kCLRowMenuTagRemoveDMG: return f.mShowRemoveDMGMenuItem;
    case kCLRowMenuTagReinstallFromDMG: return f.mShowReinstallFromDMGMenuItem;
    case kCLRowMenuTagInstallFromDMG: return f.mShowInstallFromDMGMenuItem;
    case kCLRowMenuTagManual: return f.mShowManualMenuItem;
    default: return false;
  }
}
