#include "downloader/CLDownloadChunk.h"

#include <glib.h>

#include <algorithm>
#include <charconv>

#include "platform/Log.h"
#include "platform/MainThread.h"

namespace {

struct ContentRange {
  uint64_t first = 0;
  uint64_t last = 0;
  int64_t total = -1;  // -1 for "*"
};

bool parseNumber(std::string_view text, uint64_t& out) {
  if (text.empty()) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size();
}

// "bytes <first>-<last>/<total or *>".
std::optional<ContentRange> parseContentRange(const std::string& value) {
  std::string_view v = value;
  if (v.substr(0, 6) != "bytes ") return std::nullopt;
  v.remove_prefix(6);
  auto dash = v.find('-');
  auto slash = v.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  ContentRange r;
  if (!parseNumber(v.substr(0, dash), r.first) || !parseNumber(v.substr(dash + 1, slash - dash - 1), r.last))
    return std::nullopt;
  if (r.last < r.first) return std::nullopt;
  std::string_view total = v.substr(slash + 1);
  if (total != "*") {
    uint64_t t = 0;
    if (!parseNumber(total, t) || t <= r.last || t > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    r.total = static_cast<int64_t>(t);
  }
  return r;
}

std::string lastPathComponent(const std::string& url) {
  std::string path = url;
  if (GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    path = g_uri_get_path(uri);
    g_uri_unref(uri);
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

platform::Error chunkError(int code) {
  platform::Error e;
  e.domain = kCLDownloadChunkErrorDomain;
  e.code = code;
  e.localizedDescription =
      platform::format("The operation couldn't be completed. (%s error %d.)", kCLDownloadChunkErrorDomain, code);
  return e;
}

}  // namespace

std::shared_ptr<CLDownloadChunk> CLDownloadChunk::create(const std::string& url, uint64_t startByte,
                                                         uint64_t chunkSize, std::optional<uint64_t> number,
                                                         bool finalChunk,
                                                         std::weak_ptr<CLDownloadChunkDelegate> delegate,
                                                         int64_t fileSize) {
  CL_ASSERT_MAIN_THREAD();
  std::shared_ptr<CLDownloadChunk> chunk(new CLDownloadChunk);
  chunk->mURL = url;
  chunk->mStartByte = startByte;
  chunk->mChunkSize = chunkSize ? chunkSize : kDefaultChunkSize;
  chunk->mNumber = number;
  chunk->mIsFinalChunk = finalChunk;
  chunk->mDelegate = std::move(delegate);
  chunk->mFileSize = fileSize;
  chunk->mFileLabel = lastPathComponent(url);
  chunk->tryToDownload();
  return chunk;
}

CLDownloadChunk::~CLDownloadChunk() { severConnection(); }

std::string CLDownloadChunk::numText() const {
  return mNumber ? platform::format("%llu", *mNumber) : std::string("md5");
}

uint64_t CLDownloadChunk::rangeFirst() const {
  uint64_t kept = mResumeData.size();
  return kept > 0 && kept < mChunkSize ? mStartByte + kept : mStartByte;
}

void CLDownloadChunk::tryToDownload() {
  if (mTriesRemaining == 0) return;
  // Kept bytes that already fill the range cannot be continued; start over.
  if (mResumeData.size() >= mChunkSize) mResumeData.clear();
  mAttemptFirst = rangeFirst();
  platform::DownloadRequest::Options options;
  options.headers.emplace_back("Range", platform::format("bytes=%llu-%llu", mAttemptFirst, rangeLast()));

  std::weak_ptr<CLDownloadChunk> weak = weak_from_this();
  platform::DownloadRequest::Handlers handlers;
  handlers.response = [weak](const platform::HTTPResponse& r) {
    if (auto self = weak.lock()) self->didReceiveResponse(r);
  };
  handlers.data = [weak](const uint8_t* bytes, size_t length) {
    if (auto self = weak.lock()) self->didReceiveData(bytes, length);
  };
  handlers.finish = [weak] {
    if (auto self = weak.lock()) self->didFinishLoading();
  };
  handlers.fail = [weak](const platform::Error& e) {
    if (auto self = weak.lock()) self->didFail(e);
  };
  --mTriesRemaining;
  mConnection = platform::DownloadRequest::start(mURL, std::move(options), std::move(handlers));
}

void CLDownloadChunk::didReceiveResponse(const platform::HTTPResponse& response) {
  mStatusCode = response.status;
  mBytesExpected = response.contentLength;
  mBytesReceived = 0;
  mData.clear();
  mHasData = false;
  mBodyWanted = -1;
  if (mStatusCode == 404) mTriesRemaining = std::min(mTriesRemaining, kTriesAfter404);
  if (mStatusCode < 200 || mStatusCode > 299) return;  // the body that follows is ignored

  if (mStatusCode == 200 && mBytesExpected < 0) {
    mConnection->cancel();
    mConnection.reset();
    didFail(chunkError(kCLDownloadChunkErrNoPartialContent));
    return;
  }

  // What a correct answer must deliver: the bytes from the requested start to
  // the end of the range, or to the end of the file when the range passes it.
  uint64_t wantedLast = rangeLast();
  if (mFileSize > 0) wantedLast = std::min(wantedLast, static_cast<uint64_t>(mFileSize) - 1);
  uint64_t requestedLength = rangeLast() - mAttemptFirst + 1;

  if (mStatusCode == 200) {
    // The whole file as a plain answer. It is the range only when the range
    // starts at the file's first byte and the file is no longer than the range;
    // anything else is a server that ignored the Range header.
    bool isTheRange = mAttemptFirst == 0 && static_cast<uint64_t>(mBytesExpected) <= requestedLength &&
                      (mFileSize < 0 || mBytesExpected == mFileSize);
    if (!isTheRange) {
      CLLog("CLDownloadChunk %@  num = %@: whole-file answer (length %lld) to a request for bytes %llu-%llu",
            mFileLabel, numText(), mBytesExpected, mAttemptFirst, rangeLast());
      mConnection->cancel();
      mConnection.reset();
      didFail(chunkError(kCLDownloadChunkErrNoPartialContent));
      return;
    }
    mBodyWanted = mBytesExpected;
  } else if (mStatusCode == 206) {
    auto range = parseContentRange(response.header("Content-Range"));
    bool good = range && range->first == mAttemptFirst && range->last <= wantedLast;
    if (good && range->total >= 0 && mFileSize >= 0) good = range->total == mFileSize;
    // Shorter than asked is only right when the file ends there.
    if (good && range->last < rangeLast()) {
      int64_t total = range->total >= 0 ? range->total : mFileSize;
      good = total > 0 && range->last == uint64_t(total) - 1;
    }
    if (good && mBytesExpected >= 0) good = uint64_t(mBytesExpected) == range->last - range->first + 1;
    if (!good) {
      CLLog("CLDownloadChunk %@  num = %@: partial answer \"%@\" (length %lld) does not match bytes %llu-%llu",
            mFileLabel, numText(), response.header("Content-Range"), mBytesExpected, mAttemptFirst, rangeLast());
      rejectBody();
      return;
    }
    mBodyWanted = static_cast<int64_t>(range->last - range->first + 1);
  }
  // Any other 2xx carries no range we could use; its body is collected and then
  // not accepted.
  mHasData = true;
  uint64_t room = mBodyWanted > 0 ? uint64_t(mBodyWanted) : kDefaultChunkSize;
  mData.reserve(std::min<uint64_t>(room, requestedLength));
}

void CLDownloadChunk::didReceiveData(const uint8_t* bytes, size_t length) {
  if (!mHasData) return;
  uint64_t limit = mBodyWanted >= 0 ? uint64_t(mBodyWanted) : rangeLast() - mAttemptFirst + 1;
  if (mBytesReceived + length > limit) {
    // More than the range holds: this body cannot be the range.
    mBytesReceived += length;
    rejectBody();
    return;
  }
  mData.insert(mData.end(), bytes, bytes + length);
  mBytesReceived += length;
  if (auto d = mDelegate.lock()) d->chunkUpdateProgress(static_cast<int64_t>(length));
}

void CLDownloadChunk::didFinishLoading() {
  mConnection.reset();
  bool accepted = mHasData && mBodyWanted > 0 && mBytesReceived == uint64_t(mBodyWanted);
  if (accepted) {
    if (!mResumeData.empty()) {
      mResumeData.insert(mResumeData.end(), mData.begin(), mData.end());
      mData = std::move(mResumeData);
      mResumeData.clear();
    }
    report(std::nullopt);
    return;
  }
  rejectBody();
}

void CLDownloadChunk::rejectBody() {
  if (mConnection) {
    mConnection->cancel();
    mConnection.reset();
  }
  if (mTriesRemaining > 0) {
    bool tooHigh = mBytesExpected > 0 && mBytesReceived > uint64_t(mBytesExpected);
    if (!tooHigh && mBodyWanted >= 0 && mBytesReceived > uint64_t(mBodyWanted)) tooHigh = true;
    CLLog(tooHigh ? "CLDownloadChunk connectionDidFinishLoading error (%@  statusCode = %d  num = %@  bExp = %lld  "
                    "bRec = %lld - too high) (%d tries remaining; retrying in %.2f seconds...)"
                  : "CLDownloadChunk connectionDidFinishLoading error (%@  statusCode = %d  num = %@  bExp = %lld  "
                    "bRec = %lld) (%d tries remaining; retrying in %.2f seconds...)",
          mFileLabel, mStatusCode, numText(), mBytesExpected, static_cast<int64_t>(mBytesReceived),
          static_cast<int>(mTriesRemaining), kRetryDelay);
    // A body that overran its range or carried the wrong range is of no use
    // to a later pause.
    if (tooHigh || mBodyWanted < 0) {
      mData.clear();
      mHasData = false;
    }
    retryLater();
    return;
  }
  CLLog("CLDownloadChunk connectionDidFinishLoading error (%@  num = %@) (no retries)", mFileLabel, numText());
  report(chunkError(kCLDownloadChunkErrNoAcceptableBody));
}

void CLDownloadChunk::didFail(const platform::Error& error) {
  mConnection.reset();
  if (mTriesRemaining > 0) {
    CLLog("CLDownloadChunk didFailWithError (%@  statusCode = %d  num = %@) (%d tries remaining; retrying in %.2f "
          "seconds...)",
          mFileLabel, mStatusCode, numText(), static_cast<int>(mTriesRemaining), kRetryDelay);
    if (error.domain == kCLDownloadChunkErrorDomain) {
      mData.clear();
      mHasData = false;
    }
    retryLater();
    return;
  }
  CLLog("CLDownloadChunk didFailWithError (%@  num = %@)", mFileLabel, numText());
  report(error);
}

void CLDownloadChunk::retryLater() {
  std::weak_ptr<CLDownloadChunk> weak = weak_from_this();
  mRetryTimer = platform::timers().schedule(kRetryDelay, false, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->mRetryTimer = 0;
    self->mReadyToRetry = true;
    auto d = self->mDelegate.lock();
    if (d && !d->chunkMayRetry(self)) return;
    self->retryNow();
  });
  if (auto d = mDelegate.lock()) d->chunkWaitingToRetry(shared_from_this());
}

void CLDownloadChunk::stopRetry() {
  if (mRetryTimer) {
    platform::timers().cancel(mRetryTimer);
    mRetryTimer = 0;
  }
  mReadyToRetry = false;
}

void CLDownloadChunk::retryNow() {
  if (!mReadyToRetry || mPaused || mCallback) return;
  mReadyToRetry = false;
  tryToDownload();
}

void CLDownloadChunk::report(const std::optional<platform::Error>& error) {
  mCallback = true;
  auto self = shared_from_this();  // the delegate may let go of us while handling the end
  if (auto d = mDelegate.lock()) d->chunkDownloadComplete(self, error);
}

void CLDownloadChunk::pause() {
  CL_ASSERT_MAIN_THREAD();
  if (mCallback || mPaused) return;
  if (mConnection) {
    mConnection->cancel();
    mConnection.reset();
  }
  stopRetry();
  // Keep what a usable answer delivered so far; resume asks only for the rest.
  if (mHasData && mBodyWanted > 0 && mBytesReceived > 0 && mBytesReceived < uint64_t(mBodyWanted)) {
    mResumeData.insert(mResumeData.end(), mData.begin(), mData.end());
  }
  // The bytes now belong to the kept part and are never kept twice.
  mData.clear();
  mHasData = false;
  mBytesReceived = 0;
  mTriesRemaining = std::min<uint16_t>(mTriesRemaining + 1, kMaxTries);
  mPaused = true;
}

void CLDownloadChunk::resume() {
  CL_ASSERT_MAIN_THREAD();
  if (mCallback || !mPaused) return;
  mPaused = false;
  tryToDownload();
}

void CLDownloadChunk::kill() {
  CL_ASSERT_MAIN_THREAD();
  stopRetry();
  if (!mCallback && mConnection) {
    mConnection->cancel();
    mConnection.reset();
  }
}

void CLDownloadChunk::releaseData() {
  mReleasedLength = mData.size();
  platform::Data().swap(mData);
}

void CLDownloadChunk::severConnection() {
  stopRetry();
  if (mConnection) {
    mConnection->cancel();
    mConnection.reset();
  }
}
