#include "platform/SafePath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Log.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace platform;

TEST(SafePath, FileNameComponents) {
  const std::pair<std::string, bool> cases[] = {
      {"Game.dmg", true},  {"Game Demo 1.2.dmg", true}, {"", false},          {".", false},
      {"..", false},       {"../x", false},             {"a/b", false},       {".hidden", false},
      {std::string("a\0b", 3), false},                  {std::string(256, 'a'), false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(isSafeFileNameComponent(name), ok) << name;
}

TEST(SafePath, LastPathComponentOfURL) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://s.example/dl/Game.dmg", "Game.dmg"},
      {"https://s.example/dl/Game%20Demo.dmg?sig=1#x", "Game Demo.dmg"},
      {"https://s.example/dl/", std::nullopt},
      {"https://s.example", std::nullopt},
      {"https://s.example/dl/..%2F..%2Fetc%2Fpasswd", std::nullopt},
      {"https://s.example/dl/%2e%2e", std::nullopt},
      {"https://s.example/dl/a%00b.dmg", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(safeLastPathComponentOfURL(url), want) << url;
}

TEST(SafePath, PathInsideFolder) {
  EXPECT_TRUE(isPathInside("/a/b/c", "/a/b"));
  EXPECT_TRUE(isPathInside("/a/b/./c/../d", "/a/b"));
  EXPECT_FALSE(isPathInside("/a/b", "/a/b"));
  EXPECT_FALSE(isPathInside("/a/b/../c", "/a/b"));
  EXPECT_FALSE(isPathInside("/a/bc", "/a/b"));
}

class ConfinedDeleteTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    root = tempPath("root", true);
    outside = tempPath("outside", true);
    write(outside + "/keep.txt");
    fs::create_directories(root + "/Game.dmg.dl/sub");
    write(root + "/Game.dmg.dl/Game.dmg.0");
    write(root + "/Game.dmg.dl/sub/deep");
    // Links inside the tree, to a folder and to a file outside it.
    fs::create_directory_symlink(outside, root + "/Game.dmg.dl/toFolder");
    fs::create_symlink(outside + "/keep.txt", root + "/Game.dmg.dl/sub/toFile");
    // A link on the way down.
    fs::create_directory_symlink(outside, root + "/linkOut");
  }
  static void write(const std::string& path) { std::ofstream(path) << "x"; }
  bool outsideIntact() const { return fs::exists(outside + "/keep.txt"); }

  std::string root, outside;
};

TEST_F(ConfinedDeleteTest, RemovesATreeButNeverFollowsItsLinks) {
  EXPECT_TRUE(removeTreeInside(root + "/Game.dmg.dl", root));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/Game.dmg.dl")));
  EXPECT_TRUE(outsideIntact());
  // A link itself goes, what it points to stays.
  EXPECT_TRUE(removeTreeInside(root + "/linkOut", root));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/linkOut")));
  EXPECT_TRUE(outsideIntact());
  // What is not there is gone already.
  EXPECT_TRUE(removeTreeInside(root + "/missing/file", root));
}

TEST_F(ConfinedDeleteTest, RefusesPathsOutsideItsRootAndLinksOut) {
  const std::string refused[] = {
      outside + "/keep.txt",          // another folder
      root + "/../outside/keep.txt",  // out by ".."
      root + "/linkOut/keep.txt",     // out through a link on the way
      root,                           // the root itself
      "/",
  };
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    platform::LogCapture log;
    EXPECT_FALSE(removeTreeInside(path, root));
    EXPECT_TRUE(log.contains("Not deleting"));
    EXPECT_TRUE(outsideIntact());
    EXPECT_TRUE(fs::exists(root + "/Game.dmg.dl/Game.dmg.0"));
  }
}
