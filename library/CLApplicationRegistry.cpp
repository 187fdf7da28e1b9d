#include "library/CLApplicationRegistry.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>

#include "core/CLConfigurationManager.h"
#include "library/CLInstallUtilities.h"
#include "platform/Bundle.h"
#include "platform/DirectoryWalk.h"

namespace fs = std::filesystem;
using platform::DirectoryWalkEntry;
using platform::DirectoryWalkStep;

namespace CLApplicationRegistry {

namespace {

std::mutex gRootsLock;
std::optional<std::vector<std::string>> gRoots;

// A root as the walk joins its entries: normalised, no trailing separator.
std::string normalisedRoot(const std::string& root) {
  fs::path p = fs::path(root).lexically_normal();
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p.string();
}

int depthOf(const std::string& relativePath) {
  return 1 + static_cast<int>(std::count(relativePath.begin(), relativePath.end(), '/'));
}

}  // namespace

std::vector<std::string> standardSearchRoots() {
  auto manager = CLConfigurationManager::defaultManager();
  std::vector<std::string> roots;
  if (auto games = manager->gamesInstallDirectory()) roots.push_back(*games);
  if (auto demos = manager->demosInstallDirectory()) roots.push_back(*demos);
  roots.push_back(manager->userApplicationsDirectory());
  roots.push_back(manager->localApplicationsDirectory());
  return roots;
}

std::vector<std::string> searchRoots() {
  {
    std::lock_guard lock(gRootsLock);
    if (gRoots) return *gRoots;
  }
  return standardSearchRoots();
}

void setSearchRoots(std::optional<std::vector<std::string>> roots) {
  std::lock_guard lock(gRootsLock);
  gRoots = std::move(roots);
}

namespace {

// Walks the roots for applications with the identifier, calling `found` with
// each in walk order until it answers false.
void walkForIdentifier(const std::string& bundleIdentifier, const std::vector<std::string>& roots,
                       const std::function<bool(const std::string&)>& found) {
  if (bundleIdentifier.empty()) return;
  // The install folders usually lie inside an Applications folder; what an
  // earlier root covered is not walked again.
  std::vector<std::string> searched;
  bool more = true;
  for (const std::string& given : roots) {
    if (!more) return;
    const std::string root = normalisedRoot(given);
    if (root.empty() || std::find(searched.begin(), searched.end(), root) != searched.end()) continue;
    platform::walkDirectory(root, [&](const DirectoryWalkEntry& e) {
      if (CLInstallUtilities::pathComponentBeginsWithDot(e.relativePath)) return DirectoryWalkStep::SkipDescendants;
      if (!e.isDirectory()) return DirectoryWalkStep::Continue;
      if (std::find(searched.begin(), searched.end(), e.path) != searched.end())
        return DirectoryWalkStep::SkipDescendants;
      if (platform::Bundle::isApplicationAtPath(e.path)) {
        if (platform::Bundle::bundleIdentifierOfBundle(e.path) == bundleIdentifier) {
          more = found(e.path);
          if (!more) return DirectoryWalkStep::Stop;
        }
        return DirectoryWalkStep::SkipDescendants;
      }
      return depthOf(e.relativePath) < kSearchDepth ? DirectoryWalkStep::Continue : DirectoryWalkStep::SkipDescendants;
    });
    searched.push_back(root);
  }
}

}  // namespace

std::optional<std::string> absolutePathForAppBundleWithIdentifier(const std::string& bundleIdentifier) {
  std::optional<std::string> first;
  walkForIdentifier(bundleIdentifier, searchRoots(), [&](const std::string& path) {
    first = path;
    return false;
  });
  return first;
}

std::vector<std::string> allPathsForAppBundlesWithIdentifier(const std::string& bundleIdentifier,
                                                             const std::vector<std::string>& roots) {
  std::vector<std::string> all;
  walkForIdentifier(bundleIdentifier, roots, [&](const std::string& path) {
    all.push_back(path);
    return true;
  });
  return all;
}

}  // namespace CLApplicationRegistry
