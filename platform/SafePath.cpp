#include "platform/SafePath.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/FileUtil.h"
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
  // The last step is removed by the shared delete, which never follows links and
  // stays on the file system it starts on.
  bool gone = removeEntryAt(fd, steps.back());
  ::close(fd);
  return gone;
}

}  // namespace platform
