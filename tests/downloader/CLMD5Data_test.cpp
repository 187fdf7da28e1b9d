#include "downloader/CLMD5Data.h"

#include <gtest/gtest.h>

#include <fstream>

#include "downloader/CLDownloadFolder.h"
#include "platform/Log.h"
#include "tests/fixtures/store/StoreManifest.h"
#include "tests/support/TestSupport.h"

using platform::Array;
using platform::Data;
using platform::Value;

namespace {

std::string content(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return s;
}

Data bytesOf(const std::string& s) { return Data(s.begin(), s.end()); }

struct ManifestCase {
  const char* name;
  Data bytes;
  const char* logLine;  // nullptr: the manifest is accepted
};

Array goodPayload() { return teststore::manifestPayload("Game.dmg", content(3000000), 1048576); }

Data withPayload(Array payload) { return teststore::manifestBytes(Value(std::move(payload))); }

std::vector<ManifestCase> manifestCases() {
  std::vector<ManifestCase> cases;
  cases.push_back({"xml", withPayload(goodPayload()), nullptr});
  cases.push_back({"binary", teststore::manifestBytes(Value(goodPayload()), platform::PlistFormat::Binary), nullptr});
  {
    Array p = goodPayload();
    p.push_back("an extra element is ignored");
    cases.push_back({"seven elements", withPayload(p), nullptr});
  }
  Data good = withPayload(goodPayload());
  cases.push_back({"header only", Data(good.begin(), good.begin() + 24), ".md5: Failed size check"});
  cases.push_back({"empty", Data{}, ".md5: Failed size check"});
  {
    Data d = good;
    d[0] = 'x';
    cases.push_back({"signature", d, ".md5: Failed signature check"});
  }
  {
    Data d = good;
    d[4] = 1;
    d[7] = 0;
    cases.push_back({"version 01000000", d, ".md5: Failed version check"});
  }
  {
    Data d = good;
    d[d.size() - 20] ^= 0x01;
    cases.push_back({"one payload byte changed", d, ".md5: Failed internal integrity check"});
  }
  cases.push_back({"not a plist", teststore::manifestBytes(bytesOf("this is not a property list")),
                   ".md5: Failed to deserialize the data"});
  {
    Array p = goodPayload();
    p.erase(5);
    cases.push_back({"five elements", withPayload(p), ".md5: Failed to deserialize the data"});
  }
  cases.push_back({"a dictionary", teststore::manifestBytes(Value(platform::Dictionary{{"a", 1}})),
                   ".md5: Failed to deserialize the data"});
  {
    Array p = goodPayload();
    p[1] = Value("3000000");
    cases.push_back({"size as text", withPayload(p), ".md5: Failed to deserialize the data"});
  }
  {
    Array p = goodPayload();
    p[2] = Value(Data(15, 0));
    cases.push_back({"file digest of 15 bytes", withPayload(p), ".md5: Failed to deserialize the data"});
  }
  {
    Array p = goodPayload();
    (*p[5].array())[1] = Value(Data(15, 0));
    cases.push_back({"chunk digest of 15 bytes", withPayload(p), ".md5: Failed to deserialize the data"});
  }
  {
    Array p = goodPayload();
    p[5].array()->erase(2);
    cases.push_back({"3 chunks, 2 digests", withPayload(p),
                     ".md5: Chunk Number doesn't match internal array count (3 vs 2)"});
  }
  // Numbers a download could not follow are bad manifests, not a stop.
  {
    Array p = goodPayload();
    p[4] = Value(0);
    cases.push_back({"chunk size 0", withPayload(p), ".md5: Failed to deserialize the data"});
  }
  {
    Array p = teststore::manifestPayload("Game.dmg", "", 1048576);
    cases.push_back({"empty file, no chunks", withPayload(p), ".md5: Failed to deserialize the data"});
  }
  {
    Array p = goodPayload();
    p[1] = Value(-5);
    cases.push_back({"negative size", withPayload(p), ".md5: Failed to deserialize the data"});
  }
  {
    Array p = goodPayload();
    p[1] = Value(5000000);  // needs 5 chunks, the manifest lists 3
    cases.push_back({"count does not cover the size", withPayload(p), ".md5: Failed to deserialize the data"});
  }
  {
    Data d(CLMD5Data::kMaxManifestLength + 1, 0);
    std::copy(good.begin(), good.end(), d.begin());
    cases.push_back({"too large", d, ".md5: Failed size check"});
  }
  return cases;
}

}  // namespace

TEST(CLMD5DataTest, ParsesGoodManifestsAndRejectsBadOnesWithTheirLogLine) {
  for (const auto& c : manifestCases()) {
    SCOPED_TRACE(c.name);
    platform::LogCapture log;
    auto m = CLMD5Data::initWithData(c.bytes);
    if (!c.logLine) {
      ASSERT_TRUE(m);
      EXPECT_TRUE(log.lines().empty());
    } else {
      EXPECT_FALSE(m);
      EXPECT_EQ(log.lines(), std::vector<std::string>{c.logLine});
    }
  }
}

TEST(CLMD5DataTest, ExposesTheParsedFields) {
  std::string file = content(3000000);
  auto m = CLMD5Data::initWithData(teststore::manifestFor("Game.dmg", file));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->_mFileName(), "Game.dmg");
  EXPECT_EQ(m->_mFileSize(), 3000000);
  EXPECT_EQ(m->_mChunkNumber(), 3u);
  EXPECT_EQ(m->_mChunkSize(), 1048576u);
  EXPECT_EQ(m->_mChunks().size(), 3u);
  EXPECT_EQ(m->fileMD5String(), MD5HexDigest(file.data(), file.size()));
  EXPECT_EQ(m->chunkMD5String(2), MD5HexDigest(file.data() + 2097152, 3000000 - 2097152));
  EXPECT_EQ(m->chunkMD5String(3), "");
  EXPECT_EQ(m->_mSignature(), (Data{'.', 'm', 'd', '5'}));
  EXPECT_EQ(m->_mVersion(), (Data{0, 0, 0, 1}));
}

TEST(CLMD5DataTest, DigestText) {
  EXPECT_EQ(MD5HexDigest("", 0), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(MD5HexDigest("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
  Data digest = MD5Digest(Data{'a', 'b', 'c'});
  EXPECT_EQ(MD5StringValue(digest), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(MD5StringValue(Data(15, 0)), std::nullopt);
  EXPECT_EQ(MD5StringValue(Data(17, 0)), std::nullopt);
}

class FileDigestTest : public testsupport::TempHomeTest {};

TEST_F(FileDigestTest, DigestsFilesAndAnswersNothingForUnreadableOnes) {
  std::string empty = tempPath("empty");
  std::ofstream(empty).close();
  EXPECT_EQ(CLCopyFileMD5HexString(empty, 32768), "d41d8cd98f00b204e9800998ecf8427e");

  std::string big = tempPath("big");
  std::string data = content(100000);
  std::ofstream(big, std::ios::binary) << data;
  // Any read size, including 0 (4096), gives the same digest.
  for (size_t readSize : {size_t{0}, size_t{1}, size_t{32768}, size_t{1 << 20}})
    EXPECT_EQ(CLCopyFileMD5HexString(big, readSize), MD5HexDigest(data.data(), data.size()));

  EXPECT_EQ(CLCopyFileMD5HexString(tempPath("missing"), 32768), std::nullopt);
  // A folder opens but cannot be read.
  EXPECT_EQ(CLCopyFileMD5HexString(tempPath("folder", true), 32768), std::nullopt);
}

TEST(DownloadFolderTest, PathsAndManifestAddress) {
  EXPECT_EQ(downloadfolder::chunkFilePath("/g/Downloads", "Game.dmg", 12), "/g/Downloads/Game.dmg.dl/Game.dmg.12");
  EXPECT_EQ(downloadfolder::manifestCopyPath("/g/Downloads", "Game.dmg"), "/g/Downloads/Game.dmg.dl/Game.dmg.md5");
  EXPECT_EQ(downloadfolder::joinedFilePath("/g/Downloads", "Game.dmg"), "/g/Downloads/Game.dmg");
  EXPECT_EQ(downloadfolder::manifestURL("http://h:8080/dl/Game.dmg"), "http://h:8080/dl/Game.dmg.md5");
  // On the path, before a signed link's query.
  EXPECT_EQ(downloadfolder::manifestURL("https://cdn.example/a/Game.dmg?sig=x%2Fy&e=1"),
            "https://cdn.example/a/Game.dmg.md5?sig=x%2Fy&e=1");
  EXPECT_EQ(downloadfolder::manifestURL("not a url"), std::nullopt);
}
