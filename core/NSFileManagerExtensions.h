// File operations of the install and download flows: free space, folder size,
// removal that refuses what may not be deleted, and clearing the quarantine mark
// that downloaded files can carry. Safe from any thread. Sizes are byte counts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace NSFileManagerExtensions {

// The extended attribute that marks a downloaded file.
inline constexpr const char* kQuarantineAttribute = "user.com.apple.quarantine";
// removeXAttr's option: act on a symbolic link itself, not on what it names.
inline constexpr int kXAttrNoFollow = 0x0001;

// Free bytes for this user on the volume that holds the path; 0 when unknown.
uint64_t volumeAvailableCapacityAtPath(const std::string& path);
// The same reading, but nothing when it cannot be made, for callers that must
// tell "full" from "unknown" (the install's space test skips an unknown one).
std::optional<uint64_t> readVolumeAvailableCapacityAtPath(const std::string& path);
uint64_t homeDirectoryBytesFree();

// The sum of the sizes of all files below a folder, links not followed; 0 unless
// the path is a folder. A folder that cannot be listed adds nothing; an error in
// the middle of a listing ends it with the sum so far.
uint64_t fastFolderSizeAtPath(const std::string& path);

// NO for an empty path, one that does not exist, or an item the user may not
// delete; otherwise whether removing it (with everything below it, confined to
// the folder that holds it and never following a link: platform::removeTreeInside)
// succeeded.
bool safeRemoveItemAtPath(const std::string& path);
// The same, confined to `root` instead: every folder on the way down from root
// is taken without following a link, and a path outside root is refused.
bool safeRemoveItemAtPath(const std::string& path, const std::string& root);
// Replaces the may-delete test (tests run as root, for whom everything may be
// deleted); null restores the real one.
void setDeletableTestForTesting(std::function<bool(const std::string&)> test);

// 0, or -1 with errno set; EDOM for a path that cannot name a file.
int removeXAttr(const char* name, const std::string& path, int options);

// Removes the quarantine mark from the path and, for a folder, from everything
// below it (sorted by name, links never followed). Failures are ignored.
void releaseFromQuarantine(const std::string& path);

}  // namespace NSFileManagerExtensions
