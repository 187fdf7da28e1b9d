#include "core/NSFileManagerExtensions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/DirectoryWalk.h"
#include "platform/Paths.h"
#include "platform/ProcessState.h"
#include "platform/SafePath.h"

namespace NSFileManagerExtensions {

namespace fs = std::filesystem;

namespace {

std::mutex gDeletableMutex;
std::function<bool(const std::string&)> gDeletableTest;

// The real may-delete test.
const platform::ProcessStateReset kReset([] { setDeletableTestForTesting(nullptr); });

// As the platform decides it: the parent folder must be writable and searchable,
// and in a sticky folder the user must own the item or the folder.
bool realIsDeletable(const std::string& path) {
  fs::path parentPath = fs::path(path).parent_path();
  const std::string parent = parentPath.empty() ? std::string(1, '.') : parentPath.string();
  if (::access(parent.c_str(), W_OK | X_OK) != 0) return false;
  struct stat dir {}, item {};
  if (::stat(parent.c_str(), &dir) != 0 || ::lstat(path.c_str(), &item) != 0) return false;
  if (dir.st_mode & S_ISVTX) {
    uid_t me = ::geteuid();
    return me == 0 || item.st_uid == me || dir.st_uid == me;
  }
  return true;
}

bool isDeletable(const std::string& path) {
  std::lock_guard lock(gDeletableMutex);
  return gDeletableTest ? gDeletableTest(path) : realIsDeletable(path);
}

// Sums file sizes below an open folder; false when a listing broke off, which
// ends the whole walk with what was counted.
bool sumFolder(int dirFd, uint64_t& sum) {
  std::vector<std::string> names;
  bool complete = true;
  if (!platform::sortedFolderNames(dirFd, names, &complete)) return true;
  for (const auto& name : names) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
      int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;  // a folder that cannot be opened adds nothing
      bool ok = sumFolder(sub, sum);
      ::close(sub);
      if (!ok) return false;
    } else {
      sum += static_cast<uint64_t>(st.st_size);
    }
  }
  return complete;
}

bool hasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

}  // namespace

std::optional<uint64_t> readVolumeAvailableCapacityAtPath(const std::string& path) {
  if (path.empty() || hasNul(path)) return std::nullopt;
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  return static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
}

uint64_t volumeAvailableCapacityAtPath(const std::string& path) {
  return readVolumeAvailableCapacityAtPath(path).value_or(0);
}

uint64_t homeDirectoryBytesFree() { return volumeAvailableCapacityAtPath(platform::homeDirectory()); }

uint64_t fastFolderSizeAtPath(const std::string& path) {
  if (path.empty() || hasNul(path)) return 0;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  uint64_t sum = 0;
  sumFolder(fd, sum);
  ::close(fd);
  return sum;
}

bool safeRemoveItemAtPath(const std::string& path) {
  // Confined to the folder that holds the item: links inside are removed, never
  // followed.
  fs::path item = fs::path(path).lexically_normal();
  if (!item.has_filename()) item = item.parent_path();
  fs::path parent = item.parent_path();
  return safeRemoveItemAtPath(item.string(), parent.empty() ? std::string(".") : parent.string());
}

bool safeRemoveItemAtPath(const std::string& path, const std::string& root) {
  if (path.empty() || hasNul(path) || hasNul(root)) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!isDeletable(path)) return false;
  return platform::removeTreeInside(path, root);
}

void setDeletableTestForTesting(std::function<bool(const std::string&)> test) {
  std::lock_guard lock(gDeletableMutex);
  gDeletableTest = std::move(test);
}

int removeXAttr(const char* name, const std::string& path, int options) {
  if (path.empty() || hasNul(path) || !name) {
    errno = EDOM;
    return -1;
  }
  return (options & kXAttrNoFollow) ? ::lremovexattr(path.c_str(), name) : ::removexattr(path.c_str(), name);
}

void releaseFromQuarantine(const std::string& path) {
  if (removeXAttr(kQuarantineAttribute, path, kXAttrNoFollow) != 0 && errno == EDOM) return;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  std::error_code ec;
  std::vector<std::string> items;
  for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec))
    items.push_back(it->path().string());
  std::sort(items.begin(), items.end());
  for (const auto& item : items) removeXAttr(kQuarantineAttribute, item, kXAttrNoFollow);
}

}  // namespace NSFileManagerExtensions
