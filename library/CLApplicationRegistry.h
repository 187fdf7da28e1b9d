// Finding an application by its bundle identifier.
//
// There is no system database of applications here, so the look-up walks the
// folders applications are installed in: the games and demos install folders,
// the user's Applications folder and the local domain's, in that order (the
// search roots). Each folder is walked in sorted order to a bounded depth,
// without following links, without entering hidden items and without entering
// applications; the first application whose CFBundleIdentifier equals the one
// asked for is the answer.
//
// Only these folders are searched on purpose: a game found again this way may
// later be removed with its files, so a copy of the same application that the
// user keeps anywhere else must never be taken for the game.
//
// Callers are rare (playing a moved game, the launch audit, the outside game
// clients), so nothing is cached. Safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace CLApplicationRegistry {

// How deep below a search root an application may lie: "root/a/b/c/X.app" is
// found, one level more is not.
inline constexpr int kSearchDepth = 4;

// The install folders of CLConfigurationManager's shared instance (made when
// missing), then its user and local Applications folders.
std::vector<std::string> standardSearchRoots();
// The roots in use: the ones set, else the standard ones.
std::vector<std::string> searchRoots();
// Replaces the search roots; std::nullopt restores the standard ones.
void setSearchRoots(std::optional<std::vector<std::string>> roots);

// The path of the first application with exactly that bundle identifier below
// the search roots; nothing for an empty identifier or when there is none.
std::optional<std::string> absolutePathForAppBundleWithIdentifier(const std::string& bundleIdentifier);

// Every application with exactly that bundle identifier below `roots` (not the
// search roots: callers looking elsewhere name their own), by the same walk, in
// its order.
std::vector<std::string> allPathsForAppBundlesWithIdentifier(const std::string& bundleIdentifier,
                                                             const std::vector<std::string>& roots);

}  // namespace CLApplicationRegistry
