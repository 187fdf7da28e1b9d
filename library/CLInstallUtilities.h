// The image and application operations the install flows share: tests that
// tell which items of an image or folder are skipped, the application test,
// the searches for a game's application (or its several applications, or an
// installer) in a folder, the icon cache of games with several applications and
// the attaching of a disk image.
//
// The game library's lists and the second-generation install queue both call
// them; they keep no state (but for the icon counter in the user defaults) and
// are safe from any thread. The lists and the queue tell the store's own
// applications apart by different rules, so every search takes that rule as a
// predicate.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

namespace CLInstallUtilities {

// The user-defaults integer that numbers cached application icons.
inline constexpr const char* MyGamesUniqueID = "MyGamesUniqueID";

// Whether a name, or a path relative to a searched folder, is that of one of
// the store's own applications. Such items are never installed or taken as a
// game's application. The searches pass the relative path of each item.
using StoreAppTest = std::function<bool(std::string_view nameOrRelativePath)>;

// YES when the text contains "Tamberlin" or "Varnholt", ignoring case.
bool isTamberlin(std::string_view nameOrRelativePath);
// A test that is YES when the text contains each word of `allOf` and at least
// one of `anyOf` (none asked for when `anyOf` is empty), ignoring case.
StoreAppTest storeAppTestWithWords(std::vector<std::string> allOf, std::vector<std::string> anyOf);

// YES for a symbolic link, or a file that starts with the bookmark magic of an
// alias file ("book", four NULs, "mark"); NO for anything else or nothing.
bool isAliasAtPath(const std::string& path);
// The application test of platform::Bundle.
bool isApplicationAtPath(const std::string& path);
// Starts the application's program with no arguments; YES when it started.
// A failure is logged with its reason.
bool launchApplication(const std::string& appPath);
// YES when some "/"-separated component of the path begins with ".".
bool pathComponentBeginsWithDot(std::string_view path);
// The last path component's extension ("" for none), and the component
// without it. A name whose only dot leads it has no extension (".dmg").
std::string extensionOf(const std::string& path);
std::string nameWithoutExtension(const std::string& path);

// Walks the folder in sorted order without following links, leaving out (and
// not entering) items with a component beginning with "." and store
// applications. Without `findAllApps`, answers the first application. With it,
// appends every application, leaving out what lies inside one already found,
// and answers the last. Nothing when there is none.
std::optional<std::string> locateGameAppInFolder(const std::string& folder, std::vector<std::string>* findAllApps,
                                                 const StoreAppTest& isStoreApp);
// The first ".pkg" or ".mpkg" item (any case) of the same walk (store
// applications are not left out of it), else the last application that is not
// a store application; applications are not entered. Nothing when neither.
std::optional<std::string> locateInstallerInFolder(const std::string& folder, const StoreAppTest& isStoreApp);
// One entry per application of the walk, in walk order, applications not
// entered: CLMultiAppTitle (file name without extension), CLMultiAppPath,
// CLMultiAppBundleID and CLMultiAppIcon (cacheImageForGameAtPath), the last two
// left out when the bundle has no identifier or no icon can be made.
platform::Array locateMultipleBinariesInFolder(const std::string& folder, const StoreAppTest& isStoreApp);

// The application's icon (CFBundleIconFile in its Resources folder; ICNS, PNG
// or JPEG) drawn at 50 x 50 and written as TIFF, atomically, to the image cache
// folder as "loc_product_<title>_<n>_I.icns", n the next MyGamesUniqueID.
// Answers that file name, also when the write failed; nothing when the
// application has no icon that loads, or the title cannot be part of a file name.
std::optional<std::string> cacheImageForGameAtPath(const std::string& appPath, const std::string& title);
// Raises MyGamesUniqueID by one, stores and writes it, and answers it; one lock
// for the whole process, so no two icons get the same number.
int64_t nextMyGamesUniqueID();

// Extracts the disk image at a mount point of platform::DiskImage with the
// synchronous task runner; YES exactly when the tool exited with status 0.
bool mountDMG(const std::string& imagePath, const std::string& mountPoint);

}  // namespace CLInstallUtilities
