// The game record's archive, its conversions from version-1 dictionaries and
// server records, refreshes, and single-game archives.
#include <gtest/gtest.h>

#include <fstream>

#include "core/CLGame.h"
#include "core/NSDataEncryption.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "tests/support/TestSupport.h"

using platform::Array;
using platform::Date;
using platform::Dictionary;
using platform::Value;

namespace {

// A record with every built-in property set to something other than empty.
std::shared_ptr<CLGame> fullRecord() {
  auto g = std::make_shared<CLGame>();
  for (const auto& p : CLGame::properties()) {
    // Properties other tests register may not be archived.
    if (!p.archived || p.name == "GUID" || p.name == "status" || p.name == "categoryTags") continue;
    switch (p.type) {
      case CLGame::PropertyType::String: g->setValueForKey(p.name, Value(p.name + "-value")); break;
      case CLGame::PropertyType::Flag: g->setValueForKey(p.name, Value(true)); break;
      case CLGame::PropertyType::Integer64:
      case CLGame::PropertyType::Number: g->setValueForKey(p.name, Value(int64_t{512})); break;
      case CLGame::PropertyType::Date: g->setValueForKey(p.name, Value(Date{1.25e9})); break;
      case CLGame::PropertyType::Array:
        g->setValueForKey(p.name, Value(Array{Value(Dictionary{{"CLMultiAppTitle", "One"}})}));
        break;
      default: break;
    }
  }
  g->setStatus(CLStatusGameReady);
  g->addTag("all");
  return g;
}

TEST(CLGameArchiveTest, RoundTripKeepsEveryValue) {
  auto g = fullRecord();
  auto data = g->archivedData();
  ASSERT_TRUE(data);
  auto back = CLGame::gameWithArchivedData(*data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GUID(), g->GUID());
  EXPECT_EQ(back->status(), std::string(CLStatusGameReady));
  for (const auto& p : CLGame::properties()) {
    if (p.archived) {
      EXPECT_EQ(*back->valueForKey(p.name), *g->valueForKey(p.name)) << p.name;
    }
  }

  auto fields = g->encodeWithCoder().fields;
  EXPECT_FALSE(fields.contains("dummy"));
  EXPECT_EQ(fields.get("ObjectVersion"), Value(int64_t{1}));
  EXPECT_EQ(fields.keys().front(), "GUID");
  // Empty values are left out; flags are written as booleans.
  CLGame empty;
  auto emptyFields = empty.encodeWithCoder().fields;
  EXPECT_FALSE(emptyFields.contains("title"));
  EXPECT_EQ(emptyFields.get("isLocalGame"), Value(false));
}

TEST(CLGameArchiveTest, AbsentGUIDIsFreshExtraKeysIgnoredBadStatusLeftOut) {
  platform::KeyedObject archive{"CLGame", {}};
  archive.fields.set("title", Value("Later"));
  archive.fields.set("someFutureKey", Value("whatever"));
  archive.fields.set("status", Value("Ready"));
  archive.fields.set("isLocalGame", Value(int64_t{1}));
  archive.fields.set("appPath", Value(Array{}));  // wrong type: left empty
  platform::LogCapture log;
  auto g = CLGame::initWithCoder(archive);
  EXPECT_FALSE(g->GUID().empty());
  EXPECT_EQ(g->title(), "Later");
  EXPECT_TRUE(g->isStatusNil());
  EXPECT_TRUE(g->isLocalGame());
  EXPECT_EQ(g->appPath(), "");
  EXPECT_TRUE(log.contains("refused status Ready"));

  auto other = CLGame::initWithCoder(archive);
  EXPECT_NE(other->GUID(), g->GUID());
  // An archive of another class, or damaged bytes, give no record.
  auto foreign = platform::archiveKeyedObject({"CLUserIdentity", {{"GUID", "x"}}});
  EXPECT_FALSE(CLGame::gameWithArchivedData(*foreign));
  EXPECT_FALSE(CLGame::gameWithArchivedData(platform::Data{1, 2, 3}));
}

TEST(CLGameArchiveTest, VersionOneDictionaries) {
  struct Case {
    const char* name;
    Dictionary dict;
    std::function<void(const CLGame&)> check;
  };
  const Case cases[] = {
      {"date with offset",
       {{"CLLastPlayedSortable", "2009-03-14 15:09:26 +0100"}},
       [](const CLGame& g) { EXPECT_EQ(g.lastPlayed(), std::optional<Date>(Date{1237039766.0})); }},
      {"date that does not parse",
       {{"CLLastPlayedSortable", "yesterday"}},
       [](const CLGame& g) { EXPECT_FALSE(g.lastPlayed()); }},
      {"local flag as text", {{"CLIsLocalGame", "1"}}, [](const CLGame& g) { EXPECT_TRUE(g.isLocalGame()); }},
      {"purchased demo as number",
       {{"CLPurchasedDemo", int64_t{1}}},
       [](const CLGame& g) { EXPECT_TRUE(g.isPurchasedDemo()); }},
      {"status", {{"CLStatus", "CLStatusGameReady"}},
       [](const CLGame& g) { EXPECT_EQ(g.status(), std::string(CLStatusGameReady)); }},
      {"status that breaks the rules", {{"CLStatus", "Broken"}}, [](const CLGame& g) { EXPECT_TRUE(g.isStatusNil()); }},
      {"renames",
       {{"CLMD5Checksum", "abc"},
        {"CLAppBundleID", "org.example"},
        {"CLAppFolderPath", "/opt/G"},
        {"CLCloudLinkedProductID", "55"},
        {"CLSelfInstallerMountPoint", "/media/x"},
        {"CLAppPath", "/opt/G/G.app"},
        {"ProductID", "12"},
        {"DemoSize", "300"}},
       [](const CLGame& g) {
         EXPECT_EQ(g.md5Checksum(), "abc");
         EXPECT_EQ(g.bundleID(), "org.example");
         EXPECT_EQ(g.folderPath(), "/opt/G");
         EXPECT_EQ(g.localCloudLinkedProductID(), "55");
         EXPECT_EQ(g.mountPoint(), "/media/x");
         EXPECT_EQ(g.appPath(), "/opt/G/G.app");
         EXPECT_EQ(g.productID(), "12");
         EXPECT_EQ(g.demoDownloadEstimate(), 300);
       }},
  };
  for (const auto& c : cases) {
    Dictionary d = c.dict;
    auto g = CLGame::initWithSerializedDictionary(d);
    SCOPED_TRACE(c.name);
    c.check(*g);
  }
}

TEST(CLGameArchiveTest, ObsoleteKeysLeaveTheCallersDictionary) {
  Dictionary d{{"PreOrder", "1"}, {"CLDownloadResumeData", "x"}, {"CLDBMD5Secure", "y"}, {"CLTitle", "Kept"}};
  auto g = CLGame::initWithSerializedDictionary(d);
  EXPECT_EQ(d.keys(), std::vector<std::string>{"CLTitle"});
  EXPECT_EQ(g->title(), "Kept");
  Dictionary r{{"CLExpectedBytes", "5"}, {"Title", "Also"}};
  CLGame::initWithXMLRPCDictionary(r);
  EXPECT_EQ(r.keys(), std::vector<std::string>{"Title"});
}

TEST(CLGameArchiveTest, UndefinedKeysAlertUnlessFromTheOlderProduct) {
  std::vector<std::string> alerts;
  CLGame::setConversionAlertHandler(
      [&](const std::string& title, const std::string& message, const std::string& button) {
        alerts.push_back(title + "|" + message + "|" + button);
      });
  platform::LogCapture log;
  Dictionary plain{{"CLNoSuchField", "x"}, {"CLTitle", "T"}};
  CLGame::initWithSerializedDictionary(plain);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("Object Conversion Error|"), std::string::npos);
  EXPECT_NE(alerts[0].find("Unable to convert key noSuchField of type string to a property"), std::string::npos);
  EXPECT_NE(alerts[0].find("|OK"), std::string::npos);
  EXPECT_EQ(log.count("Key noSuchField was discarded while converting to game object format v2"), 1u);

  alerts.clear();
  log.clear();
  Dictionary older{{"Rating", "5"}, {"CLNoSuchField", "x"}};
  auto g = CLGame::initWithSerializedDictionary(older);
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(log.contains("Key noSuchField was discarded"));
  EXPECT_TRUE(log.contains("Key rating was discarded"));
  CLGame::setConversionAlertHandler(nullptr);
}

TEST(CLGameArchiveTest, ServerRecordSetsProductFields) {
  Dictionary r{{"ProductID", "901"}, {"Title", "Lighthouse"}, {"DemoSize", "512"}, {"MultiBin", "1"},
               {"IsPreOrder", "0"},  {"CPUReq", "ppc"},       {"FullSize", "2048"}, {"InstallReady", "YES"},
               {"AppType", "I"},     {"Boxshot", "lh.jpg"}};
  auto g = CLGame::initWithXMLRPCDictionary(r);
  EXPECT_EQ(g->productID(), "901");
  EXPECT_EQ(g->title(), "Lighthouse");
  EXPECT_EQ(g->demoDownloadEstimate(), 512);
  EXPECT_EQ(g->fullDownloadEstimate(), 2048);
  EXPECT_TRUE(g->isMultipleBinary());
  EXPECT_FALSE(g->isPreOrder());
  EXPECT_TRUE(g->isInstallReady());
  EXPECT_EQ(g->cpuReq(), "ppc");
  EXPECT_EQ(g->appType(), "I");
  EXPECT_EQ(g->boxshot(), "lh.jpg");
}

TEST(CLGameArchiveTest, ServerTextThatIsNotUTF8IsNotTaken) {
  platform::LogCapture log;
  Dictionary r{{"ProductID", "901"}, {"Title", "Light\xffhouse"}, {"CPUReq", std::string("p\0c", 3)},
               {"AppType", "I"}};
  auto g = CLGame::initWithXMLRPCDictionary(r);
  EXPECT_EQ(g->productID(), "901");
  EXPECT_EQ(g->title(), "");
  EXPECT_EQ(g->cpuReq(), "");
  EXPECT_EQ(g->appType(), "I");
  EXPECT_EQ(log.count("its text is not UTF-8"), 2u);
}

TEST(CLGameArchiveTest, ServerRecordCannotSetPathsStatusOrIdentity) {
  std::vector<std::string> alerts;
  CLGame::setConversionAlertHandler([&](const std::string& t, const std::string&, const std::string&) {
    alerts.push_back(t);
  });
  auto g = std::make_shared<CLGame>();
  g->setAppPath("/opt/Games/Mine.app");
  g->setStatus(CLStatusGameReady);
  const std::string guid = g->GUID();
  Dictionary hostile{{"AppPath", "/bin/sh"},
                     {"appPath", "/bin/sh"},
                     {"Status", "CLStatusDownloadInitialized"},
                     {"status", "garbage"},
                     {"GUID", "OTHER"},
                     {"FolderPath", "/"},
                     {"DownloadPath", "/etc/passwd"},
                     {"MountPoint", "/"},
                     {"IsLocalGame", "1"},
                     {"LocalGameIcon", "../../x"},
                     {"SearchBundleID", "evil"},
                     {"Boxshot", "../../.bashrc"},
                     {"InstallDir", "../.."},
                     {"Unknown1", "a"},
                     {"Unknown2", "b"},
                     {"Title", "Fine"}};
  platform::LogCapture log;
  g->updateWithXMLRPCDictionary(hostile);
  EXPECT_EQ(g->appPath(), "/opt/Games/Mine.app");
  EXPECT_EQ(g->status(), std::string(CLStatusGameReady));
  EXPECT_EQ(g->GUID(), guid);
  EXPECT_EQ(g->folderPath(), "");
  EXPECT_EQ(g->downloadPath(), "");
  EXPECT_EQ(g->mountPoint(), "");
  EXPECT_FALSE(g->isLocalGame());
  EXPECT_EQ(g->localGameIcon(), "");
  EXPECT_EQ(g->searchBundleID(), "");
  EXPECT_EQ(g->boxshot(), "");
  EXPECT_EQ(g->installDir(), "");
  EXPECT_EQ(g->title(), "Fine");
  // Logged, never an alert.
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(log.contains("Key Unknown1 was discarded while converting to game object format v2"));
  EXPECT_TRUE(log.contains("Key AppPath from the store was not taken"));
  CLGame::setConversionAlertHandler(nullptr);
}

TEST(CLGameArchiveTest, RefreshChangesOnlyWhatDiffers) {
  Dictionary first{{"ProductID", "7"}, {"Title", "Same"}, {"SalePrice", "4.99"}, {"IsBackOrder", "0"}};
  auto g = CLGame::initWithXMLRPCDictionary(first);
  std::vector<std::string> changed;
  g->addObserver("dummy", [&](CLGame&, const std::string& key, const Value&, const Value&) { changed.push_back(key); });
  Dictionary again{{"ProductID", "7"}, {"Title", "Same"}, {"SalePrice", ""}, {"IsBackOrder", "NO"}, {"Publisher", ""}};
  g->updateWithXMLRPCDictionary(again);
  EXPECT_EQ(changed, std::vector<std::string>{"salePrice"});
  EXPECT_EQ(g->salePrice(), "");

  EXPECT_FALSE(g->updateValue(Value("Same"), "title"));
  EXPECT_TRUE(g->updateValue(Value("New"), "title"));
  EXPECT_FALSE(g->updateValue(Value(), "manualURL"));
  CLGame other;
  other.setTitle("Other");
  EXPECT_TRUE(g->updateValueForKey("title", other));
  EXPECT_EQ(g->title(), "Other");
}

TEST(CLGameArchiveTest, CloudRefreshTakesAccountFieldsOnlyForCloudRecords) {
  auto listed = CLGame::initWithProductID("5", "Old", false, "A", "", "");
  auto fresh = CLGame::initWithProductID("5", "New", false, "S", "b.jpg", "");
  fresh->setValueForKey("steamID", Value("4000"));
  fresh->setAppPath("/elsewhere");
  listed->updateCloudGameWithCloudGame(*fresh);
  EXPECT_EQ(listed->title(), "Old");
  listed->addTag("cloud");
  fresh->addTag("cloud");
  listed->updateCloudGameWithCloudGame(*fresh);
  EXPECT_EQ(listed->title(), "New");
  EXPECT_EQ(listed->appType(), "S");
  EXPECT_EQ(listed->boxshot(), "b.jpg");
  EXPECT_EQ(listed->steamID(), "4000");
  EXPECT_EQ(listed->appPath(), "");

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto stranger = CLGame::initWithProductID("6", "X", false, "A", "", "");
  EXPECT_DEATH(listed->updateCloudGameWithCloudGame(*stranger), "isProductID");
}

class CLGameSingleArchiveTest : public testsupport::TempHomeTest {
 protected:
  std::string write(const std::string& name, const platform::Data& bytes) {
    std::string path = tempPath(name);
    EXPECT_TRUE(platform::writeFileAtomically(path, bytes));
    return path;
  }
  static std::string url(const std::string& path) { return "file://" + path; }
};

TEST_F(CLGameSingleArchiveTest, ReadsWhatTheWriterWrites) {
  auto g = fullRecord();
  auto blob = g->encryptedArchiveData();
  ASSERT_TRUE(blob);
  auto back = CLGame::gameWithEncryptedArchive(url(write("one.vntgame", *blob)));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->encodeWithCoder().fields, g->encodeWithCoder().fields);
}

TEST_F(CLGameSingleArchiveTest, RefusesEverythingElseWithALogLine) {
  auto blob = *fullRecord()->encryptedArchiveData();
  auto plainArchive = *fullRecord()->archivedData();
  platform::Data truncated(blob.begin(), blob.begin() + static_cast<long>(blob.size() / 2));
  platform::Data flipped = blob;
  flipped[40] ^= 0x10;
  platform::Data otherKey = NSDataEncryption::encryptDataWithKey(plainArchive, NSDataEncryption::identityKey());
  platform::Data foreignClass = NSDataEncryption::encryptDataWithKey(
      *platform::archiveKeyedObject({"CLUserIdentity", {{"GUID", "x"}}}), NSDataEncryption::gameArchiveKey());
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {
      {"plain path, not a URL", write("a.vntgame", blob)},
      {"wrong extension", url(write("a.plist", blob))},
      {"missing file", url(tempPath("none.vntgame"))},
      {"not enciphered", url(write("b.vntgame", plainArchive))},
      {"truncated", url(write("c.vntgame", truncated))},
      {"check block damaged", url(write("d.vntgame", flipped))},
      {"identity key", url(write("e.vntgame", otherKey))},
      {"another class", url(write("f.vntgame", foreignClass))},
  };
  for (const auto& c : cases) {
    platform::LogCapture log;
    EXPECT_FALSE(CLGame::gameWithEncryptedArchive(c.url)) << c.name;
    EXPECT_TRUE(log.contains("Game archive refused")) << c.name;
  }
}

}  // namespace
