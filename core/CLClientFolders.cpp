#include "core/CLClientFolders.h"

#include "core/CLConfigurationManager.h"
#include "platform/Log.h"
#include "platform/SafePath.h"

namespace {

std::optional<std::string> firstHolding(const std::string& path,
                                        std::initializer_list<std::optional<std::string>> folders) {
  if (path.empty()) return std::nullopt;
  for (const auto& folder : folders)
    if (folder && platform::isPathInside(path, *folder)) return folder;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CLDownloadFolderHolding(const std::string& path) {
  auto config = CLConfigurationManager::defaultManager();
  return firstHolding(path, {config->demosDownloadDirectory(), config->gamesDownloadDirectory()});
}

std::optional<std::string> CLInstallFolderHolding(const std::string& path) {
  auto config = CLConfigurationManager::defaultManager();
  return firstHolding(path, {config->demosInstallDirectory(), config->gamesInstallDirectory()});
}

std::optional<std::string> CLImageFolderPathOf(const std::string& name) {
  if (!platform::isSafeFileNameComponent(name)) return std::nullopt;
  auto folder = CLConfigurationManager::defaultManager()->imageCacheDirectory();
  if (!folder) return std::nullopt;
  return *folder + "/" + name;
}

bool CLRemoveInsideDownloadFolders(const std::string& path) {
  auto folder = CLDownloadFolderHolding(path);
  if (!folder) {
    CLLog("Not deleting %@: it is outside the download folders", path);
    return false;
  }
  return platform::removeTreeInside(path, *folder);
}
