// Games that bring their own installer. The list asks whether to run it; the
// game's disk image is extracted at a new mount point (off the main thread: an
// extraction takes a while, unlike a Mac's attach) and the installer found in
// it is started. The image stays there while the user installs; when the user
// then points the locate panel at the installed application, the record takes
// it and becomes ready, and the mount point is detached. An Install while the
// image is still being extracted is refused, so no second extraction can take
// the first one's folder away.
//
// Mount points are recorded in the list file, which is read back from the
// disk; every detach goes through platform::DiskImage, which removes only its
// own mount folders.
#include <filesystem>
#include <system_error>
#include <thread>

#include <glib.h>

#include "core/CLAlertManager.h"
#include "core/CLCommon.h"
#include "core/CLConfigurationManager.h"
#include "core/NSURLExtended.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLAlertsTable.h"
#include "library/CLApplicationRegistry.h"
#include "library/CLInstallSteps.h"
#include "library/CLInstallUtilities.h"
#include "library/CLLibraryNotifications.h"
#include "library/CLProfileController.h"
#include "platform/Assert.h"
#include "platform/Bundle.h"
#include "platform/DiskImage.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Workspace.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kAdditionalInstallTitle = "Additional Installation Needed";
constexpr const char* kAdditionalInstallMessage =
    "%@ comes with its own Installer program. Click the Install button below to start the installation "
    "process.\n\nOnce installation is complete, return to this window and click the Find button to locate the game "
    "and add it to the My Games list.";
constexpr const char* kInstallationNeededTitle = "Installation Needed";
constexpr const char* kInstallationNeededMessage =
    "Please complete the installation of the game first before using the Find button.";
constexpr const char* kInstallFailureTitle = "A problem occurred while installing %@";
constexpr const char* kLocateTitle = "Locate Installed Game";
constexpr const char* kLocateMessage = "Please locate %@...";
constexpr const char* kAnswerAction = "selfInstallerAlertResponse:";

// The alert queue's answers.
constexpr int kInstallButton = 1;
constexpr int kFindButton = 0;


const char* installerErrorMessage(int code) {
  switch (code) {
    case kCL_Err_InstallerMountFailed:
      return "The downloaded .dmg file for this game could not be opened (err=%d).\n\nPlease locate the game in the "
             "My Games list and click \"Launch Installer\" to try again. If the problem persists quit Varnholt and "
             "restart your Macintosh before trying again.";
    case kCL_Err_InstallerAppFailed:
      return "The installer application could not be started (err=%d).\n\nPlease locate the game in the My Games "
             "list and click \"Launch Installer\" to try again. If the problem persists quit Varnholt and restart "
             "your Macintosh before trying again.";
    case kCL_Err_InstallerOpenFailed:
      return "The installer package could not be opened (err=%d).\n\nPlease locate the game in the My Games list "
             "and click \"Launch Installer\" to try again. If the problem persists quit Varnholt and restart your "
             "Macintosh before trying again.";
    case kCL_Err_InstallerNotFound:
      return "The installer for this game could not be found (err=%d).\n\nPlease locate the game in the My Games "
             "list and click \"Launch Installer\" to try again. If the problem persists quit Varnholt and restart "
             "your Macintosh before trying again.";
    default:
      return nullptr;
  }
}

// A path as the file URL the panel's filter compares; a trailing "/" does not
// make another address.
std::string fileURLForPath(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string url = uri ? uri : "";
  g_free(uri);
  return url;
}

std::optional<std::string> pathForFileURL(const std::string& url) {
  gchar* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
  if (!path) return std::nullopt;
  std::string p = path;
  g_free(path);
  return p;
}

}  // namespace

// ---- The question ----

void CLProfileController::queueAdditionalInstallationAlert(const CLGameRef& game) {
  CLQueueAlertSheetExt(CLAlertsText(kAdditionalInstallTitle),
                       platform::format(CLAlertsText(kAdditionalInstallMessage), game->title()),
                       CLLocalizedString("Install"), CLLocalizedString("Find"), CLAlertsText("Cancel"),
                       shared_from_this(), kAnswerAction, Value(game), false);
}

void CLProfileController::selfInstallerAlertResponse(const Value& response) {
  CL_ASSERT_MAIN_THREAD();
  const Array* answer = response.array();
  CLGameRef game = answer && answer->size() == 2 && (*answer)[0].isNumber() ? (*answer)[1].objectAs<CLGame>() : nullptr;
  if (!game) {
    CLLog("%@: %@ is no answer of the installer question", className(), response.description());
    return;
  }
  switch ((*answer)[0].toInt()) {
    case kInstallButton:
      mountDMGAndLaunchInstaller(game);
      break;
    case kFindButton:
      if (game->isInstallBegin())
        locateInstalledGame(game);
      else
        CLQueueAlertSheet(CLAlertsText(kInstallationNeededTitle), CLAlertsText(kInstallationNeededMessage),
                          CLAlertsText("OK"));
      break;
    default:
      break;
  }
}

// ---- The installer ----

bool CLProfileController::isMountingInstaller(const CLGameRef& game) const {
  return game && mMountingInstallers.count(game.get()) > 0;
}

void CLProfileController::mountDMGAndLaunchInstaller(const CLGameRef& game) {
  CL_ASSERT_MAIN_THREAD();
  if (!game) return;
  const std::string title = game->title();
  const std::string image = game->downloadPath();
  if (!CLInstallSteps::isDiskImagePath(image)) {
    CLLog("Cannot open the installer of %@: its download %@ is not a disk image", title, image);
    return;
  }
  if (isMountingInstaller(game)) {
    CLLog("Self Installation of %@ is still opening its disk image; Install is ignored", title);
    return;
  }
  CLLog("Self Installation beginning for: %@", title);
  const std::string previous = game->mountPoint();
  if (!previous.empty()) {
    CLLog("Self Installation removing previous mount point");
    platform::DiskImage::detach(previous);
    game->setMountPoint("");
  }
  // Recorded at once, so that a quit detaches it even while the image is
  // still being extracted, and kept when the extraction fails.
  const std::string mountPoint = platform::DiskImage::getMountPoint();
  game->setMountPoint(mountPoint);

  auto self = std::dynamic_pointer_cast<CLProfileController>(weak_from_this().lock());
  CL_ASSERT(self);
  mMountingInstallers.insert(game.get());
  try {
    std::thread([self, game, image, mountPoint, isStoreApp = storeAppTest()]() mutable {
      const bool mounted = CLInstallUtilities::mountDMG(image, mountPoint);
      std::optional<std::string> installer;
      if (mounted) installer = CLInstallUtilities::locateInstallerInFolder(mountPoint, isStoreApp);
      // An image may have lost the programs' exec bits; the installer is
      // started from the image itself.
      if (installer && CLInstallUtilities::isApplicationAtPath(*installer))
        CLInstallSteps::restoreExecutableBits(*installer);
      platform::postToMain([self = std::move(self), game, mountPoint, mounted, installer] {
        self->installerMountDidEnd(game, mountPoint, mounted, installer);
      });
    }).detach();
  } catch (const std::system_error& e) {
    CLLog("%@: cannot start opening the disk image of %@: %@", className(), title, std::string(e.what()));
    installerMountDidEnd(game, mountPoint, false, std::nullopt);
  }
}

void CLProfileController::installerMountDidEnd(const CLGameRef& game, const std::string& mountPoint, bool mounted,
                                               const std::optional<std::string>& installer) {
  CL_ASSERT_MAIN_THREAD();
  mMountingInstallers.erase(game.get());
  const std::string title = game->title();
  // Located or removed from the list meanwhile: the installer is not wanted.
  if (game->mountPoint() != mountPoint || !containsProductDict(*game)) {
    CLLog("Self Installation of %@ no longer needs %@", title, mountPoint);
    if (mounted) platform::DiskImage::detach(mountPoint);
    return;
  }
  int error = kCL_Err_None;
  if (!mounted) {
    error = kCL_Err_InstallerMountFailed;
  } else if (!installer) {
    error = kCL_Err_InstallerNotFound;
  } else if (CLInstallUtilities::isApplicationAtPath(*installer)) {
    std::string why;
    if (!platform::Workspace::launchApplication(*installer, {}, &why)) {
      CLLog("Launching %@ failed: %@", *installer, why);
      error = kCL_Err_InstallerAppFailed;
    }
  } else if (!openInstallerFile(*installer)) {
    error = kCL_Err_InstallerOpenFailed;
  }

  if (error == kCL_Err_None) {
    if (!game->isInstalling()) game->setStatus(CLStatusInstallBegin);
    CLInstallSteps::removeChunkFolderOf(game->downloadPath());
  } else {
    CLLog("Self Installation error %d for %@", error, title);
    auto self = std::dynamic_pointer_cast<CLProfileController>(shared_from_this());
    platform::postToMain([self, failure = Array{Value(game), Value(error)}] {
      self->selfInstallerShowInstallFailure(failure);
    });
  }
  CLLog("Self Installation ending for: %@", title);
  saveProfile();
}

bool CLProfileController::openInstallerFile(const std::string& path) {
  std::string why;
  if (platform::Workspace::openFile(path, &why)) return true;
  CLLog("Opening %@ failed: %@", path, why);
  return false;
}

void CLProfileController::selfInstallerShowInstallFailure(const Array& failure) {
  CL_ASSERT_MAIN_THREAD();
  CL_ASSERT(failure.size() == 2);
  CLGameRef game = failure[0].objectAs<CLGame>();
  const int code = static_cast<int>(failure[1].toInt());
  const char* message = installerErrorMessage(code);
  CL_ASSERT(game && message);
  // The status stays, so the same row tries again.
  CLQueueAlertSheet(platform::format(CLAlertsText(kInstallFailureTitle), game->title()),
                    platform::format(CLAlertsText(message), code), CLAlertsText("OK"));
  platform::NotificationCenter::defaultCenter().post(CLInstallFail, selfValue(),
                                                     Dictionary{{CLProductDict, Value(game)}});
}

// ---- Locating the installed game ----

bool CLProfileController::panelShouldEnableURL(const std::string& url) const {
  std::optional<std::string> path = pathForFileURL(url);
  if (!path || !CLInstallUtilities::isApplicationAtPath(*path)) return false;
  // With a known application only that one can be chosen.
  std::optional<std::string> expected = searchBundleURL();
  return !expected || NSURLExtended::isEquivalent(url, *expected);
}

void CLProfileController::locateInstalledGame(const CLGameRef& game) {
  CL_ASSERT_MAIN_THREAD();
  if (!game || !game->isSelfInstaller()) return;
  CLLocatePanelOptions options;
  options.title = CLLocalizedString(kLocateTitle);
  options.message = platform::format(CLLocalizedString(kLocateMessage), game->title());
  options.prompt = CLAlertsText("Select");

  setSearchBundleURL(std::nullopt);
  std::optional<std::string> installed;
  const std::string searchBundleID = game->searchBundleID();
  if (!searchBundleID.empty()) {
    installed = CLApplicationRegistry::absolutePathForAppBundleWithIdentifier(searchBundleID);
    if (installed && !CLInstallUtilities::isApplicationAtPath(*installed)) installed.reset();
  }
  if (installed) {
    setSearchBundleURL(fileURLForPath(*installed));
    // The panel opens in the application's folder; past the oldest systems it
    // also shows the application itself chosen.
    options.folder = fs::path(*installed).parent_path().string();
    if (!IsSnowLeopardOrEarlier()) options.selectedPath = *installed;
  } else {
    options.folder = CLLocatePanelApplicationsFolder();
  }
  std::weak_ptr<CLProfileController> weakSelf =
      std::dynamic_pointer_cast<CLProfileController>(weak_from_this().lock());
  options.acceptsPath = [weakSelf](const std::string& path) {
    auto self = weakSelf.lock();
    return self && self->panelShouldEnableURL(fileURLForPath(path));
  };

  if (!mLocatePanel) {
    CLLog("%@: no locate panel is connected for %@", className(), game->title());
    locateDidEnd(game, CLLocatePanelPresenter::kCancel, "");
    return;
  }
  // The panel keeps the record alive; the list, which owns the panel, it
  // holds only weakly.
  mLocatePanel->beginSheet(options, [weakSelf, game](int response, const std::string& path) {
    if (auto self = weakSelf.lock()) self->locateDidEnd(game, response, path);
  });
}

void CLProfileController::locateDidEnd(const CLGameRef& game, int response, const std::string& path) {
  CL_ASSERT_MAIN_THREAD();
  if (response == CLLocatePanelPresenter::kOK && !path.empty()) {
    if (!panelShouldEnableURL(fileURLForPath(path))) {
      CLLog("%@: %@ is not the installed game %@", className(), path, game->title());
    } else if (containsProductDict(*game)) {
      game->setAppPath(path);
      game->setTitle(CLInstallUtilities::nameWithoutExtension(path));
      game->setBundleID(platform::Bundle::bundleIdentifierOfBundle(path).value_or(""));
      game->changeSelfInstallerAppType();
      const std::string mountPoint = game->mountPoint();
      if (!mountPoint.empty()) {
        platform::DiskImage::detach(mountPoint);
        game->setMountPoint("");
      }
      if (!game->isGameReady()) game->setStatus(CLStatusGameReady);
      ++mBadgeReadyCount;
      saveProfile();
      reloadTable();
      if (auto demos = demoController()) demos->removePurchasedDemo(game->productID());
    }
  }
  if (auto alerts = CLAlertManager::existingManager()) alerts->showQueuedAlertSheet();
}
