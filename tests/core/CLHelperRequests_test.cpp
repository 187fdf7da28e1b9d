// The client's pass over the helper's request files, on real files in a
// temporary folder: what each request does, in which order, once per pass,
// and that every entry goes without anything outside the folder being touched.
#include "core/CLHelperRequests.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/NSFileManagerExtensions.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::Dictionary;

namespace {

constexpr const char* kBase = "http://store.test";

class HelperRequestsTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    folder = tempPath("Notifications", true);
  }
  void TearDown() override {
    NSFileManagerExtensions::setDeletableTestForTesting(nullptr);
    TempHomeTest::TearDown();
  }
  void write(const std::string& name, const Dictionary& dict) {
    std::string error;
    ASSERT_TRUE(platform::writePropertyListFile(platform::Value(dict), folder + "/" + name, platform::PlistFormat::XML,
                                                &error))
        << error;
  }
  void writeText(const std::string& name, const std::string& text) { std::ofstream(folder + "/" + name) << text; }
  // Runs a pass; the actions are recorded in order.
  bool pass(bool showDownloads) {
    CLHelperRequestActions actions;
    actions.download = [this](const std::string& p) { done.push_back("download " + p); };
    actions.showDownloads = [this] { done.push_back("downloads view"); };
    actions.showPage = [this](const std::string& url) { done.push_back("page " + url); };
    return CLProcessHelperRequests(folder, showDownloads, kBase, actions);
  }
  std::vector<std::string> left() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
  }

  std::string folder;
  std::vector<std::string> done;
};

TEST(HelperRequestNames, TypeByPrefixAndExtension) {
  struct Case {
    const char* name;
    std::optional<std::string> type;
  } cases[] = {
      {"download.1A2B.plist", "download"},
      {"locationurl.1A2B.plist", "locationurl"},
      {"download.plist", "download"},
      {"download.1A2B.txt", std::nullopt},
      {"download.1A2B.PLIST", std::nullopt},
      {"Download.1A2B.plist", std::nullopt},
      {"download", std::nullopt},
      {"downloadx.plist", std::nullopt},
      {"down.plist", std::nullopt},
      {"locationurl", std::nullopt},
      {"promo.1A2B.plist", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CLHelperRequestTypeOfFileName(c.name), c.type);
  }
  EXPECT_EQ(CLHelperRequestFileName(kRequestTypeDownload, "U-1"), "download.U-1.plist");
  EXPECT_EQ(CLHelperRequestTypeOfFileName(CLHelperRequestFileName(kRequestTypeLocationURL, "U-1")), "locationurl");
}

TEST_F(HelperRequestsTest, DownloadsQueueEachProductOncePerPassInOrderAndShowTheViewPerFile) {
  write("download.a.plist", Dictionary{{"1003", ""}, {"1001", "x"}, {"1002", ""}});
  write("download.b.plist", Dictionary{{"1001", ""}, {"1004", ""}});
  write("download.c.plist", Dictionary{});
  platform::LogCapture log;
  EXPECT_TRUE(pass(true));
  EXPECT_EQ(done, (std::vector<std::string>{"download 1003", "download 1001", "download 1002", "downloads view",
                                            "download 1004", "downloads view", "downloads view"}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Processing download.a.plist", "Processing download.b.plist",
                                                   "Processing download.c.plist"}));
  EXPECT_TRUE(left().empty());

  // Asked not to show the view: downloads are still queued; a later pass
  // queues again what an earlier one did.
  done.clear();
  write("download.d.plist", Dictionary{{"1001", ""}});
  EXPECT_FALSE(pass(false));
  EXPECT_EQ(done, (std::vector<std::string>{"download 1001"}));
}

TEST_F(HelperRequestsTest, PagesAreTheHttpBaseWithTheValueShownOncePerAddress) {
  write("locationurl.1.plist", Dictionary{{"-1", "/news/"}});
  write("locationurl.2.plist", Dictionary{{"-1", "news/"}});
  write("locationurl.3.plist", Dictionary{{"x", "product/9?ref=a b"}, {"y", "/ignored/"}});
  write("locationurl.4.plist", Dictionary{});
  write("locationurl.5.plist", Dictionary{{"-1", platform::Value(int64_t(7))}});
  EXPECT_FALSE(pass(true));
  EXPECT_EQ(done, (std::vector<std::string>{"page http://store.test/news/", "page http://store.test/product/9?ref=a b"}));
  EXPECT_TRUE(left().empty());
}

TEST_F(HelperRequestsTest, EverythingElseIsRemovedWithoutEffectAndNothingOutsideIsTouched) {
  // Outside the folder: a folder with a request-looking file, and a file.
  const std::string outside = tempPath("Outside", true);
  std::ofstream(outside + "/keep.txt") << "mine";
  {
    std::string error;
    ASSERT_TRUE(platform::writePropertyListFile(platform::Value(Dictionary{{"1009", ""}}), outside + "/list.plist",
                                                platform::PlistFormat::XML, &error));
  }
  fs::create_symlink(outside, folder + "/download.folder.plist");
  fs::create_symlink(outside + "/list.plist", folder + "/download.link.plist");
  write("promo.1.plist", Dictionary{{"1005", ""}});
  write("download.1.txt", Dictionary{{"1006", ""}});
  write("download", Dictionary{{"1007", ""}});
  writeText("download.text.plist", "not a property list");
  write("download.bad.plist", Dictionary{{"../../x", ""}, {"a b", ""}, {std::string(65, 'a'), ""}, {"", ""}, {"ok_1-A", ""}});
  fs::create_directories(folder + "/download.sub.plist/deeper");
  std::ofstream(folder + "/download.sub.plist/deeper/f") << "x";
  fs::create_directory(folder + "/empty");
  ASSERT_EQ(::mkfifo((folder + "/download.pipe.plist").c_str(), 0600), 0);

  platform::LogCapture log;
  EXPECT_TRUE(pass(true));
  // Only the good ID of the bad file is queued; its view still shows.
  EXPECT_EQ(done, (std::vector<std::string>{"download ok_1-A", "downloads view"}));
  EXPECT_EQ(log.count("A download request of the helper names no product ID; it is passed over"), 4u);
  EXPECT_TRUE(left().empty());
  EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
  EXPECT_TRUE(fs::exists(outside + "/list.plist"));
}

TEST_F(HelperRequestsTest, AnEntryThatCannotBeRemovedIsReadAgainNextPass) {
  write("download.stuck.plist", Dictionary{{"1001", ""}});
  NSFileManagerExtensions::setDeletableTestForTesting([](const std::string&) { return false; });
  pass(false);
  pass(false);
  EXPECT_EQ(done, (std::vector<std::string>{"download 1001", "download 1001"}));
  EXPECT_EQ(left(), (std::vector<std::string>{"download.stuck.plist"}));
}

TEST_F(HelperRequestsTest, AMissingFolderIsAnEmptyPass) {
  folder = tempPath("Nowhere");
  EXPECT_FALSE(pass(true));
  EXPECT_TRUE(done.empty());
}

}  // namespace
