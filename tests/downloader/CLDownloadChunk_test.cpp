// Byte ranges fetched over real HTTP(S) from the local store, with its fault
// switches standing in for servers that misbehave.
#include "downloader/CLDownloadChunk.h"

#include <gtest/gtest.h>

#include "downloader/CLChunkVerifier.h"
#include "downloader/CLChunkWriter.h"
#include "downloader/CLDownloadFolder.h"
#include "downloader/CLMD5Data.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/Timers.h"
#include "tests/fixtures/store/StoreDownloads.h"
#include "tests/support/TestSupport.h"

using platform::Data;

namespace {

constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kFileSize = 3000000;

struct ChunkRecorder : CLDownloadChunkDelegate, CLChunkWriterDelegate {
  int64_t progress = 0;
  int completions = 0;
  std::optional<platform::Error> error;
  std::shared_ptr<CLDownloadChunk> done;
  std::vector<bool> writes;
  void chunkUpdateProgress(int64_t delta) override { progress += delta; }
  void chunkDownloadComplete(const std::shared_ptr<CLDownloadChunk>& chunk,
                             const std::optional<platform::Error>& e) override {
    ++completions;
    error = e;
    done = chunk;
  }
  void chunkWriterComplete(bool success, const std::shared_ptr<CLDownloadChunk>&) override {
    writes.push_back(success);
  }
};

class DownloadChunkTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    std::string error;
    ASSERT_TRUE(store.start(&error)) << error;
    storeEnvironment = store.exportClientEnvironment();
    teststore::addDownload(store, "Game.dmg", {.size = kFileSize});
    // 15 s between retries become 15 ms.
    platform::setTimerSource(platform::makeMainLoopTimerSource(0.001));
    recorder = std::make_shared<ChunkRecorder>();
  }
  void TearDown() override {
    platform::setTimerSource(nullptr);
    platform::DownloadSession::setTimeoutForTesting(0);
    store.stop();
    storeEnvironment.restore();
    TempHomeTest::TearDown();
  }

  std::shared_ptr<CLDownloadChunk> fetch(uint64_t index, bool https = false, int64_t fileSize = -1,
                                         const std::string& name = "Game.dmg") {
    uint64_t count = (kFileSize + kMiB - 1) / kMiB;
    auto chunk = CLDownloadChunk::create(teststore::downloadURL(store, name, https), index * kMiB, 0, index,
                                         index == count - 1, recorder, fileSize);
    EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return recorder->completions > 0; }, 30));
    return chunk;
  }
  std::string expected(uint64_t index) const {
    uint64_t first = index * kMiB;
    return teststore::downloadContent(1, first, std::min(kMiB, kFileSize - first));
  }
  static std::string text(const Data& d) { return std::string(d.begin(), d.end()); }
  std::vector<teststore::Request> gets() const {
    std::vector<teststore::Request> out;
    for (const auto& r : store.requests())
      if (r.method == "GET") out.push_back(r);
    return out;
  }

  teststore::StoreServer store;
  testsupport::ScopedEnvironment storeEnvironment;
  std::shared_ptr<ChunkRecorder> recorder;
};

}  // namespace

TEST_F(DownloadChunkTest, FetchesItsRangeAndNothingElse) {
  // A middle chunk over HTTPS, trusted through the store's test authority.
  auto chunk = fetch(1, true);
  EXPECT_FALSE(recorder->error);
  EXPECT_EQ(text(chunk->data()), expected(1));
  EXPECT_EQ(recorder->progress, int64_t(kMiB));
  auto requests = gets();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Range"), "bytes=1048576-2097151");
  // Nothing that could change the bytes or name the client.
  EXPECT_EQ(requests[0].header("Accept-Encoding"), "");
  EXPECT_EQ(requests[0].header("User-Agent"), "");
}

TEST_F(DownloadChunkTest, ServesARealFileToo) {
  std::string path = tempPath("Real.dmg");
  std::string bytes(5000, 'r');
  bytes[4999] = 'z';
  ASSERT_TRUE(platform::writeFileAtomically(path, bytes.data(), bytes.size()));
  teststore::addDownload(store, "Real.dmg", {.sourcePath = path});
  auto chunk = CLDownloadChunk::create(teststore::downloadURL(store, "Real.dmg"), 0, 0, 0, true, recorder, 5000);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return recorder->completions > 0; }));
  EXPECT_FALSE(recorder->error);
  EXPECT_EQ(text(chunk->data()), bytes);
}

TEST_F(DownloadChunkTest, TheFinalRangeMayPassTheEndOfTheFile) {
  auto chunk = fetch(2, false, kFileSize);
  EXPECT_FALSE(recorder->error);
  EXPECT_EQ(chunk->data().size(), 902848u);
  EXPECT_EQ(text(chunk->data()), expected(2));
  EXPECT_EQ(gets().at(0).header("Range"), "bytes=2097152-3145727");
}

TEST_F(DownloadChunkTest, AWrongAnswerFailsTheAttemptAndTheRetryGetsTheRightBytes) {
  struct Case {
    const char* fault;
    uint64_t index;
    const char* logged;
  } cases[] = {
      {teststore::kSwitchIgnoreRange, 1, "whole-file answer"},
      {teststore::kSwitchShortBody, 0, "does not match"},
      {teststore::kSwitchWrongStart, 1, "does not match"},
      {teststore::kSwitchCutMidBody, 1,
       "CLDownloadChunk connectionDidFinishLoading error (Game.dmg  statusCode = 206  num = 1  bExp = 1048576  "
       "bRec = 524288) (59 tries remaining; retrying in 15.00 seconds...)"},
      // The last chunk cut short must not pass for the end of the file.
      {teststore::kSwitchCutMidBody, 2, "bExp = 902848  bRec = 451424"},
      {teststore::kSwitchShortBody, 2, "does not match"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " on chunk " + std::to_string(c.index));
    store.clearRequests();
    recorder = std::make_shared<ChunkRecorder>();
    store.switches().set(c.fault, 1);
    platform::LogCapture log;
    auto chunk = fetch(c.index);
    EXPECT_FALSE(recorder->error);
    EXPECT_EQ(recorder->completions, 1);
    EXPECT_EQ(text(chunk->data()), expected(c.index));
    EXPECT_EQ(gets().size(), 2u);
    EXPECT_TRUE(log.contains(c.logged));
  }
}

TEST_F(DownloadChunkTest, AServerThatNeverDeliversEndsTheChunkWithItsError) {
  struct Case {
    const char* fault;
    uint64_t index;
    int code;
    size_t attempts;
  } cases[] = {
      // A server that ignores Range cannot deliver a part of the file.
      {teststore::kSwitchIgnoreRange, 1, kCLDownloadChunkErrNoPartialContent, 60},
      {teststore::kSwitchShortBody, 0, kCLDownloadChunkErrNoAcceptableBody, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    store.clearRequests();
    recorder = std::make_shared<ChunkRecorder>();
    store.switches().set(c.fault, 1000);
    platform::LogCapture log;
    auto chunk = fetch(c.index);
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(recorder->error->domain, kCLDownloadChunkErrorDomain);
    EXPECT_EQ(recorder->error->code, c.code);
    EXPECT_EQ(gets().size(), c.attempts);
    EXPECT_EQ(recorder->completions, 1);
    store.switches().set(c.fault, 0);
    // After the end nothing more happens.
    chunk->pause();
    chunk->resume();
    chunk->kill();
    testsupport::drainMainLoop();
    EXPECT_EQ(gets().size(), c.attempts);
  }
}

TEST_F(DownloadChunkTest, ARangeOfAFileOfAnotherSizeIsNeverAccepted) {
  // The engine was told 3,100,000 bytes; the server's file has 3,000,000.
  auto chunk = fetch(2, false, 3100000);
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->code, kCLDownloadChunkErrNoAcceptableBody);
  EXPECT_TRUE(chunk->data().empty());
}

TEST_F(DownloadChunkTest, A404LeavesTenMoreTries) {
  platform::LogCapture log;
  auto chunk = fetch(0, false, -1, "Missing.dmg");
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->code, kCLDownloadChunkErrNoAcceptableBody);
  EXPECT_EQ(gets().size(), 11u);
  EXPECT_TRUE(log.contains("CLDownloadChunk connectionDidFinishLoading error (Missing.dmg  num = 0) (no retries)"));
  EXPECT_TRUE(log.contains("CLDownloadChunk connectionDidFinishLoading error (Missing.dmg  statusCode = 404  num = 0  "
                           "bExp = "));
  EXPECT_TRUE(log.contains("bRec = 0) (10 tries remaining; retrying in 15.00 seconds...)"));
}

TEST_F(DownloadChunkTest, AManifestTheServerDoesNotHaveIsTriedElevenTimes) {
  store.switches().set(teststore::kSwitchNoManifest, 1);
  auto chunk = CLDownloadChunk::create(*downloadfolder::manifestURL(teststore::downloadURL(store, "Game.dmg")), 0,
                                       1000, std::nullopt, true, recorder);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return recorder->completions > 0; }));
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->code, kCLDownloadChunkErrNoAcceptableBody);
  EXPECT_EQ(gets().size(), 11u);
}

TEST_F(DownloadChunkTest, ASlowServerWithinTheTimeOutIsWaitedFor) {
  platform::DownloadSession::setTimeoutForTesting(2);
  store.switches().set(teststore::kSwitchThrottle, 4 * int64_t(kMiB));  // a quarter of a second per chunk
  auto chunk = fetch(0);
  EXPECT_FALSE(recorder->error);
  EXPECT_EQ(text(chunk->data()), expected(0));
  EXPECT_EQ(gets().size(), 1u);
}

TEST_F(DownloadChunkTest, AStalledServerTimesOutAndIsTriedAgain) {
  platform::DownloadSession::setTimeoutForTesting(1);
  store.switches().set(teststore::kSwitchStall, 1);
  store.switches().set(teststore::kSwitchStallMs, 3000);
  platform::LogCapture log;
  auto chunk = fetch(1);
  EXPECT_FALSE(recorder->error);
  EXPECT_EQ(text(chunk->data()), expected(1));
  EXPECT_TRUE(log.contains("didFailWithError"));
}

TEST_F(DownloadChunkTest, ConnectionRefusedEndsWithTheNegativeConnectionError) {
  store.stop();
  recorder = std::make_shared<ChunkRecorder>();
  auto chunk = CLDownloadChunk::create(teststore::downloadURL(store, "Game.dmg"), 0, 0, 0, false, recorder);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return recorder->completions > 0; }, 30));
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->domain, platform::kURLErrorDomain);
  EXPECT_EQ(recorder->error->code, platform::kURLErrorCannotConnectToHost);
}

TEST_F(DownloadChunkTest, PauseKeepsTheBytesAndResumeAsksOnlyForTheRest) {
  // Retries slow enough to pause between the cut and the next attempt.
  platform::setTimerSource(platform::makeMainLoopTimerSource(0.2));
  store.switches().set(teststore::kSwitchCutMidBody, 1);
  platform::LogCapture log;
  auto chunk = CLDownloadChunk::create(teststore::downloadURL(store, "Game.dmg"), kMiB, 0, 1, false, recorder);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return log.contains("connectionDidFinishLoading error"); }));
  chunk->pause();
  EXPECT_TRUE(chunk->isPaused());
  chunk->resume();
  // Paused again before anything new arrived: the kept bytes are not kept twice.
  chunk->pause();
  chunk->resume();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return recorder->completions > 0; }));
  EXPECT_FALSE(recorder->error);
  EXPECT_EQ(text(chunk->data()), expected(1));
  auto requests = gets();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.back().header("Range"), platform::format("bytes=%llu-2097151", kMiB + kMiB / 2));
}

TEST_F(DownloadChunkTest, FetchesTheManifestAsOneRange) {
  auto manifest = teststore::downloadManifest("Game.dmg", {.size = kFileSize});
  auto chunk = CLDownloadChunk::create(*downloadfolder::manifestURL(teststore::downloadURL(store, "Game.dmg")), 0,
                                       manifest.size(), std::nullopt, true, recorder);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return recorder->completions > 0; }));
  EXPECT_FALSE(recorder->error);
  auto parsed = CLMD5Data::initWithData(chunk->data());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->_mFileSize(), int64_t(kFileSize));
  EXPECT_EQ(parsed->chunkMD5String(2), MD5HexDigest(expected(2).data(), expected(2).size()));
}

TEST_F(DownloadChunkTest, ChunksWrittenToDiskAreFoundAgainExceptADamagedOne) {
  // A server that corrupts chunk 1 once; without the engine's per-chunk check the
  // bad bytes reach the disk, and the resume scan must not trust them.
  store.switches().set(teststore::kSwitchCorruptChunk, 2);
  std::string save = tempPath("Games/Downloads");
  platform::Date date{1.6e9};
  platform::OperationQueue queue(4);
  for (uint64_t i = 0; i < 3; ++i) {
    recorder->completions = 0;
    auto chunk = fetch(i);
    ASSERT_FALSE(recorder->error);
    queue.addOperation(CLChunkWriter::create(chunk, save, "Game.dmg", date, recorder));
  }
  // The manifest copy is written beside the chunks, byte for byte.
  Data manifestBytes = teststore::downloadManifest("Game.dmg", {.size = kFileSize});
  recorder->completions = 0;
  auto manifestChunk = CLDownloadChunk::create(*downloadfolder::manifestURL(teststore::downloadURL(store, "Game.dmg")),
                                               0, manifestBytes.size(), std::nullopt, true, recorder);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return recorder->completions > 0; }));
  queue.addOperation(CLChunkWriter::create(manifestChunk, save, "Game.dmg", date, recorder));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return recorder->writes.size() == 4; }));
  EXPECT_EQ(recorder->writes, (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(platform::readFileBytes(downloadfolder::manifestCopyPath(save, "Game.dmg")), manifestBytes);
  // A file where the chunk folder should be: the write fails and says so.
  std::string blocked = tempPath("Blocked", true);
  ASSERT_TRUE(platform::writeFileAtomically(downloadfolder::chunkFolderPath(blocked, "Game.dmg"), "x", 1));
  queue.addOperation(CLChunkWriter::create(manifestChunk, blocked, "Game.dmg", date, recorder));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return recorder->writes.size() == 5; }));
  EXPECT_FALSE(recorder->writes.back());
  EXPECT_TRUE(downloadfolder::fileHasDate(downloadfolder::chunkFilePath(save, "Game.dmg", 0), date));

  auto manifest = CLMD5Data::initWithData(teststore::downloadManifest("Game.dmg", {.size = kFileSize}));
  auto [table, found] = CLChunkVerifier::create(save, "Game.dmg", date, 3, kMiB, manifest, {})->scan();
  // Chunk 1 is damaged; chunk 2, the shorter last one, is whole.
  EXPECT_EQ(table, (std::vector<uint8_t>{CLChunkVerifier::kChunkOnDisk, 0, CLChunkVerifier::kChunkOnDisk}));
  EXPECT_EQ(found, kFileSize - kMiB);
  // Without a manifest only the date speaks for them.
  auto [byDate, bytes] =
      CLChunkVerifier::create(save, "Game.dmg", date, 3, kMiB, nullptr, {}, int64_t(kFileSize))->scan();
  EXPECT_EQ(byDate, std::vector<uint8_t>(3, CLChunkVerifier::kChunkOnDisk));
  EXPECT_EQ(bytes, kFileSize);
}
