#include "downloader/CLChunkJoiner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "downloader/CLDownloadFolder.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

std::shared_ptr<CLChunkJoiner> CLChunkJoiner::create(std::string savePath, std::string fileName,
                                                     std::optional<platform::Date> modDate, uint64_t chunksExpected,
                                                     std::string md5, std::string altMD5,
                                                     std::weak_ptr<CLChunkJoinerDelegate> delegate) {
  std::shared_ptr<CLChunkJoiner> j(new CLChunkJoiner);
  j->configure(std::move(savePath), std::move(fileName), modDate, chunksExpected, std::move(md5), std::move(altMD5),
               std::move(delegate));
  return j;
}

void CLChunkJoiner::configure(std::string savePath, std::string fileName, std::optional<platform::Date> modDate,
                              uint64_t chunksExpected, std::string md5, std::string altMD5,
                              std::weak_ptr<CLChunkJoinerDelegate> delegate) {
  CL_ASSERT(!savePath.empty() && !fileName.empty());
  mSavePath = std::move(savePath);
  mFileName = std::move(fileName);
  mModificationDate = modDate;
  mChunksExpected = chunksExpected;
  mMD5 = std::move(md5);
  mAltMD5 = std::move(altMD5);
  mDelegate = std::move(delegate);
}

int CLChunkJoiner::openOutput(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

ssize_t CLChunkJoiner::writeSome(int fd, const void* bytes, size_t length) { return ::write(fd, bytes, length); }

uint32_t CLChunkJoiner::writeAll(int out, const uint8_t* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = writeSome(out, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kCLChunkJoinerErrWrite;
    if (n == 0) return kCLChunkJoinerErrShortWrite;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return kCLChunkJoinerErrNone;
}

// One pass through the buffer: read, digest (when asked), write.
uint32_t CLChunkJoiner::copyByReading(int in, int out, off_t from, std::vector<uint8_t>& buffer, CLMD5Context* md5) {
  off_t offset = from;
  for (;;) {
    ssize_t n = ::pread(in, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kCLChunkJoinerErrRead;
    if (n == 0) return kCLChunkJoinerErrNone;
    if (md5) md5->update(buffer.data(), static_cast<size_t>(n));
    if (uint32_t e = writeAll(out, buffer.data(), static_cast<size_t>(n))) return e;
    offset += n;
  }
}

uint32_t CLChunkJoiner::appendChunk(int in, int out, CLMD5Context& md5, std::vector<uint8_t>& buffer) {
  if (!mCopyFileRange || !mayCopyFileRange()) return copyByReading(in, out, 0, buffer, &md5);
  // The digest needs the bytes in memory anyway; the copy itself is left to the
  // kernel, which can share blocks on file systems that allow it.
  off_t size = 0;
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kCLChunkJoinerErrRead;
    if (n == 0) break;
    md5.update(buffer.data(), static_cast<size_t>(n));
    size += n;
  }
  off_t offset = 0;
  while (offset < size) {
    ssize_t n = ::copy_file_range(in, &offset, out, nullptr, static_cast<size_t>(size - offset), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      mCopyFileRange = false;
      return copyByReading(in, out, offset, buffer, nullptr);
    }
    if (n < 0) return kCLChunkJoinerErrWrite;
    if (n == 0) return kCLChunkJoinerErrShortWrite;  // the chunk ended before the bytes we digested
  }
  return kCLChunkJoinerErrNone;
}

std::optional<platform::Dictionary> CLChunkJoiner::join() {
  uint32_t err = kCLChunkJoinerErrNone;
  int32_t lastReadChunk = -1;
  std::string joinedPath;
  std::string hash;
  uint64_t joinedSize = 0;
  bool success = false;
  bool cancelled = false;

  std::string folder = downloadfolder::chunkFolderPath(mSavePath, mFileName);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    err = kCLChunkJoinerErrSetup;
  } else {
    joinedPath = downloadfolder::joinedFilePath(mSavePath, mFileName);
    // "Replacing any file of that name": a link there is replaced, not followed.
    if (::lstat(joinedPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(joinedPath.c_str());
    int out = openOutput(joinedPath);
    if (out < 0) {
      err = kCLChunkJoinerErrSetup;
    } else {
      std::vector<uint8_t> buffer(kBufferSize);
      CLMD5Context md5;
      for (uint64_t i = 0; i < mChunksExpected; ++i) {
        if (isCancelled()) {
          cancelled = true;
          break;
        }
        lastReadChunk = static_cast<int32_t>(i);
        std::string chunkPath = downloadfolder::chunkFilePath(mSavePath, mFileName, i);
        int in = ::open(chunkPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        // A missing chunk would leave a hole in the file: stop, and keep the
        // remaining chunks so that only the missing ones are fetched again.
        if (in < 0) {
          err = kCLChunkJoinerErrMissingChunk;
          break;
        }
        err = appendChunk(in, out, md5, buffer);
        ::close(in);
        if (err) break;
        ::unlink(chunkPath.c_str());
        if (auto d = mDelegate.lock()) {
          d->chunkJoinerProgress(i);
          // The delegate lives on the main thread; let our hold on it go there.
          platform::postToMain([d = std::move(d)] {});
        }
      }
      bool joinedAll = !err && !cancelled && mChunksExpected > 0;
      if (joinedAll) {
        if (mModificationDate) downloadfolder::setFileDate(out, *mModificationDate);
        if (::fdatasync(out) != 0) err = kCLChunkJoinerErrWrite;
      }
      if (::fstat(out, &st) == 0) joinedSize = static_cast<uint64_t>(st.st_size);
      if (::close(out) != 0 && !err) err = kCLChunkJoinerErrWrite;
      joinedAll = joinedAll && !err;

      if (joinedAll) {
        auto digest = md5.finish();
        hash = digestAsString(digest.data());
        // The store's checksum comes over the store's own connection; a manifest
        // from the file's host does not overrule it.
        success = (mMD5.empty() || mMD5 == hash) && (mAltMD5.empty() || mAltMD5 == hash);
        if (!success) ::unlink(joinedPath.c_str());
        platform::removeTree(folder);
      } else {
        ::unlink(joinedPath.c_str());
        joinedSize = 0;
        // After a short write nothing in the folder is trusted any more.
        if (err == kCLChunkJoinerErrShortWrite) platform::removeTree(folder);
      }
    }
  }
  if (err) CLLog("%@: join failed with error %u at chunk %d", mFileName, err, lastReadChunk);
  if (cancelled) return std::nullopt;

  platform::Dictionary result;
  result.set(kCLChunkJoinerSuccess, success);
  result.set(kCLChunkJoinerJoinedFilePath, joinedPath);
  result.set(kCLChunkJoinerMD5, mMD5);
  result.set(kCLChunkJoinerAltMD5, mAltMD5);
  result.set(kCLChunkJoinerResultingHash, hash);
  result.set(kCLChunkJoinerJoinedFileSize, joinedSize);
  result.set(kCLChunkJoinerErr, err);
  result.set(kCLChunkJoinerLastReadChunk, lastReadChunk);
  return result;
}

void CLChunkJoiner::main() {
  auto self = shared_from_this();
  platform::postToMain([self] {
    if (self->isCancelled()) return;
    if (auto d = self->mDelegate.lock()) d->chunkJoinerBegin();
  });
  std::optional<platform::Dictionary> result;
  // A join that throws ends as a failed join, so the download still ends.
  if (!platform::logExceptions("CLChunkJoiner", [&] { result = join(); })) {
    result = platform::Dictionary{{kCLChunkJoinerSuccess, false}, {kCLChunkJoinerMD5, mMD5},
                                  {kCLChunkJoinerAltMD5, mAltMD5}, {kCLChunkJoinerErr, kCLChunkJoinerErrSetup}};
  }
  if (!result || isCancelled()) return;
  platform::postToMain([self, result = std::move(*result)] {
    if (self->isCancelled()) return;
    if (auto d = self->mDelegate.lock()) d->chunkJoinerComplete(result);
  });
}
