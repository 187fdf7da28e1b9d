#include "platform/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/DirectoryWalk.h"

namespace platform {

std::string errnoText(int err) { return std::strerror(err); }

namespace {
void setError(std::string* error, const std::string& what, int err) {
  if (error) *error = what + ": " + errnoText(err);
}
}  // namespace

std::optional<Data> readFileBytes(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    setError(error, path, errno);
    return std::nullopt;
  }
  Data out;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      setError(error, path, errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

bool writeFileAtomically(const std::string& path, const void* bytes, size_t length, std::string* error,
                         const std::string& tempDir) {
  namespace fs = std::filesystem;
  fs::path target(path);
  fs::path dir = tempDir.empty() ? target.parent_path() : fs::path(tempDir);
  if (dir.empty()) dir = ".";
  std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) {
    setError(error, tmpl, errno);
    return false;
  }
  const auto* p = static_cast<const uint8_t*>(bytes);
  size_t left = length;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      setError(error, tmpl, errno);
      ::close(fd);
      ::unlink(tmpl.c_str());
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (fchmod(fd, 0644) != 0 || fsync(fd) != 0) {
    setError(error, tmpl, errno);
    ::close(fd);
    ::unlink(tmpl.c_str());
    return false;
  }
  ::close(fd);
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    setError(error, path, errno);
    ::unlink(tmpl.c_str());
    return false;
  }
  fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  int dfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    ::close(dfd);
  }
  return true;
}

namespace {

// Deep enough for any tree the client makes or unpacks; what lies deeper stays
// (and the delete answers that the path is not gone).
constexpr int kMaxRemoveDepth = 128;

bool removeEntryAt(int parentFd, const char* name, dev_t device, int depth);

// Removes what a folder holds; `dirFd` stays open.
void removeChildren(int dirFd, dev_t device, int depth) {
  std::vector<std::string> names;
  sortedFolderNames(dirFd, names);
  for (const auto& n : names) removeEntryAt(dirFd, n.c_str(), device, depth);
}

bool removeEntryAt(int parentFd, const char* name, dev_t device, int depth) {
  struct stat st {};
  if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT;
  // A folder of another file system (a mount inside the tree) is left as it is.
  if (st.st_dev != device || depth >= kMaxRemoveDepth) return false;
  const mode_t usable = (st.st_mode & 07777) | S_IRWXU;
  int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == EACCES && ::fchmodat(parentFd, name, usable, 0) == 0)
    fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    // Entries can only be removed from a folder we may write and search.
    if ((st.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(fd, usable);
    removeChildren(fd, device, depth + 1);
    ::close(fd);
  }
  return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace

bool removeEntryAt(int parentFd, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  struct stat st {};
  if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  return removeEntryAt(parentFd, name.c_str(), st.st_dev, 0);
}

bool removeTree(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || p == "/" || p.find('\0') != std::string::npos) return false;
  std::filesystem::path target(p);
  std::string name = target.filename().string();
  std::string parent = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return errno == ENOENT;
  bool gone = removeEntryAt(parentFd, name);
  ::close(parentFd);
  return gone;
}

}  // namespace platform
