// Whole files fetched from the local store over real HTTP, with retry delays
// scaled down a thousandfold.
#include "downloader/CLDownloadFile.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>

#include "core/CLGlobals.h"
#include "downloader/CLChunkWriter.h"
#include "downloader/CLDownloadFolder.h"
#include "downloader/CLDownloadLimits.h"
#include "downloader/CLMD5Data.h"
#include "platform/DownloadSession.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "tests/fixtures/store/StoreDownloads.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::Dictionary;

namespace {

constexpr uint64_t kMiB = 1048576;

struct Recorder : CLDownloadFileDelegate {
  std::vector<std::string> messages;
  std::optional<Dictionary> result;
  std::optional<platform::Error> error;
  std::shared_ptr<CLDownloadFile> keep;  // the delegate owns its file
  std::function<void(CLDownloadFile&)> onProgress;

  void note(const std::string& m) {
    if (messages.empty() || messages.back() != m || (m != "progress" && m != "verifyProgress"))
      messages.push_back(m);
  }
  void downloadEnd(CLDownloadFile&, const Dictionary& r) override {
    note("end");
    result = r;
  }
  void downloadFailed(CLDownloadFile&, const platform::Error& e) override {
    note("failed");
    error = e;
  }
  void downloadExpected(CLDownloadFile&) override { note("expected"); }
  void downloadBegin(CLDownloadFile&) override { note("begin"); }
  void downloadProgress(CLDownloadFile& f) override {
    note("progress");
    if (onProgress) onProgress(f);
  }
  void downloadPause(CLDownloadFile&) override { note("pause"); }
  void downloadResume(CLDownloadFile&) override { note("resume"); }
  void downloadKill(CLDownloadFile&) override {
    note("kill");
    keep.reset();  // letting go of the file inside its last message is allowed
  }
  void downloadVerify(CLDownloadFile&) override { note("verify"); }
  void downloadVerifyProgress(CLDownloadFile&) override { note("verifyProgress"); }
  bool ended() const { return result || error; }
};

// Answers "Range: bytes=a-b" requests for a file of `size` bytes of one seed.
teststore::Reply rangedReply(const teststore::Request& r, uint32_t seed, uint64_t size) {
  teststore::Reply reply;
  reply.contentType = "application/octet-stream";
  std::string range = r.header("Range");
  uint64_t first = 0, last = size - 1;
  if (sscanf(range.c_str(), "bytes=%lu-%lu", &first, &last) >= 1) {
    last = std::min(last, size - 1);
    reply.status = 206;
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                    std::to_string(size));
  }
  reply.body = r.method == "HEAD" ? "" : teststore::downloadContent(seed, first, last - first + 1);
  if (r.method == "HEAD") reply.headers.emplace_back("Content-Length", std::to_string(size));
  return reply;
}

class DownloadFileTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    std::string error;
    ASSERT_TRUE(store.start(&error)) << error;
    storeEnvironment = store.exportClientEnvironment();
    platform::setTimerSource(platform::makeMainLoopTimerSource(0.001));
    platform::UserDefaults::resetStandardUserDefaults();
    save = tempPath("Downloads", true);
    recorder = std::make_shared<Recorder>();
  }
  void TearDown() override {
    recorder->keep.reset();
    platform::setTimerSource(nullptr);
    platform::DownloadSession::setTimeoutForTesting(0);
    store.stop();
    storeEnvironment.restore();
    platform::UserDefaults::resetStandardUserDefaults();
    TempHomeTest::TearDown();
  }

  std::shared_ptr<CLDownloadFile> start(const std::string& url, const std::string& altMD5 = "") {
    recorder->keep = CLDownloadFile::initWithURL(url, save, altMD5, recorder);
    return recorder->keep;
  }
  bool waitForEnd(double seconds = 60) {
    return testsupport::runMainLoopUntil([&] { return recorder->ended(); }, seconds);
  }
  // No write, scan or join queued or running, and their results delivered.
  bool waitForIdle(const std::shared_ptr<CLDownloadFile>& file) {
    bool idle = testsupport::pollMainLoopUntil([&] { return file->operationCount() == 0; }, 30);
    testsupport::drainMainLoop();
    return idle;
  }
  // The chunk numbers (1 MiB chunks) the GETs of that path asked for, in order.
  std::vector<uint64_t> chunksRequested(const std::string& pathSuffix) const {
    std::vector<uint64_t> chunks;
    for (const auto& r : store.requests()) {
      uint64_t first = 0;
      if (r.method == "GET" && r.path.ends_with(pathSuffix) && sscanf(r.header("Range").c_str(), "bytes=%lu-", &first) == 1)
        chunks.push_back(first / kMiB);
    }
    return chunks;
  }
  size_t countRequests(const std::string& method, const std::string& pathSuffix) const {
    size_t n = 0;
    for (const auto& r : store.requests())
      if (r.method == method && r.path.ends_with(pathSuffix)) ++n;
    return n;
  }
  std::string joined(const std::string& name) const {
    std::ifstream in(save + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  teststore::StoreServer store;
  testsupport::ScopedEnvironment storeEnvironment;
  std::string save;
  std::shared_ptr<Recorder> recorder;
};

}  // namespace

TEST_F(DownloadFileTest, DownloadsVerifiesAndJoinsWithAManifest) {
  teststore::addDownload(store, "Game.dmg", {.size = 3000000});
  auto file = start(teststore::downloadURL(store, "Game.dmg"));
  ASSERT_TRUE(waitForEnd());
  ASSERT_TRUE(recorder->result) << (recorder->error ? recorder->error->localizedDescription : "");
  EXPECT_TRUE(recorder->result->get("CLChunkJoinerSuccess").toBool());
  EXPECT_EQ(recorder->messages, (std::vector<std::string>{"expected", "begin", "progress", "verify",
                                                          "verifyProgress", "end"}));
  EXPECT_TRUE(file->hasMD5Data());
  EXPECT_EQ(file->fileName(), "Game.dmg");
  EXPECT_EQ(file->chunksExpected(), 3u);
  EXPECT_EQ(file->chunksJoined(), 2u);
  EXPECT_EQ(file->bytesReceived(), 3000000u);
  EXPECT_GT(file->averageSpeedInBytesPerSecond(), 0);
  EXPECT_EQ(joined("Game.dmg"), teststore::downloadContent(1, 0, 3000000));
  EXPECT_FALSE(fs::exists(save + "/Game.dmg.dl"));
  // Chunk ranges are exact and no request asked for a compressed body.
  for (const auto& r : store.requests()) EXPECT_EQ(r.header("Accept-Encoding"), "") << r.path;
  EXPECT_EQ(countRequests("GET", "/Game.dmg"), 3u);
}

TEST_F(DownloadFileTest, WithoutAManifestUsesMegabyteChunksAndTheStoreChecksum) {
  teststore::addDownload(store, "Game.dmg", {.size = 3000000, .manifest = false});
  std::string digest = MD5HexDigest(teststore::downloadContent(1, 0, 3000000).data(), 3000000);
  auto file = start(teststore::downloadURL(store, "Game.dmg"), digest);
  ASSERT_TRUE(waitForEnd());
  ASSERT_TRUE(recorder->result);
  EXPECT_TRUE(recorder->result->get("CLChunkJoinerSuccess").toBool());
  EXPECT_FALSE(file->hasMD5Data());
  EXPECT_EQ(file->chunksExpected(), 3u);
  // The manifest's first 404 leaves six more probes.
  EXPECT_EQ(countRequests("HEAD", "/Game.dmg.md5"), 7u);
  EXPECT_EQ(joined("Game.dmg"), teststore::downloadContent(1, 0, 3000000));
}

TEST_F(DownloadFileTest, TheFileNameComesFromTheLastQualifyingRedirect) {
  teststore::addDownload(store, "Game.dmg", {.size = 100000});
  std::string target = teststore::downloadURL(store, "Game.dmg");
  store.addHandler("/redir/", [target](const teststore::Request& r) {
    teststore::Reply reply;
    reply.status = 302;
    if (r.path == "/redir/start.php") reply.headers.emplace_back("Location", "/redir/Old.dmg");
    if (r.path == "/redir/Old.dmg") reply.headers.emplace_back("Location", "next.php?x=1");
    if (r.path == "/redir/next.php") reply.headers.emplace_back("Location", target);
    return reply;
  });
  auto file = start(store.httpBase() + "/redir/start.php");
  ASSERT_TRUE(waitForEnd());
  ASSERT_TRUE(recorder->result);
  EXPECT_EQ(file->fileName(), "Game.dmg");
  EXPECT_EQ(file->redirectedURL(), target);
  EXPECT_EQ(file->originatingURL(), store.httpBase() + "/redir/start.php");
  // Every hop was a HEAD.
  for (const auto& r : store.requests()) {
    if (r.path.starts_with("/redir/")) {
      EXPECT_EQ(r.method, "HEAD");
    }
  }
}

TEST_F(DownloadFileTest, ProbeFailuresEndWithTheirErrors) {
  store.addHandler("/plain/", [](const teststore::Request& r) {
    teststore::Reply reply;
    if (r.path == "/plain/missing.dmg") reply.status = 404;
    if (r.path == "/plain/busy.dmg") reply.status = 503;
    if (r.path == "/plain/loop.dmg") {
      reply.status = 301;
      reply.headers.emplace_back("Location", "/plain/loop.dmg");
    }
    return reply;
  });
  teststore::addDownload(store, "Empty.dmg", {.size = 0, .manifest = false});
  struct Case {
    std::string url;
    int code;
    size_t heads;  // HEAD requests of the file in all (0: not counted)
    std::string path;
  };
  const Case cases[] = {
      {store.httpBase() + "/plain/noextension", kCLDownloadFileErrNoURL, 1, "/plain/noextension"},
      {store.httpBase() + "/plain/missing.dmg", kCLDownloadFileErrNotFound, 11, "/plain/missing.dmg"},
      {store.httpBase() + "/plain/busy.dmg", kCLDownloadFileErrBadStatus, 60, "/plain/busy.dmg"},
      {teststore::downloadURL(store, "Empty.dmg"), kCLDownloadFileErrNoSize, 1, "/Empty.dmg"},
      {store.httpBase() + "/plain/loop.dmg", platform::kURLErrorHTTPTooManyRedirects, 0, ""},
  };
  for (const auto& c : cases) {
    store.clearRequests();
    recorder = std::make_shared<Recorder>();
    start(c.url);
    ASSERT_TRUE(waitForEnd(120)) << c.url;
    ASSERT_TRUE(recorder->error) << c.url;
    EXPECT_EQ(recorder->error->code, c.code) << c.url;
    if (c.heads) {
      EXPECT_EQ(countRequests("HEAD", c.path), c.heads) << c.url;
    }
    recorder->keep.reset();
  }
}

TEST_F(DownloadFileTest, AChunkThatKeepsFailingItsChecksumEndsTheDownload) {
  // The manifest describes seed 1, the server sends seed 2: every chunk mismatches.
  teststore::DownloadFile served{.size = 2 * kMiB};
  platform::Data manifest = teststore::downloadManifest("Bad.dmg", served);
  store.addHandler("/bad/", [manifest](const teststore::Request& r) {
    if (r.path == "/bad/Bad.dmg.md5") {
      teststore::Reply m;
      m.body.assign(manifest.begin(), manifest.end());
      if (r.method == "HEAD") {
        m.headers.emplace_back("Content-Length", std::to_string(manifest.size()));
        m.body.clear();
      }
      return m;
    }
    return rangedReply(r, 2, 2 * kMiB);
  });
  auto file = start(store.httpBase() + "/bad/Bad.dmg");
  platform::LogCapture logs;
  ASSERT_TRUE(waitForEnd());
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->domain, "CLDownloadFile");
  EXPECT_EQ(recorder->error->code, kCLDownloadFileErrChecksum);
  EXPECT_TRUE(file->isPaused());
  // Checks of chunks already under way still answer after the failure.
  ASSERT_TRUE(waitForIdle(file));
  EXPECT_GE(logs.count("Bad.dmg: MD5 failure on chunk"), 4u);
  // No chunk was ever written, and progress gave back what was rejected.
  EXPECT_EQ(file->bytesReceived(), 0u);
  EXPECT_LE(file->bytesProgress(), 4 * kMiB);
}

TEST_F(DownloadFileTest, AChunkThatCannotBeWrittenEndsTheDownload) {
  teststore::addDownload(store, "Game.dmg", {.size = 2 * kMiB});
  // A file where the chunk folder belongs: no chunk can ever be written.
  std::ofstream(save + "/Game.dmg.dl") << "in the way";
  platform::LogCapture logs;
  auto file = start(teststore::downloadURL(store, "Game.dmg"));
  ASSERT_TRUE(waitForEnd());
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->code, kCLDownloadFileErrWrite);
  // Writes already under way still answer after the failure: read the figures
  // once the engine is idle.
  ASSERT_TRUE(waitForIdle(file));
  EXPECT_GE(logs.count("Game.dmg: I/O failure on chunk"), 4u);
  EXPECT_EQ(file->bytesReceived(), 0u);
  EXPECT_EQ(std::count(recorder->messages.begin(), recorder->messages.end(), "failed"), 1);
}

TEST_F(DownloadFileTest, AManifestForAnotherSizeEndsTheDownload) {
  platform::Data manifest = teststore::downloadManifest("Game.dmg", {.size = 3000000});
  store.addHandler("/mismatch/", [manifest](const teststore::Request& r) {
    teststore::Reply reply;
    if (r.path.ends_with(".md5")) {
      if (r.method == "HEAD")
        reply.headers.emplace_back("Content-Length", std::to_string(manifest.size()));
      else
        reply.body.assign(manifest.begin(), manifest.end());
      return reply;
    }
    return rangedReply(r, 1, 2000000);
  });
  auto file = start(store.httpBase() + "/mismatch/Game.dmg");
  ASSERT_TRUE(waitForEnd());
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->code, kCLDownloadFileErrSizeMismatch);
  EXPECT_EQ(countRequests("GET", "/mismatch/Game.dmg"), 0u);
}

TEST_F(DownloadFileTest, PauseAndResumeAcrossARestartReusesChunksOnDisk) {
  teststore::addDownload(store, "Big.dmg", {.size = 6 * kMiB + 12345});
  store.switches().set(teststore::kSwitchThrottle, 8 * kMiB);  // a few chunks a second
  platform::UserDefaults::standardUserDefaults().setInteger(1, "BandwidthAllocation");
  auto first = start(teststore::downloadURL(store, "Big.dmg"));
  auto twoOnDisk = [&] {
    size_t n = 0;
    std::error_code ec;
    for (uint64_t i = 0; i < 7; ++i) n += fs::exists(downloadfolder::chunkFilePath(save, "Big.dmg", i), ec);
    return n >= 2;
  };
  ASSERT_TRUE(testsupport::runMainLoopUntil(twoOnDisk, 60));
  first->pause();
  EXPECT_EQ(recorder->messages.back(), "pause");
  // The program quits: the file goes away with its delegate.
  recorder->keep.reset();
  first.reset();
  testsupport::drainMainLoop();
  store.switches().set(teststore::kSwitchThrottle, 0);
  store.clearRequests();

  recorder = std::make_shared<Recorder>();
  auto second = start(teststore::downloadURL(store, "Big.dmg"));
  ASSERT_TRUE(waitForEnd());
  ASSERT_TRUE(recorder->result);
  EXPECT_TRUE(recorder->result->get("CLChunkJoinerSuccess").toBool());
  EXPECT_LT(countRequests("GET", "/Big.dmg"), 7u);  // the chunks on disk were not fetched again
  EXPECT_EQ(joined("Big.dmg"), teststore::downloadContent(1, 0, 6 * kMiB + 12345));
}

TEST_F(DownloadFileTest, EveryChunkAlreadyOnDiskGoesStraightToTheJoin) {
  teststore::DownloadFile served{.size = 3 * kMiB};
  teststore::addDownload(store, "Full.dmg", served);
  // Once straight through, once paused while the scan runs and resumed when the
  // join could have ended on its own.
  for (bool pauseDuringTheScan : {false, true}) {
    SCOPED_TRACE(pauseDuringTheScan ? "paused during the scan" : "straight through");
    fs::remove(save + "/Full.dmg");
    fs::create_directories(save + "/Full.dmg.dl");
    for (uint64_t i = 0; i < 3; ++i) {
      std::ofstream out(downloadfolder::chunkFilePath(save, "Full.dmg", i), std::ios::binary);
      out << teststore::downloadContent(1, i * kMiB, kMiB);
    }
    recorder = std::make_shared<Recorder>();
    auto file = start(teststore::downloadURL(store, "Full.dmg"));
    if (pauseDuringTheScan) {
      ASSERT_TRUE(testsupport::pollMainLoopUntil([&] { return !file->isConnecting(); }));
      file->pause();
      EXPECT_FALSE(testsupport::runMainLoopUntil([&] { return recorder->ended(); }, 0.5));
      file->resume();
    }
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(recorder->result);
    EXPECT_TRUE(recorder->result->get("CLChunkJoinerSuccess").toBool());
    EXPECT_EQ(countRequests("GET", "/Full.dmg"), 0u);
    EXPECT_EQ(joined("Full.dmg"), teststore::downloadContent(1, 0, 3 * kMiB));
    // The download begins before its verification does.
    const auto& m = recorder->messages;
    EXPECT_LT(std::find(m.begin(), m.end(), "begin"), std::find(m.begin(), m.end(), "verify"));
    recorder->keep.reset();
  }
}

TEST_F(DownloadFileTest, KillRemovesEverythingAndIsTheLastMessage) {
  teststore::addDownload(store, "Kill.dmg", {.size = 5 * kMiB});
  store.switches().set(teststore::kSwitchThrottle, 4 * kMiB);
  std::weak_ptr<CLDownloadFile> weak = start(teststore::downloadURL(store, "Kill.dmg"));
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [&] { return fs::exists(downloadfolder::chunkFilePath(save, "Kill.dmg", 0)); }, 60));
  weak.lock()->kill();
  EXPECT_EQ(recorder->messages.back(), "kill");
  EXPECT_TRUE(weak.expired());  // the delegate let go of it inside its last message
  testsupport::runMainLoopUntil([] { return false; }, 0.5);
  EXPECT_FALSE(fs::exists(save + "/Kill.dmg.dl"));
  EXPECT_FALSE(fs::exists(save + "/Kill.dmg"));
  EXPECT_EQ(recorder->messages.back(), "kill");
}

TEST_F(DownloadFileTest, PausingWhileProbingGivesATryBackAndResumeProbesAgain) {
  store.addHandler("/slow/", [](const teststore::Request&) {
    teststore::Reply reply;
    reply.status = 503;
    return reply;
  });
  auto file = start(store.httpBase() + "/slow/Game.dmg");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return countRequests("HEAD", "/slow/Game.dmg") >= 2; }, 30));
  file->pause();
  size_t before = countRequests("HEAD", "/slow/Game.dmg");
  testsupport::runMainLoopUntil([] { return false; }, 0.3);
  EXPECT_EQ(countRequests("HEAD", "/slow/Game.dmg"), before);  // nothing runs while paused
  EXPECT_TRUE(file->isConnecting());
  file->resume();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return countRequests("HEAD", "/slow/Game.dmg") > before; }, 30));
  EXPECT_EQ(recorder->messages, (std::vector<std::string>{"pause", "resume"}));
  file->kill();
}

TEST(DownloadFileRules, ConnectionCountAndUserAgent) {
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  const std::pair<platform::Value, int> counts[] = {{platform::Value(), 4}, {0, 4}, {2, 2}, {4, 4},
                                                    {7, 4},              {-1, 4}, {"3", 3}};
  for (const auto& [value, want] : counts) {
    defaults.setObject(value, "BandwidthAllocation");
    EXPECT_EQ(CLDownloadFile::connectionCount(), want) << value.description();
  }
  defaults.removeObjectForKey("BandwidthAllocation");

  testsupport::ScopedEnvironment environment;
  environment.set("VARNHOLT_STORE_DOMAIN", "store.example");
  const std::pair<const char*, bool> agents[] = {
      {"https://store.example/dl/Game.dmg", true},
      {"https://cdn.store.example/dl/x/Game.dmg", true},
      {"https://STORE.example/dl/Game.dmg", true},
      {"https://store.example/games/Game.dmg", false},
      {"https://elsewhere.example/x?u=store.example/dl/", false},
      {"https://evilstore.example/dl/Game.dmg", false},
      {"https://cdn.store.example:8080/dl/Game.dmg", false},
      {"https://me@cdn.store.example/dl/Game.dmg", false},
      {"not a url", false},
  };
  for (const auto& [url, want] : agents) EXPECT_EQ(CLDownloadFile::wantsUserAgent(url), want) << url;
}

namespace {

// A manifest with the given payload and a correct header, whatever the
// payload's numbers say.
platform::Data manifestBytes(const platform::Array& payload) {
  auto plist = platform::serializePropertyList(platform::Value(payload), platform::PlistFormat::Binary);
  platform::Data m = {'.', 'm', 'd', '5', 0, 0, 0, 1};
  platform::Data digest = MD5Digest(*plist);
  m.insert(m.end(), digest.begin(), digest.end());
  m.insert(m.end(), plist->begin(), plist->end());
  return m;
}

teststore::Reply manifestReply(const teststore::Request& r, const platform::Data& manifest) {
  teststore::Reply reply;
  reply.contentType = "application/octet-stream";
  if (r.method == "HEAD")
    reply.headers.emplace_back("Content-Length", std::to_string(manifest.size()));
  else
    reply.body.assign(manifest.begin(), manifest.end());
  return reply;
}

teststore::Reply rawReply(std::string bytes) {
  teststore::Reply reply;
  reply.raw = std::move(bytes);
  return reply;
}

// What the writer's stand-in shares with the test: writes wait at a gate until
// the test opens it.
struct WriteGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::map<uint64_t, int> writes;  // by chunk number
  int held = 0;

  void waitUntilOpen(std::unique_lock<std::mutex>& lock) {
    ++held;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
    --held;
  }
  void openGate() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  int heldWrites() {
    std::lock_guard lock(mutex);
    return held;
  }
};

// Installs a writer stand-in for the test's life; whatever happens, the gate
// opens and the disk comes back at the end.
struct WriteStandIn {
  std::shared_ptr<WriteGate> gate = std::make_shared<WriteGate>();
  explicit WriteStandIn(std::function<bool(WriteGate&, std::unique_lock<std::mutex>&, const CLChunkWriter&,
                                           const std::string&)>
                            decide) {
    auto g = gate;
    CLChunkWriter::setWriteFunctionForTesting([g, decide](const CLChunkWriter& w, const std::string& path) {
      if (!w.chunk()->number()) return true;  // the manifest copy
      std::unique_lock lock(g->mutex);
      ++g->writes[*w.chunk()->number()];
      return decide(*g, lock, w, path);
    });
  }
  ~WriteStandIn() {
    gate->openGate();
    CLChunkWriter::setWriteFunctionForTesting(nullptr);
  }
};

// A file of `size` bytes without a manifest whose answer to chunk `held` waits
// until the test lets it go (or half a minute); it goes at the end whatever
// happens.
struct HeldChunkServer {
  HeldChunkServer(uint64_t size, uint64_t held) : size(size), held(held), go(release.get_future().share()) {}
  ~HeldChunkServer() { letGo(); }
  void letGo() {
    try {
      release.set_value();
    } catch (const std::future_error&) {
    }
  }
  teststore::Handler handler() const {
    return [size = size, from = "bytes=" + std::to_string(held * kMiB) + "-", go = go](const teststore::Request& r) {
      if (r.path.ends_with(".md5")) return teststore::Reply::text("", 404);
      if (r.method == "GET" && r.header("Range").starts_with(from)) go.wait_for(std::chrono::seconds(30));
      return rangedReply(r, 1, size);
    };
  }
  uint64_t size;
  uint64_t held;
  std::promise<void> release;
  std::shared_future<void> go;
};

}  // namespace

TEST_F(DownloadFileTest, HostileSizesEndCleanlyOrGoOnWithoutTheManifest) {
  constexpr uint64_t kTiB = uint64_t{1} << 40;
  constexpr uint64_t kSize = 3000000;
  platform::Data digest(16, 0x11);
  auto digests = [&](size_t n) {
    platform::Array a;
    for (size_t i = 0; i < n; ++i) a.push_back(digest);
    return a;
  };
  std::string range = "bytes 0-1048575/" + std::to_string(kSize);
  struct Case {
    const char* name;
    std::function<std::optional<teststore::Reply>(const teststore::Request&)> serve;  // nothing: the usual file
    int code;  // 0: the download ends well, without a manifest
  } cases[] = {
      {"a Content-Length near 2^63 and no manifest",
       [](const teststore::Request& r) -> std::optional<teststore::Reply> {
         if (r.path.ends_with(".md5")) return teststore::Reply::text("", 404);
         if (r.method == "HEAD")
           return rawReply("HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\nConnection: close\r\n\r\n");
         return std::nullopt;
       },
       kCLDownloadFileErrNoSize},
      {"a manifest length near 2^63",
       [](const teststore::Request& r) -> std::optional<teststore::Reply> {
         if (r.path.ends_with(".md5") && r.method == "HEAD")
           return rawReply("HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\nConnection: close\r\n\r\n");
         return std::nullopt;
       },
       0},
      {"a consistent manifest naming a 1 TiB chunk",
       [m = manifestBytes({"Game.dmg", int64_t(kTiB), digest, 1, int64_t(kTiB), digests(1)})](
           const teststore::Request& r) -> std::optional<teststore::Reply> {
         if (r.path.ends_with(".md5")) return manifestReply(r, m);
         return std::nullopt;
       },
       0},
      {"a manifest for a file above 1 TiB",
       [m = manifestBytes({"Game.dmg", int64_t(kTiB + 1), digest, 65537, int64_t(16 << 20), digests(65537)})](
           const teststore::Request& r) -> std::optional<teststore::Reply> {
         if (r.path.ends_with(".md5")) return manifestReply(r, m);
         return std::nullopt;
       },
       0},
      {"a chunk count that overflows",
       [m = manifestBytes({"Game.dmg", int64_t(kSize), digest, int64_t{-1}, 1048576, digests(3)})](
           const teststore::Request& r) -> std::optional<teststore::Reply> {
         if (r.path.ends_with(".md5")) return manifestReply(r, m);
         return std::nullopt;
       },
       0},
      {"a chunk size that overflows",
       [m = manifestBytes({"Game.dmg", int64_t(kSize), digest, 1, int64_t{-1}, digests(1)})](
           const teststore::Request& r) -> std::optional<teststore::Reply> {
         if (r.path.ends_with(".md5")) return manifestReply(r, m);
         return std::nullopt;
       },
       0},
      {"a body longer than asked",
       [range](const teststore::Request& r) -> std::optional<teststore::Reply> {
         if (r.path.ends_with(".md5")) return teststore::Reply::text("", 404);
         if (r.method == "HEAD") return std::nullopt;
         // No length: the body runs until the server closes, 2 MiB for a 1 MiB range.
         return rawReply("HTTP/1.1 206 Partial Content\r\nContent-Range: " + range + "\r\nConnection: close\r\n\r\n" +
                         teststore::downloadContent(1, 0, 2 * kMiB));
       },
       105},
  };
  platform::UserDefaults::standardUserDefaults().setInteger(1, "BandwidthAllocation");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string prefix = "/hostile" + std::to_string(++n) + "/";
    store.addHandler(prefix, [c](const teststore::Request& r) {
      if (auto reply = c.serve(r)) return *reply;
      return rangedReply(r, 1, kSize);
    });
    recorder = std::make_shared<Recorder>();
    auto file = start(store.httpBase() + prefix + "Game.dmg");
    ASSERT_TRUE(waitForEnd(120));
    ASSERT_TRUE(waitForIdle(file));
    EXPECT_FALSE(file->hasMD5Data());
    if (c.code) {
      ASSERT_TRUE(recorder->error);
      EXPECT_EQ(recorder->error->code, c.code);
      if (c.code == kCLDownloadFileErrNoSize) {
        EXPECT_EQ(countRequests("GET", prefix + "Game.dmg"), 0u);
      }
      // Nothing was kept of a body that overran its range.
      EXPECT_FALSE(fs::exists(downloadfolder::chunkFilePath(save, "Game.dmg", 0)));
    } else {
      ASSERT_TRUE(recorder->result) << (recorder->error ? recorder->error->localizedDescription : "");
      EXPECT_TRUE(recorder->result->get("CLChunkJoinerSuccess").toBool());
      EXPECT_EQ(file->chunksExpected(), 3u);
      EXPECT_EQ(joined("Game.dmg"), teststore::downloadContent(1, 0, kSize));
      fs::remove(save + "/Game.dmg");
    }
    recorder->keep.reset();
  }
}

TEST_F(DownloadFileTest, LateWriteResultsAfterAFailureAreNeitherReportedNorRetried) {
  teststore::addDownload(store, "Late.dmg", {.size = 4 * kMiB});
  // Chunk 1 fails three writes at once and holds its fourth; chunk 0 fails
  // every write once that is held, so it ends the download while the writes of
  // chunks 1 to 3 are still under way. They fail when the gate opens.
  WriteStandIn standIn([](WriteGate& g, std::unique_lock<std::mutex>& lock, const CLChunkWriter& w,
                          const std::string&) {
    uint64_t n = *w.chunk()->number();
    if (n == 1 && g.writes[1] <= 3) return false;
    if (n == 0) {
      g.changed.wait(lock, [&] { return g.writes[1] >= 4; });
      return false;
    }
    g.waitUntilOpen(lock);
    return false;
  });
  auto file = start(teststore::downloadURL(store, "Late.dmg"));
  ASSERT_TRUE(waitForEnd());
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->code, kCLDownloadFileErrWrite);
  size_t requestsAtFailure = countRequests("GET", "/Late.dmg");
  ASSERT_TRUE(testsupport::pollMainLoopUntil([&] { return standIn.gate->heldWrites() == 3; }, 30));

  standIn.gate->openGate();
  ASSERT_TRUE(waitForIdle(file));
  EXPECT_EQ(std::count(recorder->messages.begin(), recorder->messages.end(), "failed"), 1);
  EXPECT_EQ(recorder->error->code, kCLDownloadFileErrWrite);
  EXPECT_FALSE(testsupport::runMainLoopUntil([&] { return countRequests("GET", "/Late.dmg") > requestsAtFailure; },
                                             0.5));
  EXPECT_TRUE(file->isPaused());
}

TEST_F(DownloadFileTest, LateWriteResultsAfterAPauseWaitForResume) {
  teststore::addDownload(store, "Paused.dmg", {.size = 2 * kMiB});
  // The first write of each chunk waits at the gate and fails; later writes go
  // to the disk.
  WriteStandIn standIn([](WriteGate& g, std::unique_lock<std::mutex>& lock, const CLChunkWriter& w,
                          const std::string& path) {
    if (g.writes[*w.chunk()->number()] == 1) {
      g.waitUntilOpen(lock);
      return false;
    }
    const auto& data = w.chunk()->data();
    return CLChunkWriter::writeFileDurably(path, data.data(), data.size(), std::nullopt);
  });
  auto file = start(teststore::downloadURL(store, "Paused.dmg"));
  ASSERT_TRUE(testsupport::pollMainLoopUntil([&] { return standIn.gate->heldWrites() == 2; }));
  file->pause();
  size_t requestsAtPause = countRequests("GET", "/Paused.dmg");

  standIn.gate->openGate();
  ASSERT_TRUE(waitForIdle(file));
  EXPECT_FALSE(testsupport::runMainLoopUntil([&] { return countRequests("GET", "/Paused.dmg") > requestsAtPause; },
                                             0.5));
  EXPECT_FALSE(recorder->ended());

  file->resume();
  ASSERT_TRUE(waitForEnd());
  ASSERT_TRUE(recorder->result);
  EXPECT_TRUE(recorder->result->get("CLChunkJoinerSuccess").toBool());
  EXPECT_EQ(joined("Paused.dmg"), teststore::downloadContent(1, 0, 2 * kMiB));
  EXPECT_EQ(std::count(recorder->messages.begin(), recorder->messages.end(), "failed"), 0);
}

TEST_F(DownloadFileTest, ARestartFetchesOnlyWhatIsNeitherInChunkFilesNorDurablyJoined) {
  // Five chunks, the last one 1000 bytes; the store's Last-Modified date.
  constexpr uint64_t kSize = 4 * kMiB + 1000;
  constexpr int64_t kServerDate = 1668499951;
  struct Case {
    const char* name;
    bool manifest;
    std::vector<uint64_t> chunkFiles;  // chunk files present
    uint64_t joinedChunks;             // bytes of these chunks in the joined file...
    uint64_t joinedExtra;              // ...and this many more after them
    std::string record;                // the join record ("" for none)
    uint64_t damaged;                  // a chunk file with one byte changed (99: none)
    std::vector<uint64_t> fetched;
    // The record while the first fetched chunk's answer is held back ("": not looked at).
    std::string recordWhileFetching = "";
  } cases[] = {
      {"every chunk on disk, the last one short", true, {0, 1, 2, 3, 4}, 0, 0, "", 99, {}},
      {"a durable prefix and the rest as chunks, one missing", true, {2, 4}, 2, 0,
       downloadfolder::joinRecordText({2, 2 * kMiB, kServerDate}), 99, {3}},
      {"a joined part longer than the record says", true, {2, 3, 4}, 3, 5000,
       downloadfolder::joinRecordText({2, 2 * kMiB, kServerDate}), 99, {}},
      {"the prefix's clean-up cut short", true, {1, 2, 3, 4}, 2, 0,
       downloadfolder::joinRecordText({2, 2 * kMiB, kServerDate}), 99, {}},
      {"everything joined, the check not yet made", true, {}, 5, 0,
       downloadfolder::joinRecordText({5, kSize, kServerDate}), 99, {}},
      {"a record for another plan", true, {2, 3, 4}, 2, 0, downloadfolder::joinRecordText({2, 12345, kServerDate}),
       99, {0, 1}},
      {"a damaged chunk", true, {0, 1, 2, 3, 4}, 0, 0, "", 2, {2}},
      {"a damaged durable prefix", true, {2, 3, 4}, 2, 0,
       downloadfolder::joinRecordText({2, 2 * kMiB, kServerDate}), 1, {1},
       downloadfolder::joinRecordText({1, kMiB, kServerDate})},
      {"without a manifest, a prefix of this version", false, {2, 4}, 2, 0,
       downloadfolder::joinRecordText({2, 2 * kMiB, kServerDate}), 99, {3}},
      {"without a manifest, a prefix of another version", false, {2, 4}, 2, 0,
       downloadfolder::joinRecordText({2, 2 * kMiB, kServerDate - 60}), 99, {0, 1, 3}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "Resume" + std::to_string(++n) + ".dmg";
    teststore::addDownload(store, name, {.size = kSize, .manifest = c.manifest});
    std::string folder = downloadfolder::chunkFolderPath(save, name);
    fs::create_directories(folder);
    for (uint64_t i : c.chunkFiles) {
      std::string bytes = teststore::downloadContent(1, i * kMiB, std::min(kMiB, kSize - i * kMiB));
      if (i == c.damaged) bytes[100] ^= 0x20;
      std::string path = downloadfolder::chunkFilePath(save, name, i);
      std::ofstream(path, std::ios::binary) << bytes;
      downloadfolder::setFileDate(path, platform::Date{double(kServerDate)});
    }
    if (c.joinedChunks) {
      uint64_t length = std::min(c.joinedChunks * kMiB, kSize);
      std::string bytes = teststore::downloadContent(1, 0, length) + std::string(c.joinedExtra, 'x');
      if (c.damaged < c.joinedChunks) bytes[c.damaged * kMiB + 100] ^= 0x20;
      std::ofstream(save + "/" + name, std::ios::binary) << bytes;
    }
    if (!c.record.empty()) std::ofstream(downloadfolder::joinRecordPath(save, name)) << c.record;
    store.clearRequests();
    if (!c.recordWhileFetching.empty()) {
      store.switches().set(teststore::kSwitchStall, 1);
      store.switches().set(teststore::kSwitchStallMs, 5000);
    }
    recorder = std::make_shared<Recorder>();
    auto file = start(teststore::downloadURL(store, name));
    if (!c.recordWhileFetching.empty()) {
      // What a stop now would leave must say no more than the joined file holds.
      auto record = [&] {
        std::ifstream in(downloadfolder::joinRecordPath(save, name));
        return std::string(std::istreambuf_iterator<char>(in), {});
      };
      EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return record() == c.recordWhileFetching; }, 4)) << record();
      EXPECT_FALSE(recorder->ended());
    }
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(recorder->result) << (recorder->error ? recorder->error->localizedDescription : "");
    EXPECT_TRUE(recorder->result->get("CLChunkJoinerSuccess").toBool());
    auto fetched = chunksRequested("/" + name);
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, c.fetched);
    EXPECT_EQ(joined(name), teststore::downloadContent(1, 0, kSize));
    EXPECT_FALSE(fs::exists(folder));
    recorder->keep.reset();
  }
}

TEST_F(DownloadFileTest, AChunkWaitingForItsRetryLeavesItsConnectionToTheNext) {
  auto clock = std::make_shared<platform::ManualTimerSource>();
  platform::setTimerSource(clock);
  platform::UserDefaults::standardUserDefaults().setInteger(1, "BandwidthAllocation");
  teststore::addDownload(store, "Retry.dmg", {.size = 4 * kMiB});
  store.switches().set(teststore::kSwitchCutMidBody, 1);  // chunk 0's first answer breaks off
  start(teststore::downloadURL(store, "Retry.dmg"));
  // While chunk 0 waits out its delay, the one connection fetches the others.
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return chunksRequested("/Retry.dmg").size() == 4; }, 60));
  EXPECT_EQ(chunksRequested("/Retry.dmg"), (std::vector<uint64_t>{0, 1, 2, 3}));
  EXPECT_FALSE(recorder->ended());
  clock->advance(CLDownloadChunk::kRetryDelay);
  ASSERT_TRUE(waitForEnd());
  ASSERT_TRUE(recorder->result);
  EXPECT_TRUE(recorder->result->get("CLChunkJoinerSuccess").toBool());
  EXPECT_EQ(chunksRequested("/Retry.dmg"), (std::vector<uint64_t>{0, 1, 2, 3, 0}));
  EXPECT_EQ(joined("Retry.dmg"), teststore::downloadContent(1, 0, 4 * kMiB));
}

TEST_F(DownloadFileTest, TheJoinFollowsTheDownloadAndTheVerificationBeginsWithTheLastChunk) {
  constexpr uint64_t kSize = 6 * kMiB;
  platform::UserDefaults::standardUserDefaults().setInteger(1, "BandwidthAllocation");
  HeldChunkServer server(kSize, 5);  // the last chunk's answer waits
  store.addHandler("/follow/", server.handler());
  const std::string content = teststore::downloadContent(1, 0, kSize);
  auto file = start(store.httpBase() + "/follow/Game.dmg", MD5HexDigest(content.data(), content.size()));
  // Chunks 0 to 4 are joined while chunk 5 is still on its way.
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return file->chunksJoined() == 4; }, 60));
  EXPECT_EQ(joined("Game.dmg"), teststore::downloadContent(1, 0, 5 * kMiB));
  EXPECT_EQ(std::count(recorder->messages.begin(), recorder->messages.end(), "verify"), 0);
  EXPECT_EQ(file->operationCount(), 0u);  // the waiting join is not work under way

  server.letGo();
  ASSERT_TRUE(waitForEnd());
  ASSERT_TRUE(recorder->result);
  EXPECT_TRUE(recorder->result->get("CLChunkJoinerSuccess").toBool());
  EXPECT_EQ(joined("Game.dmg"), content);
  EXPECT_EQ(chunksRequested("/follow/Game.dmg"), (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));
  // The messages keep their order: the download's, then the verification's, then the end.
  const auto& m = recorder->messages;
  auto verify = std::find(m.begin(), m.end(), "verify");
  ASSERT_NE(verify, m.end());
  EXPECT_EQ(std::find(verify, m.end(), "progress"), m.end());
  EXPECT_NE(std::find(verify, m.end(), "verifyProgress"), m.end());
  EXPECT_EQ(m.back(), "end");
  EXPECT_FALSE(fs::exists(downloadfolder::chunkFolderPath(save, "Game.dmg")));
}

TEST_F(DownloadFileTest, NoMoreChunksHoldTheirBytesInMemoryThanThereAreConnections) {
  platform::UserDefaults::standardUserDefaults().setInteger(2, "BandwidthAllocation");
  teststore::addDownload(store, "Held.dmg", {.size = 8 * kMiB});
  // Every write waits at the gate, then goes to the disk.
  WriteStandIn standIn([](WriteGate& g, std::unique_lock<std::mutex>& lock, const CLChunkWriter& w,
                          const std::string& path) {
    g.waitUntilOpen(lock);
    const auto& data = w.chunk()->data();
    return CLChunkWriter::writeFileDurably(path, data.data(), data.size(), std::nullopt);
  });
  auto file = start(teststore::downloadURL(store, "Held.dmg"));
  ASSERT_TRUE(testsupport::pollMainLoopUntil([&] { return standIn.gate->heldWrites() == 2; }));
  // Both connections' chunks wait for their writes: nothing more is fetched.
  EXPECT_FALSE(testsupport::runMainLoopUntil([&] { return chunksRequested("/Held.dmg").size() > 2; }, 0.5));

  standIn.gate->openGate();
  ASSERT_TRUE(waitForEnd());
  ASSERT_TRUE(recorder->result);
  EXPECT_TRUE(recorder->result->get("CLChunkJoinerSuccess").toBool());
  EXPECT_EQ(joined("Held.dmg"), teststore::downloadContent(1, 0, 8 * kMiB));
  EXPECT_EQ(chunksRequested("/Held.dmg").size(), 8u);
}

TEST_F(DownloadFileTest, AJoinThatStopsEarlyStartsAgainWhenEveryChunkIsThere) {
  constexpr uint64_t kSize = 4 * kMiB;
  platform::UserDefaults::standardUserDefaults().setInteger(1, "BandwidthAllocation");
  HeldChunkServer server(kSize, 3);
  store.addHandler("/early/", server.handler());
  // Chunk 1's write answers that it worked, but its file is never there.
  WriteStandIn standIn([](WriteGate&, std::unique_lock<std::mutex>&, const CLChunkWriter& w, const std::string& path) {
    if (*w.chunk()->number() == 1) return true;
    const auto& data = w.chunk()->data();
    return CLChunkWriter::writeFileDurably(path, data.data(), data.size(), std::nullopt);
  });
  platform::LogCapture logs;
  auto file = start(store.httpBase() + "/early/Game.dmg");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return logs.count("Game.dmg: the join stopped early") == 1; }, 60));
  EXPECT_FALSE(recorder->ended());
  EXPECT_EQ(std::count(recorder->messages.begin(), recorder->messages.end(), "verify"), 0);

  server.letGo();
  ASSERT_TRUE(waitForEnd());
  // The second join meets the same hole: that is the download's one result.
  ASSERT_TRUE(recorder->result);
  EXPECT_FALSE(recorder->result->get("CLChunkJoinerSuccess").toBool());
  EXPECT_EQ(recorder->result->get("CLChunkJoinerErr").toInt(), kCLChunkJoinerErrMissingChunk);
  EXPECT_EQ(logs.count("Game.dmg: the join stopped early"), 1u);
  EXPECT_EQ(std::count(recorder->messages.begin(), recorder->messages.end(), "end"), 1);
  EXPECT_EQ(std::count(recorder->messages.begin(), recorder->messages.end(), "verify"), 1);
}
