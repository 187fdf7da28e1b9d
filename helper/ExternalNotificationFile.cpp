#include "helper/ExternalNotificationFile.h"

#include <glib.h>
#include <sys/stat.h>

#include <filesystem>

#include "helper/HelperSettings.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Workspace.h"

namespace fs = std::filesystem;

namespace {

// Folders of ours are for this user only.
bool makePrivateFolder(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    CLLog("SetupDataForClient: could not create %s: %s", path, g_strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> SetupDataForClient(const platform::Dictionary& dict, const std::string& type) {
  const std::string folder = clientNotificationsFolder();
  const std::string temp = requestFileTemporaryFolder();
  if (!makePrivateFolder(folder) || !makePrivateFolder(temp)) return std::nullopt;
  gchar* unique = g_uuid_string_random();
  std::string path = folder + "/" + CLHelperRequestFileName(type, unique);
  g_free(unique);
  std::error_code ec;
  fs::remove(path, ec);
  std::string error;
  if (!platform::writePropertyListFile(platform::Value(dict), path, platform::PlistFormat::XML, &error, temp)) {
    CLLog("SetupDataForClient: could not write %s: %s", path, error);
    return std::nullopt;
  }
  return path;
}

void launchClient(const std::optional<std::string>& appPath) {
  if (appPath && !appPath->empty()) {
    std::string error;
    if (!platform::Workspace::openApplication(*appPath, &error))
      CLLog("launchClient: could not launch %s: %s", *appPath, error);
  }
  platform::DistributedNotificationCenter::defaultCenter().post(kVNTHelperNotification);
}
