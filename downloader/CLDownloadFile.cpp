#include "downloader/CLDownloadFile.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/CLGlobals.h"
#include "core/NSDateFormatterMorvalen.h"
#include "downloader/CLDownloadFolder.h"
#include "downloader/CLDownloadLimits.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/SafePath.h"
#include "platform/URL.h"
#include "platform/UserDefaults.h"

using platform::Dictionary;
using platform::Error;
using platform::Value;

namespace {

constexpr const char* kAcceptedExtensions[] = {"dmg", "zip", "cpio", "cpgz"};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

bool containsIgnoringCase(const std::string& text, const std::string& part) {
  return lower(text).find(lower(part)) != std::string::npos;
}

// The path's last component as it stands in the URL (still percent-encoded) and
// its extension.
std::string rawLastPathComponent(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return "";
  std::string path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
  g_uri_unref(uri);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string pathExtension(const std::string& component) {
  size_t dot = component.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return component.substr(dot + 1);
}

bool hasAcceptedExtension(const std::string& url) {
  std::string ext = pathExtension(rawLastPathComponent(url));
  for (const char* e : kAcceptedExtensions)
    if (ext == e) return true;
  return false;
}

std::string resolveLocation(const std::string& base, const std::string& location) {
  GError* error = nullptr;
  char* resolved = g_uri_resolve_relative(base.c_str(), location.c_str(), G_URI_FLAGS_NONE, &error);
  if (!resolved) {
    if (error) g_error_free(error);
    return "";
  }
  std::string out = resolved;
  g_free(resolved);
  return out;
}

Error fileError(int code, const std::string& text) {
  return Error{kCLDownloadFileErrorDomain, code, text, ""};
}

std::optional<Dictionary> attributesOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  Dictionary d;
  d.set("NSFileSize", Value(static_cast<int64_t>(st.st_size)));
  d.set("NSFileModificationDate",
        Value(platform::Date{static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9}));
  d.set("NSFileType", Value(S_ISDIR(st.st_mode) ? "NSFileTypeDirectory" : "NSFileTypeRegular"));
  return d;
}

}  // namespace

template <class F>
void CLDownloadFile::tell(F&& message) {
  auto self = shared_from_this();
  if (auto d = mDelegate.lock()) message(*d, *self);
}

// ---- creation and release

std::shared_ptr<CLDownloadFile> CLDownloadFile::initWithURL(const std::string& url, const std::string& savePath,
                                                            const std::string& altMD5,
                                                            std::weak_ptr<CLDownloadFileDelegate> delegate) {
  CL_ASSERT_MAIN_THREAD();
  std::shared_ptr<CLDownloadFile> file(new CLDownloadFile);
  file->mOriginatingURL = url;
  file->mSavePath = savePath;
  file->mAltMD5 = altMD5;
  file->mDelegate = std::move(delegate);
  // Every arrived chunk's write starts at once: a chunk waiting in a queue
  // exists only in memory, and a crash would lose it.
  file->mQueue = std::make_shared<platform::OperationQueue>(kMaxLiveWork);
  file->mJoinQueue = std::make_shared<platform::OperationQueue>(1);
  file->mTriesRemaining = kProbeTries;
  file->tryToConnectToFile();
  return file;
}

CLDownloadFile::~CLDownloadFile() {
  // Nothing reaches the delegate any more; connections, timers and queued work stop.
  mFileProbe.request.reset();
  mMD5Probe.request.reset();
  platform::timers().cancel(mFileRetryTimer);
  platform::timers().cancel(mMD5RetryTimer);
  for (auto& chunk : mDownloadChunks) chunk->severConnection();
  if (mQueue) mQueue->cancelAllOperations();
  stopJoin();
}

// ---- attributes and settings

std::optional<Dictionary> CLDownloadFile::downloadDirAttributes() const {
  if (mFileName.empty()) return std::nullopt;
  return attributesOf(downloadfolder::chunkFolderPath(mSavePath, mFileName));
}

std::optional<Dictionary> CLDownloadFile::joinedFileAttributes() const {
  if (mFileName.empty()) return std::nullopt;
  return attributesOf(downloadfolder::joinedFilePath(mSavePath, mFileName));
}

void CLDownloadFile::setBytesExpected(int64_t bytes) {
  mBytesExpected = bytes;
  if (bytes > 0) tell([](CLDownloadFileDelegate& d, CLDownloadFile& f) { d.downloadExpected(f); });
}

int CLDownloadFile::connectionCount() {
  int64_t n = platform::UserDefaults::standardUserDefaults().integerForKey("BandwidthAllocation");
  return n >= 1 && n <= 4 ? static_cast<int>(n) : 4;
}

bool CLDownloadFile::wantsUserAgent(const std::string& url) {
  std::optional<platform::URL> u = platform::URL::parse(url);
  return u && platform::isStoreHost(*u) && u->path().starts_with("/dl/");
}

// ---- probes

void CLDownloadFile::tryToConnectToFile() {
  CLLog("tryToConnectToFile");
  mFileRetryTimer = 0;
  if (mTriesRemaining == 0) return;
  --mTriesRemaining;
  sendProbe(Probe::File, mOriginatingURL);
}

void CLDownloadFile::tryToConnectToMD5() {
  CLLog("tryToConnectToMD5");
  mMD5RetryTimer = 0;
  if (mTriesRemaining == 0) return;
  auto url = downloadfolder::manifestURL(mRedirectedURL);
  if (!url) {
    startAllChunks();
    return;
  }
  --mTriesRemaining;
  sendProbe(Probe::Manifest, *url);
}

void CLDownloadFile::sendProbe(Probe which, const std::string& url) {
  ProbeState& probe = which == Probe::File ? mFileProbe : mMD5Probe;
  if (probe.hops == 0) willSendRequest(which, url);
  platform::DownloadRequest::Options options;
  options.method = "HEAD";
  options.followRedirects = false;
  if (wantsUserAgent(url) && !gUserAgentStr.empty()) options.headers.emplace_back("User-Agent", gUserAgentStr);
  std::weak_ptr<CLDownloadFile> weak = weak_from_this();
  probe.gotResponse = false;
  platform::DownloadRequest::Handlers h;
  h.response = [weak, which, url](const platform::HTTPResponse& r) {
    auto self = weak.lock();
    if (!self) return;
    // A redirect is followed by hand, as a HEAD request again, so every hop
    // passes the file-name and User-Agent rules.
    if (r.status >= 300 && r.status < 400) {
      std::string location = r.header("Location");
      if (!location.empty()) {
        ProbeState& p = which == Probe::File ? self->mFileProbe : self->mMD5Probe;
        std::string next = resolveLocation(url, location);
        p.request->cancel();
        if (next.empty() || ++p.hops > kMaxRedirects) {
          p.hops = 0;
          self->probeFailed(which, platform::urlError(next.empty() ? platform::kURLErrorBadServerResponse
                                                                   : platform::kURLErrorHTTPTooManyRedirects));
          return;
        }
        self->willSendRequest(which, next);
        self->sendProbe(which, next);
        return;
      }
    }
    self->probeResponse(which, r);
  };
  h.data = [weak, which](const uint8_t*, size_t length) {
    if (auto self = weak.lock()) self->probeData(which, length);
  };
  h.finish = [weak, which] {
    if (auto self = weak.lock()) self->probeFinished(which);
  };
  h.fail = [weak, which](const Error& e) {
    if (auto self = weak.lock()) self->probeFailed(which, e);
  };
  probe.request = platform::DownloadRequest::start(url, std::move(options), std::move(h));
}

void CLDownloadFile::willSendRequest(Probe which, const std::string& url) {
  CLLog("connection:willSendRequest:redirectResponse:");
  bool accepted = hasAcceptedExtension(url);
  if (accepted) CLLog("   %@", rawLastPathComponent(url));
  if (which != Probe::File || !accepted || containsIgnoringCase(url, ".php")) return;
  // The name comes from the server: it may only ever be one file-name component.
  auto name = platform::safeLastPathComponentOfURL(url);
  if (!name) {
    CLLog("%@: refusing a file name that is not a plain file name", url);
    return;
  }
  mRedirectedURL = url;
  mFileName = *name;
}

void CLDownloadFile::probeResponse(Probe which, const platform::HTTPResponse& response) {
  CLLog("connection:didReceiveResponse: (statusCode = %d)", response.status);
  ProbeState& probe = which == Probe::File ? mFileProbe : mMD5Probe;
  probe.gotResponse = true;
  if (which == Probe::File) {
    mStatusCode = response.status;
    setBytesExpected(response.contentLength >= 0 ? response.contentLength : -1);
    mModificationDate.reset();
    std::string modified = response.header("Last-Modified");
    if (!modified.empty())
      mModificationDate = NSDateFormatterMorvalen::sharedURLModDateFormatter().dateFromString(modified);
    CLLog("   mBytesExpected = %lld", mBytesExpected);
    if (response.status == 404) mTriesRemaining = std::min(mTriesRemaining, kTriesAfterFile404);
  } else {
    mMD5StatusCode = response.status;
    mMD5BytesExpected = response.contentLength;
    mMD5LengthAssumed = false;
    if (response.status >= 200 && response.status < 300 && response.contentLength < 0) {
      mMD5BytesExpected = kManifestLengthWithoutHeader;
      mMD5LengthAssumed = true;
    }
    CLLog("   mMD5BytesExpected = %lld", mMD5BytesExpected);
    if (response.status == 404) mTriesRemaining = std::min(mTriesRemaining, kTriesAfterManifest404);
  }
}

void CLDownloadFile::probeData(Probe which, size_t length) {
  // A HEAD answer never has a body; one that does is a failed attempt.
  CLLog("ERROR! didReceiveData was called! data size = %d", static_cast<int64_t>(length));
  ProbeState& probe = which == Probe::File ? mFileProbe : mMD5Probe;
  if (probe.request) probe.request->cancel();
  probeFailed(which, fileError(kCLDownloadFileErrProbeBody, "The server sent data in answer to a probe."));
}

void CLDownloadFile::probeFinished(Probe which) {
  CLLog("connectionDidFinishLoading:");
  ProbeState& probe = which == Probe::File ? mFileProbe : mMD5Probe;
  probe.request.reset();
  probe.hops = 0;
  if (which == Probe::File)
    fileProbeFinished();
  else
    manifestProbeFinished();
}

void CLDownloadFile::probeFailed(Probe which, const Error& error) {
  CLLog("connect:didFailWithError:");
  ProbeState& probe = which == Probe::File ? mFileProbe : mMD5Probe;
  probe.request.reset();
  probe.hops = 0;
  if (which == Probe::File)
    fileProbeFailed(error);
  else
    manifestProbeFailed();
}

void CLDownloadFile::logRetry(const char* format, int status) {
  CLLog(format, status, static_cast<int>(mTriesRemaining), kRetryDelay);
}

void CLDownloadFile::scheduleProbe(Probe which) {
  std::weak_ptr<CLDownloadFile> weak = weak_from_this();
  platform::TimerId id = platform::timers().schedule(kRetryDelay, false, [weak, which] {
    if (auto self = weak.lock()) {
      if (which == Probe::File)
        self->tryToConnectToFile();
      else
        self->tryToConnectToMD5();
    }
  });
  (which == Probe::File ? mFileRetryTimer : mMD5RetryTimer) = id;
}

void CLDownloadFile::fileProbeFinished() {
  bool ok = mStatusCode >= 200 && mStatusCode < 300;
  // A transient error status is retried before the missing name is judged, so a
  // busy server does not end a download at once.
  if (ok) {
    if (mRedirectedURL.empty() || mFileName.empty()) {
      reportFailure(fileError(kCLDownloadFileErrNoURL, "The download address does not name a file."));
      return;
    }
    // A size beyond any file the client downloads is no usable size; no
    // manifest could make it one (a manifest must agree with it).
    if (mBytesExpected > 0 && static_cast<uint64_t>(mBytesExpected) > CLDownloadMaxFileSize()) {
      CLLog("%@: the server's size %lld is beyond what the client downloads", mFileName, mBytesExpected);
      reportFailure(fileError(kCLDownloadFileErrNoSize, "The server did not tell a usable size of the file."));
      return;
    }
    mTriesRemaining = static_cast<uint16_t>(std::min<int>(mTriesRemaining + 1, kProbeTries));
    tryToConnectToMD5();
    return;
  }
  if (mTriesRemaining > 0) {
    logRetry("   statusCode = %d (%d tries remain; retrying in %.2f seconds...)", mStatusCode);
    scheduleProbe(Probe::File);
    return;
  }
  if (mStatusCode == 404)
    reportFailure(fileError(kCLDownloadFileErrNotFound, "The file was not found on the server."));
  else
    reportFailure(fileError(kCLDownloadFileErrBadStatus, "The server did not deliver the file."));
}

void CLDownloadFile::fileProbeFailed(const Error& error) {
  if (mTriesRemaining > 0) {
    logRetry("   statusCode = %d (%d tries remain; retrying in %.2f seconds...)", mStatusCode);
    scheduleProbe(Probe::File);
    return;
  }
  reportFailure(error);
}

void CLDownloadFile::manifestProbeFinished() {
  if (mMD5StatusCode >= 200 && mMD5StatusCode < 300) {
    auto url = downloadfolder::manifestURL(mRedirectedURL);
    if (!url || mMD5BytesExpected <= 0 || static_cast<size_t>(mMD5BytesExpected) > CLMD5Data::kMaxManifestLength) {
      // Nothing that could be a manifest: go on without one.
      startAllChunks();
      return;
    }
    auto chunk = CLDownloadChunk::create(*url, 0, static_cast<uint64_t>(mMD5BytesExpected), std::nullopt, true,
                                         weak_from_this(), mMD5LengthAssumed ? -1 : mMD5BytesExpected);
    mDownloadChunks.push_back(chunk);
    return;
  }
  manifestProbeFailed();
}

void CLDownloadFile::manifestProbeFailed() {
  if (mTriesRemaining > 0) {
    mTriesRemaining = std::min(mTriesRemaining, kTriesAfterManifestFailure);
    logRetry("   MD5 statusCode = %d (%d tries remain; retrying in %.2f seconds...)", mMD5StatusCode);
    scheduleProbe(Probe::Manifest);
    return;
  }
  startAllChunks();
}

void CLDownloadFile::cancelProbes() {
  if (mFileProbe.request) mFileProbe.request->cancel();
  if (mMD5Probe.request) mMD5Probe.request->cancel();
  mFileProbe = ProbeState{};
  mMD5Probe = ProbeState{};
  platform::timers().cancel(mFileRetryTimer);
  platform::timers().cancel(mMD5RetryTimer);
  mFileRetryTimer = mMD5RetryTimer = 0;
}

// ---- chunks

void CLDownloadFile::chunkDownloadComplete(const std::shared_ptr<CLDownloadChunk>& chunk,
                                           const std::optional<Error>& error) {
  if (mKilled) return;
  if (chunk->number())
    handleFileChunk(chunk, error);
  else
    handleMD5Chunk(chunk, error);
}

void CLDownloadFile::removeChunkRequest(const std::shared_ptr<CLDownloadChunk>& chunk) {
  std::erase(mDownloadChunks, chunk);
}

void CLDownloadFile::handleMD5Chunk(const std::shared_ptr<CLDownloadChunk>& chunk, const std::optional<Error>& error) {
  if (!error) {
    const platform::Data& body = chunk->data();
    bool lengthFits = static_cast<int64_t>(body.size()) == mMD5BytesExpected || (mMD5LengthAssumed && !body.empty());
    std::shared_ptr<CLMD5Data> manifest = lengthFits ? CLMD5Data::initWithData(body) : nullptr;
    if (manifest) {
      // A manifest whose chunks do not tile its file exactly cannot guide the
      // download; it is passed over like any other bad manifest.
      uint64_t size = static_cast<uint64_t>(std::max<int64_t>(manifest->_mFileSize(), 0));
      uint64_t step = manifest->_mChunkSize();
      bool tiles = size > 0 && step > 0 && manifest->_mChunkNumber() == (size + step - 1) / step &&
                   manifest->_mChunks().size() == manifest->_mChunkNumber();
      if (!tiles) {
        CLLog("%@: .md5 data file does not describe the file's chunks; ignored", mFileName);
        manifest.reset();
      }
    }
    if (manifest) {
      mMD5Data = manifest;
      CLLog("%@: .md5 data file found and processed!", mFileName);
      CLLog("   mBytesExpected = %lld   (MD5 mFileSize = %lld)", mBytesExpected, mMD5Data->_mFileSize());
      if (mBytesExpected > 0 && mBytesExpected != mMD5Data->_mFileSize()) {
        removeChunkRequest(chunk);
        reportFailure(fileError(kCLDownloadFileErrSizeMismatch, "The file's size does not match its checksums."));
        return;
      }
      mQueue->addOperation(CLChunkWriter::create(chunk, mSavePath, mFileName, mModificationDate, weak_from_this()));
    }
  }
  removeChunkRequest(chunk);
  startAllChunks();
}

void CLDownloadFile::startAllChunks() {
  CLLog("startAllChunks");
  if (mMD5Data) {
    mChunksExpected = mMD5Data->_mChunkNumber();
    mChunkSize = mMD5Data->_mChunkSize();
    if (mBytesExpected == -1) {
      CLLog("   Changing bytesExpected from -1 to %lld", mMD5Data->_mFileSize());
      setBytesExpected(mMD5Data->_mFileSize());
    }
  } else {
    mChunkSize = kDefaultChunkSize;
    mChunksExpected = mBytesExpected > 0 ? (static_cast<uint64_t>(mBytesExpected) + mChunkSize - 1) / mChunkSize : 0;
  }
  // Without a size there is nothing to plan; an empty file cannot be a game.
  // Nothing is planned for a size beyond the bound either.
  if (mBytesExpected <= 0 || mChunksExpected == 0 ||
      static_cast<uint64_t>(mBytesExpected) > CLDownloadMaxFileSize()) {
    reportFailure(fileError(kCLDownloadFileErrNoSize, "The server did not tell the file's size."));
    return;
  }
  mChunkStatus.assign(mChunksExpected, kPending);
  mChunkFailures.assign(mChunksExpected, 0);
  mPlanned = true;
  mQueue->addOperation(CLChunkVerifier::create(mSavePath, mFileName, mModificationDate, mChunksExpected, mChunkSize,
                                               mMD5Data, weak_from_this(), mBytesExpected));
}

void CLDownloadFile::chunkVerifierComplete(const std::vector<uint8_t>& statusTable, uint64_t bytesFound) {
  if (mKilled || statusTable.size() != mChunkStatus.size()) return;
  mChunkStatus = statusTable;
  mScanned = true;
  mBytesReceived = mBytesProgress = bytesFound;
  if (bytesFound > 0) tell([](CLDownloadFileDelegate& d, CLDownloadFile& f) { d.downloadProgress(f); });
  resetProgSlices();
  queueJoin();
  // The download begins before anything of it, the verification of chunks
  // that are all on disk already included.
  tell([](CLDownloadFileDelegate& d, CLDownloadFile& f) { d.downloadBegin(f); });
  if (!mPaused) startChunksUpToLimit();
}

void CLDownloadFile::startChunksUpToLimit() {
  int count = connectionCount();
  for (int i = 0; i < count; ++i) startNextChunk(false);
  // Every chunk may already be on disk from an earlier run: then only the join is left.
  if (allChunksOnDisk()) beginVerification();
}

bool CLDownloadFile::allChunksOnDisk() const {
  return !mChunkStatus.empty() && std::all_of(mChunkStatus.begin(), mChunkStatus.end(),
                                              [](uint8_t s) { return s == kOnDisk; });
}

std::optional<uint64_t> CLDownloadFile::startNextChunk(bool force) {
  if (!force) {
    if (mPaused) return std::nullopt;
    if (!mayConnect()) return std::nullopt;
    if (mDownloadChunks.size() + mQueue->operationCount() >= kMaxLiveWork) return std::nullopt;
    // A chunk whose retry delay is over was waiting for this connection.
    for (auto& c : mDownloadChunks) {
      if (c->isReadyToRetry()) {
        c->retryNow();
        return c->number();
      }
    }
  }
  auto pending = std::find(mChunkStatus.begin(), mChunkStatus.end(), kPending);
  if (pending == mChunkStatus.end()) {
    if (allChunksOnDisk() && mFinishTime == 0) mFinishTime = platform::timers().monotonic();
    return std::nullopt;
  }
  uint64_t n = static_cast<uint64_t>(pending - mChunkStatus.begin());
  *pending = kRequested;
  // Each request asks for the plan's chunk size, so ranges follow the manifest's
  // chunking whatever its size.
  auto chunk = CLDownloadChunk::create(mRedirectedURL, n * mChunkSize, mChunkSize, n, n + 1 == mChunksExpected,
                                       weak_from_this(), mBytesExpected);
  mDownloadChunks.push_back(chunk);
  return n;
}

void CLDownloadFile::handleFileChunk(const std::shared_ptr<CLDownloadChunk>& chunk, const std::optional<Error>& error) {
  uint64_t n = *chunk->number();
  if (n >= mChunkStatus.size()) {
    removeChunkRequest(chunk);
    return;
  }
  if (error) {
    // The chunk has used up its tries: stop the others and report it.
    mFailedChunks.insert(n);
    reportFailure(*error);
    return;
  }
  // The chunk's digest is checked by its writer, off the main thread; a
  // mismatch comes back through chunkWriterChecksumFailed.
  mChunkStatus[n] = kVerified;
  mBytesReceived += chunk->dataLength();
  removeChunkRequest(chunk);
  mChunksInMemory.insert(n);
  mQueue->addOperation(CLChunkWriter::create(chunk, mSavePath, mFileName, mModificationDate, weak_from_this(),
                                             mMD5Data ? mMD5Data->chunkMD5String(n) : ""));
  startNextChunk(false);
}

void CLDownloadFile::chunkWriterChecksumFailed(const std::shared_ptr<CLDownloadChunk>& chunk) {
  if (mKilled || !chunk->number()) return;
  uint64_t n = *chunk->number();
  if (n >= mChunkStatus.size()) return;
  mChunksInMemory.erase(n);
  CLLog("%@: MD5 failure on chunk %llu", mFileName, n);
  uint64_t len = chunk->dataLength();
  mBytesReceived -= std::min(mBytesReceived, len);
  takeBackProgress(len);
  retryChunk(n, kCLDownloadFileErrChecksum);
}

bool CLDownloadFile::mayConnect() const {
  size_t connections = static_cast<size_t>(connectionCount());
  size_t inUse = connectionsInUse();
  return inUse < connections && inUse + mChunksInMemory.size() < connections;
}

void CLDownloadFile::chunkWriterStored(const std::shared_ptr<CLDownloadChunk>& chunk) {
  if (mKilled || !chunk->number()) return;
  // Its memory is free: a connection that waited for that may go on.
  if (mChunksInMemory.erase(*chunk->number())) startNextChunk(false);
}

size_t CLDownloadFile::connectionsInUse() const {
  return static_cast<size_t>(std::count_if(mDownloadChunks.begin(), mDownloadChunks.end(),
                                           [](const auto& c) { return !c->isWaitingToRetry(); }));
}

void CLDownloadFile::chunkWaitingToRetry(const std::shared_ptr<CLDownloadChunk>& chunk) {
  // Its connection goes to the next pending chunk while it waits.
  if (!mKilled && chunk->number()) startNextChunk(false);
}

bool CLDownloadFile::chunkMayRetry(const std::shared_ptr<CLDownloadChunk>& chunk) {
  if (!chunk->number()) return true;
  return mayConnect();
}

void CLDownloadFile::chunkWriterComplete(bool success, const std::shared_ptr<CLDownloadChunk>& chunk) {
  if (mKilled || !chunk->number()) return;  // the manifest copy is kept for reference only
  uint64_t n = *chunk->number();
  if (n >= mChunkStatus.size()) return;
  mChunksInMemory.erase(n);
  if (!success) {
    CLLog("%@: I/O failure on chunk %llu", mFileName, n);
    uint64_t len = chunk->dataLength();
    takeBackProgress(len);
    mBytesReceived -= std::min(mBytesReceived, len);
    retryChunk(n, kCLDownloadFileErrWrite);
    return;
  }
  mChunkStatus[n] = kOnDisk;
  feedJoin();
  if (allChunksOnDisk()) {
    if (mFinishTime == 0) mFinishTime = platform::timers().monotonic();
    beginVerification();
  } else {
    startNextChunk(false);
  }
}

void CLDownloadFile::retryChunk(uint64_t n, int code) {
  // Checksum and write failures count together; the 4th ends the download.
  if (++mChunkFailures[n] > kFailuresTolerated) {
    failChunk(n, code);
    return;
  }
  mChunkStatus[n] = kPending;
  // Results of writes and checks arrive late, after a pause or a failure has
  // stopped the download: then the chunk waits, and resume fetches it again.
  if (mPaused || mFailureReported) return;
  startNextChunk(true);
}

void CLDownloadFile::failChunk(uint64_t n, int code) {
  mFailedChunks.insert(n);
  reportFailure(code == kCLDownloadFileErrChecksum
                    ? fileError(code, "A part of the file failed its checksum too often.")
                    : fileError(code, "A part of the file could not be written."));
}

void CLDownloadFile::reportFailure(const Error& error) {
  // One failure ends a run of the download; what fails after it (late results
  // of work that was already under way) is not reported again.
  if (mFailureReported) {
    CLLog("%@: a further failure (%@ %d) after the download failed", mFileName, error.domain, error.code);
    return;
  }
  mFailureReported = true;
  // In the chunk stage the other chunks stop first; in the probe stages nothing runs.
  if (!mDownloadChunks.empty() || mPlanned) {
    mPaused = true;
    for (auto& c : mDownloadChunks) c->pause();
  }
  tell([&error](CLDownloadFileDelegate& d, CLDownloadFile& f) { d.downloadFailed(f, error); });
}

void CLDownloadFile::takeBackProgress(uint64_t bytes) {
  mBytesProgress -= std::min(mBytesProgress, bytes);
  tell([](CLDownloadFileDelegate& d, CLDownloadFile& f) { d.downloadProgress(f); });
}

void CLDownloadFile::chunkUpdateProgress(int64_t delta) {
  // The manifest arrives before the resume scan; its bytes are not the file's.
  if (!mScanned) return;
  if (delta < 0)
    mBytesProgress -= std::min<uint64_t>(mBytesProgress, static_cast<uint64_t>(-delta));
  else
    mBytesProgress += static_cast<uint64_t>(delta);
  uint64_t bound = mBytesReceived + kProgressLeadChunks * mChunkSize;
  if (mBytesProgress > bound) mBytesProgress = bound;
  tell([](CLDownloadFileDelegate& d, CLDownloadFile& f) { d.downloadProgress(f); });
}

// ---- join

void CLDownloadFile::queueJoin() {
  if (mJoinFeed) return;  // queued already
  std::string md5 = mMD5Data ? mMD5Data->fileMD5String() : "";
  auto joiner = CLChunkJoiner::create(mSavePath, mFileName, mModificationDate, mChunksExpected, md5, mAltMD5,
                                      weak_from_this(), mChunkSize, mBytesExpected);
  mJoinFeed = std::make_shared<CLChunkJoinFeed>(mChunksExpected);
  mChunksOnDiskInOrder = 0;
  feedJoin();
  // What is on disk in order now includes whatever the scan kept of an earlier
  // join's file, and nothing after a part of it that it did not keep.
  joiner->followDownload(mJoinFeed, mChunksOnDiskInOrder);
  mJoinQueue->addOperation(joiner);
}

void CLDownloadFile::feedJoin() {
  while (mChunksOnDiskInOrder < mChunkStatus.size() && mChunkStatus[mChunksOnDiskInOrder] == kOnDisk)
    ++mChunksOnDiskInOrder;
  // The last chunk is the verification's: a join cannot end before it begins.
  uint64_t given = mVerifying ? mChunksOnDiskInOrder : std::min(mChunksOnDiskInOrder, mChunksExpected - 1);
  if (mJoinFeed) mJoinFeed->setAvailable(given);
}

void CLDownloadFile::stopJoin() {
  if (mJoinFeed) mJoinFeed->stop();
  if (mJoinQueue) mJoinQueue->cancelAllOperations();
}

void CLDownloadFile::beginVerification() {
  if (mVerifying) return;
  queueJoin();
  mVerifying = true;
  feedJoin();
  chunkJoinerBegin();
  // What the join did while the download ran counts at once.
  if (mChunksJoined.load() > 0)
    tell([](CLDownloadFileDelegate& d, CLDownloadFile& f) { d.downloadVerifyProgress(f); });
}

void CLDownloadFile::chunkJoinerBegin() {
  if (mKilled) return;
  tell([](CLDownloadFileDelegate& d, CLDownloadFile& f) { d.downloadVerify(f); });
}

void CLDownloadFile::chunkJoinerProgress(uint64_t index) {
  // On the join's thread: only the index is stored here; the message goes to
  // the main thread, once the verification has begun.
  mChunksJoined.store(index);
  std::weak_ptr<CLDownloadFile> weak = weak_from_this();
  platform::postToMain([weak] {
    if (auto self = weak.lock(); self && !self->mKilled && self->mVerifying)
      self->tell([](CLDownloadFileDelegate& d, CLDownloadFile& f) { d.downloadVerifyProgress(f); });
  });
}

void CLDownloadFile::chunkJoinerStoppedEarly(uint32_t err) {
  if (mKilled) return;
  // The join met a disk error before it had every chunk: it starts again (from
  // what it made durable) once every chunk is there, or now if they are.
  CLLog("%@: the join stopped early (error %u); it starts again when the download is complete", mFileName, err);
  mJoinFeed.reset();
  if (mVerifying) queueJoin();
}

void CLDownloadFile::chunkJoinerComplete(const Dictionary& result) {
  if (mKilled) return;
  // The join result reaches the main thread behind every progress message the
  // join posted before it, so it is the last message of a download.
  tell([&result](CLDownloadFileDelegate& d, CLDownloadFile& f) { d.downloadEnd(f, result); });
}

// ---- speed

void CLDownloadFile::resetProgSlices() {
  double now = platform::timers().monotonic();
  mStartTime = now;
  for (auto& s : mProgSlices) s = ProgSlice{now, mBytesProgress, 0};
  mProgSlicesHead = kSpeedSlots - 1;
  mProgSlicesTail = 0;
}

double CLDownloadFile::speedInBytesPerSecond() {
  double now = platform::timers().monotonic();
  const ProgSlice& tail = mProgSlices[mProgSlicesTail];
  double interval = now - tail.mTime;
  // Progress can drop (a rejected chunk), so the difference is signed; a zero
  // interval gives no sample.
  double speed = interval > 0 ? (static_cast<double>(mBytesProgress) - static_cast<double>(tail.mBytes)) / interval : 0;
  mProgSlices[mProgSlicesHead] = ProgSlice{now, mBytesProgress, speed};
  mProgSlicesHead = (mProgSlicesHead + 1) % kSpeedSlots;
  mProgSlicesTail = (mProgSlicesTail + 1) % kSpeedSlots;
  double sum = 0;
  int count = 0;
  for (const auto& s : mProgSlices) {
    if (s.mSpeed != 0) {
      sum += s.mSpeed;
      ++count;
    }
  }
  return sum / (count ? count : 1);
}

double CLDownloadFile::averageSpeedInBytesPerSecond() const {
  if (mStartTime == 0 || mFinishTime == 0 || mFinishTime <= mStartTime) return 0;
  return static_cast<double>(mBytesReceived) / (mFinishTime - mStartTime);
}

// ---- pause, resume, kill

void CLDownloadFile::pause() {
  CL_ASSERT_MAIN_THREAD();
  CLLog("pausing: %d chunks %d operations", static_cast<int>(mDownloadChunks.size()),
        static_cast<int>(mQueue->operationCount()));
  mPaused = true;
  if (mPlanned || !mDownloadChunks.empty()) {
    for (auto& c : mDownloadChunks) c->pause();
  } else {
    cancelProbes();
    mTriesRemaining = static_cast<uint16_t>(std::min<int>(mTriesRemaining + 1, kProbeTries));
  }
  tell([](CLDownloadFileDelegate& d, CLDownloadFile& f) { d.downloadPause(f); });
}

void CLDownloadFile::resume() {
  CL_ASSERT_MAIN_THREAD();
  CLLog("resuming: %d chunks %d operations", static_cast<int>(mDownloadChunks.size()),
        static_cast<int>(mQueue->operationCount()));
  if (mKilled) return;
  bool probing = mFileProbe.request || mMD5Probe.request || mFileRetryTimer || mMD5RetryTimer;
  // A file that is not paused and still probing has nothing to resume; a second
  // probe would only race the first.
  if (!mPaused && probing) return;
  mPaused = false;
  mFailureReported = false;
  if (mDownloadChunks.empty() && !mPlanned) {
    if (!probing) tryToConnectToFile();
    tell([](CLDownloadFileDelegate& d, CLDownloadFile& f) { d.downloadResume(f); });
    return;
  }
  // Chunks that failed the download get a fresh start, so resuming a failed
  // download carries on from the chunk files on disk.
  for (uint64_t n : mFailedChunks) {
    std::erase_if(mDownloadChunks, [n](const std::shared_ptr<CLDownloadChunk>& c) {
      if (c->number() != n) return false;
      c->kill();
      return true;
    });
    if (n < mChunkStatus.size()) {
      if (mChunkStatus[n] != kOnDisk) mChunkStatus[n] = kPending;
      mChunkFailures[n] = 0;
    }
  }
  mFailedChunks.clear();
  for (auto& c : mDownloadChunks) c->resume();
  resetProgSlices();
  if (mScanned) startChunksUpToLimit();
  tell([](CLDownloadFileDelegate& d, CLDownloadFile& f) { d.downloadResume(f); });
}

void CLDownloadFile::kill() {
  CL_ASSERT_MAIN_THREAD();
  CLLog("killing: %d chunks %d operations", static_cast<int>(mDownloadChunks.size()),
        static_cast<int>(mQueue->operationCount()));
  mKilled = true;
  cancelProbes();
  for (auto& c : mDownloadChunks) c->kill();
  mDownloadChunks.clear();
  mQueue->cancelAllOperations();
  stopJoin();
  sweepAfterKill();
  tell([](CLDownloadFileDelegate& d, CLDownloadFile& f) { d.downloadKill(f); });
}

void CLDownloadFile::sweepAfterKill() {
  // Without a name there is nothing of ours on disk; never build "<save>/".
  if (mFileName.empty() || !platform::isSafeFileNameComponent(mFileName)) return;
  std::string folder = downloadfolder::chunkFolderPath(mSavePath, mFileName);
  std::string joined = downloadfolder::joinedFilePath(mSavePath, mFileName);
  platform::removeTree(folder);
  platform::removeTree(joined);
  // A writer or join that was already running finishes its file work; once it
  // has, whatever it left is removed too.
  if (mQueue->operationCount() == 0 && mJoinQueue->operationCount() == 0) return;
  std::thread([queue = mQueue, joinQueue = mJoinQueue, folder, joined] {
    queue->waitUntilAllOperationsAreFinished();
    joinQueue->waitUntilAllOperationsAreFinished();
    platform::removeTree(folder);
    platform::removeTree(joined);
  }).detach();
}
