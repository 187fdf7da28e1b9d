// A walk over everything below a folder that gives the same order on every run:
// depth first, each folder's names sorted by their bytes, a folder reported
// before what it holds. Symbolic links are reported as links and never followed,
// so a walk cannot leave the folder or loop. The searches for a game's
// application depend on this order ("the first application found").
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct DirectoryWalkEntry {
  std::string relativePath;  // from the walked folder, "/"-separated, no leading "/"
  std::string path;          // the folder joined with relativePath
  struct stat status;        // of the item itself (lstat)
  bool isDirectory() const { return S_ISDIR(status.st_mode); }
  bool isSymbolicLink() const { return S_ISLNK(status.st_mode); }
};

enum class DirectoryWalkStep {
  Continue,        // go on, into this item when it is a folder
  SkipDescendants, // go on, but not into this folder
  Stop,            // end the walk
};

// The names in an open folder ("." and ".." left out), sorted by their bytes;
// `dirFd` stays open and is not moved. False when the folder cannot be read;
// *complete (when given) is cleared when the listing broke off part way.
bool sortedFolderNames(int dirFd, std::vector<std::string>& names, bool* complete = nullptr);

// Calls `visit` for each item below `folder`. A folder that cannot be read
// contributes only itself. Answers false when `folder` itself is not a folder
// that can be read (a link to one included).
bool walkDirectory(const std::string& folder,
                   const std::function<DirectoryWalkStep(const DirectoryWalkEntry&)>& visit);

}  // namespace platform
