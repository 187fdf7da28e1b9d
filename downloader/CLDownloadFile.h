// One file fetched over HTTP into a save folder: HEAD probes for the final URL,
// name, size and date; the ".md5" manifest beside it when there is one; the file
// in byte-range chunks over up to four connections, each checked and written into
// the chunk folder; then the join and the whole-file check. It retries with fixed
// limits, survives pause, resume and kill, and tells its delegate how it goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "downloader/CLChunkJoiner.h"
#include "downloader/CLChunkVerifier.h"
#include "downloader/CLChunkWriter.h"
#include "downloader/CLDownloadChunk.h"
#include "downloader/CLMD5Data.h"
#include "platform/DownloadSession.h"
#include "platform/OperationQueue.h"
#include "platform/Timers.h"
#include "platform/URLError.h"
#include "platform/Value.h"

class CLDownloadFile;

// Every message is sent on the main thread. The two required ones end a download;
// the others are optional and answered only by delegates that want them.
class CLDownloadFileDelegate {
 public:
  virtual ~CLDownloadFileDelegate() = default;
  virtual void downloadEnd(CLDownloadFile& file, const platform::Dictionary& chunkJoinerResult) = 0;
  virtual void downloadFailed(CLDownloadFile& file, const platform::Error& error) = 0;

  virtual void downloadExpected(CLDownloadFile&) {}
  virtual void downloadBegin(CLDownloadFile&) {}
  virtual void downloadProgress(CLDownloadFile&) {}
  virtual void downloadPause(CLDownloadFile&) {}
  virtual void downloadResume(CLDownloadFile&) {}
  virtual void downloadKill(CLDownloadFile&) {}
  virtual void downloadVerify(CLDownloadFile&) {}
  virtual void downloadVerifyProgress(CLDownloadFile&) {}
};

inline constexpr const char* kCLDownloadFileErrorDomain = "CLDownloadFile";
enum CLDownloadFileError : int {
  kCLDownloadFileErrNoURL = 100,           // the probe found no usable URL and file name
  kCLDownloadFileErrNotFound = 101,        // the last probe answer was 404, no tries left
  kCLDownloadFileErrNoSize = 102,          // no size from the probe nor a manifest (or a size of 0)
  kCLDownloadFileErrBadStatus = 104,       // another non-2xx status, no tries left
  kCLDownloadFileErrChecksum = 106,        // the 4th failure of a chunk was a checksum mismatch
  kCLDownloadFileErrWrite = 107,           // the 4th failure of a chunk was a write failure
  kCLDownloadFileErrSizeMismatch = 108,    // the probe's size differs from the manifest's
  kCLDownloadFileErrProbeBody = 109,       // a HEAD answer carried a body
};

class CLDownloadFile : public CLDownloadChunkDelegate,
                       public CLChunkWriterDelegate,
                       public CLChunkVerifierDelegate,
                       public CLChunkJoinerDelegate,
                       public std::enable_shared_from_this<CLDownloadFile> {
 public:
  static constexpr double kProbeTimeout = 60;
  static constexpr uint16_t kProbeTries = 60;
  static constexpr uint16_t kTriesAfterFile404 = 10;
  static constexpr uint16_t kTriesAfterManifest404 = 6;
  static constexpr uint16_t kTriesAfterManifestFailure = 10;
  static constexpr double kRetryDelay = 15.0;
  static constexpr uint64_t kDefaultChunkSize = 1048576;
  static constexpr int64_t kManifestLengthWithoutHeader = 1048576;
  static constexpr size_t kMaxLiveWork = 16;
  static constexpr uint8_t kFailuresTolerated = 3;
  static constexpr uint64_t kProgressLeadChunks = 4;
  static constexpr int kMaxRedirects = 20;
  static constexpr int kSpeedSlots = 21;

  enum ChunkState : uint8_t { kPending = 0, kRequested = 1, kVerified = 2, kOnDisk = 3 };

  // A new file that has already sent its first probe. `altMD5` is the store's
  // digest of the whole file, used when no manifest is found. Main thread only.
  static std::shared_ptr<CLDownloadFile> initWithURL(const std::string& url, const std::string& savePath,
                                                     const std::string& altMD5,
                                                     std::weak_ptr<CLDownloadFileDelegate> delegate);
  ~CLDownloadFile() override;
  CLDownloadFile(const CLDownloadFile&) = delete;
  CLDownloadFile& operator=(const CLDownloadFile&) = delete;

  void pause();
  void resume();
  void kill();

  const std::string& originatingURL() const { return mOriginatingURL; }
  const std::string& redirectedURL() const { return mRedirectedURL; }
  const std::string& fileName() const { return mFileName; }
  const std::string& savePath() const { return mSavePath; }
  int64_t bytesExpected() const { return mBytesExpected; }
  uint64_t bytesReceived() const { return mBytesReceived; }
  uint64_t bytesProgress() const { return mBytesProgress; }
  uint64_t chunksExpected() const { return mChunksExpected; }
  uint64_t chunkSize() const { return mChunkSize; }
  uint64_t chunksJoined() const { return mChunksJoined.load(); }
  bool isConnecting() const { return mChunkStatus.empty() && !mPlanned; }
  bool hasMD5Data() const { return mMD5Data != nullptr; }
  bool isPaused() const { return mPaused; }
  // Writes and scans queued or running, and the join once every chunk is on
  // disk (before that, the join that follows the download only waits).
  size_t operationCount() const { return mQueue->operationCount() + (mVerifying ? mJoinQueue->operationCount() : 0); }
  int statusCode() const { return mStatusCode; }
  const std::optional<platform::Date>& modificationDate() const { return mModificationDate; }
  // Size and modification date of <save>/<file>.dl and <save>/<file>; nothing when absent.
  std::optional<platform::Dictionary> downloadDirAttributes() const;
  std::optional<platform::Dictionary> joinedFileAttributes() const;

  void setBytesExpected(int64_t bytes);

  // Progress over the last calls (smoothed over the ring), and over the whole download.
  double speedInBytesPerSecond();
  double averageSpeedInBytesPerSecond() const;
  void resetProgSlices();

  // The parallel connections the user allows: `BandwidthAllocation` 1 to 4;
  // anything else means 4.
  static int connectionCount();

  // The User-Agent rule: only requests to the store's download path (a URL on
  // the store, platform::isStoreHost, whose path starts "/dl/") carry the
  // client's User-Agent, which describes the machine.
  static bool wantsUserAgent(const std::string& url);

  // CLDownloadChunkDelegate
  void chunkUpdateProgress(int64_t delta) override;
  void chunkDownloadComplete(const std::shared_ptr<CLDownloadChunk>& chunk,
                             const std::optional<platform::Error>& error) override;
  void chunkWaitingToRetry(const std::shared_ptr<CLDownloadChunk>& chunk) override;
  bool chunkMayRetry(const std::shared_ptr<CLDownloadChunk>& chunk) override;
  // CLChunkWriterDelegate
  void chunkWriterComplete(bool success, const std::shared_ptr<CLDownloadChunk>& chunk) override;
  void chunkWriterChecksumFailed(const std::shared_ptr<CLDownloadChunk>& chunk) override;
  void chunkWriterStored(const std::shared_ptr<CLDownloadChunk>& chunk) override;
  // CLChunkVerifierDelegate
  void chunkVerifierComplete(const std::vector<uint8_t>& statusTable, uint64_t bytesFound) override;
  // CLChunkJoinerDelegate
  void chunkJoinerBegin() override;
  void chunkJoinerProgress(uint64_t index) override;
  void chunkJoinerComplete(const platform::Dictionary& result) override;
  void chunkJoinerStoppedEarly(uint32_t err) override;

 private:
  enum class Probe { File, Manifest };
  struct ProbeState {
    std::shared_ptr<platform::DownloadRequest> request;
    int hops = 0;
    bool gotResponse = false;
  };
  struct ProgSlice {
    double mTime = 0;
    uint64_t mBytes = 0;
    double mSpeed = 0;
  };

  CLDownloadFile() = default;

  void tryToConnectToFile();
  void tryToConnectToMD5();
  void sendProbe(Probe which, const std::string& url);
  // Runs for the first request and for every redirect hop.
  void willSendRequest(Probe which, const std::string& url);
  void probeResponse(Probe which, const platform::HTTPResponse& response);
  void probeData(Probe which, size_t length);
  void probeFinished(Probe which);
  void probeFailed(Probe which, const platform::Error& error);
  void fileProbeFinished();
  void manifestProbeFinished();
  void fileProbeFailed(const platform::Error& error);
  void manifestProbeFailed();
  void scheduleProbe(Probe which);
  void cancelProbes();
  void logRetry(const char* format, int status);

  void handleMD5Chunk(const std::shared_ptr<CLDownloadChunk>& chunk, const std::optional<platform::Error>& error);
  void handleFileChunk(const std::shared_ptr<CLDownloadChunk>& chunk, const std::optional<platform::Error>& error);
  void startAllChunks();
  std::optional<uint64_t> startNextChunk(bool force);
  void startChunksUpToLimit();
  // Chunk requests holding a connection: every live one but those waiting to retry.
  size_t connectionsInUse() const;
  // Whether one more chunk request may connect: a free connection, and fewer
  // chunks holding their bytes in memory (connected, or handed to their writer
  // and not yet in their file) than connections. That bounds the memory, and
  // what a crash can lose, to one chunk per connection.
  bool mayConnect() const;
  bool allChunksOnDisk() const;
  // Queues the join as soon as the plan is scanned; it follows the download.
  void queueJoin();
  // Every chunk is on disk: the verification begins (and a join that stopped
  // early is queued again).
  void beginVerification();
  void feedJoin();
  void stopJoin();
  void removeChunkRequest(const std::shared_ptr<CLDownloadChunk>& chunk);
  void retryChunk(uint64_t n, int code);
  void failChunk(uint64_t n, int code);
  void reportFailure(const platform::Error& error);
  void takeBackProgress(uint64_t bytes);
  void sweepAfterKill();

  // Sends a delegate message when the delegate is still there; keeps this file
  // alive for the duration, since a delegate may let go of it.
  template <class F>
  void tell(F&& message);

  std::weak_ptr<CLDownloadFileDelegate> mDelegate;
  std::string mOriginatingURL;
  std::string mRedirectedURL;
  int mStatusCode = 0;
  std::string mSavePath;
  std::string mFileName;
  std::string mAltMD5;
  std::optional<platform::Date> mModificationDate;
  int64_t mBytesExpected = 0;
  uint64_t mBytesReceived = 0;
  uint64_t mBytesProgress = 0;
  uint16_t mTriesRemaining = kProbeTries;
  uint64_t mChunksExpected = 0;
  uint64_t mChunkSize = kDefaultChunkSize;
  std::vector<uint8_t> mChunkStatus;
  std::vector<uint8_t> mChunkFailures;
  std::atomic<uint64_t> mChunksJoined{0};
  std::vector<std::shared_ptr<CLDownloadChunk>> mDownloadChunks;
  std::shared_ptr<platform::OperationQueue> mQueue;
  // The join, which runs beside the download from the resume scan on; its
  // feed exists while a join is queued.
  std::shared_ptr<platform::OperationQueue> mJoinQueue;
  std::shared_ptr<CLChunkJoinFeed> mJoinFeed;
  uint64_t mChunksOnDiskInOrder = 0;  // chunks 0 to this one (excluded) are all on disk
  int mMD5StatusCode = 0;
  int64_t mMD5BytesExpected = 0;
  bool mMD5LengthAssumed = false;
  std::shared_ptr<CLMD5Data> mMD5Data;
  double mStartTime = 0;
  double mFinishTime = 0;
  ProgSlice mProgSlices[kSpeedSlots];
  uint32_t mProgSlicesHead = 0;
  uint32_t mProgSlicesTail = 0;

  ProbeState mFileProbe;
  ProbeState mMD5Probe;
  platform::TimerId mFileRetryTimer = 0;
  platform::TimerId mMD5RetryTimer = 0;
  bool mPlanned = false;      // the chunk plan exists (the scan may still run)
  bool mScanned = false;      // the resume scan has answered
  bool mVerifying = false;  // every chunk is on disk and downloadVerify was told
  bool mPaused = false;
  bool mKilled = false;
  bool mFailureReported = false;  // this run has told its failure; resume starts a new run
  std::set<uint64_t> mFailedChunks;  // chunks that failed the download for good
  std::set<uint64_t> mChunksInMemory;  // handed to their writer, bytes not yet in their file
};
