#include "downloader/CLChunkJoiner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "downloader/CLChunkWriter.h"
#include "downloader/CLDownloadFolder.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

void CLChunkJoinFeed::setAvailable(uint64_t chunks) {
  std::lock_guard lock(mMutex);
  if (chunks <= mAvailable) return;
  mAvailable = chunks;
  mChanged.notify_all();
}

void CLChunkJoinFeed::stop() {
  std::lock_guard lock(mMutex);
  mStopped = true;
  mChanged.notify_all();
}

bool CLChunkJoinFeed::isComplete() {
  std::lock_guard lock(mMutex);
  return mAvailable >= mChunks;
}

bool CLChunkJoinFeed::waitFor(uint64_t index) {
  std::unique_lock lock(mMutex);
  mChanged.wait(lock, [&] { return mStopped || index < mAvailable; });
  return !mStopped;
}

std::shared_ptr<CLChunkJoiner> CLChunkJoiner::create(std::string savePath, std::string fileName,
                                                     std::optional<platform::Date> modDate, uint64_t chunksExpected,
                                                     std::string md5, std::string altMD5,
                                                     std::weak_ptr<CLChunkJoinerDelegate> delegate, uint64_t chunkSize,
                                                     int64_t fileSize) {
  std::shared_ptr<CLChunkJoiner> j(new CLChunkJoiner);
  j->configure(std::move(savePath), std::move(fileName), modDate, chunksExpected, std::move(md5), std::move(altMD5),
               std::move(delegate), chunkSize, fileSize);
  return j;
}

void CLChunkJoiner::configure(std::string savePath, std::string fileName, std::optional<platform::Date> modDate,
                              uint64_t chunksExpected, std::string md5, std::string altMD5,
                              std::weak_ptr<CLChunkJoinerDelegate> delegate, uint64_t chunkSize, int64_t fileSize) {
  CL_ASSERT(!savePath.empty() && !fileName.empty());
  mSavePath = std::move(savePath);
  mFileName = std::move(fileName);
  mModificationDate = modDate;
  mChunksExpected = chunksExpected;
  mMD5 = std::move(md5);
  mAltMD5 = std::move(altMD5);
  mDelegate = std::move(delegate);
  mChunkSize = chunkSize;
  mFileSize = fileSize;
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

uint32_t CLChunkJoiner::copyByReading(int in, int out, off_t from, std::vector<uint8_t>& buffer) {
  off_t offset = from;
  for (;;) {
    ssize_t n = ::pread(in, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kCLChunkJoinerErrRead;
    if (n == 0) return kCLChunkJoinerErrNone;
    if (uint32_t e = writeAll(out, buffer.data(), static_cast<size_t>(n))) return e;
    offset += n;
  }
}

uint32_t CLChunkJoiner::copyChunk(int in, int out, off_t size, std::vector<uint8_t>& buffer) {
  if (!mCopyFileRange || !mayCopyFileRange()) return copyByReading(in, out, 0, buffer);
  // The kernel copies (and can share blocks on file systems that allow it);
  // the digest has read the same bytes on the join's own thread.
  off_t offset = 0;
  while (offset < size) {
    ssize_t n = ::copy_file_range(in, &offset, out, nullptr, static_cast<size_t>(size - offset), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      mCopyFileRange = false;
      return copyByReading(in, out, offset, buffer);
    }
    if (n < 0) return kCLChunkJoinerErrWrite;
    if (n == 0) return kCLChunkJoinerErrShortWrite;  // the chunk ended before the bytes we digested
  }
  return kCLChunkJoinerErrNone;
}

void CLChunkJoiner::reportProgress(uint64_t index) {
  if (auto d = mDelegate.lock()) {
    d->chunkJoinerProgress(index);
    // The delegate lives on the main thread; let our hold on it go there.
    platform::postToMain([d = std::move(d)] {});
  }
}

namespace {

// Replaces the join record in one step, so a crash leaves the old record or
// the new one, never half of one.
bool writeJoinRecord(const std::string& savePath, const std::string& fileName,
                     const downloadfolder::JoinedPrefix& prefix) {
  std::string path = downloadfolder::joinRecordPath(savePath, fileName);
  std::string temporary = path + ".new";
  std::string text = downloadfolder::joinRecordText(prefix);
  if (!CLChunkWriter::writeFileDurably(temporary, text.data(), text.size(), std::nullopt)) return false;
  return ::rename(temporary.c_str(), path.c_str()) == 0 &&
         downloadfolder::syncFolder(downloadfolder::chunkFolderPath(savePath, fileName));
}

int64_t recordDate(const std::optional<platform::Date>& date) {
  return date ? static_cast<int64_t>(std::floor(date->secondsSince1970)) : -1;
}

}  // namespace

uint32_t CLChunkJoiner::makeDurable(int out, const downloadfolder::JoinedPrefix& prefix, uint64_t firstUnsynced) {
  if (::fdatasync(out) != 0) return kCLChunkJoinerErrWrite;
  // Without the record the chunk files are the only durable copy: they stay.
  if (!writeJoinRecord(mSavePath, mFileName, prefix)) {
    CLLog("%@: the join could not record its progress; the chunk files stay", mFileName);
    return kCLChunkJoinerErrNone;
  }
  for (uint64_t i = firstUnsynced; i < prefix.chunks; ++i)
    ::unlink(downloadfolder::chunkFilePath(mSavePath, mFileName, i).c_str());
  return kCLChunkJoinerErrNone;
}

// Chunks read and digested, waiting for the writer; and what the writer did.
struct CLChunkJoiner::Pipeline {
  struct Piece {
    uint64_t index;
    int fd;
    off_t size;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Piece> pieces;
  bool closed = false;
  uint32_t writeErr = kCLChunkJoinerErrNone;
  int64_t failedChunk = -1;
  // The writer's own, read once it has ended.
  downloadfolder::JoinedPrefix durable;  // what the last record says
  uint64_t unsyncedFrom = 0;             // the first chunk whose file is still there
  uint64_t bytes = 0;                    // bytes in the joined file

  // Hands a chunk to the writer; false (and the file closed) once it has failed.
  bool push(Piece piece) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return pieces.size() < kReadAhead || writeErr; });
    if (writeErr) {
      ::close(piece.fd);
      return false;
    }
    pieces.push_back(piece);
    changed.notify_all();
    return true;
  }
  bool failed() {
    std::lock_guard lock(mutex);
    return writeErr != kCLChunkJoinerErrNone;
  }
  void fail(uint32_t err, uint64_t index) {
    std::lock_guard lock(mutex);
    writeErr = err;
    failedChunk = static_cast<int64_t>(index);
    changed.notify_all();
  }
};

void CLChunkJoiner::writeChunks(Pipeline& pipe, int out) {
  std::vector<uint8_t> buffer(kBufferSize);
  pipe.bytes = pipe.durable.bytes;
  for (;;) {
    Pipeline::Piece piece{};
    {
      std::unique_lock lock(pipe.mutex);
      pipe.changed.wait(lock, [&] { return !pipe.pieces.empty() || pipe.closed; });
      if (pipe.pieces.empty()) return;
      piece = pipe.pieces.front();
      pipe.pieces.pop_front();
      pipe.changed.notify_all();
    }
    if (pipe.failed() || isCancelled()) {
      ::close(piece.fd);
      continue;
    }
    uint32_t err = copyChunk(piece.fd, out, piece.size, buffer);
    ::close(piece.fd);
    if (!err) {
      // Writeback starts now, so the batch's sync finds little left to do.
      ::sync_file_range(out, static_cast<off_t>(pipe.bytes), piece.size, SYNC_FILE_RANGE_WRITE);
      pipe.bytes += static_cast<uint64_t>(piece.size);
      reportProgress(piece.index);
      uint64_t appended = piece.index + 1;
      // The last batch is made durable with the whole file, after the loop.
      if (appended - pipe.unsyncedFrom >= mChunksPerSync && appended < mChunksExpected) {
        downloadfolder::JoinedPrefix prefix{appended, pipe.bytes, recordDate(mModificationDate)};
        err = makeDurable(out, prefix, pipe.unsyncedFrom);
        if (!err) {
          pipe.durable = prefix;
          pipe.unsyncedFrom = appended;
        }
      }
    }
    if (err) pipe.fail(err, piece.index);
  }
}

std::optional<platform::Dictionary> CLChunkJoiner::join() {
  uint32_t err = kCLChunkJoinerErrNone;
  int32_t lastReadChunk = -1;
  std::string joinedPath;
  std::string hash;
  uint64_t joinedSize = 0;
  bool success = false;
  bool cancelled = false;

  // A join that follows the download starts once there is a chunk for it (and
  // with it the chunk folder).
  if (mFeed && !mFeed->waitFor(0)) return std::nullopt;
  std::string folder = downloadfolder::chunkFolderPath(mSavePath, mFileName);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    err = kCLChunkJoinerErrSetup;
  } else {
    joinedPath = downloadfolder::joinedFilePath(mSavePath, mFileName);
    downloadfolder::JoinedPrefix prefix;
    if (mChunkSize > 0 && mFileSize > 0)
      prefix = downloadfolder::durableJoinedPrefix(mSavePath, mFileName, mChunksExpected, mChunkSize, mFileSize);
    // A part the scan did not trust (a damaged chunk in it) is fetched again and
    // joined after what the scan kept.
    bool capped = mFeed && prefix.chunks > mTrustedChunks;
    if (capped) {
      uint64_t fileSize = static_cast<uint64_t>(mFileSize);
      prefix = mTrustedChunks == 0 ? downloadfolder::JoinedPrefix{}
                                   : downloadfolder::JoinedPrefix{mTrustedChunks,
                                                                  downloadfolder::chunkEnd(mTrustedChunks, mChunkSize,
                                                                                           fileSize),
                                                                  prefix.date};
    }
    int out = -1;
    if (prefix.chunks > 0) {
      // Go on after the durable prefix; anything written after it is cut off.
      out = ::open(joinedPath.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
      if (out >= 0 && (::ftruncate(out, static_cast<off_t>(prefix.bytes)) != 0 ||
                       ::lseek(out, static_cast<off_t>(prefix.bytes), SEEK_SET) < 0)) {
        ::close(out);
        out = -1;
      }
      // The record says no more than the file now holds; one that cannot be
      // rewritten goes, so it is never taken for more.
      if (out >= 0 && capped && !writeJoinRecord(mSavePath, mFileName, prefix)) {
        ::unlink(downloadfolder::joinRecordPath(mSavePath, mFileName).c_str());
        ::close(out);
        out = -1;
      }
    } else {
      // A record that does not fit goes before the joined file is started again,
      // so it can never be taken for the new file's.
      if (::unlink(downloadfolder::joinRecordPath(mSavePath, mFileName).c_str()) == 0) downloadfolder::syncFolder(folder);
      // "Replacing any file of that name": a link there is replaced, not followed.
      if (::lstat(joinedPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(joinedPath.c_str());
      out = openOutput(joinedPath);
    }
    if (out < 0) {
      err = kCLChunkJoinerErrSetup;
    } else {
      std::vector<uint8_t> buffer(kBufferSize);
      CLMD5Context md5;
      // The durable prefix is read back for the digest: the check covers the
      // whole file whichever run wrote it.
      if (prefix.chunks > 0) {
        int in = ::open(joinedPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        uint64_t fileSize = static_cast<uint64_t>(mFileSize);
        for (uint64_t i = 0; i < prefix.chunks && !err; ++i) {
          lastReadChunk = static_cast<int32_t>(i);
          uint64_t from = downloadfolder::chunkEnd(i, mChunkSize, fileSize);
          uint64_t length = downloadfolder::chunkEnd(i + 1, mChunkSize, fileSize) - from;
          auto read = in < 0 ? std::nullopt : CLMD5UpdateFromFile(md5, in, from, length, buffer);
          if (!read || *read != length)
            err = kCLChunkJoinerErrRead;
          else
            reportProgress(i);
        }
        if (in >= 0) ::close(in);
        // A joined file that cannot be read back is no prefix to keep.
        if (err) {
          prefix = {};
          ::unlink(downloadfolder::joinRecordPath(mSavePath, mFileName).c_str());
        }
      }
      Pipeline pipe;
      pipe.durable = prefix;
      pipe.unsyncedFrom = prefix.chunks;
      pipe.bytes = prefix.bytes;
      if (!err) {
        std::thread writer([this, &pipe, out] {
          if (!platform::logExceptions("CLChunkJoiner writer", [&] { writeChunks(pipe, out); }))
            pipe.fail(kCLChunkJoinerErrWrite, 0);
        });
        for (uint64_t i = prefix.chunks; i < mChunksExpected; ++i) {
          if (isCancelled()) {
            cancelled = true;
            break;
          }
          if (pipe.failed()) break;
          if (mFeed && !mFeed->waitFor(i)) {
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
          auto read = CLMD5UpdateFromFile(md5, in, 0, UINT64_MAX, buffer);
          if (!read) {
            ::close(in);
            err = kCLChunkJoinerErrRead;
            break;
          }
          if (!pipe.push({i, in, static_cast<off_t>(*read)})) break;
        }
        {
          std::lock_guard lock(pipe.mutex);
          pipe.closed = true;
          pipe.changed.notify_all();
        }
        writer.join();
        // The writer is behind the reader: its failure is the earlier one.
        if (pipe.writeErr) {
          err = pipe.writeErr;
          lastReadChunk = static_cast<int32_t>(pipe.failedChunk);
        }
        if (isCancelled()) cancelled = true;
      }
      // A join that follows the download ends only once it has been given every
      // chunk (a paused download may have them all on disk already).
      if (mFeed && !err && !cancelled && mChunksExpected > 0 && !mFeed->waitFor(mChunksExpected - 1))
        cancelled = true;
      mEveryChunkGiven = !mFeed || mFeed->isComplete();
      bool joinedAll = !err && !cancelled && mChunksExpected > 0;
      if (joinedAll) {
        if (mModificationDate) downloadfolder::setFileDate(out, *mModificationDate);
        // The one sync of the last batch, and the record that the whole file is there.
        err = makeDurable(out, {mChunksExpected, pipe.bytes, recordDate(mModificationDate)}, pipe.unsyncedFrom);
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
        joinedSize = 0;
        // A join that follows the download leaves the chunks to their download
        // until it has them all; the verification's join clears them.
        if (err == kCLChunkJoinerErrShortWrite && mEveryChunkGiven) {
          // After a short write nothing in the folder is trusted any more.
          ::unlink(joinedPath.c_str());
          platform::removeTree(folder);
        } else if (pipe.durable.chunks > 0) {
          // What is durable stays, with its record, for the next attempt.
          if (::truncate(joinedPath.c_str(), static_cast<off_t>(pipe.durable.bytes)) != 0) ::unlink(joinedPath.c_str());
        } else {
          ::unlink(joinedPath.c_str());
        }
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
  if (!mFeed) {
    platform::postToMain([self] {
      if (self->isCancelled()) return;
      if (auto d = self->mDelegate.lock()) d->chunkJoinerBegin();
    });
  }
  std::optional<platform::Dictionary> result;
  // A join that throws ends as a failed join, so the download still ends.
  if (!platform::logExceptions("CLChunkJoiner", [&] { result = join(); })) {
    result = platform::Dictionary{{kCLChunkJoinerSuccess, false}, {kCLChunkJoinerMD5, mMD5},
                                  {kCLChunkJoinerAltMD5, mAltMD5}, {kCLChunkJoinerErr, kCLChunkJoinerErrSetup}};
  }
  if (!result || isCancelled()) return;
  if (!mEveryChunkGiven) {
    uint32_t err = static_cast<uint32_t>(result->get(kCLChunkJoinerErr).toInt());
    platform::postToMain([self, err] {
      if (self->isCancelled()) return;
      if (auto d = self->mDelegate.lock()) d->chunkJoinerStoppedEarly(err);
    });
    return;
  }
  platform::postToMain([self, result = std::move(*result)] {
    if (self->isCancelled()) return;
    if (auto d = self->mDelegate.lock()) d->chunkJoinerComplete(result);
  });
}
