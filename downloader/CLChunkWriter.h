// Writes one arrived chunk (or the manifest copy) into the chunk folder, on the
// download's operation queue, and reports back on the main thread. Given the
// manifest's digest of the chunk, it checks the chunk off the main thread, so
// the main thread never digests chunk data; a chunk that does not match is
// removed again before it is synced, and is never reported as written.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "downloader/CLDownloadChunk.h"
#include "platform/OperationQueue.h"
#include "platform/Value.h"

class CLChunkWriterDelegate {
 public:
  virtual ~CLChunkWriterDelegate() = default;
  // On the main thread. A chunk without a number is the manifest copy.
  virtual void chunkWriterComplete(bool success, const std::shared_ptr<CLDownloadChunk>& chunk) = 0;
  // On the main thread, before the end of a numbered chunk's write: its bytes
  // are in its file and out of memory; the sync and the check are still to come.
  virtual void chunkWriterStored(const std::shared_ptr<CLDownloadChunk>&) {}
  // On the main thread, in place of chunkWriterComplete: the chunk's data did
  // not match the digest it was given and its file is gone.
  virtual void chunkWriterChecksumFailed(const std::shared_ptr<CLDownloadChunk>&) {}
};

class CLChunkWriter : public platform::Operation, public std::enable_shared_from_this<CLChunkWriter> {
 public:
  static std::shared_ptr<CLChunkWriter> create(std::shared_ptr<CLDownloadChunk> chunk, std::string savePath,
                                               std::string fileName, std::optional<platform::Date> modDate,
                                               std::weak_ptr<CLChunkWriterDelegate> delegate,
                                               std::string expectedMD5 = "");
  void main() override;

  // The desktop shows a chunk folder as a folder; there is no bundle flag to set.
  static bool setBundleBit(bool flag, const std::string& path);

  // Writes `length` bytes to `path` in place and makes them durable (fdatasync,
  // then the folder's entry) before answering true; then stamps the date, whose
  // failure does not change the answer.
  static bool writeFileDurably(const std::string& path, const void* bytes, size_t length,
                               const std::optional<platform::Date>& date);

  // Tests stand in for the disk: the function is called on the writer's thread
  // in place of the write and answers whether it worked. Empty restores the disk.
  using WriteFunction = std::function<bool(const CLChunkWriter& writer, const std::string& path)>;
  static void setWriteFunctionForTesting(WriteFunction write);

  const std::shared_ptr<CLDownloadChunk>& chunk() const { return mChunk; }
  const std::string& _mSavePath() const { return mSavePath; }
  const std::string& _mFileName() const { return mFileName; }

 private:
  enum class Outcome { Written, Failed, Mismatch };
  static constexpr size_t kDigestReadSize = 65536;
  CLChunkWriter() = default;
  Outcome writeChunkFile(const std::string& path);
  void reportStored();
  std::shared_ptr<CLDownloadChunk> mChunk;
  std::string mSavePath;
  std::string mFileName;
  std::optional<platform::Date> mModificationDate;
  std::weak_ptr<CLChunkWriterDelegate> mDelegate;
  std::string mExpectedMD5;  // digest text the data must have; empty: no check
};
