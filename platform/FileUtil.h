// Small file helpers shared by everything that keeps state on disk.
#pragma once

#include <optional>
#include <string>

#include "platform/Value.h"

namespace platform {

std::optional<Data> readFileBytes(const std::string& path, std::string* error = nullptr);

// Writes the whole file or nothing: a temporary file (in `tempDir` when given,
// which must be on the same disk, else beside the target), fsync, rename, fsync
// of the folder. Readers never see a half-written file.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t length, std::string* error = nullptr,
                         const std::string& tempDir = "");
inline bool writeFileAtomically(const std::string& path, const Data& data, std::string* error = nullptr,
                                const std::string& tempDir = "") {
  return writeFileAtomically(path, data.data(), data.size(), error, tempDir);
}

std::string errnoText(int err);

// Deletes a file or a folder with everything in it, never following symbolic
// links (a link is removed, not what it points to) and never crossing into
// another file system. Folders the user owns but may not write or search (as an
// extracted archive can leave them) are opened up first. Answers whether the
// path is gone afterwards.
bool removeTree(const std::string& path);

// The same for the entry `name` of the open folder `parentFd`; the walk below
// it stays on that entry's file system. platform::removeTreeInside builds its
// confined delete on this.
bool removeEntryAt(int parentFd, const std::string& name);

}  // namespace platform
