#include "downloader/CLChunkJoiner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "downloader/CLDownloadFolder.h"
#include "downloader/CLMD5Data.h"
#include "platform/FileUtil.h"
#include "platform/MainThread.h"
#include "tests/support/TestSupport.h"

using platform::Dictionary;
using platform::Value;

namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

struct JoinRecorder : CLChunkJoinerDelegate {
  std::vector<std::string> events;
  std::optional<Dictionary> result;
  std::atomic<int> progressOffMain{0};
  std::vector<uint64_t> progress;
  std::mutex m;
  void chunkJoinerBegin() override { events.push_back("begin"); }
  void chunkJoinerProgress(uint64_t index) override {
    if (!platform::isMainThread()) ++progressOffMain;
    std::lock_guard l(m);
    progress.push_back(index);
  }
  void chunkJoinerComplete(const Dictionary& r) override {
    events.push_back("complete");
    result = r;
  }
};

// Cancels its join once the chunk `last` has been appended.
struct CancelAfter : JoinRecorder {
  explicit CancelAfter(uint64_t last) : last(last) {}
  uint64_t last;
  std::shared_ptr<CLChunkJoiner> joiner;
  void chunkJoinerProgress(uint64_t index) override {
    JoinRecorder::chunkJoinerProgress(index);
    if (index == last) joiner->cancel();
  }
};

// Writes fail the way a full disk makes them fail.
class FullDiskJoiner : public CLChunkJoiner {
 protected:
  int openOutput(const std::string&) override { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); }
};

// The disk takes the first `limit` bytes and then no more.
class ShortWriteJoiner : public CLChunkJoiner {
 public:
  size_t limit = 0;

 protected:
  ssize_t writeSome(int fd, const void* bytes, size_t length) override {
    size_t n = std::min(length, limit);
    limit -= n;
    return n ? ::write(fd, bytes, n) : 0;
  }
  bool mayCopyFileRange() const override { return false; }
};

class ChunkJoinerTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    save = tempPath("Downloads", true);
    folder = downloadfolder::chunkFolderPath(save, "Game.dmg");
    joined = downloadfolder::joinedFilePath(save, "Game.dmg");
  }
  void makeChunks(int count, size_t size = 10) {
    downloadfolder::makeFolders(folder);
    whole.clear();
    for (int i = 0; i < count; ++i) {
      std::string bytes(size, static_cast<char>('a' + i));
      bytes[0] = static_cast<char>(i);
      whole += bytes;
      std::ofstream(chunk(i), std::ios::binary) << bytes;
    }
  }
  std::string chunk(int i) const { return downloadfolder::chunkFilePath(save, "Game.dmg", i); }
  std::string hash() const { return MD5HexDigest(whole.data(), whole.size()); }

  Dictionary run(std::shared_ptr<CLChunkJoiner> joiner) {
    auto r = joiner->join();
    EXPECT_TRUE(r);
    return r ? *r : Dictionary();
  }
  Dictionary join(int count, std::string md5 = "", std::string alt = "") {
    return run(CLChunkJoiner::create(save, "Game.dmg", date, count, md5, alt, {}));
  }

  std::string save, folder, joined, whole;
  platform::Date date{1.6e9};
};

}  // namespace

TEST_F(ChunkJoinerTest, JoinsInOrderAndPassesOnlyWhenEveryGivenDigestMatches) {
  std::string wrong = "00000000000000000000000000000000";
  struct Case {
    const char* name;
    bool useManifest, useStore;
    bool manifestRight, storeRight;
    bool success;
  } cases[] = {
      {"manifest digest matches", true, false, true, false, true},
      {"store checksum matches", false, true, false, true, true},
      {"both match", true, true, true, true, true},
      {"no digest at all", false, false, false, false, true},
      {"manifest mismatch", true, false, false, false, false},
      // The store's checksum holds even where the server's manifest agrees with the file.
      {"manifest matches, store checksum does not", true, true, true, false, false},
      {"upper-case store checksum", false, true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeChunks(3);
    std::string md5 = c.useManifest ? (c.manifestRight ? hash() : wrong) : "";
    std::string alt = c.useStore ? (c.storeRight ? hash() : wrong) : "";
    if (std::string(c.name) == "upper-case store checksum") {
      alt = hash();
      for (auto& ch : alt) ch = static_cast<char>(toupper(ch));
    }
    Dictionary r = join(3, md5, alt);
    EXPECT_EQ(r.size(), 8u);
    EXPECT_EQ(r.get(kCLChunkJoinerSuccess), Value(c.success));
    EXPECT_EQ(r.get(kCLChunkJoinerErr), Value(0));
    EXPECT_EQ(r.get(kCLChunkJoinerLastReadChunk), Value(2));
    EXPECT_EQ(r.get(kCLChunkJoinerResultingHash), Value(hash()));
    EXPECT_EQ(r.get(kCLChunkJoinerMD5), Value(md5));
    EXPECT_EQ(r.get(kCLChunkJoinerAltMD5), Value(alt));
    EXPECT_EQ(r.get(kCLChunkJoinerJoinedFilePath), Value(joined));
    EXPECT_EQ(r.get(kCLChunkJoinerJoinedFileSize), Value(30));
    EXPECT_FALSE(exists(folder));
    EXPECT_EQ(exists(joined), c.success);
    if (c.success) {
      EXPECT_EQ(platform::readFileBytes(joined), platform::Data(whole.begin(), whole.end()));
      EXPECT_TRUE(downloadfolder::fileHasDate(joined, date));
    }
    ::unlink(joined.c_str());
  }
}

TEST_F(ChunkJoinerTest, LargeChunksJoinByteForByte) {
  makeChunks(4, 300000);
  Dictionary r = join(4, hash());
  EXPECT_EQ(r.get(kCLChunkJoinerSuccess), Value(true));
  EXPECT_EQ(platform::readFileBytes(joined), platform::Data(whole.begin(), whole.end()));
}

TEST_F(ChunkJoinerTest, JoinErrors) {
  // No chunk folder.
  Dictionary r = join(3);
  EXPECT_EQ(r.get(kCLChunkJoinerErr), Value(110));
  EXPECT_EQ(r.get(kCLChunkJoinerJoinedFilePath), Value(""));
  EXPECT_EQ(r.get(kCLChunkJoinerLastReadChunk), Value(-1));
  EXPECT_EQ(r.get(kCLChunkJoinerSuccess), Value(false));
  EXPECT_FALSE(exists(joined));

  // A read failure in chunk 2 of 5 (a folder where the file should be).
  makeChunks(5);
  ::unlink(chunk(2).c_str());
  downloadfolder::makeFolders(chunk(2));
  r = join(5);
  EXPECT_EQ(r.get(kCLChunkJoinerErr), Value(112));
  EXPECT_EQ(r.get(kCLChunkJoinerLastReadChunk), Value(2));
  EXPECT_EQ(r.get(kCLChunkJoinerResultingHash), Value(""));
  EXPECT_EQ(r.get(kCLChunkJoinerSuccess), Value(false));
  EXPECT_FALSE(exists(joined));
  // No chunk file goes before the joined file is synced past it.
  EXPECT_TRUE(exists(chunk(0)) && exists(chunk(1)) && exists(chunk(3)) && exists(chunk(4)));
  platform::removeTree(folder);

  // A missing chunk fails the join even without any digest, and keeps the rest.
  makeChunks(4);
  ::unlink(chunk(1).c_str());
  r = join(4);
  EXPECT_EQ(r.get(kCLChunkJoinerErr), Value(111));
  EXPECT_EQ(r.get(kCLChunkJoinerSuccess), Value(false));
  EXPECT_EQ(r.get(kCLChunkJoinerLastReadChunk), Value(1));
  EXPECT_FALSE(exists(joined));
  EXPECT_TRUE(exists(chunk(2)) && exists(chunk(3)));
  platform::removeTree(folder);

  // A full disk.
  makeChunks(3);
  auto full = std::make_shared<FullDiskJoiner>();
  full->configure(save, "Game.dmg", date, 3, "", "", {});
  r = run(full);
  EXPECT_EQ(r.get(kCLChunkJoinerErr), Value(113));
  EXPECT_EQ(r.get(kCLChunkJoinerSuccess), Value(false));
  EXPECT_TRUE(exists(chunk(0)));
  platform::removeTree(folder);

  // A short write, even in the last piece of the last chunk, is never success.
  makeChunks(3);
  auto shortWrite = std::make_shared<ShortWriteJoiner>();
  shortWrite->configure(save, "Game.dmg", date, 3, "", "", {});
  shortWrite->limit = 29;
  r = run(shortWrite);
  EXPECT_EQ(r.get(kCLChunkJoinerErr), Value(114));
  EXPECT_EQ(r.get(kCLChunkJoinerSuccess), Value(false));
  EXPECT_EQ(r.get(kCLChunkJoinerLastReadChunk), Value(2));
  EXPECT_FALSE(exists(joined));
  EXPECT_FALSE(exists(folder));

  // No chunks at all (a server that said 0 bytes) is no file.
  makeChunks(0);
  r = join(0);
  EXPECT_EQ(r.get(kCLChunkJoinerSuccess), Value(false));
  EXPECT_FALSE(exists(joined));
}

TEST_F(ChunkJoinerTest, ReplacesAnOldFileAndALinkWithoutFollowingIt) {
  std::string target = tempPath("target");
  std::ofstream(target) << "must stay";
  ASSERT_EQ(::symlink(target.c_str(), joined.c_str()), 0);
  makeChunks(2);
  Dictionary r = join(2, hash());
  EXPECT_EQ(r.get(kCLChunkJoinerSuccess), Value(true));
  EXPECT_EQ(platform::readFileBytes(target), (platform::Data{'m', 'u', 's', 't', ' ', 's', 't', 'a', 'y'}));
  EXPECT_EQ(platform::readFileBytes(joined), platform::Data(whole.begin(), whole.end()));
}

TEST_F(ChunkJoinerTest, OnTheQueueReportsBeginProgressAndResultAndCancelKeepsTheChunks) {
  makeChunks(3);
  platform::OperationQueue queue(4);
  auto recorder = std::make_shared<JoinRecorder>();
  queue.addOperation(CLChunkJoiner::create(save, "Game.dmg", date, 3, hash(), "", recorder));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return recorder->result.has_value(); }));
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"begin", "complete"}));
  EXPECT_EQ(recorder->progress, (std::vector<uint64_t>{0, 1, 2}));
  EXPECT_EQ(recorder->progressOffMain.load(), 3);
  EXPECT_EQ(recorder->result->get(kCLChunkJoinerSuccess), Value(true));

  // Cancelled after its first chunk: no result, no half file under the final
  // name, and the chunks not yet appended stay for the next attempt.
  makeChunks(3);
  auto canceller = std::make_shared<CancelAfter>(0);
  canceller->joiner = CLChunkJoiner::create(save, "Game.dmg", date, 3, "", "", canceller);
  queue.addOperation(canceller->joiner);
  queue.waitUntilAllOperationsAreFinished();
  testsupport::drainMainLoop();
  EXPECT_FALSE(canceller->result);
  EXPECT_FALSE(exists(joined));
  EXPECT_TRUE(exists(chunk(1)) && exists(chunk(2)));
}

TEST_F(ChunkJoinerTest, AJoinStoppedMidwayKeepsItsDurablePrefixAndTheNextOneGoesOnFromIt) {
  makeChunks(5);
  // Synced every two chunks; stopped right after chunk 2 was appended.
  auto stopper = std::make_shared<CancelAfter>(2);
  stopper->joiner = CLChunkJoiner::create(save, "Game.dmg", date, 5, hash(), "", stopper, 10, 50);
  stopper->joiner->setChunksPerSync(2);
  EXPECT_FALSE(stopper->joiner->join());
  // Chunks 0 and 1 live in the joined file now, and only there; chunk 2 was
  // appended but not synced, so it is cut off again and its file stays.
  EXPECT_EQ(platform::readFileBytes(joined), platform::Data(whole.begin(), whole.begin() + 20));
  EXPECT_FALSE(exists(chunk(0)) || exists(chunk(1)));
  EXPECT_TRUE(exists(chunk(2)) && exists(chunk(3)) && exists(chunk(4)));
  auto prefix = downloadfolder::durableJoinedPrefix(save, "Game.dmg", 5, 10, 50);
  EXPECT_EQ(prefix.chunks, 2u);
  EXPECT_EQ(prefix.bytes, 20u);

  auto recorder = std::make_shared<JoinRecorder>();
  Dictionary r = run(CLChunkJoiner::create(save, "Game.dmg", date, 5, hash(), "", recorder, 10, 50));
  EXPECT_EQ(r.get(kCLChunkJoinerSuccess), Value(true));
  EXPECT_EQ(r.get(kCLChunkJoinerResultingHash), Value(hash()));
  EXPECT_EQ(r.get(kCLChunkJoinerJoinedFileSize), Value(50));
  EXPECT_EQ(recorder->progress, (std::vector<uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(platform::readFileBytes(joined), platform::Data(whole.begin(), whole.end()));
  EXPECT_FALSE(exists(folder));
}
