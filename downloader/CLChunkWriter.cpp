#include "downloader/CLChunkWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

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

namespace {

int openTruncated(const std::string& path, int access = O_WRONLY) {
  return ::open(path.c_str(), access | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

bool writeAll(int fd, const void* bytes, size_t length) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (length > 0) {
    ssize_t n = ::write(fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool CLChunkWriter::writeFileDurably(const std::string& path, const void* bytes, size_t length,
                                     const std::optional<platform::Date>& date) {
  int fd = openTruncated(path);
  if (fd < 0) return false;
  // A chunk counts as done only once its bytes would survive a crash.
  bool ok = writeAll(fd, bytes, length) && ::fdatasync(fd) == 0;
  if (ok && date) downloadfolder::setFileDate(fd, *date);
  if (::close(fd) != 0) ok = false;
  return ok && syncFolderOf(path);
}

void CLChunkWriter::reportStored() {
  auto self = shared_from_this();
  auto chunk = mChunk;
  platform::postToMain([self, chunk] {
    if (self->isCancelled()) return;
    if (auto d = self->mDelegate.lock()) d->chunkWriterStored(chunk);
  });
}

CLChunkWriter::Outcome CLChunkWriter::writeChunkFile(const std::string& path) {
  int fd = openTruncated(path, O_RDWR);  // read back for the digest
  if (fd < 0) return Outcome::Failed;
  // The bytes go to the file first: from there they outlive the process (a
  // client killed now finds the chunk on its next start, where the resume scan
  // checks it again), and the chunk's memory goes at once. The digest is then
  // taken of what the file holds, while the disk starts writing it.
  uint64_t length = mChunk->data().size();
  bool ok = writeAll(fd, mChunk->data().data(), length);
  mChunk->releaseData();
  reportStored();
  if (ok) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (ok && !mExpectedMD5.empty()) {
    CLMD5Context md5;
    std::vector<uint8_t> buffer(kDigestReadSize);
    auto read = CLMD5UpdateFromFile(md5, fd, 0, length, buffer);
    if (!read || *read != length) {
      ok = false;
    } else if (digestAsString(md5.finish().data()) != mExpectedMD5) {
      ::close(fd);
      ::unlink(path.c_str());
      return Outcome::Mismatch;
    }
  }
  // A chunk counts as done only once its bytes would survive a crash; only
  // then does it get the date by which a scan without a manifest trusts it.
  ok = ok && ::fdatasync(fd) == 0;
  if (ok && mModificationDate) downloadfolder::setFileDate(fd, *mModificationDate);
  if (::close(fd) != 0) ok = false;
  return ok && syncFolderOf(path) ? Outcome::Written : Outcome::Failed;
}

void CLChunkWriter::main() {
  Outcome outcome = Outcome::Failed;
  // A write that throws is a write that failed; the download goes on from there.
  platform::logExceptions("CLChunkWriter", [&] {
    std::string folder = downloadfolder::chunkFolderPath(mSavePath, mFileName);
    if (!downloadfolder::makeFolders(folder)) return;
    setBundleBit(true, folder);
    auto number = mChunk->number();
    std::string target = number ? downloadfolder::chunkFilePath(mSavePath, mFileName, *number)
                                : downloadfolder::manifestCopyPath(mSavePath, mFileName);
    const auto& data = mChunk->data();
    if (auto standIn = writeFunction()) {
      // A stand-in for the disk sees only chunks that match; the bytes are
      // stored once it has answered.
      if (!mExpectedMD5.empty() && MD5HexDigest(data) != mExpectedMD5)
        outcome = Outcome::Mismatch;
      else
        outcome = standIn(*this, target) ? Outcome::Written : Outcome::Failed;
      if (number) reportStored();
    } else if (number) {
      outcome = writeChunkFile(target);
    } else {
      outcome = writeFileDurably(target, data.data(), data.size(), mModificationDate) ? Outcome::Written
                                                                                      : Outcome::Failed;
    }
  });
  // The chunk goes back to the main thread in every case, so it is let go there.
  auto self = shared_from_this();
  auto chunk = mChunk;
  platform::postToMain([self, chunk, outcome] {
    if (self->isCancelled()) return;
    auto d = self->mDelegate.lock();
    if (!d) return;
    if (outcome == Outcome::Mismatch)
      d->chunkWriterChecksumFailed(chunk);
    else
      d->chunkWriterComplete(outcome == Outcome::Written, chunk);
  });
}
