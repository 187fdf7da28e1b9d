// The chunk writer and the resume scan, on real files in a temporary save folder.
#include "downloader/CLChunkVerifier.h"

#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <fstream>

#include "downloader/CLChunkWriter.h"
#include "downloader/CLDownloadFolder.h"
#include "platform/FileUtil.h"
#include "tests/fixtures/store/StoreManifest.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint64_t kMiB = 1048576;

std::string content(size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

uint64_t fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

struct VerifierResult : CLChunkVerifierDelegate {
  std::optional<std::pair<std::vector<uint8_t>, uint64_t>> result;
  void chunkVerifierComplete(const std::vector<uint8_t>& table, uint64_t found) override { result = {table, found}; }
};

class ResumeScanTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    save = tempPath("Downloads", true);
    file = content(7 * kMiB + 1000);
    folder = downloadfolder::chunkFolderPath(save, "Game.dmg");
    downloadfolder::makeFolders(folder);
  }
  // Chunks 0-5 whole, chunk 6 cut short, all dated with the server's date.
  void writeChunks() {
    for (uint64_t n = 0; n < 7; ++n) {
      std::string bytes = file.substr(n * kMiB, n == 6 ? 300000 : kMiB);
      std::string path = downloadfolder::chunkFilePath(save, "Game.dmg", n);
      writeFile(path, bytes);
      downloadfolder::setFileDate(path, date);
    }
  }
  std::pair<std::vector<uint8_t>, uint64_t> scan(std::shared_ptr<CLMD5Data> md5,
                                                  std::optional<platform::Date> d, uint64_t count = 8) {
    return CLChunkVerifier::create(save, "Game.dmg", d, count, kMiB, md5, {})->scan();
  }
  std::shared_ptr<CLMD5Data> manifest() {
    return CLMD5Data::initWithData(teststore::manifestFor("Game.dmg", file));
  }

  std::string save, file, folder;
  platform::Date date{1.6e9};
};

std::vector<uint8_t> marked(std::initializer_list<int> onDisk, size_t count = 8) {
  std::vector<uint8_t> t(count, 0);
  for (int n : onDisk) t[n] = CLChunkVerifier::kChunkOnDisk;
  return t;
}

}  // namespace

TEST_F(ResumeScanTest, WithAManifestWholeChunksWithTheRightDigestCount) {
  writeChunks();
  // A damaged chunk among them is fetched again.
  std::string damaged = file.substr(2 * kMiB, kMiB);
  damaged[1000] ^= 0x55;
  writeFile(downloadfolder::chunkFilePath(save, "Game.dmg", 2), damaged);
  auto [table, found] = scan(manifest(), std::nullopt);
  EXPECT_EQ(table, marked({0, 1, 3, 4, 5}));
  EXPECT_EQ(found, 5 * kMiB);
}

TEST_F(ResumeScanTest, WithoutAManifestTheServerDateDecides) {
  writeChunks();
  downloadfolder::setFileDate(downloadfolder::chunkFilePath(save, "Game.dmg", 4), platform::Date{1.6e9 + 1});
  auto [table, found] = scan(nullptr, date);
  EXPECT_EQ(table, marked({0, 1, 2, 3, 5}));
  EXPECT_EQ(found, 5 * kMiB);
  // Without a date nothing can be trusted.
  EXPECT_EQ(scan(nullptr, std::nullopt).first, marked({}));
}

TEST_F(ResumeScanTest, OnlyTheExactChunkNamesCount) {
  std::string chunk3 = file.substr(3 * kMiB, kMiB);
  for (const char* name : {"Game.dmg.03", "Game.dmg.backup.3", "Other.dmg.3", "Game.dmg.12", "Game.dmg.md5",
                           "Game.dmg.", "Game.dmg.+3", "Game.dmg.3x"})
    writeFile(folder + "/" + name, chunk3);
  downloadfolder::makeFolders(folder + "/sub");
  writeFile(folder + "/sub/Game.dmg.3", chunk3);
  // A folder named like a chunk is not a chunk.
  downloadfolder::makeFolders(downloadfolder::chunkFilePath(save, "Game.dmg", 1));
  EXPECT_EQ(scan(manifest(), std::nullopt).first, marked({}));
  EXPECT_EQ(CLChunkVerifier::chunkNumberForName("Game.dmg.0", "Game.dmg"), 0u);
  EXPECT_EQ(CLChunkVerifier::chunkNumberForName("Game.dmg.10", "Game.dmg"), 10u);
}

TEST_F(ResumeScanTest, MissingFolderAndEmptyPlansFindNothing) {
  platform::removeTree(folder);
  EXPECT_EQ(scan(manifest(), std::nullopt), std::make_pair(marked({}), uint64_t{0}));
  // A plan of no chunks (a server that said 0 bytes) is answered, not asserted.
  EXPECT_EQ(scan(nullptr, date, 0), std::make_pair(std::vector<uint8_t>{}, uint64_t{0}));
}

TEST_F(ResumeScanTest, LeavesOtherDownloadsFoldersAlone) {
  // Names that only look like other versions of this file may be other games.
  std::vector<std::string> siblings = {"Game.1.1.dmg.dl", "Game.dmg.2.dl", "Game Demo.dmg.dl", "Game.1.1.zip.dl"};
  for (const auto& s : siblings) downloadfolder::makeFolders(save + "/" + s);
  writeChunks();
  platform::OperationQueue queue(4);
  auto delegate = std::make_shared<VerifierResult>();
  queue.addOperation(CLChunkVerifier::create(save, "Game.dmg", date, 8, kMiB, nullptr, delegate));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return delegate->result.has_value(); }));
  EXPECT_EQ(delegate->result->first, marked({0, 1, 2, 3, 4, 5}));
  for (const auto& s : siblings) EXPECT_TRUE(g_file_test((save + "/" + s).c_str(), G_FILE_TEST_IS_DIR)) << s;
}

TEST_F(ResumeScanTest, ACancelledScanReportsNothing) {
  writeChunks();
  platform::OperationQueue queue(1);
  auto delegate = std::make_shared<VerifierResult>();
  auto op = CLChunkVerifier::create(save, "Game.dmg", date, 8, kMiB, nullptr, delegate);
  queue.addOperation(op);
  queue.waitUntilAllOperationsAreFinished();
  op->cancel();  // after the work, before the hand-over ran
  testsupport::drainMainLoop();
  EXPECT_FALSE(delegate->result);
}

namespace {

struct WriterResults : CLChunkWriterDelegate {
  std::vector<std::pair<bool, std::shared_ptr<CLDownloadChunk>>> results;
  void chunkWriterComplete(bool success, const std::shared_ptr<CLDownloadChunk>& chunk) override {
    results.emplace_back(success, chunk);
  }
};

class ChunkWriterTest : public testsupport::TempHomeTest {};

}  // namespace

TEST_F(ChunkWriterTest, WritesDurablyWithTheServerDateAndFailsWhereItCannot) {
  std::string save = tempPath("Games/Downloads");  // made by the write
  std::string path = downloadfolder::chunkFilePath(save, "Game.dmg", 4);
  ASSERT_TRUE(downloadfolder::makeFolders(downloadfolder::chunkFolderPath(save, "Game.dmg")));
  std::string bytes = content(1000);
  platform::Date date{1.6e9 + 0.75};
  EXPECT_TRUE(CLChunkWriter::writeFileDurably(path, bytes.data(), bytes.size(), date));
  EXPECT_EQ(platform::readFileBytes(path), platform::Data(bytes.begin(), bytes.end()));
  // Whole seconds, as the resume scan compares them.
  EXPECT_TRUE(downloadfolder::fileHasDate(path, platform::Date{1.6e9}));

  // A link at the chunk's name is not followed.
  std::string elsewhere = tempPath("elsewhere");
  writeFile(elsewhere, "keep");
  std::string link = downloadfolder::chunkFilePath(save, "Game.dmg", 5);
  ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);
  EXPECT_FALSE(CLChunkWriter::writeFileDurably(link, bytes.data(), bytes.size(), std::nullopt));
  EXPECT_EQ(fileSize(elsewhere), 4u);
  // A folder in the way.
  std::string blocked = downloadfolder::chunkFilePath(save, "Game.dmg", 6);
  downloadfolder::makeFolders(blocked);
  EXPECT_FALSE(CLChunkWriter::writeFileDurably(blocked, bytes.data(), bytes.size(), std::nullopt));
}

TEST_F(ResumeScanTest, TheLastChunkIsWhateverIsLeftOfTheFile) {
  // Chunk 7 of 7 MiB + 1000 bytes holds the last 1000 bytes.
  struct Case {
    const char* name;
    size_t length;
    bool withManifest;
    bool found;
  } cases[] = {
      {"the right length, with a manifest", 1000, true, true},
      {"the right length, by the server's date", 1000, false, true},
      {"one byte short", 999, true, false},
      {"one byte short, by date", 999, false, false},
  };
  std::string path = downloadfolder::chunkFilePath(save, "Game.dmg", 7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, file.substr(7 * kMiB, c.length));
    downloadfolder::setFileDate(path, date);
    auto scanner = CLChunkVerifier::create(save, "Game.dmg", date, 8, kMiB, c.withManifest ? manifest() : nullptr, {},
                                           int64_t(file.size()));
    auto [table, found] = scanner->scan();
    EXPECT_EQ(table, c.found ? marked({7}) : marked({}));
    EXPECT_EQ(found, c.found ? 1000u : 0u);
  }
}
