// The launch audit of a list and the clean-up of its disk images.
//
// A list saved by an earlier run can hold records that no longer match the
// disk: a download being checked or an install running when the program quit,
// an application the user moved or deleted, a partial download abandoned long
// ago. The audit runs once, right after the list is loaded, and mends them.
// The clean-up operations free the space of the images of installed games and
// of images nothing in the list refers to any more.
//
// Every deletion here stays inside the list's own download folder: the paths
// come from a list file, so whatever else they name is left alone.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>

#include "core/CLConfigurationManager.h"
#include "core/NSFileManagerExtensions.h"
#include "library/CLApplicationRegistry.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLInstallSteps.h"
#include "library/CLInstallUtilities.h"
#include "library/CLSuperProfile.h"
#include "platform/DirectoryWalk.h"
#include "platform/Log.h"
#include "platform/SafePath.h"
#include "platform/Timers.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// A partial download untouched for this long (14 days) is given up.
constexpr double kAbandonedDownloadAge = 1209600;
// The chunk folder of a download sits beside its image under this suffix.
constexpr const char* kChunkFolderSuffix = ".dl";

// The folder this list downloads into: the demos list's own, else the games'.
std::optional<std::string> downloadFolderOf(const CLSuperProfile& list) {
  auto config = CLConfigurationManager::defaultManager();
  return dynamic_cast<const CLDemoControllerInterface*>(&list) ? config->demosDownloadDirectory()
                                                               : config->gamesDownloadDirectory();
}

// Deletes an image or chunk folder of the list, only inside its download
// folder. Answers whether the item is gone.
bool removeDownloadItem(const std::string& path, const std::optional<std::string>& folder) {
  if (!folder) {
    CLLog("Not deleting %@: there is no download folder", path);
    return false;
  }
  return platform::removeTreeInside(path, *folder);
}

// What stands at a path as stat sees it (a link is followed): nothing, or an
// item with its kind and modification time. Only a path that is proven gone
// counts as nothing; an item stat cannot read (a loop of links, say) is there,
// without a time.
struct ItemOnDisk {
  bool exists = false;
  bool isFolder = false;
  std::optional<double> modified;  // seconds since 1970
};

ItemOnDisk itemAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0)
    return {true, S_ISDIR(st.st_mode),
            static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9};
  if (errno == ENOENT || errno == ENOTDIR) return {};
  return {true, false, std::nullopt};
}

bool isFolderEntry(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The bytes an image or chunk folder takes: a folder counts what it holds.
uint64_t sizeOfItem(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return NSFileManagerExtensions::fastFolderSizeAtPath(path);
  return static_cast<uint64_t>(st.st_size);
}

// The application with that bundle identifier, when the look-up finds one.
std::optional<std::string> applicationWithIdentifier(const std::string& bundleID) {
  if (bundleID.empty()) return std::nullopt;
  auto found = CLApplicationRegistry::absolutePathForAppBundleWithIdentifier(bundleID);
  if (!found || !CLInstallUtilities::isApplicationAtPath(*found)) return std::nullopt;
  return found;
}

bool nothingAt(const std::string& path) {
  std::error_code ec;
  return !fs::exists(path, ec);
}

// The several applications of a ready record whose entries point where
// nothing is: each is looked for by its bundle identifier and, when found,
// written back into the record. YES when an entry pointed at nothing.
bool auditApplicationEntries(CLGame& game) {
  std::lock_guard recordLock(game.recordLock());
  Array entries = game.multipleBinaryArray();
  bool missing = false, repaired = false;
  for (Value& value : entries) {
    Dictionary* entry = value.dictionary();
    if (!entry) continue;
    const std::string path = entry->get(CLMultiAppPath).toString();
    if (!nothingAt(path)) continue;
    missing = true;
    // An entry not found keeps its path; the record stays ready.
    if (auto found = applicationWithIdentifier(entry->get(CLMultiAppBundleID).toString())) {
      entry->set(std::string(CLMultiAppPath), Value(*found));
      repaired = true;
    }
  }
  if (repaired) game.setMultipleBinaryArray(entries);
  return missing;
}

// A download that stopped part way and was not touched for two weeks, or
// whose files are all gone. An image past the cutoff is deleted here.
bool isAbandonedDownload(CLGame& game, double cutoff, const std::optional<std::string>& folder) {
  if (!game.isDownloadStart() && !game.isDownloadStop() && !game.isDownloadFail()) return false;
  const std::string image = game.downloadPath();
  if (image.empty()) return false;
  // A disk image's chunk folder is its path with ".dl" added; the store's
  // file names may spell the extension in any case.
  const bool hasChunkFolder = CLInstallSteps::isDiskImagePath(image);

  auto abandonedItem = [&](const std::string& path, const ItemOnDisk& item) {
    // A time that cannot be read keeps the record; so does a younger item.
    if (!item.modified || *item.modified >= cutoff) return false;
    removeDownloadItem(path, folder);
    return true;
  };
  const ItemOnDisk imageItem = itemAt(image);
  if (imageItem.exists && !imageItem.isFolder) return abandonedItem(image, imageItem);
  if (hasChunkFolder) {
    const std::string chunks = image + kChunkFolderSuffix;
    const ItemOnDisk chunkItem = itemAt(chunks);
    if (chunkItem.exists && (chunkItem.isFolder || !chunkItem.modified)) return abandonedItem(chunks, chunkItem);
  }
  // Neither is there: nothing is left of the download.
  return true;
}

}  // namespace

bool CLSuperProfile::checkForBadInstalls() {
  const double cutoff = platform::timers().now().secondsSince1970 - kAbandonedDownloadAge;
  const std::optional<std::string> folder = downloadFolderOf(*this);
  bool changed = false;
  std::vector<CLGameRef> dropped;
  {
    std::lock_guard lock(_itemsLock);
    for (const CLGameRef& game : _items) {
      bool repairedByIdentifier = false;
      if (game->isDownloadVerify()) {
        // The program quit while it checked the finished download.
        game->setStatus(CLStatusDownloadFail);
        changed = true;
      } else if (game->isInstalling() && !game->isSelfInstaller()) {
        // An own installer may still be running; any other install stopped with the program.
        game->setStatus(CLStatusInstallFail);
        changed = true;
      } else if (game->isMissing() && !game->isMultipleBinary()) {
        if (findMissingProductDict(game, false)) changed = true;
      } else if (game->isReady()) {
        const std::string appPath = game->appPath();
        if (!appPath.empty()) {
          if (nothingAt(appPath)) {
            changed = true;
            if (auto found = applicationWithIdentifier(game->bundleID())) {
              game->setAppPath(*found);
              repairedByIdentifier = true;
            } else {
              game->setStatus(CLStatusMissing);
            }
          }
        } else if (!game->multipleBinaryArray().empty()) {
          if (auditApplicationEntries(*game)) changed = true;
        }
      }
      if (!repairedByIdentifier && isAbandonedDownload(*game, cutoff, folder)) {
        dropped.push_back(game);
        changed = true;
      }
    }
  }
  if (!dropped.empty()) {
    {
      std::lock_guard lock(_itemsLock);
      std::erase_if(_items, [&](const CLGameRef& g) {
        return std::find(dropped.begin(), dropped.end(), g) != dropped.end();
      });
    }
    // The table was loaded with the records just dropped.
    reloadTable();
  }
  if (auto ui = uiController()) ui->hidePartialDownloadConversionWindow();
  return changed;
}

bool CLSuperProfile::isGameInstalling() const {
  std::lock_guard lock(_itemsLock);
  return std::any_of(_items.begin(), _items.end(), [](const CLGameRef& g) { return g->isInstalling(); });
}

uint64_t CLSuperProfile::removeReadyDMGs() {
  const std::optional<std::string> folder = downloadFolderOf(*this);
  uint64_t total = 0;
  bool changed = false;
  {
    std::lock_guard lock(_itemsLock);
    for (const CLGameRef& game : _items) {
      if (!game->hasRemovableDownload()) continue;
      const std::string image = game->downloadPath();
      const uint64_t imageSize = sizeOfItem(image);
      if (removeDownloadItem(image, folder)) {
        game->setDownloadPath("");
        total += imageSize;
        changed = true;
      }
      const std::string chunks = image + kChunkFolderSuffix;
      if (isFolderEntry(chunks)) {
        const uint64_t chunksSize = sizeOfItem(chunks);
        if (removeDownloadItem(chunks, folder)) total += chunksSize;
      }
    }
  }
  if (changed) saveProfile();
  return total;
}

uint64_t CLSuperProfile::removeAbandonedDMGs() {
  const std::optional<std::string> folder = downloadFolderOf(*this);
  if (!folder) return 0;
  uint64_t total = 0;
  bool deleted = false;
  {
    std::lock_guard lock(_itemsLock);
    std::set<std::string> known;
    for (const CLGameRef& game : _items) {
      const std::string image = game->downloadPath();
      if (image.empty()) continue;
      known.insert(fs::path(image).filename().string());
      known.insert(fs::path(image + kChunkFolderSuffix).filename().string());
    }
    std::vector<std::string> abandoned;
    // Only the folder's own items: what lies in its subfolders is not the list's.
    platform::walkDirectory(*folder, [&](const platform::DirectoryWalkEntry& entry) {
      const std::string& name = entry.relativePath;
      if (name.front() != '.' && !known.contains(name)) {
        if (CLInstallUtilities::extensionOf(name) == "dmg" ||
            (name.ends_with(".dmg.dl") && entry.isDirectory()))
          abandoned.push_back(entry.path);
      }
      return platform::DirectoryWalkStep::SkipDescendants;
    });
    for (const std::string& path : abandoned) {
      const uint64_t size = sizeOfItem(path);
      if (removeDownloadItem(path, folder)) {
        total += size;
        deleted = true;
      }
    }
  }
  if (deleted) saveProfile();
  return total;
}
