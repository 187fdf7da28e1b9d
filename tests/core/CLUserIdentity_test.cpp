// The machine identity across launches, machines and the older file forms.
#include "core/CLUserIdentity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/CLConfigurationManager.h"
#include "core/NSDataEncryption.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "tests/support/TestSupport.h"

using platform::Value;

namespace {

class CLUserIdentityTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    CLConfigurationManager::resetDefaultManager();
    useMachine("Model-1", "SERIAL-1");
    CLUserIdentity::resetSharedIdentity();
  }
  void TearDown() override {
    CLUserIdentity::resetSharedIdentity();
    CLUserIdentity::setMachineSource({});
    CLConfigurationManager::resetDefaultManager();
    TempHomeTest::TearDown();
  }
  void useMachine(std::string model, std::string serial) {
    CLUserIdentity::setMachineSource({[model] { return std::optional<std::string>(model); },
                                      [serial] { return std::optional<std::string>(serial); }});
  }
  // A new launch: the process forgets its identity.
  std::string launch() {
    CLUserIdentity::resetSharedIdentity();
    return CLUserIdentity::userIdentity();
  }
  std::shared_ptr<CLUserIdentity> fileContents() {
    auto bytes = platform::readFileBytes(CLUserIdentity::identityFilePath());
    if (!bytes) return nullptr;
    auto plain = NSDataEncryption::decryptDataWithKey(*bytes, NSDataEncryption::identityKey());
    if (!plain) return nullptr;
    auto object = platform::unarchiveKeyedObject(*plain, "CLUserIdentity");
    return object ? CLUserIdentity::initWithCoder(*object) : nullptr;
  }
  void writeArchive(const std::string& path, const platform::Data& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(platform::writeFileAtomically(path, bytes));
  }
};

TEST_F(CLUserIdentityTest, FirstLaunchMakesAndKeepsTheIdentifier) {
  std::string id = CLUserIdentity::userIdentity();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id, CLUserIdentity::userIdentity());
  auto stored = fileContents();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->GUID(), id);
  EXPECT_EQ(stored->model(), "Model-1");
  EXPECT_EQ(stored->serial(), "SERIAL-1");
  // The file and its folder are the user's alone.
  struct stat st {};
  ASSERT_EQ(stat(CLUserIdentity::identityFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(std::filesystem::path(CLUserIdentity::identityFilePath()).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(launch(), id);
}

TEST_F(CLUserIdentityTest, AnotherMachineGetsANewIdentifier) {
  std::string id = CLUserIdentity::userIdentity();
  useMachine("Model-1", "SERIAL-2");
  std::string moved = launch();
  EXPECT_NE(moved, id);
  EXPECT_EQ(fileContents()->GUID(), moved);
  EXPECT_EQ(fileContents()->serial(), "SERIAL-2");
  useMachine("Model-2", "SERIAL-2");
  EXPECT_NE(launch(), moved);
  // A machine whose serial cannot be learnt never matches a stored one.
  useMachine("Model-2", "");
  std::string a = launch();
  EXPECT_NE(a, launch());
}

TEST_F(CLUserIdentityTest, OldestFileKeepsItsIdentifier) {
  writeArchive(CLUserIdentity::oldestFilePath(), *platform::archiveRootValue(Value("OLD-IDENTIFIER")));
  EXPECT_EQ(CLUserIdentity::userIdentity(), "OLD-IDENTIFIER");
  EXPECT_EQ(fileContents()->GUID(), "OLD-IDENTIFIER");
  EXPECT_TRUE(std::filesystem::exists(CLUserIdentity::oldestFilePath()));
  EXPECT_EQ(launch(), "OLD-IDENTIFIER");
}

TEST_F(CLUserIdentityTest, OlderFileWithBase64Values) {
  // "OLDER-ID", "Model-1", "SERIAL-1" in Base64.
  platform::KeyedObject older{"CLUserIdentity",
                              {{"GUID", "T0xERVItSUQ="}, {"model", "TW9kZWwtMQ=="}, {"serial", "U0VSSUFMLTE="}}};
  writeArchive(CLUserIdentity::olderFilePath(), *platform::archiveKeyedObject(older));
  EXPECT_EQ(CLUserIdentity::userIdentity(), "OLDER-ID");
  EXPECT_EQ(fileContents()->GUID(), "OLDER-ID");

  // A serial that is not Base64 decodes to nothing, so the identity is made anew.
  std::filesystem::remove(CLUserIdentity::identityFilePath());
  platform::KeyedObject bad{"CLUserIdentity",
                            {{"GUID", "T0xERVItSUQ="}, {"model", "TW9kZWwtMQ=="}, {"serial", "SERIAL-1"}}};
  writeArchive(CLUserIdentity::olderFilePath(), *platform::archiveKeyedObject(bad));
  std::string id = launch();
  EXPECT_NE(id, "OLDER-ID");
  EXPECT_EQ(fileContents()->GUID(), id);
}

TEST_F(CLUserIdentityTest, DamagedFilesAreSetAsideNotLost) {
  std::string id = CLUserIdentity::userIdentity();
  auto good = *platform::readFileBytes(CLUserIdentity::identityFilePath());
  struct Case {
    const char* name;
    platform::Data bytes;
  };
  platform::Data flipped = good;
  flipped[50] ^= 0x01;
  const Case cases[] = {
      {"truncated", platform::Data(good.begin(), good.begin() + 60)},
      {"check block flipped", flipped},
      {"plain text", platform::Data(100, 'x')},
      {"another class",
       NSDataEncryption::encryptDataWithKey(*platform::archiveKeyedObject({"CLGame", {{"GUID", "x"}}}),
                                            NSDataEncryption::identityKey())},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::writeFileAtomically(CLUserIdentity::identityFilePath(), c.bytes));
    platform::LogCapture log;
    std::string fresh = launch();
    EXPECT_NE(fresh, id) << c.name;
    EXPECT_EQ(fileContents()->GUID(), fresh) << c.name;
    EXPECT_EQ(platform::readFileBytes(CLUserIdentity::identityFilePath() + ".damaged"),
              std::optional<platform::Data>(c.bytes))
        << c.name;
    EXPECT_TRUE(log.contains("Identity file")) << c.name;
  }
}

TEST_F(CLUserIdentityTest, RemoveOldFiles) {
  writeArchive(CLUserIdentity::oldestFilePath(), *platform::archiveRootValue(Value("A")));
  writeArchive(CLUserIdentity::olderFilePath(), *platform::archiveRootValue(Value("B")));
  CLUserIdentity::removeOldFiles();
  EXPECT_FALSE(std::filesystem::exists(CLUserIdentity::oldestFilePath()));
  EXPECT_FALSE(std::filesystem::exists(CLUserIdentity::olderFilePath()));
  CLUserIdentity::removeOldFiles();
}

}  // namespace
