#include "helper/ExternalNotificationFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/CLConfigurationManager.h"
#include "helper/HelperSettings.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "platform/FileUtil.h"
#include "platform/PropertyList.h"
#include "tests/helper/HelperTestSupport.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// <type>.<UUID>.plist with a type the client knows.
bool isRequestFileName(const std::string& name) {
  for (const std::string type : {"download.", "locationurl."}) {
    if (!name.starts_with(type) || !name.ends_with(".plist")) continue;
    std::string uuid = name.substr(type.size(), name.size() - type.size() - 6);
    if (uuid.size() != 36) return false;
    for (size_t i = 0; i < uuid.size(); ++i) {
      bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      if (dash ? uuid[i] != '-' : !std::isxdigit(static_cast<unsigned char>(uuid[i]))) return false;
    }
    return true;
  }
  return false;
}

class ExternalNotificationFileTest : public testsupport::TempHomeTest {
 protected:
  std::vector<std::string> files(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ExternalNotificationFileTest, WritesOneNewPropertyListPerRequest) {
  const std::string folder = home() + "/.local/share/VarnholtWeb/Notifications";
  EXPECT_EQ(clientNotificationsFolder(), folder);
  platform::Dictionary products{{"12", ""}, {"34", ""}};
  auto first = SetupDataForClient(products, kRequestTypeDownload);
  auto second = SetupDataForClient(products, kRequestTypeDownload);
  auto promo = SetupDataForClient(platform::Dictionary{{"-1", "/product/9"}}, kRequestTypeLocationURL);
  ASSERT_TRUE(first && second && promo);
  EXPECT_NE(*first, *second);
  auto names = files(folder);
  ASSERT_EQ(names.size(), 3u);
  for (const auto& n : names) EXPECT_TRUE(isRequestFileName(n)) << n;

  auto back = platform::readPropertyListFile(*first);
  ASSERT_TRUE(back && back->isDictionary());
  EXPECT_EQ(*back->dictionary(), products);
  auto text = platform::readFileBytes(*promo);
  ASSERT_TRUE(text);
  EXPECT_NE(std::string(text->begin(), text->end()).find("<key>-1</key>"), std::string::npos);

  // The folders are the user's own, and nothing half-written was left behind.
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(files(requestFileTemporaryFolder()).empty());
  EXPECT_NE(fs::path(requestFileTemporaryFolder()).parent_path(), fs::path(folder));
}

TEST_F(ExternalNotificationFileTest, TheClientsPassReadsWhatTheHelperWrote) {
  ASSERT_TRUE(SetupDataForClient({{"12", ""}, {"34", ""}}, kRequestTypeDownload));
  ASSERT_TRUE(SetupDataForClient({{"-1", "/product/9"}}, kRequestTypeLocationURL));
  // The folder the client reads is the one the helper writes to.
  EXPECT_EQ(CLConfigurationManager::defaultManager()->notificationsDirectory(), clientNotificationsFolder());

  std::vector<std::string> done;
  CLHelperRequestActions actions;
  actions.download = [&](const std::string& p) { done.push_back("download " + p); };
  actions.showDownloads = [&] { done.push_back("downloads view"); };
  actions.showPage = [&](const std::string& url) { done.push_back("page " + url); };
  EXPECT_TRUE(CLProcessHelperRequests(clientNotificationsFolder(), true, "http://store.test", actions));
  // The names are random, so either file may come first.
  std::sort(done.begin(), done.end());
  EXPECT_EQ(done, (std::vector<std::string>{"download 12", "download 34", "downloads view",
                                            "page http://store.test/product/9"}));
  EXPECT_TRUE(files(clientNotificationsFolder()).empty());
}

TEST_F(ExternalNotificationFileTest, ADeletedFolderIsMadeAgainAndAnUnwritableOneIsLogged) {
  ASSERT_TRUE(SetupDataForClient({{"1", ""}}, kRequestTypeDownload));
  fs::remove_all(clientNotificationsFolder());
  ASSERT_TRUE(SetupDataForClient({{"2", ""}}, kRequestTypeDownload));
  EXPECT_EQ(files(clientNotificationsFolder()).size(), 1u);

  // A file where the folder should be: the request is lost, with a log line.
  fs::remove_all(clientNotificationsFolder());
  std::ofstream(clientNotificationsFolder()) << "not a folder";
  platform::LogCapture logs;
  EXPECT_FALSE(SetupDataForClient({{"3", ""}}, kRequestTypeDownload));
  EXPECT_TRUE(logs.contains("SetupDataForClient: could not create"));
}

TEST_F(ExternalNotificationFileTest, LaunchClientStartsTheClientAndAlwaysNotifies) {
  auto& center = platform::DistributedNotificationCenter::defaultCenter();
  int notified = 0;
  auto token = center.addObserver(kVNTHelperNotification, [&](const platform::Notification&) { ++notified; });
  const std::string apps = tempPath("apps", true);
  const std::string bundle = helpertest::makeFakeClientBundle(apps, "Client", "1.0", "com.varnholt.test.NotRunning");

  launchClient(bundle);
  ASSERT_TRUE(helpertest::waitUntil([&] { return notified == 1 && fs::exists(helpertest::launchedMarker(apps, "Client")); }));
  launchClient(std::nullopt);
  ASSERT_TRUE(helpertest::waitUntil([&] { return notified == 2; }));
  {
    platform::LogCapture logs;
    launchClient(apps + "/Missing.app");
    ASSERT_TRUE(helpertest::waitUntil([&] { return notified == 3; }));
    EXPECT_TRUE(logs.contains("launchClient: could not launch"));
  }
  center.removeObserver(token);
  auto marker = platform::readFileBytes(helpertest::launchedMarker(apps, "Client"));
  EXPECT_EQ(std::string(marker->begin(), marker->end()), "launched \n");
}

}  // namespace
