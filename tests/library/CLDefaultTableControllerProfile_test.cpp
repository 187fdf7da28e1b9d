#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Timers.h"
#include "tests/library/ListTestSupport.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Value;

namespace {

Data plistBytes(const Value& v, platform::PlistFormat format = platform::PlistFormat::XML) {
  std::string error;
  auto data = platform::serializePropertyList(v, format, &error);
  EXPECT_TRUE(data) << error;
  return data.value_or(Data{});
}

Data archiveOf(const std::string& productID, const std::string& title) {
  return *listtest::makeGame(productID, title, CLStatusGameReady.data())->archivedData();
}

// The file's root array as read back: records by title, then the version.
std::vector<std::string> fileContent(const std::string& path) {
  std::vector<std::string> out;
  auto root = platform::readPropertyListFile(path);
  if (!root || !root->array()) return {"(not a list)"};
  for (const Value& v : *root->array()) {
    if (const Data* d = v.data()) {
      CLGameRef g = CLGame::gameWithArchivedData(*d);
      out.push_back(g ? g->title() : "(bad record)");
    } else {
      out.push_back(v.toString());
    }
  }
  return out;
}

std::vector<std::string> asideFiles(const std::string& path) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
    std::string name = e.path().filename().string();
    if (name.rfind(fs::path(path).filename().string() + ".unreadable-", 0) == 0) out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class ProfileFileTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    clock = std::make_shared<platform::ManualTimerSource>();  // 2023-11-14 22:13:20 UTC
    platform::setTimerSource(clock);
  }
  void TearDown() override {
    platform::setTimerSource(nullptr);
    ListTest::TearDown();
  }
  std::string previous1(const std::string& name = "Games.plist") {
    return *CLConfigurationManager::defaultManager()->previous1Directory() + "/" + name;
  }
  std::shared_ptr<platform::ManualTimerSource> clock;
};

TEST_F(ProfileFileTest, LoadAndSaveEveryKindOfFile) {
  Dictionary v1a{{"CLProductID", Value("1001")}, {"CLTitle", Value("Old One")}, {"CLStatus", Value("CLStatusGameReady")}};
  Dictionary v1b{{"CLProductID", Value("1002")}, {"CLTitle", Value("Old Two")}};
  struct Case {
    const char* name;
    std::function<std::optional<Data>()> file;  // nothing: no file at all
    std::vector<std::string> loaded;
    bool kept;                       // the file is set aside before the next save
    const char* logged;              // a line the load logs, or ""
  } cases[] = {
      {"no file", [] { return std::nullopt; }, {}, false, ""},
      {"only the version", [] { return plistBytes(Value(Array{Value("2")})); }, {}, false, ""},
      {"version 2",
       [] { return plistBytes(Value(Array{Value(archiveOf("1", "A")), Value(archiveOf("2", "B")), Value("2")})); },
       {"A", "B"}, false, ""},
      {"version 2 in binary form",
       [] {
         return plistBytes(Value(Array{Value(archiveOf("1", "A")), Value("2")}), platform::PlistFormat::Binary);
       },
       {"A"}, false, ""},
      {"version 1", [&] { return plistBytes(Value(Array{Value(v1a), Value(v1b), Value("1")})); }, {"Old One", "Old Two"},
       false, ""},
      {"version 3", [] { return plistBytes(Value(Array{Value(archiveOf("1", "A")), Value("3")})); }, {}, true,
       "its version \"3\" is not one this program reads"},
      {"not a property list", [] { return Data{'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 's', 't'}; }, {}, true,
       "loadProfile error = "},
      {"an empty file", [] { return Data{}; }, {}, true, "loadProfile error = "},
      {"a dictionary at the root", [] { return plistBytes(Value(Dictionary{{"2", Value("2")}})); }, {}, true,
       "it is not a list of records"},
      {"an empty array", [] { return plistBytes(Value(Array{})); }, {}, true, "it is not a list of records"},
      {"no version at the end", [] { return plistBytes(Value(Array{Value(archiveOf("1", "A"))})); }, {}, true,
       "it is not a list of records"},
      {"a damaged record among good ones",
       [] {
         Data damaged = archiveOf("2", "B");
         damaged.resize(damaged.size() / 2);
         return plistBytes(Value(Array{Value(archiveOf("1", "A")), Value(damaged), Value("not a record"),
                                       Value(archiveOf("3", "C")), Value("2")}));
       },
       {"A", "C"}, true, "2 of its 4 records could not be read"},
      {"version 1 with an element that is no record",
       [&] { return plistBytes(Value(Array{Value(v1a), Value("stray"), Value("1")})); }, {"Old One"}, true,
       "1 of its 2 records could not be read"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "List" + std::to_string(n++) + ".plist";
    auto list = makeList(name);
    std::optional<Data> original = c.file();
    if (original) {
      ASSERT_TRUE(platform::writeFileAtomically(list->profilePath(), *original));
    }

    platform::LogCapture log;
    list->awakeFromNib();
    EXPECT_EQ(titles(*list), c.loaded);
    EXPECT_EQ(viewOf(list).reloads, 1);
    if (*c.logged) {
      EXPECT_TRUE(log.contains(c.logged));
    }
    EXPECT_EQ(log.contains("did not load whole"), c.kept);
    // Loading never rewrites the file.
    if (original) {
      EXPECT_EQ(platform::readFileBytes(list->profilePath()), original);
    }

    list->saveProfile();
    std::vector<std::string> written = c.loaded;
    written.push_back("2");
    EXPECT_EQ(fileContent(list->profilePath()), written);
    std::vector<std::string> kept = asideFiles(list->profilePath());
    if (c.kept) {
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(kept[0], list->profilePath() + ".unreadable-20231114-221320");
      EXPECT_EQ(platform::readFileBytes(kept[0]), original);
      EXPECT_TRUE(log.contains("was kept as " + kept[0]));
    } else {
      EXPECT_TRUE(kept.empty());
    }
    // Only one save sets the file aside; the next one just writes.
    list->saveProfile();
    EXPECT_EQ(asideFiles(list->profilePath()).size(), kept.size());
    // What was written loads whole.
    log.clear();
    list->loadProfile();
    EXPECT_EQ(titles(*list), c.loaded);
    EXPECT_FALSE(log.contains("did not load whole"));
  }
}

TEST_F(ProfileFileTest, VersionOneIsCopiedToPreviousOnceAndConvertedByTheNextSave) {
  auto list = makeList();
  Dictionary v1{{"CLProductID", Value("1001")}, {"CLTitle", Value("Old One")}, {"CLAppBundleID", Value("com.x.one")}};
  Data original = plistBytes(Value(Array{Value(v1), Value("1")}));
  ASSERT_TRUE(platform::writeFileAtomically(list->profilePath(), original));

  list->loadProfile();
  ASSERT_EQ(list->countItems(), 1u);
  EXPECT_EQ(list->copyItems()[0]->bundleID(), "com.x.one");
  EXPECT_EQ(platform::readFileBytes(previous1()), original);

  list->saveProfile();
  EXPECT_EQ(fileContent(list->profilePath()), (std::vector<std::string>{"Old One", "2"}));
  list->loadProfile();
  EXPECT_EQ(titles(*list), std::vector<std::string>{"Old One"});
  EXPECT_EQ(platform::readFileBytes(previous1()), original);

  // A copy already in Previous/1 stays as it is; the records are still converted.
  Data other = plistBytes(Value(Array{Value(Dictionary{{"CLTitle", Value("Newer")}}), Value("1")}));
  ASSERT_TRUE(platform::writeFileAtomically(list->profilePath(), other));
  list->loadProfile();
  EXPECT_EQ(titles(*list), std::vector<std::string>{"Newer"});
  EXPECT_EQ(platform::readFileBytes(previous1()), original);
}

TEST_F(ProfileFileTest, TwoSetAsideFilesInOneSecondKeepTheirOwnNames) {
  auto list = makeList();
  Data first{'o', 'n', 'e'};
  Data second{'t', 'w', 'o'};
  ASSERT_TRUE(platform::writeFileAtomically(list->profilePath(), first));
  list->loadProfile();
  list->saveProfile();
  ASSERT_TRUE(platform::writeFileAtomically(list->profilePath(), second));
  list->loadProfile();
  list->saveProfile();
  std::vector<std::string> kept = asideFiles(list->profilePath());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(platform::readFileBytes(list->profilePath() + ".unreadable-20231114-221320"), first);
  EXPECT_EQ(platform::readFileBytes(list->profilePath() + ".unreadable-20231114-221320-2"), second);
}

TEST_F(ProfileFileTest, AFailedWriteIsLoggedAndLeavesWhatIsThere) {
  // A folder where the file belongs: the write cannot replace it.
  auto list = makeList();
  fs::create_directories(list->profilePath());
  ASSERT_TRUE(platform::writeFileAtomically(list->profilePath() + "/inside", Data{'x'}));
  list->setItems({listtest::makeGame("1", "A")});
  platform::LogCapture log;
  list->saveProfile();
  EXPECT_TRUE(log.contains(list->profilePath() + " saveProfile error = "));
  EXPECT_TRUE(fs::is_regular_file(list->profilePath() + "/inside"));

  // A file where the folder belongs.
  auto nowhere = std::make_shared<listtest::TestList>(tempPath("plain-file") + "/Games.plist");
  ASSERT_TRUE(platform::writeFileAtomically(tempPath("plain-file"), Data{'x'}));
  log.clear();
  nowhere->saveProfile();
  EXPECT_TRUE(log.contains("/plain-file/Games.plist saveProfile error = "));
}

TEST_F(ProfileFileTest, SavingArchivesUnderTheListLockAndWritesAfterIt) {
  auto list = makeList();
  CLGameRef a = listtest::makeGame("1", "A", CLStatusGameReady.data());
  list->setItems({a, listtest::makeGame("2", "B")});
  // A play action holds the record and saves the list on the main thread; the
  // record's lock is not the lock of its values.
  {
    std::lock_guard record(a->recordLock());
    std::lock_guard again(a->recordLock());
    a->setLastPlayed(platform::Date{1.6e9});
    list->saveProfile();
  }
  ASSERT_EQ(fileContent(list->profilePath()), (std::vector<std::string>{"A", "B", "2"}));

  // An install worker may change a record while the main thread saves: every
  // save writes a whole file of whole records.
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (int i = 0; !stop; ++i) a->setFolderPath("/games/A" + std::to_string(i));
  });
  for (int i = 0; i < 50; ++i) list->saveProfile();
  stop = true;
  worker.join();
  list->loadProfile();
  ASSERT_EQ(titles(*list), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(list->copyItems()[0]->folderPath().rfind("/games/A", 0), 0u);
  EXPECT_EQ(list->copyItems()[0]->lastPlayed(), platform::Date{1.6e9});
}

}  // namespace
