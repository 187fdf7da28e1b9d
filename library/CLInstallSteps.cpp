#include "library/CLInstallSteps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "core/CLAlertManager.h"
#include "core/CLClientFolders.h"
#include "core/CLConfigurationManager.h"
#include "core/NSFileManagerExtensions.h"
#include "core/NSStringExtensions.h"
#include "platform/Assert.h"
#include "platform/Bundle.h"
#include "platform/DirectoryWalk.h"
#include "platform/DiskImage.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/SafePath.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"

namespace CLInstallSteps {

namespace {

using CopyObserver = std::function<void(const std::string& sourcePath, uint64_t itemBytes)>;

bool isFolder(const std::string& path, bool followLink) {
  struct stat st {};
  return (followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0 && S_ISDIR(st.st_mode);
}

// ---- The copy ----

// Copies the bytes of one open file to another, in the kernel where it can,
// else through a buffer. 0 or an errno.
int copyFileData(int in, int out) {
  bool kernelCopy = true;
  std::vector<char> buffer;
  for (;;) {
    if (kernelCopy) {
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
      if (n > 0) continue;
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      // Another file system, or one that cannot: the offsets have moved only
      // past what was copied, so the loop below goes on from there.
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
      kernelCopy = false;
      buffer.resize(1 << 20);
    }
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      done += w;
    }
  }
}

int copyFile(const std::string& source, const std::string& target, const struct stat& st) {
  int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return errno;
  // The target must not be there: the item in the way was deleted before, and
  // one that could not be is a failed copy.
  int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return err;
  }
  int err = copyFileData(in, out);
  // Modes as on the image, without set-id bits; times as on the image.
  if (!err && ::fchmod(out, st.st_mode & 0777) != 0) err = errno;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (!err) ::futimens(out, times);
  if (::close(out) != 0 && !err) err = errno;
  ::close(in);
  return err;
}

int copyLink(const std::string& source, const std::string& target) {
  std::vector<char> text(PATH_MAX + 1);
  ssize_t n = ::readlink(source.c_str(), text.data(), text.size());
  if (n < 0) return errno;
  if (static_cast<size_t>(n) >= text.size()) return ENAMETOOLONG;
  // Copied as the link it is, never as what it names.
  return ::symlink(std::string(text.data(), static_cast<size_t>(n)).c_str(), target.c_str()) == 0 ? 0 : errno;
}

// Copies an item of the image, with everything inside it, to a target that
// does not exist yet. Links are copied as links. Stops at the first failure
// and answers its errno (0 when all was copied); what was copied stays.
int copyItem(const std::string& source, const std::string& target, const CopyObserver& observe) {
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) return errno;
  if (observe) observe(source, static_cast<uint64_t>(st.st_size));
  if (S_ISLNK(st.st_mode)) return copyLink(source, target);
  if (S_ISREG(st.st_mode)) return copyFile(source, target, st);
  // Extraction writes devices, pipes and sockets as plain files; anything
  // else of that kind is nothing a game needs.
  if (!S_ISDIR(st.st_mode)) return 0;
  if (::mkdir(target.c_str(), 0700) != 0) return errno;
  int dir = ::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return errno;
  std::vector<std::string> names;
  bool complete = true;
  bool listed = platform::sortedFolderNames(dir, names, &complete);
  ::close(dir);
  if (!listed || !complete) return EIO;
  for (const std::string& name : names)
    if (int err = copyItem(source + "/" + name, target + "/" + name, observe)) return err;
  // The folder's own mode last, so that a read-only folder could be filled.
  if (::chmod(target.c_str(), st.st_mode & 0777) != 0) return errno;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
  return 0;
}

}  // namespace

// ---- Completing the record ----

// ISO 9660 images lose exec bits. Every plain file directly in the bundle's
// Contents/MacOS (where its program and the programs it starts are) gets the
// exec bit wherever it has the read bit, the owner's at least. Links are not
// followed.
void restoreExecutableBits(const std::string& appPath) {
  int app = ::open(appPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (app < 0) return;
  int contents = ::openat(app, "Contents", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  ::close(app);
  if (contents < 0) return;
  int macOS = ::openat(contents, "MacOS", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  ::close(contents);
  if (macOS < 0) return;
  std::vector<std::string> names;
  platform::sortedFolderNames(macOS, names);
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(macOS, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    mode_t mode = st.st_mode & 0777;
    mode_t wanted = mode | S_IXUSR | ((mode & (S_IRGRP | S_IROTH)) >> 2);
    if (wanted != mode && ::fchmodat(macOS, name.c_str(), wanted, 0) != 0)
      CLLog("Could not make %@ executable: %@", name, platform::errnoText(errno));
  }
  ::close(macOS);
}

bool isDiskImagePath(const std::string& path) {
  return NSStringExtensions::isEqualToStringIgnoringCase(CLInstallUtilities::extensionOf(path), "dmg");
}

void removeChunkFolderOf(const std::string& imagePath) {
  const std::string chunkFolder = imagePath + ".dl";
  if (!isFolder(chunkFolder, false)) return;
  // The record's download path comes from a list file.
  CLRemoveInsideDownloadFolders(chunkFolder);
}

namespace {

// What each application found gets before the record points at it.
void prepareApplication(const std::string& appPath) {
  NSFileManagerExtensions::releaseFromQuarantine(appPath);
  restoreExecutableBits(appPath);
}

std::string entryValue(const platform::Value& entry, std::string_view key) {
  const platform::Dictionary* d = entry.dictionary();
  return d ? d->get(key).toString() : "";
}

// The application (or every application) in the install folder, made ready
// and written into the record, then the folder itself.
Result completeRecord(CLGame& game, bool asDemo, const std::string& installFolder, const Policy& policy) {
  if (game.isMultipleBinary()) {
    platform::Array entries = CLInstallUtilities::locateMultipleBinariesInFolder(installFolder, policy.isStoreApp);
    if (entries.empty()) return {kCL_Err_MultiAppsNotFound, 0};
    for (const platform::Value& entry : entries) prepareApplication(entryValue(entry, CLMultiAppPath));
    game.setMultipleBinaryArray(entries);
    if (asDemo && entries.size() == 1) {
      game.setAppPath(entryValue(entries[0], CLMultiAppPath));
      game.setBundleID(entryValue(entries[0], CLMultiAppBundleID));
    }
  } else {
    auto app = CLInstallUtilities::locateGameAppInFolder(installFolder, nullptr, policy.isStoreApp);
    if (!app) return {kCL_Err_AppNotFound, 0};
    prepareApplication(*app);
    game.setAppPath(*app);
    game.setBundleID(platform::Bundle::bundleIdentifierOfBundle(*app).value_or(""));
  }
  game.setFolderPath(installFolder);
  return {};
}

// ---- The steps ----

class Install {
 public:
  Install(CLGame& game, bool asDemo, const Policy& policy)
      : game_(game), asDemo_(asDemo), policy_(policy), title_(game.title()), imagePath_(game.downloadPath()) {
    CL_ASSERT(policy.isStoreApp);
  }

  Result run() {
    CLLog("Installation beginning for: %@", title_);
    Result result = installSteps();
    if (result.code != kCL_Err_None)
      CLLog("Installation error %d for %@ (%d)", result.code, title_, result.fileError);
    if (mountPoint_) platform::DiskImage::detach(*mountPoint_);
    if (result.code == kCL_Err_None && !platform::UserDefaults::standardUserDefaults().boolForKey(SaveDownloadedDMGs))
      deleteImage();
    CLLog("Installation ending for: %@", title_);
    return result;
  }

 private:
  Result installSteps() {
    // The path comes from a list file: anything but a disk image is a
    // download that cannot be opened.
    if (!isDiskImagePath(imagePath_)) {
      CLLog("Cannot install %@: its download %@ is not a disk image", title_, imagePath_);
      return {kCL_Err_MountFailed, 0};
    }
    auto folder = installFolderFor(game_, asDemo_);
    if (!folder) return {kCL_Err_FolderNotCreated, 0};
    const std::string installFolder = *folder;

    std::string mountPoint = platform::DiskImage::getMountPoint();
    if (!CLInstallUtilities::mountDMG(imagePath_, mountPoint)) return {kCL_Err_MountFailed, 0};
    mountPoint_ = mountPoint;

    if (!isFolder(installFolder, true)) {
      std::error_code ec;
      std::filesystem::create_directories(installFolder, ec);
      if (ec || !isFolder(installFolder, true)) return {kCL_Err_FolderNotCreated, ec ? ec.value() : ENOTDIR};
    }

    std::vector<std::string> names;
    int dir = ::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return {kCL_Err_ImageEmpty, errno};
    bool listed = platform::sortedFolderNames(dir, names);
    int listError = listed ? 0 : errno;
    ::close(dir);
    if (!listed || names.empty()) return {kCL_Err_ImageEmpty, listError};

    uint64_t bytesRequired = 0;
    if (spaceTestFails(installFolder, mountPoint, bytesRequired)) return {kCL_Err_DiskSpace, 0};

    CopyObserver observe;
    if (policy_.willCopyItem)
      observe = [this, bytesRequired](const std::string& source, uint64_t bytes) {
        policy_.willCopyItem(source, bytes, bytesRequired);
      };
    bool copied = false;
    for (const std::string& name : names) {
      const std::string source = mountPoint + "/" + name;
      if (name[0] == '.' || policy_.isStoreApp(name) || CLInstallUtilities::isAliasAtPath(source)) continue;
      const std::string target = installFolder + "/" + name;
      // A retry replaces what an earlier try copied. When the old item cannot
      // be deleted the copy below finds it in the way and fails.
      NSFileManagerExtensions::safeRemoveItemAtPath(target);
      if (int err = copyItem(source, target, observe)) return {kCL_Err_CopyFailed, err};
      copied = true;
    }
    if (!copied) return {kCL_Err_NothingCopied, 0};

    Result result = completeRecord(game_, asDemo_, installFolder, policy_);
    if (result.code != kCL_Err_None) return result;

    removeChunkFolderOf(imagePath_);
    return {};
  }

  // The data on the image against the free space of the install volume, when
  // the readings can be made; `bytesRequired` is the image's data.
  bool spaceTestFails(const std::string& installFolder, const std::string& mountPoint, uint64_t& bytesRequired) {
    auto free = policy_.readFreeSpace ? policy_.readFreeSpace(installFolder)
                                      : NSFileManagerExtensions::readVolumeAvailableCapacityAtPath(installFolder);
    if (!free && !policy_.unknownFreeSpaceFails) return false;
    auto sizes = platform::DiskImage::fileSystemSizes(mountPoint);
    if (!sizes) return false;
    bytesRequired = sizes->size > sizes->freeSize ? sizes->size - sizes->freeSize : 0;
    return bytesRequired > free.value_or(0);
  }

  void deleteImage() {
    // The record keeps pointing at an image that is still there.
    if (CLRemoveInsideDownloadFolders(imagePath_)) game_.setDownloadPath("");
  }

  CLGame& game_;
  const bool asDemo_;
  const Policy& policy_;
  const std::string title_;
  const std::string imagePath_;
  std::optional<std::string> mountPoint_;
};

}  // namespace

std::optional<std::string> installFolderFor(const CLGame& game, bool asDemo) {
  auto config = CLConfigurationManager::defaultManager();
  auto root = asDemo ? config->demosInstallDirectory() : config->gamesInstallDirectory();
  if (!root) return std::nullopt;
  // installDir is the store's value, kept in a list file: only a plain folder
  // name may say where the game goes and what an install replaces there.
  const std::string installDir = game.installDir();
  if (platform::isSafeFileNameComponent(installDir)) return *root + "/" + installDir;
  if (!installDir.empty())
    CLLog("The install folder %@ of %@ is not a plain folder name; using the image's name", installDir, game.title());
  const std::string imageName = CLInstallUtilities::nameWithoutExtension(game.downloadPath());
  if (platform::isSafeFileNameComponent(imageName)) return *root + "/" + imageName;
  CLLog("No install folder for %@: the image's name %@ is not a plain folder name", game.title(), imageName);
  return std::nullopt;
}

std::string_view errorMessageKey(int code) {
  switch (code) {
    case kCL_Err_MountFailed:
      return "The downloaded .dmg file for this game could not be opened (err=%d).\n\nPlease locate the game in the "
             "My Games list and click \"Finish Install\" to try again. If the problem persists quit Varnholt and "
             "restart your Macintosh before trying again.";
    case kCL_Err_FolderNotCreated:
      return "The install folder could not be created on your Mac's hard disk (err=%d).\n\nPlease locate the game in "
             "the My Games list and click \"Finish Install\" to try again. If the problem persists, it could mean "
             "that your OS X user doesn't have the correct permissions to create new folders. Try using the "
             "Preferences to change the Varnholt folder location.";
    case kCL_Err_ImageEmpty:
      return "The downloaded .dmg was opened but its contents could not be found (err=%d).\n\nPlease locate the game "
             "in the My Games list and click \"Finish Install\" to try again. If the problem persists quit Varnholt "
             "and restart your Macintosh before trying again.";
    case kCL_Err_DiskSpace:
      return "Your Mac's hard disk is running low on free space (err %d).\n\nPlease use the Finder or the \"Clean Up "
             "Downloads...\" tool in the Preferences to reclaim space on your Mac's hard disk. After reclaiming disk "
             "space, locate the game in the My Games list and click \"Finish Install\" to try again.";
    case kCL_Err_CopyFailed:
      return "One or more game files could not be copied from the downloaded .dmg file to your Mac's hard disk "
             "(err=%d).\n\nPlease locate the game in the My Games list and click \"Finish Install\" to try again. If "
             "the problem persists, it could mean that your OS X user doesn't have the correct permissions to write "
             "new files. Try using the Preferences to change the Varnholt folder location.";
    case kCL_Err_NothingCopied:
      return "No files were copied from the downloaded .dmg file to your Mac's hard disk (err=%d).\n\nPlease locate "
             "the game in the My Games list and click \"Finish Install\" to try again. If the problem persists, it "
             "could mean that your OS X user doesn't have the correct permissions to write new files. Try using the "
             "Preferences to change the Varnholt folder location.";
    case kCL_Err_AppNotFound:
      return "The software was installed but the game application could not be found (err=%d).\n\nPlease remove the "
             "game from the My Games list and download it again. If this problem persists contact Customer Support.";
    case kCL_Err_MultiAppsNotFound:
      return "The software was installed but no MultiBin game apps could be found (err=%d).\n\nPlease remove the "
             "game from the My Games list and download it again. If this problem persists contact Customer Support.";
    default:
      return "Error code %d. Please remove the game from the My Games list and download it again.\n\nIf the problem "
             "persists, quit Varnholt and restart your Macintosh before trying again.";
  }
}

std::string_view statusAfterError(int code) {
  return code >= kCL_Err_MountFailed && code <= kCL_Err_NothingCopied ? CLStatusDownloadFinish : CLStatusInstallFail;
}

void queueErrorAlert(const std::string& title, int code) {
  const std::string titleFormat = CLLocalizedString("A problem occurred while installing %@", "Alerts");
  CLQueueCriticalAlertSheet(platform::format(titleFormat, title),
                            platform::format(CLLocalizedString(errorMessageKey(code), "Alerts"), code),
                            CLLocalizedString("OK", "Alerts"));
}

Result installFromDiskImage(CLGame& game, bool asDemo, const Policy& policy) {
  return Install(game, asDemo, policy).run();
}

}  // namespace CLInstallSteps
