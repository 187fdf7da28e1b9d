// The largest chunk and the largest file the download engine plans for. Sizes
// come from servers (a probe's length, a manifest's numbers) and are bounded
// before anything is allocated or planned for them: a manifest beyond either
// bound is a bad manifest, a probe size beyond the file bound has no usable
// size. Both are user-defaults settings with these defaults.
#pragma once

#include <cstdint>

inline constexpr const char* kCLDownloadMaxChunkSizeKey = "VNTDownloadMaxChunkSize";
inline constexpr const char* kCLDownloadMaxFileSizeKey = "VNTDownloadMaxFileSize";
inline constexpr uint64_t kCLDownloadDefaultMaxChunkSize = uint64_t{16} << 20;  // 16 MiB
inline constexpr uint64_t kCLDownloadDefaultMaxFileSize = uint64_t{1} << 40;    // 1 TiB

// The settings, or their defaults when unset or not above 0.
uint64_t CLDownloadMaxChunkSize();
uint64_t CLDownloadMaxFileSize();
