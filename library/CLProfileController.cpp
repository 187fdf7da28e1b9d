// The purchases list: set-up, playing, the owner check of reinstalls, taking
// over a bought demo, the notifications and the row menu. The games that bring
// their own installer are in CLProfileControllerSelfInstall.cpp.
#include "library/CLProfileController.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/CLAlertManager.h"
#include "core/CLConfigurationManager.h"
#include "core/CLUserManager.h"
#include "core/WebPageProtocol.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLAlertsTable.h"
#include "library/CLInstallUtilities.h"
#include "library/CLPublisherPreference.h"
#include "library/CLStoreWebView.h"
#include "platform/Actions.h"
#include "platform/DiskImage.h"
#include "platform/Log.h"
#include "platform/SafePath.h"
#include "platform/Strings.h"
#include "platform/PageLoader.h"

namespace fs = std::filesystem;
using platform::Notification;
using platform::Value;

namespace {

constexpr const char* kProfileFileName = "Games.plist";
constexpr const char* kProfileTableViewDataType = "ProfileTableViewDataType";

constexpr const char* kNotReadyTitle = "Game Not Ready";
constexpr const char* kNotReadyMessage =
    "The game you selected is not ready for launch. Please verify that the game is properly installed.";
constexpr const char* kNotOwnerTitle = "Cannot Update or Reinstall At This Time";
constexpr const char* kNotOwnerMessage =
    "A problem occurred while trying to Update or Reinstall %@. Please make sure that you are Signed In to VarnholtWeb "
    "with the same account used when you purchased the game.\n\nIf the problem persists, please contact Customer "
    "Support.";
constexpr const char* kAlreadyPurchased = "Already Purchased";

// The store's sign-in page and the callbacks it answers the main window with.
constexpr const char* kLoginRequiredAction = "loginrequired";
constexpr const char* kReinstallCallback = "CLReinstallGame";
constexpr const char* kReinstallFromDMGCallback = "CLReinstallGameFromDMG";


bool existsOnDisk(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(fs::symlink_status(path, ec));
}

bool isSignedIn() {
  std::shared_ptr<CLUserManager> user = CLUserManager::sharedManager();
  return user && user->isLoggedIn();
}

// Moves `from` to `folder`/<its name>, first removing what is there (only
// inside `folder`). Answers the new path, or nothing when the move failed.
std::optional<std::string> moveInto(const std::string& from, const std::optional<std::string>& folder) {
  const std::string name = fs::path(from).filename().string();
  if (!folder || !platform::isSafeFileNameComponent(name)) {
    CLLog("Cannot move %@ into the games folders", from);
    return std::nullopt;
  }
  const std::string target = *folder + "/" + name;
  if (target == from) return target;
  if (!platform::removeTreeInside(target, *folder)) return std::nullopt;
  std::error_code ec;
  fs::rename(from, target, ec);
  if (ec) {
    CLLog("Moving %@ to %@ failed: %@", from, target, ec.message());
    return std::nullopt;
  }
  return target;
}

}  // namespace

CLProfileController::CLProfileController() {
  if (auto folder = CLConfigurationManager::defaultManager()->gamesPlistDirectory())
    mProfilePath = *folder + "/" + kProfileFileName;
  mProfileVers = kProfileVersion;
  mTableViewDataType = kProfileTableViewDataType;
  mTerminateObserver.add(NSApplicationWillTerminateNotification, Value(),
                         [this](const Notification& n) { applicationWillTerminate(n); });
}

CLProfileController::~CLProfileController() = default;

std::optional<std::string> CLProfileController::searchBundleURL() const {
  std::lock_guard lock(mSearchBundleURLLock);
  return mSearchBundleURL;
}

void CLProfileController::setSearchBundleURL(const std::optional<std::string>& url) {
  std::lock_guard lock(mSearchBundleURLLock);
  mSearchBundleURL = url;
}

// ---- Actions by name ----

namespace {

const platform::ActionTable<CLProfileController>& profileActions() {
  using C = CLProfileController;
  static const platform::ActionTable<C> table("CLProfileController",
                                              {{"selfInstallerAlertResponse:", &C::selfInstallerAlertResponse}});
  return table;
}

}  // namespace

bool CLProfileController::respondsToAction(std::string_view name) const {
  return profileActions().responds(name) || CLSuperProfile::respondsToAction(name);
}

bool CLProfileController::performAction(std::string_view name, const Value& sender) {
  return profileActions().performIfResponds(*this, name, sender) || CLSuperProfile::performAction(name, sender);
}

// ---- Playing ----

void CLProfileController::playWithProductDict(const CLGameRef& game) {
  if (!game) return;
  // The list's lock before the record's, as the base play takes them.
  std::lock_guard listLock(_itemsLock);
  std::lock_guard recordLock(game->recordLock());

  if (game->isGameReady()) {
    if (game->publisherID() == kCLAdvertisingPublisherID) disablePublisherAdvertisementForGame(game);
    if (!game->isMultipleBinary()) {
      CLSuperProfile::playWithProductDict(game);
      return;
    }
    const platform::Array entries = game->multipleBinaryArray();
    if (!entries.empty()) {
      if (auto chooser = mMultipleBinaryController.lock())
        chooser->displayMultiBinSheetWithArray(entries, game);
      else
        CLLog("%@: no chooser is connected to play %@", className(), game->title());
      return;
    }
  } else if (game->isSelfInstallerReadyForInstall() || game->isSelfInstallerReadyForFind()) {
    queueAdditionalInstallationAlert(game);
    return;
  } else if (game->isMissing() && !game->isMultipleBinary() && findMissingProductDict(game, true)) {
    // Found again: shown as ready, and played with the next click.
    reloadTable();
    return;
  }
  CLQueueAlertSheet(CLAlertsText(kNotReadyTitle), CLAlertsText(kNotReadyMessage), CLAlertsText("OK"));
}

void CLProfileController::disablePublisherAdvertisementForGame(const CLGameRef& game) {
  if (game) CLDisablePublisherAdvertisementForGame(*game);
}

// ---- Reinstalling, for the owner only ----

void CLProfileController::reinstallOrUpdateWithProductDict(const CLGameRef& game) {
  reinstallWithOwnerCheck(game, Reinstall::OrUpdate);
}

void CLProfileController::reinstallFromDMGWithProductDict(const CLGameRef& game) {
  reinstallWithOwnerCheck(game, Reinstall::FromDMG);
}

void CLProfileController::reinstallOrUpdateWithProductID(const std::string& productID) {
  reinstallWithProductID(productID, Reinstall::OrUpdate);
}

void CLProfileController::reinstallFromDMGWithProductID(const std::string& productID) {
  reinstallWithProductID(productID, Reinstall::FromDMG);
}

void CLProfileController::reinstallAsOwner(const CLGameRef& game, bool fromDMG) {
  if (fromDMG)
    CLSuperProfile::reinstallFromDMGWithProductDict(game);
  else
    CLSuperProfile::reinstallOrUpdateWithProductDict(game);
}

void CLProfileController::reinstallWithOwnerCheck(const CLGameRef& game, Reinstall kind) {
  if (!game) return;
  if (!isSignedIn()) {
    // The store's sign-in page calls the main window back with the callback,
    // which then asks this list again by product ID.
    std::shared_ptr<CLUIControllerHook> ui = uiController();
    ui->switchMainView(0, std::nullopt, false);
    const char* callback = kind == Reinstall::FromDMG ? kReinstallFromDMGCallback : kReinstallCallback;
    CLLoadInStoreWebView(*ui, [&](platform::PageLoader& loader) {
      XAPIMakeRequestFromWebView(kLoginRequiredAction, callback, game->productID(), loader);
    });
    return;
  }
  // Until the account's purchases have arrived the owner cannot be told, and
  // the reinstall goes ahead.
  std::shared_ptr<CLPreOrderControllerInterface> account = mPreOrderController.lock();
  if (account && account->isProfileListPopulated() && !account->containsProfiledGameWithProductID(game->productID())) {
    CLQueueAlertSheet(CLAlertsText(kNotOwnerTitle), platform::format(CLAlertsText(kNotOwnerMessage), game->title()),
                      CLAlertsText("OK"));
    return;
  }
  reinstallAsOwner(game, kind == Reinstall::FromDMG);
}

void CLProfileController::reinstallWithProductID(const std::string& productID, Reinstall kind) {
  std::lock_guard lock(_itemsLock);
  auto it = std::find_if(_items.begin(), _items.end(), [&](const CLGameRef& g) { return g->isProductID(productID); });
  if (it == _items.end()) return;
  // The record's own operation: its owner check runs again, now that the
  // store's sign-in page has answered.
  if (kind == Reinstall::FromDMG)
    reinstallFromDMGWithProductDict(*it);
  else
    reinstallOrUpdateWithProductDict(*it);
}

// ---- A bought demo ----

bool CLProfileController::insertDemoWithDict(const CLGameRef& game) {
  if (!game) return false;
  const std::string folderPath = game->folderPath();
  const std::string appPath = game->appPath();
  if (!existsOnDisk(folderPath) || !existsOnDisk(appPath)) {
    CLLog("%@: the bought demo %@ is not on the disk (%@, %@)", className(), game->title(), folderPath, appPath);
    return false;
  }
  auto config = CLConfigurationManager::defaultManager();
  std::optional<std::string> installFolder = config->gamesInstallDirectory();
  const std::string name = fs::path(folderPath).filename().string();
  if (installFolder && platform::isSafeFileNameComponent(name)) {
    // What another game of this list installed there is not replaced.
    const std::string target = *installFolder + "/" + name;
    std::lock_guard lock(_itemsLock);
    for (const CLGameRef& other : _items) {
      if (other == game) continue;
      const std::string otherFolder = other->folderPath(), otherApp = other->appPath();
      if ((!otherFolder.empty() && (otherFolder == target || platform::isPathInside(otherFolder, target))) ||
          (!otherApp.empty() && platform::isPathInside(otherApp, target))) {
        CLLog("%@: the bought demo %@ is not moved: %@ belongs to %@", className(), game->title(), target,
              other->title());
        return false;
      }
    }
  }
  // The application is looked for before anything moves: a demo that is
  // refused stays in the demos list, and its record must still name where its
  // files are. The folder keeps its name, so the application's place inside
  // it holds after the move.
  auto app = CLInstallUtilities::locateGameAppInFolder(folderPath, nullptr, storeAppTest());
  if (!app) {
    CLLog("%@: no application in the bought demo %@", className(), folderPath);
    return false;
  }
  const std::string appInFolder = fs::path(*app).lexically_relative(folderPath).string();

  std::optional<std::string> movedFolder = moveInto(folderPath, installFolder);
  if (!movedFolder) return false;

  std::optional<std::string> movedDownload;
  const std::string downloadPath = game->downloadPath();
  if (existsOnDisk(downloadPath)) movedDownload = moveInto(downloadPath, config->gamesDownloadDirectory());

  game->setAppPath(*movedFolder + "/" + appInFolder);
  game->setFolderPath(*movedFolder);
  game->setDownloadPath(movedDownload.value_or(""));
  std::lock_guard lock(_itemsLock);
  _items.insert(_items.begin(), game);
  return true;
}

// ---- Notifications ----

void CLProfileController::onDownloadInitialized(const Notification& notification) {
  if (notification.userInfo.get(CLIsDemo).toBool()) return;
  CLSuperProfile::onDownloadInitialized(notification);
}

void CLProfileController::onInstallFinish(const Notification& notification) {
  CLGameRef game = productDictOf(notification);
  if (!game) return;
  {
    std::lock_guard lock(_itemsLock);
    if (std::find(_items.begin(), _items.end(), game) == _items.end()) return;
    if (!game->isGameReady()) game->setStatus(CLStatusGameReady);
    ++mBadgeReadyCount;
  }
  // The demos list takes its own lock and tells My Games, which takes its lock
  // before an owner list's: this list's lock is not held meanwhile.
  if (auto demos = demoController()) demos->removePurchasedDemo(game->productID());
  CLSuperProfile::onInstallFinish(notification);
}

void CLProfileController::applicationWillTerminate(const Notification&) {
  // The mount points stay recorded: the next Install of such a game detaches
  // its old point first.
  for (const CLGameRef& game : copyItems()) {
    const std::string mountPoint = game->mountPoint();
    if (!mountPoint.empty()) platform::DiskImage::detachBeyondExit(mountPoint);
  }
}

// ---- Row menu ----

bool CLProfileController::validateBuyMenuItem(CLRowMenuItem& item, const CLGameRef&) {
  item.title = CLLocalizedString(kAlreadyPurchased);
  return false;
}
