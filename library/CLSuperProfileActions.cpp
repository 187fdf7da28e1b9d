// The record actions of a list besides playing: reinstalling or updating a
// game (it is downloaded again), reinstalling from the kept disk image,
// finishing an install that stopped, removing a game (after a question, or the
// keep-or-Trash sheet for a game the store did not install), deleting only the
// kept image, showing the application in the file manager, the manual and the
// store page; and the row actions that lead there.
//
// Record paths come from list files. Whatever is deleted for a record must lie
// in the client's own folders for that kind of file (core/CLClientFolders.h);
// anything else is logged and stays.
//
// Everything here runs on the main thread. The questions are queued alerts
// whose answers come back by name on a later pass of the main loop.
#include <algorithm>
#include <filesystem>

#include "core/CLAlertManager.h"
#include "core/CLClientFolders.h"
#include "core/CLCommon.h"
#include "core/NSFileManagerExtensions.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLAlertsTable.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLLibraryNotifications.h"
#include "library/CLStoreWebView.h"
#include "library/CLSuperProfile.h"
#include "library/NSWorkspaceEx.h"
#include "platform/Assert.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "platform/Workspace.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kIsRunningTitle = "%@ Is Running";
constexpr const char* kIsRunningReinstallMessage =
    "%@ appears to be running on this Mac. You must quit that application before you can Reinstall or Update its "
    "software.";
constexpr const char* kIsRunningRemoveMessage =
    "%@ appears to be running on this Mac. You must quit that application before you can remove it from Varnholt.";
constexpr const char* kReinstallTitle = "Reinstall Game";
constexpr const char* kReinstallMessage =
    "This game will be deleted from your Mac's hard disk and reinstalled. Are you sure you want to do this?";
constexpr const char* kRemoveTitle = "Are you sure?";
constexpr const char* kRemoveMessage = "This will uninstall the game from this computer.";
// The default string table's, not "Alerts".
constexpr const char* kRemoveButton = "Remove";

constexpr const char* kReinstallOrUpdateResponse = "onReinstallOrUpdateAlertResponse:";
constexpr const char* kReinstallFromDMGResponse = "onReinstallFromDMGAlertResponse:";
constexpr const char* kRemoveResponse = "onRemoveAlertResponse:";


// The running-game guard: YES, after the alert naming the game, when an
// application with the record's bundle identifier runs. A record without one
// never counts as running.
bool alertIfRunning(const CLGame& game, const char* message) {
  const std::string bundleID = game.bundleID();
  if (bundleID.empty() || NSWorkspaceEx::isApplicationRunning(bundleID, false) == 0) return false;
  const std::string title = game.title();
  CLQueueAlertSheet(platform::format(CLAlertsText(kIsRunningTitle), title), platform::format(CLAlertsText(message), title),
                    CLAlertsText("OK"));
  return true;
}

// An alert's answer, [code, record], as the alert queue gives it back. The
// questions here are all asked with a record, so another shape is a fault of
// the caller.
struct AlertAnswer {
  int64_t code;
  CLGameRef game;
};
AlertAnswer answerOf(const Value& response) {
  const Array* answer = response.array();
  CL_ASSERT(answer && answer->size() == 2 && (*answer)[0].isNumber());
  CLGameRef game = (*answer)[1].objectAs<CLGame>();
  CL_ASSERT(game);
  return {(*answer)[0].toInt(), game};
}

// Drops the record from the list when it is still there: killing its download
// may have taken it out already (CLDownloadKill).
void eraseRecord(std::vector<CLGameRef>& items, const CLGameRef& game) {
  auto it = std::find(items.begin(), items.end(), game);
  if (it != items.end()) items.erase(it);
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(fs::symlink_status(path, ec));
}

bool isFolderItself(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(fs::symlink_status(path, ec));
}

// Deletes a path of the record inside `root` (found for it by the caller),
// when it exists and may be deleted; one outside the client's folders is kept.
void deleteInside(const std::string& path, const std::optional<std::string>& root, const char* folders) {
  if (!fileExists(path)) return;
  if (!root) {
    CLLog("Not deleting %@: it is outside the %s folders", path, folders);
    return;
  }
  NSFileManagerExtensions::safeRemoveItemAtPath(path, *root);
}

// Deletes a cached image by its name in the image folder; a name that is not
// one plain file name is refused.
void deleteCachedImage(const std::string& name) {
  if (name.empty()) return;
  auto path = CLImageFolderPathOf(name);
  if (!path) {
    CLLog("Not deleting the image %@: it is not a file name in the image folder", name);
    return;
  }
  if (fileExists(*path)) NSFileManagerExtensions::safeRemoveItemAtPath(*path);
}

}  // namespace

// ---- Actions by name ----

namespace {

const platform::ActionTable<CLSuperProfile>& superProfileActions() {
  using C = CLSuperProfile;
  static const platform::ActionTable<C> table("CLSuperProfile",
                                              {
                                                  {kReinstallOrUpdateResponse, &C::onReinstallOrUpdateAlertResponse},
                                                  {kReinstallFromDMGResponse, &C::onReinstallFromDMGAlertResponse},
                                                  {kRemoveResponse, &C::onRemoveAlertResponse},
                                              });
  return table;
}

}  // namespace

bool CLSuperProfile::respondsToAction(std::string_view name) const {
  return superProfileActions().responds(name) || CLDefaultTableController::respondsToAction(name);
}

bool CLSuperProfile::performAction(std::string_view name, const Value& sender) {
  return superProfileActions().performIfResponds(*this, name, sender) ||
         CLDefaultTableController::performAction(name, sender);
}

// ---- Row actions ----

bool CLSuperProfile::isDemosList() const { return dynamic_cast<const CLDemoControllerInterface*>(this) != nullptr; }

// Each sends the operation to the list itself, so the lists' overrides run.
void CLSuperProfile::onActionManual(const Value&) {
  withSelectedRecord([this](const CLGameRef& g) { showManualWithProductDict(g); });
}
void CLSuperProfile::onActionDetails(const Value&) {
  withSelectedRecord([this](const CLGameRef& g) { viewWithProductDict(g); });
}
void CLSuperProfile::onActionBuy(const Value&) {
  withSelectedRecord([this](const CLGameRef& g) { buyWithProductDict(g); });
}
void CLSuperProfile::onActionUpdate(const Value&) {
  withSelectedRecord([this](const CLGameRef& g) { reinstallOrUpdateWithProductDict(g); });
}
void CLSuperProfile::onActionReinstall(const Value&) {
  withSelectedRecord([this](const CLGameRef& g) { reinstallOrUpdateWithProductDict(g); });
}
void CLSuperProfile::onActionReinstallFromDMG(const Value&) {
  withSelectedRecord([this](const CLGameRef& g) { reinstallFromDMGWithProductDict(g); });
}
void CLSuperProfile::onActionInstallFromDMG(const Value&) {
  withSelectedRecord([this](const CLGameRef& g) { installFromDMGWithProductDict(g); });
}
void CLSuperProfile::onActionRemove(const Value&) {
  withSelectedRecord([this](const CLGameRef& g) { removeWithProductDict(g); });
}
void CLSuperProfile::onActionRemoveDMG(const Value&) {
  withSelectedRecord([this](const CLGameRef& g) { removeDMGWithProductDict(g); });
}
void CLSuperProfile::onActionRevealInFinder(const Value&) {
  withSelectedRecord([this](const CLGameRef& g) { revealInFinderWithProductDict(g); });
}

// ---- Manual, store page, reveal ----

void CLSuperProfile::showManualWithProductDict(const CLGameRef& game) {
  if (!game) return;
  std::lock_guard lock(game->recordLock());
  uiController()->showManualWindowForURLString(game->manualURL());
}

void CLSuperProfile::viewWithProductDict(const CLGameRef& game) {
  if (!game) return;
  std::lock_guard lock(game->recordLock());
  // The store's own page, on its HTTPS side: the main window honours the
  // store's protocol answers only there.
  if (auto url = CLStoreProductPageURL(game->productID())) {
    uiController()->switchMainView(0, *url, false);
  } else {
    CLLog("%@: no store page for %@ (product ID \"%@\")", className(), game->title(), game->productID());
  }
}

void CLSuperProfile::revealInFinderWithProductDict(const CLGameRef& game) {
  if (!game) return;
  std::lock_guard lock(game->recordLock());
  const std::string appPath = game->appPath();
  if (appPath.empty()) {
    CLLog("%@: %@ has no application to show", className(), game->title());
    return;
  }
  platform::Workspace::revealItem(appPath);
}

// Only the demos list sells.
void CLSuperProfile::buyWithProductDict(const CLGameRef&) {}

// ---- Reinstall and update ----

void CLSuperProfile::reinstallOrUpdateWithProductDict(const CLGameRef& game) {
  if (!game) return;
  std::lock_guard lock(_itemsLock);
  if (!containsProductDict(*game)) return;
  // The store's pages ask for this by product ID too, whatever the record's
  // state: only an installed game is downloaded again.
  if (!game->isReady()) {
    CLLog("%@: %@ is not installed; it is not reinstalled", className(), game->title());
    return;
  }
  if (alertIfRunning(*game, kIsRunningReinstallMessage)) return;
  CLQueueAlertSheetExt(CLAlertsText(kReinstallTitle), CLAlertsText(kReinstallMessage), CLAlertsText("OK"),
                       CLAlertsText("Cancel"), std::nullopt, shared_from_this(), kReinstallOrUpdateResponse, Value(game),
                       false);
}

void CLSuperProfile::onReinstallOrUpdateAlertResponse(const Value& response) {
  const auto [code, game] = answerOf(response);
  if (code != 1) return;
  auto downloads = downloadController();
  {
    std::lock_guard lock(_itemsLock);
    auto it = std::find(_items.begin(), _items.end(), game);
    // Two questions for one game may be answered one after the other; the
    // second finds it gone or downloading.
    if (it == _items.end() || !game->isReady()) return;
    if (!downloads) {
      CLLog("%@: there is no downloads list to download %@ again", className(), game->title());
      return;
    }
    deleteFiles(game, false);
    _items.erase(it);
  }
  // The new download brings the record back into the list (CLDownloadInitialized),
  // which saves it then.
  downloads->downloadWithProductDict(game);
  reloadTable();
}

void CLSuperProfile::reinstallFromDMGWithProductDict(const CLGameRef& game) {
  if (!game) return;
  std::lock_guard lock(_itemsLock);
  if (!containsProductDict(*game)) return;
  if (!game->isReady()) {
    CLLog("%@: %@ is not installed; it is not reinstalled from its disk image", className(), game->title());
    return;
  }
  if (!game->hasRemovableDownload()) return;
  if (alertIfRunning(*game, kIsRunningReinstallMessage)) return;
  CLQueueAlertSheetExt(CLAlertsText(kReinstallTitle), CLAlertsText(kReinstallMessage), CLAlertsText("OK"),
                       CLAlertsText("Cancel"), std::nullopt, shared_from_this(), kReinstallFromDMGResponse, Value(game),
                       false);
}

void CLSuperProfile::onReinstallFromDMGAlertResponse(const Value& response) {
  const auto [code, game] = answerOf(response);
  if (code != 1) return;
  std::lock_guard lock(_itemsLock);
  // The image may have gone while the question was up; a second answer for the
  // same game finds it installing already.
  if (!containsProductDict(*game) || !fileExists(game->downloadPath())) return;
  if (game->isDemoReady())
    installOrReinstallFromDMGWithProductDict(game, true);
  else if (game->isGameReady())
    installOrReinstallFromDMGWithProductDict(game, false);
  else
    CLLog("%@: %@ is no longer installed; it is not reinstalled from its disk image", className(), game->title());
}

void CLSuperProfile::installOrReinstallFromDMGWithProductDict(const CLGameRef& game, bool isDemo) {
  if (!game || !fileExists(game->downloadPath())) return;
  CL_ASSERT(game->isReady() || game->isDownloadFinish());
  deleteFiles(game, true);
  if (game->isReady()) game->setStatus(CLStatusDownloadFinish);
  startInstallWorker(Dictionary{{CLProductDict, Value(game)}, {CLIsDemo, Value(isDemo)}});
  reloadTable();
}

void CLSuperProfile::installFromDMGWithProductDict(const CLGameRef& game) {
  if (!game) return;
  std::lock_guard lock(_itemsLock);
  if (!containsProductDict(*game)) return;
  // The row may have been asked before the record moved on.
  if (!game->isDownloadFinish()) {
    CLLog("%@: %@ is not waiting for its install", className(), game->title());
    return;
  }
  if (fileExists(game->downloadPath())) installOrReinstallFromDMGWithProductDict(game, isDemosList());
}

// ---- Remove ----

void CLSuperProfile::removeWithProductDict(const CLGameRef& game) {
  if (!game) return;
  std::lock_guard lock(_itemsLock);
  if (!containsProductDict(*game)) return;
  if (alertIfRunning(*game, kIsRunningRemoveMessage)) return;
  if (!game->isLocalGame() && !game->isSelfInstalledGame()) {
    _removeWithProductDict(game);
    return;
  }
  if (!mRemoveLocalGameWindow) {
    CLLog("%@: there is no keep-or-Trash sheet to remove %@ with", className(), game->title());
    return;
  }
  // The sheet holds the record until it ends; the list is held weakly, as it
  // owns the sheet.
  std::weak_ptr<CLSuperProfile> weakSelf = std::dynamic_pointer_cast<CLSuperProfile>(shared_from_this());
  mRemoveLocalGameWindow->beginSheet(game->title(), game->iconImagePath(), [weakSelf, game](int returnCode) {
    if (auto self = weakSelf.lock()) self->removeLocalGamePanelResponse(returnCode, game);
  });
}

void CLSuperProfile::_removeWithProductDict(const CLGameRef& game) {
  if (!game) return;
  {
    std::lock_guard lock(_itemsLock);
    if (!containsProductDict(*game)) return;
    if (!game->isLocalGame() && !game->isSelfInstalledGame()) {
      // "Remove" is the default table's word, the rest the alerts'.
      CLQueueAlertSheetWithReminderExt(CLAlertsText(kRemoveTitle), CLAlertsText(kRemoveMessage),
                                       CLLocalizedString(kRemoveButton), CLAlertsText("Cancel"), std::nullopt,
                                       shared_from_this(), kRemoveResponse, Value(game), RemindRemoveItem);
      return;
    }
    if (auto downloads = downloadController()) downloads->removeWithProductDict(game);
    deleteFiles(game, false);
    eraseRecord(_items, game);
  }
  saveProfile();
  reloadTable();
}

void CLSuperProfile::onRemoveAlertResponse(const Value& response) {
  const auto [code, game] = answerOf(response);
  if (code != 1) return;
  {
    std::lock_guard lock(_itemsLock);
    // A record another answer removed already stays removed once.
    if (!containsProductDict(*game)) return;
    if (auto downloads = downloadController()) downloads->removeWithProductDict(game);
    deleteFiles(game, false);
    eraseRecord(_items, game);
  }
  saveProfile();
  reloadTable();
  platform::NotificationCenter::defaultCenter().post(CLGameRemoved, selfValue());
}

void CLSuperProfile::removeLocalGamePanelResponse(int returnCode, const CLGameRef& contextInfo) {
  CL_ASSERT(contextInfo);
  if (returnCode == CLRemoveLocalGamePanelPresenter::kKeep)
    removeLocalGame(contextInfo, false);
  else if (returnCode == CLRemoveLocalGamePanelPresenter::kMoveToTrash)
    removeLocalGame(contextInfo, true);
  // Alerts queued while the sheet was up come now.
  if (auto alerts = CLAlertManager::existingManager()) alerts->showQueuedAlertSheet();
}

void CLSuperProfile::removeLocalGame(const CLGameRef& game, bool moveToTrash) {
  if (!game) return;
  bool wasAddedByHand = false;
  {
    // The list's lock before the record's, as everywhere.
    std::lock_guard listLock(_itemsLock);
    std::lock_guard recordLock(game->recordLock());
    if (!game->isLocalGame() && !game->isSelfInstalledGame()) return;
    if (!containsProductDict(*game)) return;

    const std::string appPath = game->appPath();
    if (moveToTrash && !appPath.empty()) {
      std::string error;
      if (MoveItemToTrash(appPath, &error) != 0) CLLog("[CLSuperProfile removeLocalGame] script error: %@", error);
    }
    deleteCachedImage(game->localGameIcon());
    wasAddedByHand = game->isLocalGame();
    // The deletion below then touches none of the game's own files: Keep
    // leaves them where they are.
    game->setAppPath("");
    game->setFolderPath("");
    game->setDownloadPath("");
    game->setBundleID("");
    _removeWithProductDict(game);
  }
  // Observers may rebuild other lists, which take their own locks first.
  platform::NotificationCenter::defaultCenter().post(wasAddedByHand ? CLLocalGameRemoved : CLGameRemoved, selfValue());
}

// ---- Files ----

void CLSuperProfile::deleteFiles(const CLGameRef& game, bool excludeDownload) {
  if (!game) return;
  // An application or install folder the user keeps elsewhere (one a repair
  // found by its identifier, say) is never the list's to delete.
  for (const std::string& path : {game->appPath(), game->folderPath()})
    deleteInside(path, CLInstallFolderHolding(path), "install");
  if (!excludeDownload) {
    const std::string image = game->downloadPath();
    if (!image.empty()) {
      deleteInside(image, CLDownloadFolderHolding(image), "download");
      const std::string chunkFolder = image + ".dl";
      deleteInside(chunkFolder, CLDownloadFolderHolding(chunkFolder), "download");
    }
  }
  deleteCachedImage(game->boxshot());
  if (game->isMultipleBinary()) {
    for (const Value& entry : game->multipleBinaryArray())
      if (const Dictionary* app = entry.dictionary()) deleteCachedImage(app->get(CLMultiAppIcon).toString());
  }
}

void CLSuperProfile::removeDMGWithProductDict(const CLGameRef& game) {
  if (!game) return;
  std::lock_guard lock(_itemsLock);
  if (!containsProductDict(*game)) return;
  const std::string image = game->downloadPath();
  if (image.empty()) return;
  if (fileExists(image)) {
    if (auto folder = CLDownloadFolderHolding(image)) {
      // A failed deletion keeps the path, so the record still names its image.
      if (NSFileManagerExtensions::safeRemoveItemAtPath(image, *folder)) game->setDownloadPath("");
    } else {
      CLLog("Not deleting %@: it is outside the download folders", image);
    }
  }
  const std::string chunkFolder = image + ".dl";
  if (isFolderItself(chunkFolder)) deleteInside(chunkFolder, CLDownloadFolderHolding(chunkFolder), "download");
}
