#include "platform/DiskImage.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "platform/Log.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::DiskImage;

namespace {

class DiskImageTest : public testsupport::TempHomeTest {
 protected:
  static void writeFile(const std::string& path, size_t size) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << std::string(size, 'x');
  }
  // A mount folder as an attach leaves it, with a link out of it.
  std::string attachedFolder(const std::string& outside) {
    std::string mp = DiskImage::getMountPoint();
    writeFile(mp + "/Game.app/Contents/MacOS/Game", 1000);
    writeFile(mp + "/Read Me.txt", 24);
    fs::create_directory_symlink(outside, mp + "/Outside");
    fs::create_symlink(outside + "/keep.txt", mp + "/keep link");
    return mp;
  }
  // Waits for a background removal (it wakes no main loop).
  static bool waitUntilGone(const std::string& path) {
    return testsupport::pollMainLoopUntil([&] { return !fs::exists(fs::symlink_status(path)); });
  }
};

TEST_F(DiskImageTest, MountPointsAreNewUUIDNamesInTheOwnerOnlyVolumesFolder) {
  auto folder = DiskImage::volumesFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, home() + "/.local/share/VarnholtWeb/Volumes");
  EXPECT_EQ(fs::status(*folder).permissions(), fs::perms::owner_all);

  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    std::string mp = DiskImage::getMountPoint();
    EXPECT_EQ(fs::path(mp).parent_path(), *folder);
    EXPECT_TRUE(g_uuid_string_is_valid(fs::path(mp).filename().c_str())) << mp;
    EXPECT_FALSE(fs::exists(fs::symlink_status(mp)));
    EXPECT_TRUE(DiskImage::isMountPointPath(mp));
    seen.insert(mp);
  }
  EXPECT_EQ(seen.size(), 20u);

  // Only a direct child with a UUID name is a mount point.
  const std::string mp = DiskImage::getMountPoint();
  const std::pair<std::string, bool> cases[] = {
      {mp, true},
      {*folder, false},
      {*folder + "/", false},
      {*folder + "/Game", false},
      {*folder + "/" + fs::path(mp).filename().string() + "x", false},
      {mp + "/sub", false},
      {mp + "/..", false},
      {*folder + "/../" + fs::path(mp).filename().string(), false},
      {tempPath(fs::path(mp).filename().string()), false},
      {"", false},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(DiskImage::isMountPointPath(path), want) << path;
}

TEST_F(DiskImageTest, AVolumesFolderThatIsNoFolderOfOursIsNeverUsed) {
  const std::string elsewhere = tempPath("elsewhere", true);
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
  } cases[] = {
      {"a link to elsewhere", [&](const std::string& p) { fs::create_directory_symlink(elsewhere, p); }},
      {"a file", [&](const std::string& p) { std::ofstream(p) << "not a folder"; }},
  };
  fs::create_directories(home() + "/.local/share/VarnholtWeb");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(DiskImage::volumesFolderPath());
    c.make(DiskImage::volumesFolderPath());
    platform::LogCapture log;
    EXPECT_EQ(DiskImage::volumesFolder(), std::nullopt);
    EXPECT_TRUE(log.contains("is not a folder of this user"));
    // A mount point is still answered, but nothing can be attached there, so
    // nothing lands in the link's target.
    const std::string mp = DiskImage::getMountPoint();
    EXPECT_FALSE(DiskImage::attach("/nonexistent.dmg", mp,
                                   [](const std::string&, const std::string&, const std::vector<std::string>&) {
                                     ADD_FAILURE() << "the tool must not run";
                                     return true;
                                   }));
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
}

TEST_F(DiskImageTest, AttachRunsTheToolIntoANewMountFolderAndLeavesNothingWhenItFails) {
  ASSERT_TRUE(DiskImage::volumesFolder());
  struct Case {
    const char* name;
    bool toolSucceeds;
  } cases[] = {{"tool exits 0", true}, {"tool fails", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string mp = DiskImage::getMountPoint();
    std::vector<std::string> seenArgs;
    std::string seenTool, seenDir;
    bool attached = DiskImage::attach("/images/My Game.dmg", mp, [&](const std::string& tool, const std::string& dir,
                                                                    const std::vector<std::string>& args) {
      seenTool = tool;
      seenDir = dir;
      seenArgs = args;
      // The folder is made (owner only) before the tool runs; the tool writes into it.
      EXPECT_EQ(fs::status(mp).permissions(), fs::perms::owner_all);
      writeFile(mp + "/partial", 10);
      return c.toolSucceeds;
    });
    EXPECT_EQ(attached, c.toolSucceeds);
    EXPECT_EQ(seenTool, "/usr/bin/7zz");
    EXPECT_EQ(seenDir, "/");
    EXPECT_EQ(seenArgs, (std::vector<std::string>{"x", "-y", "-snl", "-sns-", "-bso0", "-bsp0", "-o" + mp, "--",
                                                  "/images/My Game.dmg"}));
    EXPECT_EQ(fs::exists(mp + "/partial"), c.toolSucceeds);
    EXPECT_EQ(fs::exists(mp), c.toolSucceeds);
  }

  // A mount point that exists already, or a path that is none, is refused.
  platform::LogCapture log;
  auto never = [](const std::string&, const std::string&, const std::vector<std::string>&) {
    ADD_FAILURE() << "the tool must not run";
    return true;
  };
  std::string taken = DiskImage::getMountPoint();
  fs::create_directory(taken);
  writeFile(taken + "/mine", 3);
  EXPECT_FALSE(DiskImage::attach("/x.dmg", taken, never));
  EXPECT_TRUE(fs::exists(taken + "/mine"));
  EXPECT_FALSE(DiskImage::attach("/x.dmg", tempPath("target"), never));
  EXPECT_TRUE(log.contains("refusing to attach"));
}

TEST_F(DiskImageTest, DetachRemovesOnlyMountFoldersAndNeverFollowsLinks) {
  std::string outside = tempPath("outside", true);
  writeFile(outside + "/keep.txt", 5);

  // A mount folder goes, in the background; what its links point at stays.
  std::string mp = attachedFolder(outside);
  ASSERT_TRUE(DiskImage::detach(mp));
  EXPECT_TRUE(waitUntilGone(mp));
  EXPECT_TRUE(fs::exists(outside + "/keep.txt"));

  std::string mp2 = attachedFolder(outside);
  fs::permissions(mp2 + "/Game.app/Contents", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(DiskImage::detachAndWait(mp2));
  EXPECT_FALSE(fs::exists(mp2));
  EXPECT_TRUE(fs::exists(outside + "/keep.txt"));

  // A mount-point name that is a link: the link goes, not its target.
  std::string linked = DiskImage::getMountPoint();
  fs::create_directory_symlink(outside, linked);
  EXPECT_TRUE(DiskImage::detachAndWait(linked));
  EXPECT_FALSE(fs::exists(fs::symlink_status(linked)));
  EXPECT_TRUE(fs::exists(outside + "/keep.txt"));

  // Anything that is not a mount folder is refused and logged.
  std::string volumes = *DiskImage::volumesFolder();
  fs::create_directory(volumes + "/Not A UUID");
  std::string uuidElsewhere = tempPath(fs::path(DiskImage::getMountPoint()).filename().string(), true);
  const std::string refused[] = {outside, volumes + "/Not A UUID", uuidElsewhere, volumes,
                                 volumes + "/../Volumes/" + fs::path(mp).filename().string(), ""};
  for (const auto& path : refused) {
    SCOPED_TRACE(path);
    platform::LogCapture log;
    EXPECT_FALSE(DiskImage::detach(path));
    EXPECT_FALSE(DiskImage::detachAndWait(path));
    EXPECT_EQ(log.count("refusing to detach"), 2u);
  }
  EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
  EXPECT_TRUE(fs::exists(volumes + "/Not A UUID"));
  EXPECT_TRUE(fs::exists(uuidElsewhere));
}

TEST_F(DiskImageTest, LeftoverMountFoldersAreSweptAndNothingElse) {
  std::string outside = tempPath("outside", true);
  writeFile(outside + "/keep.txt", 5);
  std::string a = attachedFolder(outside);
  std::string b = attachedFolder(outside);
  fs::permissions(b + "/Game.app", fs::perms::owner_read);
  std::string volumes = *DiskImage::volumesFolder();
  writeFile(volumes + "/notes.txt", 3);
  fs::create_directory(volumes + "/Kept");

  platform::LogCapture log;
  EXPECT_EQ(DiskImage::sweepLeftovers(), 2u);
  EXPECT_TRUE(log.contains("removed 2 leftover mount points"));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(fs::exists(volumes + "/notes.txt"));
  EXPECT_TRUE(fs::exists(volumes + "/Kept"));
  EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
  EXPECT_EQ(DiskImage::sweepLeftovers(), 0u);
}

TEST_F(DiskImageTest, AnAttachedImageReportsItsDataAsSizeAndNoFreeSpace) {
  std::string outside = tempPath("outside", true);
  writeFile(outside + "/big.bin", 100000);
  std::string mp = attachedFolder(outside);
  auto sizes = DiskImage::fileSystemSizes(mp);
  ASSERT_TRUE(sizes);
  // The program and the read-me; the links and what they point at count nothing.
  EXPECT_EQ(sizes->size, 1024u);
  EXPECT_EQ(sizes->freeSize, 0u);

  EXPECT_EQ(DiskImage::fileSystemSizes(outside), std::nullopt);
  EXPECT_EQ(DiskImage::fileSystemSizes(DiskImage::getMountPoint()), std::nullopt);
}

}  // namespace
