#include "core/NSFileManagerExtensions.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/support/TestSupport.h"

using namespace NSFileManagerExtensions;
namespace fs = std::filesystem;

namespace {

class NSFileManagerExtensionsTest : public testsupport::TempHomeTest {
 protected:
  void TearDown() override {
    setDeletableTestForTesting(nullptr);
    TempHomeTest::TearDown();
  }
  static void writeFile(const std::string& path, size_t size) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << std::string(size, 'x');
  }
  static bool hasQuarantine(const std::string& path) {
    return ::lgetxattr(path.c_str(), kQuarantineAttribute, nullptr, 0) >= 0;
  }
  static bool mark(const std::string& path) {
    return ::lsetxattr(path.c_str(), kQuarantineAttribute, "0083;x", 6, 0) == 0;
  }
};

TEST_F(NSFileManagerExtensionsTest, FreeSpaceOfAVolume) {
  EXPECT_GT(homeDirectoryBytesFree(), 0u);
  EXPECT_EQ(volumeAvailableCapacityAtPath(home() + "/missing/folder"), 0u);
  EXPECT_EQ(volumeAvailableCapacityAtPath(""), 0u);
  // The reading that can fail tells a full volume from an unknown one.
  EXPECT_GT(readVolumeAvailableCapacityAtPath(home()).value_or(0), 0u);
  EXPECT_EQ(readVolumeAvailableCapacityAtPath(home() + "/missing/folder"), std::nullopt);
  EXPECT_EQ(readVolumeAvailableCapacityAtPath(""), std::nullopt);
}

TEST_F(NSFileManagerExtensionsTest, FolderSizeCountsFilesBelowWithoutFollowingLinks) {
  std::string root = tempPath("game", true);
  writeFile(root + "/a.bin", 100);
  writeFile(root + "/sub/b.bin", 20);
  writeFile(root + "/sub/deeper/c.bin", 3);
  std::string outside = tempPath("outside", true);
  writeFile(outside + "/big.bin", 5000);
  fs::create_directory_symlink(outside, root + "/link");  // counts as the link itself, not its folder
  uint64_t linkSize = fs::read_symlink(root + "/link").string().size();

  const std::pair<std::string, uint64_t> cases[] = {
      {root, 123 + linkSize},
      {root + "/sub", 23},
      {root + "/a.bin", 0},  // a plain file
      {root + "/missing", 0},
      {"", 0},
  };
  for (const auto& [path, size] : cases) EXPECT_EQ(fastFolderSizeAtPath(path), size) << path;
}

TEST_F(NSFileManagerExtensionsTest, SafeRemoveRefusesWhatMayNotBeDeletedAndNeverFollowsLinks) {
  std::string root = tempPath("install", true);
  writeFile(root + "/Game/data.bin", 10);
  std::string keep = tempPath("keep", true);
  writeFile(keep + "/precious", 10);
  fs::create_directory_symlink(keep, root + "/Game/link");

  EXPECT_FALSE(safeRemoveItemAtPath(""));
  EXPECT_FALSE(safeRemoveItemAtPath(root + "/missing"));

  // Root may delete anything, so the refusal comes from the seam.
  setDeletableTestForTesting([](const std::string&) { return false; });
  EXPECT_FALSE(safeRemoveItemAtPath(root + "/Game"));
  EXPECT_TRUE(fs::exists(root + "/Game"));

  setDeletableTestForTesting(nullptr);
  EXPECT_TRUE(safeRemoveItemAtPath(root + "/Game"));
  EXPECT_FALSE(fs::exists(root + "/Game"));
  EXPECT_TRUE(fs::exists(keep + "/precious"));
}

TEST_F(NSFileManagerExtensionsTest, QuarantineMarkIsRemovedThroughoutAFolderButNotPastLinks) {
  std::string root = tempPath("Demo.app", true);
  writeFile(root + "/Contents/MacOS/demo", 4);
  std::string outside = tempPath("outside.bin");
  writeFile(outside, 4);
  if (!mark(root) || !mark(root + "/Contents/MacOS/demo") || !mark(outside))
    GTEST_SKIP() << "this file system keeps no user extended attributes";
  fs::create_symlink(outside, root + "/Contents/link");

  releaseFromQuarantine(root);
  EXPECT_FALSE(hasQuarantine(root));
  EXPECT_FALSE(hasQuarantine(root + "/Contents/MacOS/demo"));
  EXPECT_TRUE(hasQuarantine(outside));

  errno = 0;
  EXPECT_EQ(removeXAttr(kQuarantineAttribute, root, kXAttrNoFollow), -1);
  EXPECT_EQ(errno, ENODATA);
  EXPECT_EQ(removeXAttr(kQuarantineAttribute, std::string("a\0b", 3), 0), -1);
  EXPECT_EQ(errno, EDOM);
  EXPECT_EQ(removeXAttr(kQuarantineAttribute, outside, 0), 0);
  EXPECT_FALSE(hasQuarantine(outside));
}

}  // namespace
