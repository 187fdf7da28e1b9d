// The resume scan: before any chunk is requested, find the chunk files an earlier
// attempt left in the chunk folder and decide which can be trusted, so that only
// the others are fetched. Chunks that an interrupted join already holds durably
// in the joined file count as found too. Runs on the download's operation queue.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "downloader/CLMD5Data.h"
#include "platform/OperationQueue.h"
#include "platform/Value.h"

class CLChunkVerifierDelegate {
 public:
  virtual ~CLChunkVerifierDelegate() = default;
  // On the main thread: one byte per chunk (kChunkOnDisk or 0), and the bytes found.
  virtual void chunkVerifierComplete(const std::vector<uint8_t>& statusTable, uint64_t bytesFound) = 0;
};

class CLChunkVerifier : public platform::Operation, public std::enable_shared_from_this<CLChunkVerifier> {
 public:
  static constexpr uint8_t kChunkOnDisk = 3;
  static constexpr size_t kReadSize = 32768;

  static std::shared_ptr<CLChunkVerifier> create(std::string savePath, std::string fileName,
                                                 std::optional<platform::Date> modDate, uint64_t chunksExpected,
                                                 uint64_t chunkSize, std::shared_ptr<CLMD5Data> md5Data,
                                                 std::weak_ptr<CLChunkVerifierDelegate> delegate,
                                                 int64_t fileSize = -1);
  void main() override;

  // The scan itself, without the hand-over (also what main() reports).
  std::pair<std::vector<uint8_t>, uint64_t> scan() const;

  // The chunk number a folder entry stands for: exactly "<file>.<n>" with n in
  // canonical decimal (the name the writer and the join use), else nothing.
  static std::optional<uint64_t> chunkNumberForName(const std::string& entryName, const std::string& fileName);

 private:
  CLChunkVerifier() = default;
  std::string mSavePath;
  std::string mFileName;
  std::optional<platform::Date> mModificationDate;
  std::shared_ptr<CLMD5Data> mMD5Data;
  std::weak_ptr<CLChunkVerifierDelegate> mDelegate;
  uint64_t mChunksExpected = 0;
  uint64_t mChunkSize = 0;
  // The file's size, for the length of a shorter last chunk and for the joined
  // file's durable prefix (-1: the manifest's, else unknown).
  int64_t mFileSize = -1;
};
