#include "downloader/CLDownloadLimits.h"

#include "platform/UserDefaults.h"

namespace {

uint64_t setting(const char* key, uint64_t fallback) {
  int64_t v = platform::UserDefaults::standardUserDefaults().integerForKey(key);
  return v > 0 ? static_cast<uint64_t>(v) : fallback;
}

}  // namespace

uint64_t CLDownloadMaxChunkSize() { return setting(kCLDownloadMaxChunkSizeKey, kCLDownloadDefaultMaxChunkSize); }

uint64_t CLDownloadMaxFileSize() { return setting(kCLDownloadMaxFileSizeKey, kCLDownloadDefaultMaxFileSize); }
