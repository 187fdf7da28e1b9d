#include "downloader/CLDownloadFolder.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cmath>
#include <filesystem>

#include "platform/Format.h"
#include "platform/SafePath.h"

namespace downloadfolder {

std::string joinedFilePath(const std::string& savePath, const std::string& fileName) {
  return platform::format("%@/%@", savePath, fileName);
}

std::string chunkFolderPath(const std::string& savePath, const std::string& fileName) {
  return platform::format("%@/%@.dl", savePath, fileName);
}

std::string chunkFileName(const std::string& fileName, uint64_t n) { return platform::format("%@.%llu", fileName, n); }

std::string chunkFilePath(const std::string& savePath, const std::string& fileName, uint64_t n) {
  return platform::format("%@/%@.%llu", chunkFolderPath(savePath, fileName), fileName, n);
}

std::string manifestCopyPath(const std::string& savePath, const std::string& fileName) {
  return platform::format("%@/%@.md5", chunkFolderPath(savePath, fileName), fileName);
}

std::optional<std::string> manifestURL(const std::string& fileURL) {
  GUri* uri = g_uri_parse(fileURL.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return std::nullopt;
  std::string path = g_uri_get_path(uri);
  path += ".md5";
  GUri* md5 = g_uri_build(G_URI_FLAGS_ENCODED, g_uri_get_scheme(uri), g_uri_get_userinfo(uri), g_uri_get_host(uri),
                          g_uri_get_port(uri), path.c_str(), g_uri_get_query(uri), g_uri_get_fragment(uri));
  char* text = g_uri_to_string(md5);
  std::string out = text;
  g_free(text);
  g_uri_unref(md5);
  g_uri_unref(uri);
  return out;
}

namespace {

timespec wholeSecond(const platform::Date& date) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(std::floor(date.secondsSince1970));
  t.tv_nsec = 0;
  return t;
}

}  // namespace

bool setFileDate(const std::string& path, const platform::Date& date) {
  timespec times[2] = {wholeSecond(date), wholeSecond(date)};
  return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool setFileDate(int fd, const platform::Date& date) {
  timespec times[2] = {wholeSecond(date), wholeSecond(date)};
  return ::futimens(fd, times) == 0;
}

bool fileHasDate(const std::string& path, const platform::Date& date) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  timespec want = wholeSecond(date);
  return st.st_mtim.tv_sec == want.tv_sec && st.st_mtim.tv_nsec == 0;
}

bool syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool makeFolders(const std::string& path) { return g_mkdir_with_parents(path.c_str(), 0755) == 0; }

uint64_t chunkEnd(uint64_t n, uint64_t chunkSize, uint64_t fileSize) {
  if (chunkSize == 0) return 0;
  return n >= (fileSize + chunkSize - 1) / chunkSize ? fileSize : n * chunkSize;
}

std::string joinRecordPath(const std::string& savePath, const std::string& fileName) {
  return platform::format("%@/%@.joined", chunkFolderPath(savePath, fileName), fileName);
}

std::string joinRecordText(const JoinedPrefix& prefix) {
  return platform::format("%llu %llu %lld\n", prefix.chunks, prefix.bytes, prefix.date);
}

std::optional<JoinedPrefix> readJoinRecord(const std::string& savePath, const std::string& fileName) {
  std::string path = joinRecordPath(savePath, fileName);
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[96];
  ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  text[n] = 0;
  JoinedPrefix p;
  unsigned long long chunks = 0, bytes = 0;
  long long date = -1;
  int used = 0;
  if (std::sscanf(text, "%llu %llu %lld\n%n", &chunks, &bytes, &date, &used) != 3 || used != n) return std::nullopt;
  p.chunks = chunks;
  p.bytes = bytes;
  p.date = date;
  return p;
}

JoinedPrefix durableJoinedPrefix(const std::string& savePath, const std::string& fileName, uint64_t chunksExpected,
                                 uint64_t chunkSize, int64_t fileSize) {
  auto record = readJoinRecord(savePath, fileName);
  if (!record || chunkSize == 0 || fileSize <= 0 || record->chunks == 0 || record->chunks > chunksExpected)
    return {};
  uint64_t size = static_cast<uint64_t>(fileSize);
  if (record->bytes != chunkEnd(record->chunks, chunkSize, size)) return {};
  struct stat st {};
  std::string joined = joinedFilePath(savePath, fileName);
  if (::lstat(joined.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) < record->bytes) return {};
  JoinedPrefix prefix = *record;
  for (uint64_t i = 0; i < record->chunks; ++i) {
    if (::lstat(chunkFilePath(savePath, fileName, i).c_str(), &st) == 0) {
      prefix.chunks = i;
      break;
    }
  }
  prefix.bytes = chunkEnd(prefix.chunks, chunkSize, size);
  return prefix;
}

}  // namespace downloadfolder
