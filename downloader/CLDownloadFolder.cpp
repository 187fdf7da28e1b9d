#include "downloader/CLDownloadFolder.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

bool makeFolders(const std::string& path) { return g_mkdir_with_parents(path.c_str(), 0755) == 0; }

}  // namespace downloadfolder
