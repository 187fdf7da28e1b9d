#include "library/CLSteamDownloader.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "core/CLConfigurationManager.h"
#include "core/CLSynchronousTask.h"
#include "core/CLXMLRPCParser.h"
#include "core/NSFileManagerExtensions.h"
#include "library/CLAlertsTable.h"
#include "library/CLApplicationRegistry.h"
#include "platform/Assert.h"
#include "platform/DirectoryWalk.h"
#include "platform/DiskImage.h"
#include "platform/FileUtil.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/StoreSettings.h"
#include "platform/Strings.h"
#include "platform/Workspace.h"

namespace fs = std::filesystem;

struct CLSteamDownloader::Client {
  const char* name;
  const char* bundleIdentifier;
  const char* bundleName;
  const char* refusalTitle;
  const char* refusalMessage;
  const char* missingTitle;
  const char* missingMessage;
  const char* icon;
  const char* waitingText;
  const char* downloadPath;
  const char* archiveName;
  int64_t sizeEstimate;
  const char* downloadErrorTitle;
  const char* downloadErrorMessage;
  const char* installErrorTitle;
  const char* installErrorMessage;
  bool steam;
};

namespace {

using Client = CLSteamDownloader::Client;

const Client kSteam{
    "Steam",
    CLSteamDownloader::kSteamBundleIdentifier,
    "Steam.app",
    "Steam Minimum Requirements",
    "Your computer does not meet the minimum requirements for downloading and installing Steam. Please visit the "
    "Steam web site for more information.",
    "Steam Not Found",
    "The Steam software required to play this game could not be found on your Mac. Do you want to download and "
    "install Steam now?",
    "steam",
    "Please wait while the Steam installer is downloaded...",
    CLSteamDownloader::kSteamDownloadPath,
    CLSteamDownloader::kSteamArchiveName,
    CLSteamDownloader::kSteamSizeEstimate,
    "Steam Download Error",
    "A problem occurred while downloading the Steam software (%@). Please download Steam from the Steam web site "
    "with your web browser.",
    "Steam Install Error",
    "A problem occurred while installing the Steam software (%@). Please download Steam from the Steam web site "
    "with your web browser.",
    true,
};

const Client kOrigin{
    "Origin",
    CLSteamDownloader::kOriginBundleIdentifier,
    "Origin.app",
    "Origin Minimum Requirements",
    "Your computer does not meet the minimum requirements for downloading and installing Origin. Please visit the "
    "Origin web site for more information.",
    "Origin Not Found",
    "The Origin software required to play this game could not be found on your Mac. Do you want to download and "
    "install Origin now?",
    "origin",
    "Please wait while the Origin software is downloaded...",
    CLSteamDownloader::kOriginDownloadPath,
    CLSteamDownloader::kOriginArchiveName,
    CLSteamDownloader::kOriginSizeEstimate,
    "Origin Download Error",
    "A problem occurred while downloading the Origin software (%@). Please download Origin from the Origin web "
    "site with your web browser.",
    "Origin Install Error",
    "A problem occurred while installing the Origin software (%@). Please download Origin from the Origin web "
    "site with your web browser.",
    false,
};

constexpr const char* kReasonNotWritten = "the download could not be written to disk";
constexpr const char* kReasonNotUnzipped = "the download could not be unzipped";

std::string withoutExtension(const std::string& name) {
  auto dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}


// The one 7-Zip pass of a given archive type into `folder`; its exit status.
int sevenZip(const std::string& type, const std::string& archive, const std::string& folder) {
  CLSynchronousTask task;
  task.run(platform::DiskImage::kToolPath, "/",
           {"x", "-y", "-snl", "-bso0", "-bsp0", "-t" + type, "-o" + folder, "--", archive}, platform::Data{});
  if (!task.launched()) return -1;
  return task.result();
}

// Moves the unpacked bundle into the target folder, replacing what lies there
// under that name; across file systems it is copied. False when it could not
// be put there.
bool moveBundle(const std::string& from, const std::string& folder, const std::string& name) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string to = folder + "/" + name;
  if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) {
    if (!platform::removeTree(to)) {
      CLLog("%@ could not be replaced", to);
      return false;
    }
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) {
    CLLog("%@ could not be moved to %@: %@", from, folder, std::generic_category().message(errno));
    return false;
  }
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    CLLog("%@ could not be copied to %@: %@", from, folder, ec.message());
    platform::removeTree(to);
    return false;
  }
  return true;
}

// Unpacks the archive into a new folder beside it, then takes only the
// client's bundle out of it into the target folder; the rest is removed. The
// exit status: 0 when the bundle is in place.
int unpackClient(const CLSteamDownloader::Unpacker& unpack, const std::string& archive, const std::string& bundleName,
                 const std::string& target, const std::atomic<bool>& cancelled) {
  std::string pattern = fs::path(archive).parent_path().string() + "/." + bundleName + ".unpack.XXXXXX";
  if (!mkdtemp(pattern.data())) {
    CLLog("No folder to unpack %@ into: %@", archive, std::generic_category().message(errno));
    return -1;
  }
  const std::string folder = pattern;
  int status = unpack(archive, folder);
  const std::string bundle = folder + "/" + bundleName;
  if (status == 0) {
    std::error_code ec;
    if (fs::symlink_status(bundle, ec).type() != fs::file_type::directory) {
      CLLog("%@ holds no %@", archive, bundleName);
      status = 1;
    } else if (!cancelled && !moveBundle(bundle, target, bundleName)) {
      status = 1;
    }
  }
  platform::removeTree(folder);
  return status;
}

}  // namespace

std::shared_ptr<CLSteamDownloader> CLSteamDownloader::create() {
  return std::shared_ptr<CLSteamDownloader>(new CLSteamDownloader());
}

CLSteamDownloader::~CLSteamDownloader() {
  // A running unpack finishes its file work on its own thread but moves nothing.
  if (mUnzipTask) mUnzipTask->cancelled = true;
}

std::string CLSteamDownloader::safeSteamID(const std::string& steamID) {
  if (steamID.empty()) return "0";
  if (steamID.find_first_not_of("0123456789") != std::string::npos) {
    CLLog("The Steam ID %@ is not a number; 0 is used", steamID);
    return "0";
  }
  return steamID;
}

std::string CLSteamDownloader::targetFolder() {
  auto config = CLConfigurationManager::defaultManager();
  return config->userCanWriteToGlobalApplicationsFolder() ? config->localApplicationsDirectory()
                                                          : config->userApplicationsDirectory();
}

int CLSteamDownloader::unpackWithSevenZip(const std::string& archive, const std::string& folder) {
  // The gzip layer gives one file, the cpio archive, in a folder of its own.
  const std::string inner = folder + ".gzip";
  std::error_code ec;
  fs::create_directory(inner, ec);
  int status = sevenZip("gzip", archive, inner);
  if (status == 0) {
    std::vector<std::string> files;
    platform::walkDirectory(inner, [&](const platform::DirectoryWalkEntry& e) {
      if (S_ISREG(e.status.st_mode)) files.push_back(e.path);
      return platform::DirectoryWalkStep::SkipDescendants;
    });
    status = files.size() == 1 ? sevenZip("cpio", files[0], folder) : 2;
  }
  platform::removeTree(inner);
  return status;
}

CLSystemVersion CLSteamDownloader::systemVersion() const {
  return mSystemVersion ? mSystemVersion() : kReportedSystemVersion;
}

const CLSteamDownloader::Client& CLSteamDownloader::pendingClient() const {
  return mDownloadArchiveName == kSteamArchiveName ? kSteam : kOrigin;
}

void CLSteamDownloader::showAlert(const std::string& title, const std::string& message, bool critical) {
  if (!mParentWindow) {
    CLLog("%@: %@", title, message);
    return;
  }
  platform::AlertContent content;
  content.title = title;
  content.message = message;
  content.defaultButton = CLAlertsText("OK");
  content.critical = critical;
  mParentWindow->present(content, nullptr, nullptr);
}

bool CLSteamDownloader::refusedByVersion(const Client& client) {
  CLSystemVersion v = systemVersion();
  bool refused = client.steam ? (v.major == 10 && v.minor == 6 && v.bugFix <= 2) : v < CLSystemVersion{10, 6, 8};
  if (refused) showAlert(CLAlertsText(client.refusalTitle), CLAlertsText(client.refusalMessage), false);
  return refused;
}

void CLSteamDownloader::launchOrDownloadSteam(const CLGameRef& game) { launchOrDownload(kSteam, game); }

void CLSteamDownloader::launchOrDownloadOrigin(const CLGameRef& game) { launchOrDownload(kOrigin, game); }

void CLSteamDownloader::launchOrDownload(const Client& client, const CLGameRef& game) {
  CL_ASSERT_MAIN_THREAD();
  if (!game || refusedByVersion(client)) return;
  if (auto path = CLApplicationRegistry::absolutePathForAppBundleWithIdentifier(client.bundleIdentifier)) {
    launchInstalled(client, *path, game);
    return;
  }
  if (mDownloadFile || mUnzipTask) {
    // One client is fetched at a time; the game waiting for it stays the one to start.
    CLLog("%@ is not offered while %@ is being installed", client.name, withoutExtension(mDownloadArchiveName));
    return;
  }
  prepareDownloadAndAsk(client, game);
}

void CLSteamDownloader::launchInstalled(const Client& client, const std::string& appPath, const CLGameRef& game) {
  std::string error;
  if (client.steam) {
    const std::string url = platform::format("steam://run/%@", safeSteamID(game->steamID()));
    CLLog("Launching Steam with URL %@", url);
    if (!platform::Workspace::openURL(url, &error)) {
      CLLog("%@ could not be opened: %@", url, error);
      return;
    }
  } else {
    CLLog("Launching Origin");
    if (!platform::Workspace::launchApplication(appPath, {}, &error)) {
      CLLog("Launching %@ failed: %@", appPath, error);
      return;
    }
  }
  CLLogGameLaunch(*game, nullptr);
}

void CLSteamDownloader::prepareDownloadAndAsk(const Client& client, const CLGameRef& game) {
  mProductDict = game;
  if (mSteamDownloadWindow) {
    mSteamDownloadWindow->setIcon(client.icon);
    mSteamDownloadWindow->setText(CLLocalizedString(client.waitingText));
  }
  // The archive is run once it is unpacked, so it only ever comes over HTTPS.
  mDownloadURLStr = platform::storeHTTPSBase() + client.downloadPath;
  mDownloadArchiveName = client.archiveName;
  mDownloadBytesExpected = client.sizeEstimate;
  if (!mParentWindow) {
    CLLog("%@: there is no window to ask on", client.missingTitle);
    mProductDict = nullptr;
    return;
  }
  platform::AlertContent content;
  content.title = CLAlertsText(client.missingTitle);
  content.message = CLAlertsText(client.missingMessage);
  content.defaultButton = CLAlertsText("OK");
  content.alternateButton = CLAlertsText("Cancel");
  std::weak_ptr<CLSteamDownloader> weak = weak_from_this();
  mParentWindow->present(
      content,
      [weak](platform::AlertResult result) {
        if (auto self = weak.lock()) self->beginSteamDownloadPanelResponse(result.button);
      },
      nullptr);
}

void CLSteamDownloader::beginSteamDownloadPanelResponse(platform::AlertButton returnCode) {
  CL_ASSERT_MAIN_THREAD();
  if (mDownloadFile) return;
  if (returnCode != platform::AlertButton::Default) {
    mProductDict = nullptr;
    return;
  }
  CLLog("Beginning %@ download...", withoutExtension(mDownloadArchiveName));
  auto folder = CLConfigurationManager::defaultManager()->gamesDownloadDirectory();
  if (!folder) {
    onActionSteamDownloadCancel(nullptr);
    showInstallError(CLLocalizedString(kReasonNotWritten));
    return;
  }
  mDownloadFile = CLDownloadFile::initWithURL(mDownloadURLStr, *folder, "", weak_from_this());
  if (mSteamDownloadWindow) {
    mSteamDownloadWindow->setIndeterminate(true);
    mSteamDownloadWindow->setDoubleValue(0);
    mSteamDownloadWindow->startAnimation();
    mSteamDownloadWindow->beginSheet();
  }
}

void CLSteamDownloader::downloadBegin(CLDownloadFile& file) {
  if (file.bytesExpected() > 0) mDownloadBytesExpected = file.bytesExpected();
  if (mSteamDownloadWindow) mSteamDownloadWindow->setIndeterminate(false);
}

void CLSteamDownloader::downloadProgress(CLDownloadFile& file) {
  if (!mSteamDownloadWindow || mDownloadBytesExpected <= 0) return;
  mSteamDownloadWindow->setDoubleValue(static_cast<double>(file.bytesReceived()) * 100.0 /
                                       static_cast<double>(mDownloadBytesExpected));
}

void CLSteamDownloader::downloadKill(CLDownloadFile& file) {
  if (mDownloadFile.get() == &file) mDownloadFile = nullptr;
}

void CLSteamDownloader::downloadEnd(CLDownloadFile& file, const platform::Dictionary& chunkJoinerResult) {
  CL_ASSERT_MAIN_THREAD();
  if (chunkJoinerResult.get(kCLChunkJoinerSuccess).toBool()) {
    CLLog("Beginning %@ install...", mDownloadArchiveName);
    // The engine names the file after the address it finally came from.
    const std::string archive = file.savePath() + "/" + file.fileName();
    NSFileManagerExtensions::releaseFromQuarantine(archive);
    startUnpack(archive);
  } else {
    onActionSteamDownloadCancel(nullptr);
    showInstallError(CLLocalizedString(kReasonNotWritten));
  }
  mDownloadFile = nullptr;
}

void CLSteamDownloader::startUnpack(const std::string& archivePath) {
  auto task = std::make_shared<UnzipTask>();
  mUnzipTask = task;
  mArchivePath = archivePath;
  mUnpackTarget = targetFolder();
  Unpacker unpack = mUnpacker ? mUnpacker : Unpacker(&CLSteamDownloader::unpackWithSevenZip);
  std::weak_ptr<CLSteamDownloader> weak = weak_from_this();
  std::thread([weak, task, unpack, archivePath, bundleName = std::string(pendingClient().bundleName),
               target = mUnpackTarget] {
    int status = unpackClient(unpack, archivePath, bundleName, target, task->cancelled);
    platform::postToMain([weak, task, status] {
      auto self = weak.lock();
      if (self && self->mUnzipTask == task && !task->cancelled) self->unzipTaskTerminated(status);
    });
  }).detach();
}

void CLSteamDownloader::unzipTaskTerminated(int status) {
  CL_ASSERT_MAIN_THREAD();
  mUnzipTask = nullptr;
  std::string reason;
  if (status != 0) {
    reason = CLLocalizedString(kReasonNotUnzipped);
  } else {
    CLLog("Launching %@...", withoutExtension(mDownloadArchiveName));
    startClient(mUnpackTarget);
  }
  std::error_code ec;
  if (!mArchivePath.empty()) fs::remove(mArchivePath, ec);
  mArchivePath.clear();
  onActionSteamDownloadCancel(nullptr);
  if (!reason.empty()) showInstallError(reason);
}

void CLSteamDownloader::startClient(const std::string& folder) {
  const Client& client = pendingClient();
  std::string error;
  bool started = false;
  if (client.steam) {
    const std::string steamID = safeSteamID(mProductDict ? mProductDict->steamID() : "");
    CLLog("Launching Steam with -appLaunch %@", steamID);
    const std::string script = folder + "/Steam.app/Contents/MacOS/steam.sh";
    started = platform::Workspace::launchExecutable("/bin/bash", {script, "-applaunch", steamID}, &error).has_value();
  } else {
    CLLog("Launching Origin");
    started = platform::Workspace::launchApplication(folder + "/Origin.app", {}, &error).has_value();
  }
  if (!started) {
    CLLog("Launching %@ failed: %@", client.name, error);
    return;
  }
  if (mProductDict) CLLogGameLaunch(*mProductDict, nullptr);
}

void CLSteamDownloader::onActionSteamDownloadCancel(const void* sender) {
  CL_ASSERT_MAIN_THREAD();
  // Only the user's Cancel stops the download; its partial files go with it.
  if (sender && mDownloadFile) {
    auto file = mDownloadFile;
    file->kill();
    mDownloadFile = nullptr;
  }
  if (mUnzipTask) {
    mUnzipTask->cancelled = true;
    mUnzipTask = nullptr;
    std::error_code ec;
    if (!mArchivePath.empty()) fs::remove(mArchivePath, ec);
    mArchivePath.clear();
  }
  mProductDict = nullptr;
  if (mSteamDownloadWindow) {
    mSteamDownloadWindow->endSheet();
    mSteamDownloadWindow->setIndeterminate(false);
    mSteamDownloadWindow->setDoubleValue(0);
    mSteamDownloadWindow->stopAnimation();
  }
}

void CLSteamDownloader::downloadFailed(CLDownloadFile& file, const platform::Error& error) {
  CL_ASSERT_MAIN_THREAD();
  const Client& client = pendingClient();
  auto keep = file.shared_from_this();
  onActionSteamDownloadCancel(nullptr);
  showAlert(CLAlertsText(client.downloadErrorTitle),
            platform::format(CLAlertsText(client.downloadErrorMessage), error.localizedDescription), true);
  keep->kill();
  if (mDownloadFile == keep) mDownloadFile = nullptr;
}

void CLSteamDownloader::showInstallError(const std::string& reason) {
  const Client& client = pendingClient();
  showAlert(CLAlertsText(client.installErrorTitle), platform::format(CLAlertsText(client.installErrorMessage), reason), true);
}
