#include "platform/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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

}  // namespace platform
