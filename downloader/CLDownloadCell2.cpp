#include "downloader/CLDownloadCell2.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "core/CLAlertManager.h"
#include "core/CLClientFolders.h"
#include "core/CLConfigurationManager.h"
#include "core/CLUserManager.h"
#include "downloader/CLChunkJoiner.h"
#include "downloader/CLDownloadFolder.h"
#include "platform/Assert.h"
#include "platform/FileUtil.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/SafePath.h"
#include "platform/Strings.h"
#include "platform/URLContents.h"
#include "platform/UserDefaults.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// Failure texts (keys of the default string table).
constexpr const char* kDemoFailedFormat = "The download for the demo failed with message: %@";
constexpr const char* kGameFailedFormat = "The download for the game failed with message: %@";
constexpr const char* kNotPurchasedFormat = "The download failed with message: %@";
constexpr const char* kDemoNoURLText =
    "Could not retrieve download URL for demo. Please wait at least 1 hour before retrying the download.";
constexpr const char* kGameNoURLText =
    "Could not retrieve download URL for game. Please wait at least 1 hour before retrying the download.";
constexpr const char* kMultiBinAFormat =
    "Sorry, but %@ cannot be downloaded at this time because of a conflict issue (MultiBinA). Please contact "
    "Customer Support and let us know, and we'll resolve this probablem as quickly as possible.";
constexpr const char* kChecksumText =
    "The checksum on the downloaded file did not pass.\n\nIf you have Anti-Virus software installed, try disabling "
    "it.";
constexpr const char* kNoFolderText = "The download folder could not be created.";

// The local download server used by DebugAllowLocalDownloadServer.
constexpr const char* kLocalDownloadServerDefault = "http://127.0.0.1:8000/";
constexpr const char* kLocalDownloadServerVariable = "VARNHOLT_LOCAL_DOWNLOAD_SERVER";

struct AlertText {
  const char* title;
  const char* message;  // nullptr: the error's own description
};

// The alert of a failed download by its engine code (keys of "Alerts").
AlertText alertTextForCode(int code) {
  switch (code) {
    case 100: return {"Invalid or Missing Download URL", "The URL could not be resolved."};
    case 101: return {"Missing File", "The download server was contacted but the file \"%@\" could not be found."};
    case 102:
    case 109:
      return {"Download File Size Unknown",
              "The download server could not return an exact size for the file \"%@\"."};
    case 103:
      return {"Partial File Delivery Not Available",
              "The download server was contacted but it could not deliver part of the file \"%@\"."};
    case 104:
      return {"File Download Timeout",
              "The maximum number of retries to connect to the file \"%@\" has been reached."};
    case 105:
      return {"Chunk Download Timeout",
              "The maximum number of retries to connect to the file \"%@\" has been reached."};
    case 106:
      return {"Too Many Download Failures To Continue",
              "The download system has encountered too many MD5 errors while trying to download the file \"%@\"."};
    case 107:
      return {"Too Many Download Failures To Continue",
              "The download system has encountered too many I/O errors while trying to download the file \"%@\"."};
    case 108:
      return {"Download File Size Mismatch",
              "The size returned by the download server does not match the size expected for the file \"%@\"."};
    default: return {"%@ Failed To Download", nullptr};
  }
}

std::string alerts(std::string_view key) { return CLLocalizedString(key, "Alerts"); }
std::string text(std::string_view key) { return CLLocalizedString(key); }

bool debugFlag(const char* key) { return platform::UserDefaults::standardUserDefaults().boolForKey(key); }

Dictionary request(const char* method, Array parameters) {
  return Dictionary{{CLServerNameKey, CLXMLRPCServerURL()},
                    {CLServerFunctionNameKey, std::string("vnt_rpc.") + method},
                    {CLFunctionParameterNameKey, Value(std::move(parameters))}};
}

// A fire-and-forget report: nobody reads its reply, and offline it is not sent.
void report(const char* method, Array parameters) {
  CLXMLRPCParser::parserWithDictionary(request(method, std::move(parameters)));
}

// Whether the text forms an address the download engine can fetch.
bool formsURL(const std::string& text) {
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  bool ok = g_uri_get_scheme(uri) && g_uri_get_host(uri) && *g_uri_get_host(uri);
  g_uri_unref(uri);
  return ok;
}

uint64_t fileSizeAt(const std::string& path) {
  if (path.empty()) return 0;
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<uint64_t>(size);
}

// The kernel lines the store asks about ("Limiting open/closed port RST
// response") are written by another system's kernel; Linux never logs them,
// so both flags are always clear here.
struct RSTLimitFlags {
  bool openPort = false;
  bool closedPort = false;
};
RSTLimitFlags kernelRSTLimitFlags() { return {}; }

const char* flagText(bool b) { return b ? "1" : "0"; }

}  // namespace

// ---------------------------------------------------------------- making

CLDownloadCell2::CLDownloadCell2(std::string productID, bool isDemo)
    : mProductID(std::move(productID)), mIsDemo(isDemo) {}

CLDownloadCell2::~CLDownloadCell2() {
  CLXMLRPCParser::removeDelegateFromAllParsers(this);
  if (mDownloadFile) mDownloadFile->pause();
}

std::shared_ptr<CLDownloadCell2> CLDownloadCell2::initWithProductDict(const CLGameRef& game, bool isDemo) {
  CL_ASSERT(game && !game->productID().empty());
  auto job = std::make_shared<CLDownloadCell2>(game->productID(), isDemo);
  job->mProductDict = game;
  job->setStatus(CLStatusDownloadInitialized, CLDownloadInitialized, std::nullopt);
  return job;
}

std::shared_ptr<CLDownloadCell2> CLDownloadCell2::initWithSavedProductDict(const CLGameRef& game, bool isDemo,
                                                                           bool resumeIfPossible) {
  CL_ASSERT(game && !game->productID().empty());
  auto job = std::make_shared<CLDownloadCell2>(game->productID(), isDemo);
  job->mProductDict = game;
  if (resumeIfPossible) job->startDownload();
  return job;
}

std::shared_ptr<CLDownloadCell2> CLDownloadCell2::initWithGameProductID(const std::string& productID) {
  CL_ASSERT(!productID.empty());
  auto job = std::make_shared<CLDownloadCell2>(productID, false);
  job->requestProductDetails();
  return job;
}

std::shared_ptr<CLDownloadCell2> CLDownloadCell2::initWithGameProductID(const std::string& productID,
                                                                        int64_t metaIndex) {
  CL_ASSERT(!productID.empty());
  auto job = std::make_shared<CLDownloadCell2>(productID, false);
  job->mMetaIndex = metaIndex;
  job->requestProductDetails();
  return job;
}

std::shared_ptr<CLDownloadCell2> CLDownloadCell2::initWithProductID(const std::string& productID) {
  CL_ASSERT(!productID.empty());
  auto job = std::make_shared<CLDownloadCell2>(productID, true);
  job->requestProductDetails();
  return job;
}

void CLDownloadCell2::requestProductDetails() {
  CLXMLRPCParser::parserWithDictionary(request("getProductDetails", Array{mProductID}), self(),
                                       kCLMsgTypeProductDetails);
}

std::string CLDownloadCell2::downloadDetailsAccountParameter() {
  auto account = CLUserManager::sharedManager();
  return account && account->userID() ? *account->userID() : std::string();
}

std::string CLDownloadCell2::localDownloadServerBase() {
  const char* env = std::getenv(kLocalDownloadServerVariable);
  std::string base = env && *env ? env : kLocalDownloadServerDefault;
  if (base.back() != '/') base += '/';
  return base;
}

std::string CLDownloadCell2::description() const {
  return platform::format("<CLDownloadCell2 %@ %@>", mProductID, mProductDict ? mProductDict->status() : "");
}

// ---------------------------------------------------------------- status

void CLDownloadCell2::setStatus(std::string_view status, const char* notification,
                                const std::optional<std::string>& error) {
  // The record guards its own status with its lock while it changes. A change
  // the record's rules refuse (the same status again, say) leaves it as it is;
  // the notification goes out either way.
  if (mProductDict && mProductDict->status() != status) mProductDict->setStatusFromStoredValue(status);
  sendNotification(notification, error);
}

void CLDownloadCell2::sendNotification(const char* notification, const std::optional<std::string>& error) {
  Dictionary userInfo;
  if (mProductDict) {
    userInfo.set(CLProductDict, Value(mProductDict));
    userInfo.set(CLIsDemo, Value(mIsDemo));
    if (error) userInfo.set(CLError, Value(*error));
  }
  // Observers may drop the job while they hear of it.
  auto keep = self();
  platform::NotificationCenter::defaultCenter().post(notification, Value(keep), std::move(userInfo));
}

void CLDownloadCell2::fail(const std::string& message) {
  // A failed job can always be started again, and the store then answers with
  // the same URL; forgetting it lets that answer start the download again.
  mURLStr.clear();
  setStatus(CLStatusDownloadFail, CLDownloadFail, message);
}

// ---------------------------------------------------------------- operations

void CLDownloadCell2::startDownload() {
  CL_ASSERT_MAIN_THREAD();
  if (!mProductDict) return;
  if (!mProductDict->isDownloadInitialized() && !mProductDict->isDownloadStop() && !mProductDict->isDownloadFail())
    return;
  if (mIsDemo) {
    CLXMLRPCParser::parserWithDictionary(request("getDownloadDetails", Array{mProductID, ""}), self(),
                                         kCLMsgTypeDemoDownloadDetails);
  } else {
    CLXMLRPCParser::parserWithDictionary(
        request("getDownloadDetails", Array{mProductID, downloadDetailsAccountParameter()}), self(),
        kCLMsgTypeGameDownloadDetails);
  }
}

void CLDownloadCell2::pauseDownload() {
  CL_ASSERT_MAIN_THREAD();
  if (!isDownloadStart()) return;
  if (mDownloadFile) mDownloadFile->pause();
  setStatus(CLStatusDownloadStop, CLDownloadStop, std::nullopt);
}

void CLDownloadCell2::resumeDownload() {
  CL_ASSERT_MAIN_THREAD();
  if (!isDownloadStop() && !isDownloadFail()) return;
  if (!mDownloadFile) {
    startDownload();
    return;
  }
  mDownloadFile->resume();
  setStatus(CLStatusDownloadStart, CLDownloadStart, std::nullopt);
}

void CLDownloadCell2::killDownload() {
  CL_ASSERT_MAIN_THREAD();
  CLXMLRPCParser::removeDelegateFromAllParsers(this);
  if (!mDownloadFile && mProductDict && !mProductDict->downloadPath().empty()) {
    // A path from a list file: delete only a chunk folder inside the client's
    // own download folders.
    CLRemoveInsideDownloadFolders(platform::format("%@.dl", mProductDict->downloadPath()));
  }
  if (auto file = mDownloadFile) file->kill();
  mDownloadFile.reset();
  setStatus(CLStatusDownloadKill, CLDownloadKill, std::nullopt);
}

void CLDownloadCell2::killDownloadForRetry() {
  CL_ASSERT_MAIN_THREAD();
  // A details reply still on its way must not start a download for a job that
  // is going away.
  CLXMLRPCParser::removeDelegateFromAllParsers(this);
  if (mDownloadFile) mDownloadFile->pause();
  setStatus(CLStatusDownloadKill, CLDownloadKill, std::nullopt);
}

void CLDownloadCell2::releaseDownloadFile() {
  if (!mDownloadFile) return;
  // Its chunk files stay on disk; the next download file of the same URL
  // carries on from them.
  mDownloadFile->pause();
  mDownloadFile.reset();
}

// ---------------------------------------------------------------- answers

std::string CLDownloadCell2::title() const { return mProductDict ? mProductDict->title() : std::string(); }

platform::Dictionary CLDownloadCell2::statusDict() const {
  return mProductDict ? mProductDict->statusDict() : Dictionary();
}

int64_t CLDownloadCell2::expectedBytes() const { return mDownloadFile ? mDownloadFile->bytesExpected() : 0; }

uint64_t CLDownloadCell2::receivedBytes() const { return mDownloadFile ? mDownloadFile->bytesProgress() : 0; }

int64_t CLDownloadCell2::expectedBytesEstimate() const {
  if (int64_t expected = expectedBytes(); expected > 0) return expected;
  if (!mProductDict) return 0;
  int64_t mib = mIsDemo ? mProductDict->demoDownloadEstimate() : mProductDict->fullDownloadEstimate();
  // The estimate comes from the store; keep the shift inside 64 bits.
  mib = std::clamp<int64_t>(mib, 0, std::numeric_limits<int64_t>::max() >> 20);
  return mib << 20;
}

uint64_t CLDownloadCell2::remainingBytes() const {
  int64_t expected = expectedBytes();
  if (expected <= 0) return 0;
  uint64_t progress = receivedBytes();
  return progress >= static_cast<uint64_t>(expected) ? 0 : static_cast<uint64_t>(expected) - progress;
}

double CLDownloadCell2::percentComplete() const {
  int64_t expected = expectedBytes();
  if (expected <= 0) return 0;
  return std::clamp(static_cast<double>(receivedBytes()) / static_cast<double>(expected), 0.0, 1.0);
}

double CLDownloadCell2::calculateDownloadSpeed() const {
  return mDownloadFile ? mDownloadFile->speedInBytesPerSecond() : 0;
}

bool CLDownloadCell2::isConnecting() const { return mDownloadFile && mDownloadFile->isConnecting(); }

// ---------------------------------------------------------------- store replies

bool CLDownloadCell2::didUpdateDataWithParser(CLXMLRPCParser&, const Array& data, int32_t type) {
  std::lock_guard lock(mLock);
  switch (type) {
    case kCLMsgTypeProductDetails: productDetailsReply(data); break;
    case kCLMsgTypeDemoDownloadDetails:
    case kCLMsgTypeGameDownloadDetails: downloadDetailsReply(data, type); break;
    default: CLXMLRPCUndefinedCallbackCode(*this, type); break;
  }
  return true;
}

void CLDownloadCell2::productDetailsReply(const Array& data) {
  if (data.empty()) {
    CLLog("Could not get download details for game (PID = %@)", mProductID);
    setStatus(CLStatusDownloadDestroy, CLDownloadDestroy, std::nullopt);
    return;
  }
  const Dictionary* first = data[0].dictionary();
  if (!first) {
    CLLog("Product details for %@ hold no record", mProductID);
    return;
  }
  if (CLCheckServerResult(*first, std::nullopt, "", std::nullopt)) return;
  if (first->get("ProductID").toString() != mProductID) return;
  if (mProductDict) {
    // Only one record per job: a second answer would have to take the job back
    // to Initialized, which the record refuses.
    CLLog("Product details for %@ arrived again; the job keeps its record", mProductID);
    return;
  }
  Dictionary record = *first;
  mProductDict = CLGame::initWithXMLRPCDictionary(record);
  if (mMetaIndex) mProductDict->setMetaIndex(mMetaIndex);
  setStatus(CLStatusDownloadInitialized, CLDownloadInitialized, std::nullopt);
}

void CLDownloadCell2::downloadDetailsReply(const Array& data, int32_t type) {
  if (data.empty() || !mProductDict) return;
  const Dictionary* record = data[0].dictionary();
  if (!record) return;
  bool demoCall = type == kCLMsgTypeDemoDownloadDetails;
  std::string message = record->get("message").toString();
  const char* failedFormat = demoCall ? kDemoFailedFormat : kGameFailedFormat;
  constexpr const char* kDemoLogFormat = "Could not get download details for demo (PID = %@ Message = %@)";
  constexpr const char* kGameLogFormat = "Could not get download details for game (PID = %@ Message = %@)";

  if (CLCheckServerResult(*record, std::nullopt, "", std::nullopt)) {
    CLLog(demoCall ? kDemoLogFormat : kGameLogFormat, mProductID, message);
    fail(platform::format(text(failedFormat), message));
    return;
  }
  if (!demoCall && !record->get("Purchased").toBool()) {
    CLLog(kGameLogFormat, mProductID, message);
    fail(platform::format(text(kNotPurchasedFormat), message));
    return;
  }
  bool demoFile = demoCall || record->get("DemoIsFull").toBool();
  std::string url = record->get(demoFile ? "DemoURL" : "FullURL").toString();
  if (url == mURLStr && !url.empty()) return;  // a repeated reply

  mURLStr = url;
  mProductDict->setMd5Checksum(record->get(demoFile ? "DemoChecksum" : "FullChecksum").toString());
  if (url.empty()) {
    CLLog(demoCall ? "Could not get download URL for demo (PID = %@ Message = %@)"
                   : "Could not get download URL for game (PID = %@ Message = %@)",
          mProductID, message);
    fail(platform::format(text(failedFormat), text(demoCall ? kDemoNoURLText : kGameNoURLText)));
    return;
  }
  std::string installDir = record->get("InstallDir").toString();
  if (!installDir.empty() && installDir != mProductDict->installDir()) {
    // The install folder becomes a folder of the games folder: one name, never a path.
    if (platform::isSafeFileNameComponent(installDir))
      mProductDict->setInstallDir(installDir);
    else
      CLLog("Install folder %@ for %@ was not taken: it is not a file name", installDir, mProductID);
  }
  doDownload();
}

// ---------------------------------------------------------------- starting

std::optional<std::string> CLDownloadCell2::saveFolder() const {
  auto config = CLConfigurationManager::defaultManager();
  return mIsDemo ? config->demosDownloadDirectory() : config->gamesDownloadDirectory();
}

void CLDownloadCell2::doDownload() {
  if (mProductDict->isMultipleBinaryWithAppTypeA()) {
    fail(platform::format(text(kMultiBinAFormat), mProductDict->title()));
    return;
  }
  std::optional<std::string> url = formsURL(mURLStr) ? debugRedirectURL(mURLStr) : std::nullopt;
  if (!url) {
    // Left silent, the job would hold a download slot for ever.
    CLLog("The download URL of %@ is not a URL: %@", mProductID, mURLStr);
    fail(platform::format(text(mIsDemo ? kDemoFailedFormat : kGameFailedFormat),
                          text(mIsDemo ? kDemoNoURLText : kGameNoURLText)));
    return;
  }
  std::optional<std::string> folder = saveFolder();
  if (!folder) {
    CLLog("No download folder for %@", mProductID);
    fail(text(kNoFolderText));
    return;
  }
  releaseDownloadFile();
  setStatus(CLStatusDownloadStart, CLDownloadStart, std::nullopt);
  CLLog("Download starting for: %@", mProductDict->title());
  mDownloadFile = CLDownloadFile::initWithURL(*url, *folder, mProductDict->md5Checksum(),
                                              std::weak_ptr<CLDownloadFileDelegate>(self()));
}

std::optional<std::string> CLDownloadCell2::debugRedirectURL(const std::string& url) {
  if (!debugFlag(DebugAllowLocalDownloadServer)) return url;
  const std::string base = localDownloadServerBase();
  const char* listName = mIsDemo ? "VNT-Local-Demos.plist" : "VNT-Local-Games.plist";
  const std::string version = mProductDict->versionInt();
  const std::string title = mProductDict->title();

  std::optional<std::string> local;
  if (auto list = platform::propertyListWithContentsOfURL(base + listName); list && list->dictionary()) {
    const Array* entry = list->dictionary()->get(mProductID).array();
    if (entry && entry->size() > 2 && (*entry)[1].toString() == version) {
      std::string entryVersion = (*entry)[1].toString();
      std::string dmg = (*entry)[2].toString();
      // The image name joins the server's base address: one name only.
      if (entryVersion != "0" && dmg != "???.dmg" && platform::isSafeFileNameComponent(dmg)) {
        local = base + (mIsDemo ? "Demos/" : "Games/") + dmg;
      } else {
        CLQueueAlertSheet(text("Local Download Error"),
                          platform::format(text("The VersionInt or the DMG file name for \"%@\" is incorrect! "
                                                "Double-check the local server's VNT-Local.plist file."),
                                           title),
                          alerts("OK"));
      }
    }
  }
  if (local) return local;

  std::string versionText = version.empty() ? "0" : version;
  CLLog("Unable to download a local copy of \"%@\" (type = %@, VersionInt = %@)", title, mIsDemo ? "Demo" : "Game",
        versionText);
  if (auto folder = saveFolder()) {
    std::string path = *folder + "/" + listName;
    Value list = Value(Dictionary());
    if (std::filesystem::exists(path))
      if (auto read = platform::readPropertyListFile(path); read && read->dictionary()) list = *read;
    list.dictionary()->set(mProductID, Value(Array{title, versionText, "???.dmg"}));
    if (!platform::writePropertyListFile(list, path)) CLLog("Could not write %@", path);
  }
  return url;
}

// ---------------------------------------------------------------- download file messages

void CLDownloadCell2::downloadBegin(CLDownloadFile& file) {
  if (mProductDict) mProductDict->setDownloadPath(downloadfolder::joinedFilePath(file.savePath(), file.fileName()));
}

void CLDownloadCell2::downloadVerify(CLDownloadFile&) {
  setStatus(CLStatusDownloadVerify, CLDownloadVerify, std::nullopt);
}

void CLDownloadCell2::downloadKill(CLDownloadFile& file) {
  if (mDownloadFile.get() == &file) mDownloadFile.reset();
}

void CLDownloadCell2::downloadEnd(CLDownloadFile&, const Dictionary& chunkJoinerResult) {
  if (chunkJoinerResult.get(kCLChunkJoinerSuccess).toBool()) {
    report("logUserAction", Array{mIsDemo ? "Demo Downloaded" : "Game Downloaded", mProductID});
    setStatus(CLStatusDownloadFinish, CLDownloadFinish, std::nullopt);
    return;
  }
  CLLog("CLDownloadCell2 downloadEnd called with MD5 failure");
  if (isDownloadFail()) return;
  logMD5Failure(chunkJoinerResult);
  fail(text(kChecksumText));
}

void CLDownloadCell2::downloadFailed(CLDownloadFile& file, const platform::Error& error) {
  CLLog("CLDownloadCell2 downloadFailed");
  // Keep the file alive: pausing it may tell this job again.
  auto keep = file.shared_from_this();
  file.pause();
  // A job that has already failed has shown its alert and sent its report; a
  // second report of the same run changes nothing.
  if (isDownloadFail()) return;
  std::string message = error.localizedDescription;
  if (error.code > 0) {
    AlertText alert = alertTextForCode(error.code);
    std::string title = platform::format(alerts(alert.title), file.fileName());
    if (alert.message) message = platform::format(alerts(alert.message), file.fileName());
    CLQueueAlertSheet(title, message, alerts("OK"));
  }
  logDownloadFailure(error, message);
  fail(error.localizedDescription);
}

// ---------------------------------------------------------------- reports

void CLDownloadCell2::logDownloadFailure(const platform::Error& error, const std::string& message) {
  if (debugFlag(DebugSkipLogDownloadFailures)) return;
  std::string version = mProductDict ? mProductDict->versionInt() : std::string();
  std::string path = mProductDict ? mProductDict->downloadPath() : std::string();
  report("logDownloadFailure",
         Array{mProductID, version, mDownloadFile ? mDownloadFile->redirectedURL() : std::string(),
               mIsDemo ? "1" : "0", error.code == 0 ? std::string("unknown") : platform::format("%d", error.code),
               message.empty() ? std::string("unknown") : message,
               platform::format("%lld,%lld,%llu", static_cast<long long>(expectedBytes()),
                                static_cast<long long>(receivedBytes()),
                                static_cast<unsigned long long>(fileSizeAt(path)))});
}

void CLDownloadCell2::logMD5Failure(const Dictionary& result) {
  std::string expected = result.get(kCLChunkJoinerMD5).toString();
  if (expected.empty()) expected = result.get(kCLChunkJoinerAltMD5).toString();
  std::string resulting = result.get(kCLChunkJoinerResultingHash).toString();
  CLLog("MD5 failure for %@:  %@  %@", mProductID, expected, resulting);
  if (debugFlag(DebugSkipLogMD5Failures)) return;

  RSTLimitFlags flags = kernelRSTLimitFlags();
  auto textOrZero = [&](const char* key) {
    const Value* v = result.find(key);
    return v && !v->isNull() ? v->toString() : std::string("0");
  };
  report("logMD5Failure",
         Array{mProductID, mProductDict ? mProductDict->versionInt() : std::string(),
               mDownloadFile ? mDownloadFile->redirectedURL() : std::string(), mIsDemo ? "1" : "0", expected,
               resulting.empty() ? std::string("openssl md5 error") : resulting,
               platform::format("%lld,%lld,%llu", static_cast<long long>(expectedBytes()),
                                static_cast<long long>(receivedBytes()),
                                static_cast<unsigned long long>(result.get(kCLChunkJoinerJoinedFileSize).toInt())),
               platform::format("%@,%@,%@,%@", flagText(flags.openPort), flagText(flags.closedPort), "0",
                                flagText(mDownloadFile && mDownloadFile->hasMD5Data())),
               platform::format("%@,%@", textOrZero(kCLChunkJoinerErr), textOrZero(kCLChunkJoinerLastReadChunk))});
}
