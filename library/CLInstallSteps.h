// The install of a downloaded disk image as one sequence of steps: work out
// the install folder, attach the image, copy its top-level items into the
// folder, find the game's application (or its several applications), make
// them launchable, complete the record with the paths found, remove the
// download's leftovers and detach the image.
//
// The sequence holds no thread, sets no status and posts nothing: the game
// library runs it on a thread of its own per install and the second-generation
// install queue runs it on its one worker, each with its own completions. Where
// the two differ they pass a policy. It writes only the record's path fields
// (through the record's own thread-safe setters).
//
// Deletions stay inside what the client owns: a target item of the copy lies in
// the install folder (whose name is one safe file-name component); the chunk
// folder and the image are deleted only inside the client's download folders,
// since the record's download path is read back from a list file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/CLGame.h"
#include "library/CLInstallUtilities.h"
#include "library/CLLibraryDefaults.h"

// Install error codes (0 is success).
inline constexpr int kCL_Err_None = 0;
inline constexpr int kCL_Err_MountFailed = 200;
inline constexpr int kCL_Err_FolderNotCreated = 201;
inline constexpr int kCL_Err_ImageEmpty = 202;
inline constexpr int kCL_Err_DiskSpace = 203;
inline constexpr int kCL_Err_CopyFailed = 204;
inline constexpr int kCL_Err_NothingCopied = 205;
inline constexpr int kCL_Err_AppNotFound = 206;
inline constexpr int kCL_Err_MultiAppsNotFound = 207;


namespace CLInstallSteps {

// What tells one caller's install from the other's.
struct Policy {
  // The store's own applications, never copied and never taken as the game's.
  // Asked with a top-level name of the image, then with paths relative to the
  // install folder during the searches. Required.
  CLInstallUtilities::StoreAppTest isStoreApp;
  // When the install volume's free space cannot be read: NO skips the space
  // test, YES counts it as no free space at all (so any image with data fails
  // with 203).
  bool unknownFreeSpaceFails = false;
  // Called on the installing thread before each item is copied (files, links
  // and folders at every depth) with its source path, its size and the bytes
  // the whole image needs (0 when unknown). Optional.
  std::function<void(const std::string& sourcePath, uint64_t itemBytes, uint64_t bytesRequired)> willCopyItem;
  // How the install volume's free bytes are read (nothing when they cannot
  // be); empty: the file system's own reading.
  std::function<std::optional<uint64_t>(const std::string& path)> readFreeSpace;
};

struct Result {
  int code = kCL_Err_None;
  // The errno of the file operation that failed, 0 when none gave one.
  int fileError = 0;
};

// Installs the record's downloaded image into the demos (asDemo) or games
// install folder, on the calling thread. Logs "Installation beginning for: %@",
// on failure "Installation error %d for %@ (%d)", and "Installation ending
// for: %@". On success the record holds the application (appPath, bundleID
// and, for several applications, multipleBinaryArray) and folderPath; with
// SaveDownloadedDMGs NO the image is deleted and downloadPath cleared.
Result installFromDiskImage(CLGame& game, bool asDemo, const Policy& policy);

// The folder the record installs into: the install root joined with its
// installDir when that is one safe file-name component, else with the image's
// file name without its extension. Nothing when there is no install root or
// neither name is safe.
std::optional<std::string> installFolderFor(const CLGame& game, bool asDemo);

// Whether the path names a disk image: the extension "dmg" in any case.
bool isDiskImagePath(const std::string& path);
// Removes the download's chunk folder (the image's path with ".dl" added) when
// it is a folder inside the client's download folders; one elsewhere is left
// with a log line.
void removeChunkFolderOf(const std::string& imagePath);
// Gives the programs in an application bundle's Contents/MacOS the exec bits
// an image may have lost (ISO 9660 keeps none).
void restoreExecutableBits(const std::string& appPath);

// The "Alerts" key of a failed install's message ("%d" takes the code).
std::string_view errorMessageKey(int code);
// The status a failed install leaves: CLStatusDownloadFinish for 200 to 205
// (the image is still there and "Finish Install" tries again), else
// CLStatusInstallFail.
std::string_view statusAfterError(int code);
// Queues the critical alert of a failed install: "A problem occurred while
// installing %@" with the game's title, the code's message and "OK".
void queueErrorAlert(const std::string& title, int code);

}  // namespace CLInstallSteps
