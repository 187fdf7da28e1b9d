// One byte range of a download, fetched with a ranged GET and retried on its own
// until a body of exactly the right bytes arrives or the tries run out. It
// survives pause and resume by keeping the bytes it already has, and reports its
// end exactly once. The manifest is fetched the same way, as a range without a
// chunk number.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/DownloadSession.h"
#include "platform/Timers.h"
#include "platform/URLError.h"
#include "platform/Value.h"

class CLDownloadChunk;

class CLDownloadChunkDelegate {
 public:
  virtual ~CLDownloadChunkDelegate() = default;
  // Bytes of a block that just arrived (or taken back, when negative).
  virtual void chunkUpdateProgress(int64_t delta) = 0;
  // The end: no error on success, else the last error.
  virtual void chunkDownloadComplete(const std::shared_ptr<CLDownloadChunk>& chunk,
                                     const std::optional<platform::Error>& error) = 0;
  // The chunk has begun its wait before a retry; its connection is free meanwhile.
  virtual void chunkWaitingToRetry(const std::shared_ptr<CLDownloadChunk>&) {}
  // The wait is over: may the chunk connect now? When not, it stays ready
  // until retryNow() is called.
  virtual bool chunkMayRetry(const std::shared_ptr<CLDownloadChunk>&) { return true; }
};

inline constexpr const char* kCLDownloadChunkErrorDomain = "CLDownloadChunk";
// 200 without a length, or a whole-file 200 to a request for a later part: the
// server does not deliver partial content.
inline constexpr int kCLDownloadChunkErrNoPartialContent = 103;
// No acceptable body on the last try.
inline constexpr int kCLDownloadChunkErrNoAcceptableBody = 105;

class CLDownloadChunk : public std::enable_shared_from_this<CLDownloadChunk> {
 public:
  static constexpr uint64_t kDefaultChunkSize = 1048576;
  static constexpr uint16_t kMaxTries = 60;
  static constexpr uint16_t kTriesAfter404 = 10;
  static constexpr double kRetryDelay = 15.0;

  // A chunk request that has already sent its first attempt. `chunkSize` 0 means
  // 1 MiB; `number` is empty for the manifest. When the file's size is known
  // (`fileSize` >= 0), the body must also end where the file or the range ends.
  static std::shared_ptr<CLDownloadChunk> create(const std::string& url, uint64_t startByte, uint64_t chunkSize,
                                                 std::optional<uint64_t> number, bool finalChunk,
                                                 std::weak_ptr<CLDownloadChunkDelegate> delegate,
                                                 int64_t fileSize = -1);
  ~CLDownloadChunk();
  CLDownloadChunk(const CLDownloadChunk&) = delete;
  CLDownloadChunk& operator=(const CLDownloadChunk&) = delete;

  // After the end: the kept resume bytes followed by the last attempt's body.
  const platform::Data& data() const { return mData; }
  // How many bytes data() holds, or held before releaseData().
  uint64_t dataLength() const { return mData.empty() ? mReleasedLength : mData.size(); }
  // Lets the bytes go once they are in the chunk's file (on the writer's
  // thread: nothing else touches a chunk that has been handed to its writer).
  void releaseData();
  std::optional<uint64_t> number() const { return mNumber; }
  uint64_t startByte() const { return mStartByte; }
  uint64_t chunkSize() const { return mChunkSize; }
  bool isFinalChunk() const { return mIsFinalChunk; }
  bool isPaused() const { return mPaused; }
  // Between a failed attempt and the next one: the retry delay, or ready and
  // waiting for a connection.
  bool isWaitingToRetry() const { return mRetryTimer != 0 || mReadyToRetry; }
  bool isReadyToRetry() const { return mReadyToRetry; }
  bool hasReported() const { return mCallback; }
  uint16_t triesRemaining() const { return mTriesRemaining; }
  int statusCode() const { return mStatusCode; }
  const std::string& url() const { return mURL; }

  void pause();
  void resume();
  void kill();
  void severConnection();
  // Starts the next attempt of a chunk that is ready to retry.
  void retryNow();

 private:
  CLDownloadChunk() = default;
  void tryToDownload();
  void didReceiveResponse(const platform::HTTPResponse& response);
  void didReceiveData(const uint8_t* bytes, size_t length);
  void didFinishLoading();
  void didFail(const platform::Error& error);
  // Cancels the running attempt and handles it as a body that was not accepted.
  void rejectBody();
  void retryLater();
  void stopRetry();
  void report(const std::optional<platform::Error>& error);
  std::string numText() const;
  uint64_t rangeFirst() const;
  uint64_t rangeLast() const { return mStartByte + mChunkSize - 1; }

  std::string mURL;
  std::shared_ptr<platform::DownloadRequest> mConnection;
  int mStatusCode = 0;
  platform::Data mData;
  uint64_t mReleasedLength = 0;
  bool mHasData = false;  // a buffer exists for the current attempt
  platform::Data mResumeData;
  std::optional<uint64_t> mNumber;
  bool mIsFinalChunk = false;
  std::weak_ptr<CLDownloadChunkDelegate> mDelegate;
  uint64_t mStartByte = 0;
  uint64_t mChunkSize = kDefaultChunkSize;
  int64_t mBytesExpected = -1;
  uint64_t mBytesReceived = 0;
  uint16_t mTriesRemaining = kMaxTries;
  bool mPaused = false;
  bool mCallback = false;

  int64_t mFileSize = -1;
  // The exact body length that completes the current attempt, when its response
  // was usable (right status, right range); -1 otherwise.
  int64_t mBodyWanted = -1;
  uint64_t mAttemptFirst = 0;
  platform::TimerId mRetryTimer = 0;
  bool mReadyToRetry = false;
  std::string mFileLabel;
};
