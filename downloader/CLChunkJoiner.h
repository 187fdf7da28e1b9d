// The last step of a download: append the chunk files in order into the final
// file, computing its MD5 while copying, then compare the digest with the
// expected ones and report a join result. A download starts its join beside
// the chunk downloads, fed each chunk as it lands on disk in order, so only
// the last chunks are left to join when the download ends.
//
// Reading with the digest and writing run side by side (the join's thread reads
// and digests, a writer thread of the join copies in the kernel). Chunk files
// are deleted in batches, each only once the joined file is synced up to it and
// the join record (CLDownloadFolder.h) says so; a join that finds such a record
// goes on from there, so a crash during the join loses no verified chunk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

#include "downloader/CLDownloadFolder.h"
#include "downloader/CLMD5Data.h"
#include "platform/OperationQueue.h"
#include "platform/Value.h"

// Keys of the join result dictionary (all always present).
inline constexpr const char* kCLChunkJoinerSuccess = "CLChunkJoinerSuccess";
inline constexpr const char* kCLChunkJoinerJoinedFilePath = "CLChunkJoinerJoinedFilePath";
inline constexpr const char* kCLChunkJoinerMD5 = "CLChunkJoinerMD5";
inline constexpr const char* kCLChunkJoinerAltMD5 = "CLChunkJoinerAltMD5";
inline constexpr const char* kCLChunkJoinerResultingHash = "CLChunkJoinerResultingHash";
inline constexpr const char* kCLChunkJoinerJoinedFileSize = "CLChunkJoinerJoinedFileSize";
inline constexpr const char* kCLChunkJoinerErr = "CLChunkJoinerErr";
inline constexpr const char* kCLChunkJoinerLastReadChunk = "CLChunkJoinerLastReadChunk";

// Join errors.
inline constexpr uint32_t kCLChunkJoinerErrNone = 0;
inline constexpr uint32_t kCLChunkJoinerErrSetup = 110;         // no chunk folder, no joined file, no buffer
inline constexpr uint32_t kCLChunkJoinerErrMissingChunk = 111;  // a chunk file cannot be opened
inline constexpr uint32_t kCLChunkJoinerErrRead = 112;
inline constexpr uint32_t kCLChunkJoinerErrWrite = 113;
inline constexpr uint32_t kCLChunkJoinerErrShortWrite = 114;

// What a join that follows the download may join: the chunks before `available`
// are on disk. Set on the main thread, waited for on the join's. The download
// holds the last chunk back until its verification begins, so a join that has
// every chunk is the verification's.
class CLChunkJoinFeed {
 public:
  explicit CLChunkJoinFeed(uint64_t chunks) : mChunks(chunks) {}
  void setAvailable(uint64_t chunks);
  // Wakes the join for good: it stops as if cancelled.
  void stop();
  // Waits until chunk `index` is on disk; false once stopped.
  bool waitFor(uint64_t index);
  // Every chunk has been given to the join.
  bool isComplete();

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  const uint64_t mChunks;
  uint64_t mAvailable = 0;
  bool mStopped = false;
};

class CLChunkJoinerDelegate {
 public:
  virtual ~CLChunkJoinerDelegate() = default;
  // On the main thread, when the join starts.
  virtual void chunkJoinerBegin() = 0;
  // On the join's own thread, after each appended chunk.
  virtual void chunkJoinerProgress(uint64_t index) = 0;
  // On the main thread, with the join result.
  virtual void chunkJoinerComplete(const platform::Dictionary& result) = 0;
  // On the main thread, in place of the result, for a join that follows the
  // download and failed before it was given every chunk.
  virtual void chunkJoinerStoppedEarly(uint32_t) {}
};

class CLChunkJoiner : public platform::Operation, public std::enable_shared_from_this<CLChunkJoiner> {
 public:
  static constexpr size_t kBufferSize = 32768;
  // Chunks appended between two syncs of the joined file.
  static constexpr uint64_t kChunksPerSync = 64;
  // Chunks read ahead of the writer at most (each holds an open file): a
  // batch, so the digest goes on while the writer waits for a sync.
  static constexpr size_t kReadAhead = 64;

  // `md5` is the manifest's digest of the file, `altMD5` the store's checksum;
  // either may be empty.
  static std::shared_ptr<CLChunkJoiner> create(std::string savePath, std::string fileName,
                                               std::optional<platform::Date> modDate, uint64_t chunksExpected,
                                               std::string md5, std::string altMD5,
                                               std::weak_ptr<CLChunkJoinerDelegate> delegate,
                                               uint64_t chunkSize = 0, int64_t fileSize = -1);
  // What create() does; subclasses (test seams) call it on themselves. With the
  // plan's chunk size and the file's size the join can go on from a durable
  // prefix an earlier join left; without them it always starts afresh.
  void configure(std::string savePath, std::string fileName, std::optional<platform::Date> modDate,
                 uint64_t chunksExpected, std::string md5, std::string altMD5,
                 std::weak_ptr<CLChunkJoinerDelegate> delegate, uint64_t chunkSize = 0, int64_t fileSize = -1);
  // Tests sync in smaller batches.
  void setChunksPerSync(uint64_t n) { mChunksPerSync = n ? n : 1; }
  // A join that follows the download: it joins each chunk as soon as the feed
  // says it is on disk, so only the last few are left when the download ends.
  // It does not tell chunkJoinerBegin; the download does, once every chunk is
  // there. `trustedChunks` is how much of an earlier join's durable prefix the
  // resume scan checked and kept; the join goes on after no more than that.
  // Set before the join is queued.
  void followDownload(std::shared_ptr<CLChunkJoinFeed> feed, uint64_t trustedChunks) {
    mFeed = std::move(feed);
    mTrustedChunks = trustedChunks;
  }
  void main() override;

  // The join without the hand-overs: the result, or nothing when cancelled.
  std::optional<platform::Dictionary> join();

 protected:
  CLChunkJoiner() = default;
  // Seams for disk faults that cannot be made with permissions (tests run as root).
  virtual int openOutput(const std::string& path);
  virtual ssize_t writeSome(int fd, const void* bytes, size_t length);
  virtual bool mayCopyFileRange() const { return true; }

 private:
  struct Pipeline;
  uint32_t copyChunk(int in, int out, off_t size, std::vector<uint8_t>& buffer);
  uint32_t writeAll(int out, const uint8_t* bytes, size_t length);
  uint32_t copyByReading(int in, int out, off_t from, std::vector<uint8_t>& buffer);
  void writeChunks(Pipeline& pipe, int out);
  // Syncs the joined file, records `prefix` and then deletes the chunk files
  // below it from `firstUnsynced` on; answers a join error when the sync failed.
  uint32_t makeDurable(int out, const downloadfolder::JoinedPrefix& prefix, uint64_t firstUnsynced);
  void reportProgress(uint64_t index);

  std::string mSavePath;
  std::string mFileName;
  std::optional<platform::Date> mModificationDate;
  uint64_t mChunksExpected = 0;
  std::string mMD5;
  std::string mAltMD5;
  std::weak_ptr<CLChunkJoinerDelegate> mDelegate;
  uint64_t mChunkSize = 0;
  int64_t mFileSize = -1;
  uint64_t mChunksPerSync = kChunksPerSync;
  bool mCopyFileRange = true;
  std::shared_ptr<CLChunkJoinFeed> mFeed;
  uint64_t mTrustedChunks = 0;
  bool mEveryChunkGiven = true;  // when the join ended; set by join()
};
