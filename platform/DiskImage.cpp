#include "platform/DiskImage.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform/DirectoryWalk.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace platform {

namespace {

// The client's folder in Application Support, as the rest of the client names it.
constexpr const char* kClientFolder = "VarnholtWeb";
constexpr const char* kVolumesFolder = "Volumes";

std::string newUUIDText() {
  gchar* uuid = g_uuid_string_random();
  gchar* upper = g_ascii_strup(uuid, -1);
  std::string text = upper;
  g_free(upper);
  g_free(uuid);
  return text;
}

bool isUUIDName(const std::string& name) { return name.size() == 36 && g_uuid_string_is_valid(name.c_str()); }

// The mount folder's name when the path is one, else "".
std::string mountPointName(const std::string& path) {
  const std::string prefix = DiskImage::volumesFolderPath() + "/";
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return "";
  std::string name = path.substr(prefix.size());
  return isUUIDName(name) ? name : "";
}

}  // namespace

std::string DiskImage::volumesFolderPath() {
  return dataHome() + "/" + kClientFolder + "/" + kVolumesFolder;
}

std::optional<std::string> DiskImage::volumesFolder() {
  const std::string path = volumesFolderPath();
  const std::string parent = dataHome() + "/" + kClientFolder;
  if (g_mkdir_with_parents(parent.c_str(), 0755) != 0) {
    log("DiskImage: cannot make %@: %@", parent, errnoText(errno));
    return std::nullopt;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    log("DiskImage: cannot make %@: %@", path, errnoText(errno));
    return std::nullopt;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    log("DiskImage: %@ is not a folder of this user", path);
    return std::nullopt;
  }
  // What images hold is nobody else's business until it is installed.
  if ((st.st_mode & 07777) != 0700) ::chmod(path.c_str(), 0700);
  return path;
}

std::string DiskImage::getMountPoint() {
  const std::string folder = volumesFolderPath();
  for (;;) {
    std::string path = folder + "/" + newUUIDText();
    // Whatever cannot be looked up is not there (an attach then fails if the
    // folder is unusable, rather than this search never ending).
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return path;
  }
}

bool DiskImage::isMountPointPath(const std::string& path) { return !mountPointName(path).empty(); }

std::vector<std::string> DiskImage::attachArguments(const std::string& image, const std::string& mountPoint) {
  // Extract with paths, links as links, no alternate streams, nothing printed
  // but errors, and answer every question with yes (7-Zip never asks one then,
  // except for a password).
  return {"x", "-y", "-snl", "-sns-", "-bso0", "-bsp0", "-o" + mountPoint, "--", image};
}

bool DiskImage::attach(const std::string& image, const std::string& mountPoint, const ToolRunner& run) {
  if (!isMountPointPath(mountPoint)) {
    log("DiskImage: refusing to attach at %@: not a mount point", mountPoint);
    return false;
  }
  if (!volumesFolder()) return false;
  if (::mkdir(mountPoint.c_str(), 0700) != 0) {
    log("DiskImage: cannot make the mount point %@: %@", mountPoint, errnoText(errno));
    return false;
  }
  if (run(kToolPath, "/", attachArguments(image, mountPoint))) return true;
  // A failed or partial extraction is no image; leave nothing behind.
  removeTree(mountPoint);
  return false;
}

bool DiskImage::detach(const std::string& mountPoint) {
  if (!isMountPointPath(mountPoint)) {
    log("DiskImage: refusing to detach %@: not a mount point", mountPoint);
    return false;
  }
  std::thread([mountPoint] { removeTree(mountPoint); }).detach();
  return true;
}

bool DiskImage::detachAndWait(const std::string& mountPoint) {
  if (!isMountPointPath(mountPoint)) {
    log("DiskImage: refusing to detach %@: not a mount point", mountPoint);
    return false;
  }
  return removeTree(mountPoint);
}

bool DiskImage::detachBeyondExit(const std::string& mountPoint) {
  if (!isMountPointPath(mountPoint)) {
    log("DiskImage: refusing to detach %@: not a mount point", mountPoint);
    return false;
  }
  // rm removes links, never what they point to, and with --one-file-system it
  // stays on the mount folder's file system, as removeTree does. Spawned
  // without waiting, GLib hands the child to init, so the quit neither waits
  // for it nor cuts it short.
  std::vector<char*> argv{const_cast<char*>(kRemoveToolPath), const_cast<char*>("-rf"),
                          const_cast<char*>("--one-file-system"), const_cast<char*>("--"),
                          const_cast<char*>(mountPoint.c_str()), nullptr};
  GError* err = nullptr;
  if (g_spawn_async("/", argv.data(), nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, nullptr, &err))
    return true;
  log("DiskImage: cannot start the removal of %@: %@", mountPoint, std::string(err ? err->message : "unknown"));
  if (err) g_error_free(err);
  return detach(mountPoint);
}

size_t DiskImage::sweepLeftovers() {
  size_t removed = 0;
  const std::string folder = volumesFolderPath();
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  walkDirectory(folder, [&](const DirectoryWalkEntry& e) {
    if (isUUIDName(e.relativePath)) {
      if (removeTree(e.path))
        ++removed;
      else
        log("DiskImage: cannot remove the leftover mount point %@", e.path);
    }
    return DirectoryWalkStep::SkipDescendants;
  });
  if (removed > 0) log("DiskImage: removed %d leftover mount points", removed);
  return removed;
}

std::optional<DiskImage::FileSystemSizes> DiskImage::fileSystemSizes(const std::string& mountPoint) {
  if (!isMountPointPath(mountPoint)) return std::nullopt;
  struct stat st {};
  if (::lstat(mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  FileSystemSizes sizes;
  walkDirectory(mountPoint, [&](const DirectoryWalkEntry& e) {
    if (S_ISREG(e.status.st_mode)) sizes.size += static_cast<uint64_t>(e.status.st_size);
    return DirectoryWalkStep::Continue;
  });
  return sizes;
}

}  // namespace platform
