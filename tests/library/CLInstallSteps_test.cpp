// The install steps on their own, as the second-generation install queue runs
// them: no thread, no status, no notification; what a policy changes (the
// free-space rule, the copy's progress) and what the copy keeps of the image.
#include "library/CLInstallSteps.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <map>

#include "platform/Log.h"
#include "tests/library/InstallTestSupport.h"
#include "tests/library/ListTestSupport.h"

namespace fs = std::filesystem;
using installtest::ImageItem;

namespace {

class InstallStepsTest : public listtest::ListTest {
 protected:
  void TearDown() override {
    EXPECT_TRUE(installtest::waitForDetaches());
    ListTest::TearDown();
  }
  CLGameRef downloadedGame(const std::string& title, const std::vector<ImageItem>& items) {
    const std::string path = *CLConfigurationManager::defaultManager()->gamesDownloadDirectory() + "/" + title + ".dmg";
    installtest::makeImage(tempPath("scratch", true), path, items);
    CLGameRef game = listtest::makeGame("100", title, CLStatusInstallBegin.data());
    game->setDownloadPath(path);
    return game;
  }
  static CLInstallSteps::Policy policy() {
    CLInstallSteps::Policy p;
    p.isStoreApp = CLInstallUtilities::isTamberlin;
    return p;
  }
};

TEST_F(InstallStepsTest, AFreeSpaceThatCannotBeReadFailsOnlyWhenThePolicySaysSo) {
  struct Case {
    const char* name;
    std::optional<uint64_t> free;
    bool unknownFails;
    int code;
  };
  const Case cases[] = {
      {"unknown, skipped", std::nullopt, false, kCL_Err_None},
      {"unknown, counted as none", std::nullopt, true, kCL_Err_DiskSpace},
      {"too little", 100, false, kCL_Err_DiskSpace},
      {"plenty", uint64_t(1) << 40, true, kCL_Err_None},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLGameRef game = downloadedGame("Sands " + std::to_string(n++), {{ImageItem::App, "Game.app"}});
    CLInstallSteps::Policy p = policy();
    p.unknownFreeSpaceFails = c.unknownFails;
    p.readFreeSpace = [&](const std::string&) { return c.free; };
    // The steps never touch the status.
    EXPECT_EQ(CLInstallSteps::installFromDiskImage(*game, false, p).code, c.code);
    EXPECT_EQ(game->status(), CLStatusInstallBegin);
    EXPECT_EQ(game->appPath().empty(), c.code != kCL_Err_None);
  }
}

TEST_F(InstallStepsTest, TheCopyKeepsLinksModesAndReportsEveryItem) {
  CLGameRef game = downloadedGame("Quarry", {{ImageItem::App, "Game.app"},
                                             {ImageItem::File, "Game.app/Contents/Resources/level1.dat", "12345"},
                                             {ImageItem::Link, "Game.app/Contents/Resources/current", "level1.dat"},
                                             {ImageItem::Folder, "Extras/Empty"},
                                             {ImageItem::File, "Extras/notes.txt", "abc", fs::perms(0640)}});
  std::map<std::string, uint64_t> reported;
  uint64_t required = 0;
  CLInstallSteps::Policy p = policy();
  p.willCopyItem = [&](const std::string& source, uint64_t bytes, uint64_t bytesRequired) {
    const std::string volumes = platform::DiskImage::volumesFolderPath() + "/";
    reported[source.substr(source.find('/', volumes.size()) + 1)] = bytes;
    required = bytesRequired;
  };
  ASSERT_EQ(CLInstallSteps::installFromDiskImage(*game, false, p).code, kCL_Err_None);

  const std::string folder = game->folderPath();
  // Every item at every depth, folders and links included, with its size.
  for (const auto& rel : {"Game.app", "Game.app/Contents", "Game.app/Contents/Info.plist",
                          "Game.app/Contents/MacOS/Game", "Game.app/Contents/Resources/current", "Extras",
                          "Extras/Empty", "Extras/notes.txt"})
    EXPECT_TRUE(reported.count(rel)) << rel;
  EXPECT_EQ(reported["Game.app/Contents/Resources/level1.dat"], 5u);
  EXPECT_EQ(reported["Extras/notes.txt"], 3u);
  uint64_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file() && !e.is_symlink()) files += e.file_size();
  EXPECT_EQ(required, files);

  // A link stays a link to the same name; modes come along.
  EXPECT_TRUE(fs::is_symlink(folder + "/Game.app/Contents/Resources/current"));
  EXPECT_EQ(fs::read_symlink(folder + "/Game.app/Contents/Resources/current"), "level1.dat");
  EXPECT_EQ(fs::status(folder + "/Extras/notes.txt").permissions(), fs::perms(0640));
  EXPECT_TRUE(fs::is_directory(folder + "/Extras/Empty"));
}

}  // namespace
