#include "platform/SafePath.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/Log.h"

namespace platform {

bool isSafeFileNameComponent(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  if (name.front() == '.') return false;  // ".", "..", hidden names
  for (char c : name)
    if (c == '/' || c == '\0') return false;
  return true;
}

std::optional<std::string> safeLastPathComponentOfURL(std::string_view url) {
  std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  std::string path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
  g_uri_unref(uri);
  size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.empty()) return std::nullopt;
  // An encoded "/" or NUL must not become part of the name.
  char* decoded = g_uri_unescape_string(last.c_str(), "/");
  if (!decoded) return std::nullopt;
  std::string name = decoded;
  g_free(decoded);
  if (!isSafeFileNameComponent(name)) return std::nullopt;
  return name;
}

bool isPathInside(const std::string& path, const std::string& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(path, ec).lexically_normal();
  if (ec) return false;
  fs::path r = fs::absolute(root, ec).lexically_normal();
  if (ec) return false;
  auto rel = p.lexically_relative(r);
  if (rel.empty() || rel == ".") return false;
  auto first = *rel.begin();
  return first != ".." && rel.is_relative();
}

namespace {

// Deep enough for any folder the client makes; what lies deeper stays (and the
// delete answers that the path is not gone).
constexpr int kMaxDepth = 64;

// Removes everything inside the folder `dirFd` refers to.
void removeContents(int dirFd, dev_t device, int depth) {
  std::vector<std::string> names;
  if (int listFd = ::dup(dirFd); listFd >= 0) {
    if (DIR* dir = ::fdopendir(listFd)) {
      while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
      }
      ::closedir(dir);
    } else {
      ::close(listFd);
    }
  }
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      ::unlinkat(dirFd, name.c_str(), 0);
      continue;
    }
    // Another file system mounted here is not ours to empty.
    if (st.st_dev != device || depth >= kMaxDepth) continue;
    int child = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    removeContents(child, device, depth + 1);
    ::close(child);
    ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

bool removeTreeInside(const std::string& path, const std::string& root) {
  namespace fs = std::filesystem;
  if (!isPathInside(path, root)) {
    CLLog("Not deleting %@: it is not inside %@", path, root);
    return false;
  }
  std::error_code ec;
  fs::path rel = fs::absolute(path, ec).lexically_normal().lexically_relative(fs::absolute(root, ec).lexically_normal());
  std::vector<std::string> steps;
  for (const auto& part : rel)
    if (!part.empty() && part != ".") steps.push_back(part.string());
  if (steps.empty()) return false;

  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  struct stat rootStat {};
  ::fstat(fd, &rootStat);
  // The folders between root and the item, none of them a link.
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    int next = ::openat(fd, steps[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int err = errno;
    ::close(fd);
    if (next < 0) {
      if (err == ENOENT) return true;
      CLLog("Not deleting %@: the way to it from %@ is not a plain folder", path, root);
      return false;
    }
    fd = next;
  }
  const char* last = steps.back().c_str();
  struct stat st {};
  bool gone = true;
  if (::fstatat(fd, last, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) {
      int dir = ::openat(fd, last, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (dir >= 0) {
        if (st.st_dev == rootStat.st_dev) removeContents(dir, rootStat.st_dev, 1);
        ::close(dir);
      }
      ::unlinkat(fd, last, AT_REMOVEDIR);
    } else {
      ::unlinkat(fd, last, 0);
    }
    gone = ::fstatat(fd, last, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  } else {
    gone = errno == ENOENT;
  }
  ::close(fd);
  return gone;
}

}  // namespace platform
