#include "downloader/CLChunkWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "downloader/CLDownloadFolder.h"
#include "downloader/CLMD5Data.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/ProcessState.h"

std::shared_ptr<CLChunkWriter> CLChunkWriter::create(std::shared_ptr<CLDownloadChunk> chunk, std::string savePath,
                                                     std::string fileName, std::optional<platform::Date> modDate,
                                                     std::weak_ptr<CLChunkWriterDelegate> delegate,
                                                     std::string expectedMD5) {
  CL_ASSERT(chunk && !savePath.empty() && !fileName.empty());
  std::shared_ptr<CLChunkWriter> w(new CLChunkWriter);
  w->mChunk = std::move(chunk);
  w->mSavePath = std::move(savePath);
  w->mFileName = std::move(fileName);
  w->mModificationDate = modDate;
  w->mDelegate = std::move(delegate);
  w->mExpectedMD5 = std::move(expectedMD5);
  return w;
}

bool CLChunkWriter::setBundleBit(bool, const std::string&) { return true; }

namespace {

std::mutex gWriteFunctionMutex;
CLChunkWriter::WriteFunction gWriteFunction;

const platform::ProcessStateReset kReset([] { CLChunkWriter::setWriteFunctionForTesting(nullptr); });

CLChunkWriter::WriteFunction writeFunction() {
  std::lock_guard lock(gWriteFunctionMutex);
  return gWriteFunction;
}

bool syncFolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  return downloadfolder::syncFolder(slash == std::string::npos ? "." : path.substr(0, slash));
}

}  // namespace

void CLChunkWriter::setWriteFunctionForTesting(WriteFunction write) {
  std::lock_guard lock(gWriteFunctionMutex);
  gWriteFunction = std::move(write);
}

bool CLChunkWriter::writeFileDurably(const std::string& path, const void* bytes, size_t length,
                                     const std::optional<platform::Date>& date) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(bytes);
  size_t left = length;
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // A chunk counts as done only once its bytes would survive a crash.
  ok = ok && ::fdatasync(fd) == 0;
  if (ok && date) downloadfolder::setFileDate(fd, *date);
  if (::close(fd) != 0) ok = false;
  return ok && syncFolderOf(path);
}

void CLChunkWriter::main() {
  bool success = false;
  bool matches = true;
  // A write that throws is a write that failed; the download goes on from there.
  platform::logExceptions("CLChunkWriter", [&] {
    if (!mExpectedMD5.empty() && MD5HexDigest(mChunk->data()) != mExpectedMD5) {
      matches = false;
      return;
    }
    std::string folder = downloadfolder::chunkFolderPath(mSavePath, mFileName);
    if (!downloadfolder::makeFolders(folder)) return;
    setBundleBit(true, folder);
    auto number = mChunk->number();
    std::string target = number ? downloadfolder::chunkFilePath(mSavePath, mFileName, *number)
                                : downloadfolder::manifestCopyPath(mSavePath, mFileName);
    const auto& data = mChunk->data();
    if (auto standIn = writeFunction())
      success = standIn(*this, target);
    else
      success = writeFileDurably(target, data.data(), data.size(), mModificationDate);
  });
  // The chunk goes back to the main thread in every case, so it is let go there.
  auto self = shared_from_this();
  auto chunk = mChunk;
  platform::postToMain([self, chunk, success, matches] {
    if (self->isCancelled()) return;
    auto d = self->mDelegate.lock();
    if (!d) return;
    if (matches)
      d->chunkWriterComplete(success, chunk);
    else
      d->chunkWriterChecksumFailed(chunk);
  });
}
