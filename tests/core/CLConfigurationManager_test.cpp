#include "core/CLConfigurationManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::UserDefaults;

namespace {

class CLConfigurationManagerTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    defaults_ = std::make_unique<UserDefaults>("com.example.configtest", tempPath("prefs", true));
    as_ = tempPath("as");
    caches_ = tempPath("caches");
    local_ = tempPath("opt", true);
    user_ = home() + "/Applications";
  }
  void TearDown() override {
    CLConfigurationManager::resetDefaultManager();
    TempHomeTest::TearDown();
  }

  CLConfigurationManager::Environment env(bool admin) {
    CLConfigurationManager::Environment e;
    e.applicationSupport = as_;
    e.caches = caches_;
    e.localApplications = local_;
    e.userApplications = user_;
    e.bundleIdentifier = "com.example.client";
    e.isAdministrator = [admin] { return admin; };
    e.defaults = defaults_.get();
    return e;
  }
  std::optional<std::string> stored() { return defaults_->stringForKey(VNTInstallDirectory); }
  // A plain file where a folder is wanted makes every write under it fail, also as root.
  static void blockWith(const std::string& path) {
    fs::remove_all(path);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "in the way";
  }

  std::unique_ptr<UserDefaults> defaults_;
  std::string as_, caches_, local_, user_;
};

TEST_F(CLConfigurationManagerTest, InstallRootChoiceAtCreation) {
  struct Case {
    const char* name;
    bool admin;
    bool upgrading;                    // AppFirstLaunch set: the client ran before
    std::vector<std::string> folders;  // made first, relative to the temporary folder
    std::vector<std::string> blocked;  // plain files, relative to the temporary folder
    std::optional<std::string> storedBefore;
    std::optional<std::string> expected;  // relative to the temporary folder
  };
  const Case cases[] = {
      {"administrator, nothing stored", true, false, {}, {}, std::nullopt, "opt/Varnholt"},
      {"standard user", false, false, {}, {}, std::nullopt, "home/Applications/Varnholt"},
      {"upgrading user with an earlier Games folder", false, true, {"home/Applications/VarnholtWeb/Games"}, {},
       std::nullopt, "home/Applications/VarnholtWeb"},
      {"upgrading administrator with an earlier Demos folder", true, true, {"opt/VarnholtWeb/Demos"}, {},
       std::nullopt, "opt/VarnholtWeb"},
      {"earlier folder without Demos or Games", false, true, {"home/Applications/VarnholtWeb/Other"}, {},
       std::nullopt, "home/Applications/Varnholt"},
      {"earlier folder ignored on a first launch", false, false, {"home/Applications/VarnholtWeb/Games"}, {},
       std::nullopt, "home/Applications/Varnholt"},
      {"stored root that can be written stays", false, false, {"elsewhere/Games"}, {}, "elsewhere/Games",
       "elsewhere/Games"},
      {"stored root on a disk that is not mounted", false, false, {}, {}, "media/disk/Varnholt",
       "home/Applications/Varnholt"},
      {"administrator whose local folder cannot be written", true, false, {}, {"opt/Varnholt"}, std::nullopt,
       "home/Applications/Varnholt"},
      {"nothing writable keeps the stored value", true, false, {}, {"opt/Varnholt", "home/Applications/Varnholt"},
       "media/disk/Varnholt", "media/disk/Varnholt"},
      {"nothing writable and nothing stored", false, false, {}, {"home/Applications/Varnholt"}, std::nullopt,
       std::nullopt},
  };
  std::string base = tempPath("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base + "opt");
    fs::remove_all(base + "home/Applications");
    fs::remove_all(base + "elsewhere");
    fs::create_directories(local_);
    for (const auto& f : c.folders) fs::create_directories(base + f);
    for (const auto& b : c.blocked) blockWith(base + b);
    defaults_->removeObjectForKey(AppFirstLaunch);
    defaults_->removeObjectForKey(VNTInstallDirectory);
    if (c.upgrading) defaults_->setString("1", AppFirstLaunch);
    if (c.storedBefore) defaults_->setString(base + *c.storedBefore, VNTInstallDirectory);

    platform::LogCapture log;
    CLConfigurationManager m(env(c.admin));
    EXPECT_EQ(stored(), c.expected ? std::optional<std::string>(base + *c.expected) : std::nullopt);
    EXPECT_EQ(log.contains("Cannot write to any install folders!"),
              std::string_view(c.name).starts_with("nothing writable"));
    // A new choice is written to disk at once.
    if (c.expected && !c.storedBefore) {
      EXPECT_EQ(UserDefaults("com.example.configtest", tempPath("prefs")).stringForKey(VNTInstallDirectory),
                base + *c.expected);
    }
    // A missing disk's mount point is never made on another disk.
    EXPECT_FALSE(fs::exists(base + "media"));
  }
}

TEST_F(CLConfigurationManagerTest, InstallFoldersUnderTheRoot) {
  CLConfigurationManager m(env(true));
  defaults_->removeObjectForKey(VNTInstallDirectory);
  EXPECT_EQ(m.fullInstallPathForSubdir("Demos"), local_ + "/Varnholt/Demos");
  EXPECT_EQ(stored(), local_ + "/Varnholt");
  EXPECT_EQ(m.fullInstallPathForSubdir("Games"), local_ + "/Varnholt/Games");
  EXPECT_TRUE(fs::is_directory(local_ + "/Varnholt/Games"));
  EXPECT_EQ(UserDefaults("com.example.configtest", tempPath("prefs")).stringForKey(VNTInstallDirectory),
            local_ + "/Varnholt");

  // A stored root that cannot take the folder falls back to the defaults.
  defaults_->setString(tempPath("media/disk/Varnholt"), VNTInstallDirectory);
  platform::LogCapture log;
  EXPECT_EQ(m.fullInstallPathForSubdir("Games"), local_ + "/Varnholt/Games");
  EXPECT_TRUE(log.contains("Problem creating directory " + tempPath("media/disk/Varnholt/Games")));
  EXPECT_TRUE(log.contains("Using install dir defaults instead"));

  blockWith(local_ + "/Varnholt");
  blockWith(user_ + "/Varnholt");
  defaults_->removeObjectForKey(VNTInstallDirectory);
  log.clear();
  EXPECT_FALSE(m.fullInstallPathForSubdir("Demos"));
  EXPECT_TRUE(log.contains("Unable to find or create /Applications/Varnholt directory: "));
  EXPECT_TRUE(log.contains("Unable to find or create ~/Applications/Varnholt directory: "));
  EXPECT_TRUE(log.contains("Cannot write to any install folders!"));
}

TEST_F(CLConfigurationManagerTest, NoticeFileIsCopiedOnce) {
  CLConfigurationManager m(env(false));
  auto demos = m.demosInstallDirectory();
  ASSERT_EQ(demos, user_ + "/Varnholt/Demos");
  std::string notice = *demos + "/" + kCLInstallFolderNoticeName;
  ASSERT_TRUE(fs::exists(notice));
  auto text = platform::readFileBytes(notice);
  ASSERT_TRUE(text);
  EXPECT_EQ(std::string(text->begin(), text->begin() + 5), "{\\rtf");
  std::ofstream(notice) << "changed by the user";
  EXPECT_EQ(m.demosInstallDirectory(), demos);
  EXPECT_EQ(fs::file_size(notice), std::string("changed by the user").size());
  EXPECT_TRUE(fs::exists(*m.gamesInstallDirectory() + "/" + kCLInstallFolderNoticeName));
}

TEST_F(CLConfigurationManagerTest, ResetInstallDirectory) {
  CLConfigurationManager m(env(false));
  defaults_->setString(tempPath("custom"), VNTInstallDirectory);
  EXPECT_EQ(m.resetInstallDirectory(), user_ + "/Varnholt");
  EXPECT_EQ(stored(), user_ + "/Varnholt");

  blockWith(user_ + "/Varnholt");
  platform::LogCapture log;
  EXPECT_EQ(m.resetInstallDirectory(), std::nullopt);
  EXPECT_FALSE(stored());
  EXPECT_TRUE(log.contains("Cannot write to any install folders!"));
  EXPECT_STREQ(kCLResetInstallDirectoryError, "Error trying to reset install folder");
}

TEST_F(CLConfigurationManagerTest, GlobalApplicationsFolderNeedsAnAdministrator) {
  EXPECT_FALSE(CLConfigurationManager(env(false)).userCanWriteToGlobalApplicationsFolder());
  EXPECT_TRUE(CLConfigurationManager(env(true)).userCanWriteToGlobalApplicationsFolder());
  blockWith(local_);
  EXPECT_FALSE(CLConfigurationManager(env(true)).userCanWriteToGlobalApplicationsFolder());
  // The write test leaves nothing behind.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(user_ + "/Varnholt")) ++entries;
  EXPECT_EQ(entries, 0u);
  EXPECT_FALSE(CLConfigurationManager(env(false)).makeInstallDirectoryAndTestForWrite(local_ + "/sub"));
  EXPECT_TRUE(CLConfigurationManager(env(false)).makeInstallDirectoryAndTestForWrite(tempPath("a/b/c")));
}

TEST_F(CLConfigurationManagerTest, FolderTable) {
  CLConfigurationManager m(env(false));
  std::string web = as_ + "/VarnholtWeb/";
  const std::pair<std::optional<std::string>, std::string> made[] = {
      {m.applicationSupportHiddenDirectory(), as_ + "/.varnholt"},
      {m.notificationsDirectory(), web + "Notifications"},
      {m.boxshotsDirectory(), web + "Boxshots"},
      {m.productsDirectory(), web + "Products"},
      {m.demosPlistDirectory(), web + "Demos"},
      {m.demosDownloadDirectory(), web + "Demos/Downloads"},
      {m.gamesPlistDirectory(), web + "Games"},
      {m.gamesDownloadDirectory(), web + "Games/Downloads"},
      {m.preOrdersPlistDirectory(), web + "PreOrders"},
      {m.localsPlistDirectory(), web + "Locals"},
      {m.imageCacheDirectory(), web + "Images"},
      {m.metricsDirectory(), web + "Identity"},
      {m.previous1Directory(), web + "Previous/1"},
      {m.webKitCacheDirectory(), caches_ + "/com.example.client"},
  };
  for (const auto& [answer, path] : made) {
    EXPECT_EQ(answer, path);
    EXPECT_TRUE(fs::is_directory(path)) << path;
  }
  EXPECT_EQ(fs::status(as_ + "/.varnholt").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(m.demosPlistDirectoryTMB(), as_ + "/Tamberlin/Demos");
  EXPECT_EQ(m.gamesPlistDirectoryTMB(), as_ + "/Tamberlin/Profile");
  EXPECT_FALSE(fs::exists(as_ + "/Tamberlin"));
}

TEST_F(CLConfigurationManagerTest, FolderFailuresAnswerNothingWithALogLine) {
  blockWith(as_);
  blockWith(caches_);
  CLConfigurationManager m(env(false));
  platform::LogCapture log;
  EXPECT_FALSE(m.gamesPlistDirectory());
  EXPECT_TRUE(log.contains("CLConfigurationManager: Unable to find or create Application Support/Games\n"));
  EXPECT_FALSE(m.applicationSupportHiddenDirectory());
  EXPECT_TRUE(log.contains("Application Support/.varnholt\n"));
  EXPECT_FALSE(m.webKitCacheDirectory());
  EXPECT_TRUE(log.contains("Unable to find or create ~/Library/Caches/com.example.client directory: "));
  EXPECT_FALSE(m.demosPlistDirectoryTMB());
}

TEST_F(CLConfigurationManagerTest, SharedInstanceIsMadeOnceWithTheGivenEnvironment) {
  CLConfigurationManager::resetDefaultManager(env(true));
  auto first = CLConfigurationManager::defaultManager();
  EXPECT_EQ(first, CLConfigurationManager::defaultManager());
  EXPECT_TRUE(first->userHasAdminRights());
  EXPECT_EQ(stored(), local_ + "/Varnholt");
}

}  // namespace
