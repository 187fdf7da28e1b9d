// The download job behind one row of the downloads list: it ties a game record
// to one CLDownloadFile. Made for a product ID it asks the store for the product
// record and builds the game record; when the list starts it, it asks for the
// download details (file URL, checksum, install folder), starts the download
// file in the demos or games download folder and follows it as its delegate.
// Every step becomes a status of the record and a notification that the lists,
// My Games and the sidebar observe. Finished downloads and failures are
// reported to the store, and a failed download shows its alert.
//
// Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/CLGame.h"
#include "core/CLXMLRPCParser.h"
#include "downloader/CLDownloadFile.h"
#include "downloader/CLDownloadJob.h"
#include "platform/Value.h"

// Download notifications, posted with the job as object right after the record's
// status was set.
inline constexpr const char* CLDownloadInitialized = "CLDownloadInitialized";
inline constexpr const char* CLDownloadStart = "CLDownloadStart";
inline constexpr const char* CLDownloadStop = "CLDownloadStop";
inline constexpr const char* CLDownloadVerify = "CLDownloadVerify";
inline constexpr const char* CLDownloadFinish = "CLDownloadFinish";
inline constexpr const char* CLDownloadFail = "CLDownloadFail";
inline constexpr const char* CLDownloadKill = "CLDownloadKill";
inline constexpr const char* CLDownloadDestroy = "CLDownloadDestroy";

// Keys of their userInfo, in this order; the dictionary ends at the first
// missing value.
inline constexpr const char* CLProductDict = "CLProductDict";
inline constexpr const char* CLIsDemo = "CLIsDemo";
inline constexpr const char* CLError = "CLError";

// Message types of the job's store calls.
inline constexpr int32_t kCLMsgTypeProductDetails = 1012;
inline constexpr int32_t kCLMsgTypeDemoDownloadDetails = 1004;
inline constexpr int32_t kCLMsgTypeGameDownloadDetails = 1005;

// The debug switches the job reads from the standard user defaults.
inline constexpr const char* DebugAllowLocalDownloadServer = "DebugAllowLocalDownloadServer";
inline constexpr const char* DebugSkipLogMD5Failures = "DebugSkipLogMD5Failures";
inline constexpr const char* DebugSkipLogDownloadFailures = "DebugSkipLogDownloadFailures";

class CLDownloadCell2 : public platform::Object,
                        public CLDownloadJob,
                        public CLXMLRPCParserDelegate,
                        public CLDownloadFileDelegate {
 public:
  // A job for an existing record (reinstall, update) whose status the caller
  // cleared: Initialized at once.
  static std::shared_ptr<CLDownloadCell2> initWithProductDict(const CLGameRef& game, bool isDemo);
  // A job for a download left from an earlier run; the status stays as it is.
  static std::shared_ptr<CLDownloadCell2> initWithSavedProductDict(const CLGameRef& game, bool isDemo,
                                                                   bool resumeIfPossible);
  // Jobs made by product ID (a purchased game, one item of an order, a demo):
  // each asks the store for the product record and waits for it.
  static std::shared_ptr<CLDownloadCell2> initWithGameProductID(const std::string& productID);
  static std::shared_ptr<CLDownloadCell2> initWithGameProductID(const std::string& productID, int64_t metaIndex);
  static std::shared_ptr<CLDownloadCell2> initWithProductID(const std::string& productID);

  ~CLDownloadCell2() override;
  CLDownloadCell2(const CLDownloadCell2&) = delete;
  CLDownloadCell2& operator=(const CLDownloadCell2&) = delete;

  void startDownload() override;
  void pauseDownload() override;
  void resumeDownload() override;
  void killDownload() override;
  void killDownloadForRetry() override;

  // ---- Answers for the downloads list.
  const CLGameRef& productDict() const override { return mProductDict; }
  const std::string& productID() const override { return mProductID; }
  bool isDemo() const override { return mIsDemo; }
  std::string title() const override;
  platform::Dictionary statusDict() const override;
  bool isDownloadInitialized() const override { return mProductDict && mProductDict->isDownloadInitialized(); }
  bool isDownloadStart() const override { return mProductDict && mProductDict->isDownloadStart(); }
  bool isDownloadStop() const override { return mProductDict && mProductDict->isDownloadStop(); }
  bool isDownloadVerify() const override { return mProductDict && mProductDict->isDownloadVerify(); }
  bool isDownloadFinish() const { return mProductDict && mProductDict->isDownloadFinish(); }
  bool isDownloadFail() const override { return mProductDict && mProductDict->isDownloadFail(); }
  int64_t expectedBytes() const override;
  uint64_t receivedBytes() const override;
  int64_t expectedBytesEstimate() const override;
  // Never below 0: an unknown size (-1) or progress past the expected size
  // answers 0, so that free-space sums made with it never wrap.
  uint64_t remainingBytes() const override;
  // From 0 to 1.
  double percentComplete() const override;
  double calculateDownloadSpeed() const override;
  bool isConnecting() const override;
  const std::shared_ptr<CLDownloadFile>& downloadFile() const { return mDownloadFile; }
  const std::string& urlString() const { return mURLStr; }

  std::string description() const override;

  // ---- CLXMLRPCParserDelegate
  bool didUpdateDataWithParser(CLXMLRPCParser& parser, const platform::Array& data, int32_t type) override;

  // ---- CLDownloadFileDelegate
  void downloadBegin(CLDownloadFile& file) override;
  void downloadVerify(CLDownloadFile& file) override;
  void downloadKill(CLDownloadFile& file) override;
  void downloadEnd(CLDownloadFile& file, const platform::Dictionary& chunkJoinerResult) override;
  void downloadFailed(CLDownloadFile& file, const platform::Error& error) override;

  // The second text of a game's download-details call: the signed-in account's
  // user ID, or "" when nobody is signed in.
  static std::string downloadDetailsAccountParameter();
  // The base address of the local download server the debug switch uses
  // (VARNHOLT_LOCAL_DOWNLOAD_SERVER, else the build's default); ends with "/".
  static std::string localDownloadServerBase();

  CLDownloadCell2(std::string productID, bool isDemo);  // use the makers

 private:
  std::shared_ptr<CLDownloadCell2> self() { return std::static_pointer_cast<CLDownloadCell2>(shared_from_this()); }
  void requestProductDetails();
  void productDetailsReply(const platform::Array& data);
  void downloadDetailsReply(const platform::Array& data, int32_t type);
  void doDownload();
  std::optional<std::string> debugRedirectURL(const std::string& url);
  void setStatus(std::string_view status, const char* notification, const std::optional<std::string>& error);
  void sendNotification(const char* notification, const std::optional<std::string>& error);
  void fail(const std::string& message);
  void releaseDownloadFile();
  std::optional<std::string> saveFolder() const;
  void logDownloadFailure(const platform::Error& error, const std::string& message);
  void logMD5Failure(const platform::Dictionary& chunkJoinerResult);

  std::recursive_mutex mLock;  // held while a store reply is handled
  std::string mProductID;
  CLGameRef mProductDict;
  std::optional<int64_t> mMetaIndex;
  std::string mURLStr;
  std::shared_ptr<CLDownloadFile> mDownloadFile;
  bool mIsDemo = false;
};

using CLDownloadCell2Ref = std::shared_ptr<CLDownloadCell2>;
