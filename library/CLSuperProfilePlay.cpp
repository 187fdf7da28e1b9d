// Playing a record of the list: the checks before the launch, finding a moved
// application again by its bundle identifier, the repair of a missing record,
// and the row actions that lead there.
#include <filesystem>
#include <mutex>

#include "core/CLCommon.h"
#include "core/CLXMLRPCParser.h"
#include "library/CLAlertsTable.h"
#include "library/CLApplicationRegistry.h"
#include "library/CLInstallUtilities.h"
#include "library/CLSuperProfile.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "platform/Timers.h"
#include "platform/Workspace.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

constexpr const char* kPowerPCTitle = "PowerPC Not Supported";
constexpr const char* kPowerPCMessage =
    "This game requires a PowerPC processor and cannot be played on your Mac (which has an Intel processor).";
constexpr const char* kFailedToLaunchTitle = "Game Failed To Launch";
constexpr const char* kFailedToLaunchMessage =
    "A problem occurred when trying to start the game. Please verify that the game is still on your Mac's hard disk.";
constexpr const char* kNotFoundTitle = "Game Not Found";
constexpr const char* kNotFoundMessage =
    "The game you selected could not be found on your Mac's hard disk. Please verify that the game is properly "
    "installed. If necessary, use the Reinstall button to re-install the game.";
constexpr const char* kNotReadyTitle = "Game Not Ready";
constexpr const char* kNotReadyMessage =
    "%@ is not ready to be played. Please make sure the game has been downloaded and installed before trying again.";


bool somethingExistsAt(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

// The application with the record's bundle identifier, when there is one.
std::optional<std::string> applicationWithBundleIdentifier(const CLGame& game) {
  const std::string bundleID = game.bundleID();
  if (bundleID.empty()) return std::nullopt;
  auto found = CLApplicationRegistry::absolutePathForAppBundleWithIdentifier(bundleID);
  if (!found || !CLInstallUtilities::isApplicationAtPath(*found)) return std::nullopt;
  return found;
}

}  // namespace

void CLSuperProfile::playWithProductDict(const CLGameRef& game) {
  if (!game) return;
  // The list's lock before the record's: the saves below take the list's lock,
  // and whoever holds a list's lock may take a record's, never the reverse.
  std::lock_guard listLock(_itemsLock);
  std::lock_guard recordLock(game->recordLock());

  if (!game->isReady()) {
    if (game->isMissing() && !game->isMultipleBinary() && findMissingProductDict(game, true)) {
      reloadTable();
    } else {
      CLQueuePlainAlert(kNotReadyTitle, platform::format(CLAlertsText(kNotReadyMessage), game->title()));
    }
    return;
  }

  CLLog("Play function called for: %@", game->title());
  const std::string appPath = game->appPath();
  if (game->cpuReq() == "ppc" && !IsRosettaAvailable()) {
    CLQueuePlainAlertWithKeys(kPowerPCTitle, kPowerPCMessage);
  } else if (CLInstallUtilities::isApplicationAtPath(appPath)) {
    if (CLInstallUtilities::launchApplication(appPath)) {
      game->setLastPlayed(platform::timers().now());
      saveProfile();
      CLLogGameLaunch(*game, nullptr);
    } else {
      CLQueuePlainAlertWithKeys(kFailedToLaunchTitle, kFailedToLaunchMessage);
    }
  } else {
    bool launched = false;
    // Only an application that is gone is looked for elsewhere; whatever now
    // stands at its path is left to the user.
    if (!somethingExistsAt(appPath)) {
      if (auto found = applicationWithBundleIdentifier(*game)) {
        if (CLInstallUtilities::launchApplication(*found)) {
          game->setAppPath(*found);
          game->setLastPlayed(platform::timers().now());
          saveProfile();
          CLLog("Play function repaired path for: %@", game->title());
          CLLogGameLaunch(*game, nullptr);
          launched = true;
        } else {
          CLQueuePlainAlertWithKeys(kFailedToLaunchTitle, kFailedToLaunchMessage);
          game->setStatus(CLStatusMissing);
          saveProfile();
        }
      }
    }
    if (!launched) CLQueuePlainAlertWithKeys(kNotFoundTitle, kNotFoundMessage);
  }
  CLLog("Play function complete");
}

bool CLSuperProfile::findMissingProductDict(const CLGameRef& game, bool save) {
  if (!game) return false;
  std::lock_guard listLock(_itemsLock);
  std::lock_guard recordLock(game->recordLock());
  if (!game->isMissing() || game->isMultipleBinary()) return false;

  bool found = somethingExistsAt(game->appPath());
  if (!found) {
    if (auto path = applicationWithBundleIdentifier(*game)) {
      game->setAppPath(*path);
      found = true;
    }
  }
  if (!found) return false;
  game->setStatus(isDemosList() ? CLStatusDemoReady : CLStatusGameReady);
  if (save) saveProfile();
  return true;
}

void CLSuperProfile::onActionPlay(const Value&) {
  withSelectedRecord([this](const CLGameRef& game) { playWithProductDict(game); });
}

void CLSuperProfile::onDoubleClick(const Value& sender) {
  std::lock_guard lock(_itemsLock);
  if (isPlayingDoubleClick()) onActionPlay(sender);
}

void CLSuperProfile::onActionMissing(const Value&) {
  std::lock_guard lock(_itemsLock);
  auto table = tableView();
  CLGameRef game = table ? itemAtRow(table->selectedRow()) : nullptr;
  if (game && game->isMissing() && !game->isMultipleBinary() && findMissingProductDict(game, true)) {
    reloadTable();
    return;
  }
  queueGameMissingAlert();
}
