#include "platform/DirectoryWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// False when the walk was stopped.
bool walkFolder(int dirFd, const std::string& folder, const std::string& prefix,
                const std::function<DirectoryWalkStep(const DirectoryWalkEntry&)>& visit) {
  std::vector<std::string> names;
  sortedFolderNames(dirFd, names);
  for (const std::string& name : names) {
    DirectoryWalkEntry entry{};
    if (::fstatat(dirFd, name.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entry.relativePath = prefix.empty() ? name : prefix + "/" + name;
    entry.path = folder + "/" + entry.relativePath;
    DirectoryWalkStep step = visit(entry);
    if (step == DirectoryWalkStep::Stop) return false;
    if (step == DirectoryWalkStep::SkipDescendants || !entry.isDirectory()) continue;
    int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    bool goOn = walkFolder(sub, folder, entry.relativePath, visit);
    ::close(sub);
    if (!goOn) return false;
  }
  return true;
}

}  // namespace

bool sortedFolderNames(int dirFd, std::vector<std::string>& names, bool* complete) {
  int fd = ::dup(dirFd);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  if (complete) *complete = true;
  while (true) {
    errno = 0;
    struct dirent* e = ::readdir(dir);
    if (!e) {
      if (errno != 0 && complete) *complete = false;
      break;
    }
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return true;
}

bool walkDirectory(const std::string& folder,
                   const std::function<DirectoryWalkStep(const DirectoryWalkEntry&)>& visit) {
  if (folder.empty() || folder.find('\0') != std::string::npos) return false;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  walkFolder(fd, root == "/" ? "" : root, "", visit);
  ::close(fd);
  return true;
}

}  // namespace platform
