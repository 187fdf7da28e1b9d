// Disk images, as the install flows use them: a game's ".dmg" is "attached" by
// extracting it with 7-Zip into a fresh mount folder, and "detached" by removing
// that folder again.
//
// Mount folders live in the per-user Volumes folder ("Volumes" in the client's
// Application Support folder, owner only), each named by a new UUID. Only such
// a folder is ever removed: a path read back from a saved list or handed in
// from anywhere else cannot turn a detach into a delete elsewhere. Extractions
// survive a crash, so the client sweeps what is left at launch.
//
// 7-Zip (7zz) reads UDIF images, HFS+, ISO 9660 and tar by their content. Seen
// with 7zz 26.02: tar keeps modes (set-id bits dropped) and relative links; an
// absolute link is rewritten to point inside the mount folder; a link that
// climbs out ("../...") is refused and written as an empty file, and the tool
// then exits with 2; ISO 9660 drops exec bits and turns links into empty files;
// entry names with ".." or a leading "/" are cut back to stay inside; an image
// that holds nothing extracts nothing and exits with 0; an encrypted image asks
// for a password on standard input and ends with 255 when none comes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class DiskImage {
 public:
  static constexpr const char* kToolPath = "/usr/bin/7zz";

  // Runs a tool to its end from its full path, in `directory`, with empty
  // standard input; answers whether it exited with status 0. The client passes
  // its synchronous task runner.
  using ToolRunner = std::function<bool(const std::string& tool, const std::string& directory,
                                        const std::vector<std::string>& args)>;

  // The Volumes folder's path, and the folder itself made when missing (owner
  // only). Nothing when it cannot be made, or something other than a folder of
  // ours (a link, say) is in its place.
  static std::string volumesFolderPath();
  static std::optional<std::string> volumesFolder();

  // A path in the Volumes folder, named by a new UUID, at which nothing exists
  // yet (looked up without following a final link).
  static std::string getMountPoint();
  // Whether the path names a mount folder: a direct child of the Volumes folder
  // whose name is a UUID.
  static bool isMountPointPath(const std::string& path);

  // The tool's arguments for extracting `image` into `mountPoint`.
  static std::vector<std::string> attachArguments(const std::string& image, const std::string& mountPoint);
  // Makes the mount folder (which must not exist yet) and extracts the image
  // into it on the calling thread. YES only when the tool exited with 0; on
  // failure nothing is left at the mount point. A path that is not a mount
  // point is refused with a log line.
  static bool attach(const std::string& image, const std::string& mountPoint, const ToolRunner& run);

  // Removes a mount folder in the background and answers at once; NO, with a
  // log line, for anything that is not a mount folder.
  static bool detach(const std::string& mountPoint);
  // The same, waiting for the removal; answers whether the folder is gone.
  static bool detachAndWait(const std::string& mountPoint);
  // The same, by a process of its own that goes on after this one has ended
  // (for the detaches at quit); it takes the removal's usual steps, so a folder
  // it cannot empty is left for the sweep at the next launch. When that process
  // cannot be started the folder is removed in the background here.
  static bool detachBeyondExit(const std::string& mountPoint);
  static constexpr const char* kRemoveToolPath = "/bin/rm";

  // Removes every mount folder left in the Volumes folder (by a crash, or a
  // detach that a quit cut short). Answers how many were removed. The client
  // calls it at launch, before any install starts.
  static size_t sweepLeftovers();

  // What the install's space test reads for an attached image: the size of the
  // extracted files as the file system's size and 0 as its free space, so that
  // size - free is the data still to be copied. Nothing for a path that is not
  // an attached mount folder.
  struct FileSystemSizes {
    uint64_t size = 0;
    uint64_t freeSize = 0;
  };
  static std::optional<FileSystemSizes> fileSystemSizes(const std::string& mountPoint);
};

}  // namespace platform
