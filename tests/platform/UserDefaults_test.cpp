#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class UserDefaultsTest : public testsupport::TempHomeTest {
 protected:
  static std::string fileText(const std::string& path) {
    auto bytes = readFileBytes(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  // Runs `work` in a child process and answers its exit status.
  static int inChildProcess(const std::function<bool()>& work) {
    pid_t pid = fork();
    if (pid == 0) _exit(work() ? 0 : 1);
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(UserDefaultsTest, CommandLineArgumentsComeFirstAndAreNeverWritten) {
  char a0[] = "prog", a1[] = "-DebugSkipMoveOffer", a2[] = "YES", a3[] = "stray", a4[] = "-Name", a5[] = "two words",
       a6[] = "-Dangling";
  char* argv[] = {a0, a1, a2, a3, a4, a5, a6, nullptr};
  Dictionary args = UserDefaults::argumentDomainFromCommandLine(7, argv);
  EXPECT_EQ(args, (Dictionary{{"DebugSkipMoveOffer", "YES"}, {"Name", "two words"}}));

  UserDefaults app("com.example.args");
  app.setObject(Value("stored"), "Name");
  app.setArgumentDomain(args);
  EXPECT_TRUE(app.boolForKey("DebugSkipMoveOffer"));
  EXPECT_EQ(app.stringForKey("Name"), "two words");
  ASSERT_TRUE(app.synchronize());
  EXPECT_EQ(UserDefaults("com.example.args").persistentDomainForName("com.example.args"),
            (Dictionary{{"Name", "stored"}}));
}

TEST_F(UserDefaultsTest, LooksUpApplicationDomainThenSuitesThenRegistered) {
  UserDefaults app("com.example.app");
  UserDefaults suiteWriter("com.example.suite");
  suiteWriter.setObject(Value("suite"), "InSuiteAndRegistered");
  suiteWriter.setObject(Value("suite"), "InAll");
  ASSERT_TRUE(suiteWriter.synchronize());

  app.registerDefaults({{"InSuiteAndRegistered", Value("registered")},
                        {"InAll", Value("registered")},
                        {"OnlyRegistered", Value("registered")}});
  app.setObject(Value("app"), "InAll");
  app.addSuiteNamed("com.example.suite");
  app.addSuiteNamed("com.example.app");  // its own domain is not a suite

  const std::pair<const char*, Value> cases[] = {
      {"InAll", Value("app")},
      {"InSuiteAndRegistered", Value("suite")},
      {"OnlyRegistered", Value("registered")},
      {"Nowhere", Value()},
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(app.objectForKey(key), expected) << key;

  app.removeSuiteNamed("com.example.suite");
  EXPECT_EQ(app.objectForKey("InSuiteAndRegistered"), Value("registered"));
  // Registered values are never written.
  ASSERT_TRUE(app.synchronize());
  EXPECT_EQ(fileText(app.pathForDomain("com.example.app")).find("OnlyRegistered"), std::string::npos);
}

TEST_F(UserDefaultsTest, TypedGettersCoerceAsThePlatformDoes) {
  UserDefaults d("com.example.app");
  d.registerDefaults({{"str12", Value("12abc")},
                      {"strYes", Value("YES")},
                      {"strNo", Value("no")},
                      {"real", Value(2.5)},
                      {"int", Value(7)},
                      {"boolTrue", Value(true)},
                      {"array", Value(Array{Value(1)})},
                      {"dict", Value(Dictionary{{"a", Value(1)}})},
                      {"date", Value(Date{1000})}});
  struct Case {
    const char* key;
    std::optional<std::string> string;
    bool boolean;
    int64_t integer;
    double real;
  };
  const Case cases[] = {
      {"str12", "12abc", true, 12, 12.0},
      {"strYes", "YES", true, 0, 0.0},
      {"strNo", "no", false, 0, 0.0},
      {"real", "2.5", true, 2, 2.5},
      {"int", "7", true, 7, 7.0},
      {"boolTrue", Value(true).toString(), true, 1, 1.0},
      {"array", std::nullopt, false, 0, 0.0},
      {"date", std::nullopt, false, 0, 0.0},
      {"missing", std::nullopt, false, 0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(d.stringForKey(c.key), c.string);
    EXPECT_EQ(d.boolForKey(c.key), c.boolean);
    EXPECT_EQ(d.integerForKey(c.key), c.integer);
    EXPECT_DOUBLE_EQ(d.doubleForKey(c.key), c.real);
  }
  EXPECT_TRUE(d.arrayForKey("array"));
  EXPECT_FALSE(d.arrayForKey("dict"));
  EXPECT_TRUE(d.dictionaryForKey("dict"));
  EXPECT_FALSE(d.dictionaryForKey("str12"));
}

TEST_F(UserDefaultsTest, SynchronizeWritesXmlPlistThatAnotherInstanceReads) {
  UserDefaults d("com.example.app");
  d.setObject(Value("/opt/Varnholt"), "VNTInstallDirectory");
  d.setInteger(4, "BandwidthAllocation");
  d.setObject(Value(Date{1.5e9}), "When");
  EXPECT_FALSE(d.setObject(Value(std::make_shared<Object>()), "Ref"));  // not a property-list value
  std::string path = configHome() + "/varnholt/com.example.app.plist";
  EXPECT_EQ(d.pathForDomain("com.example.app"), path);
  ASSERT_TRUE(d.synchronize());
  EXPECT_EQ(fileText(path).rfind("<?xml", 0), 0u);
  // No temporary file is left beside the domains.
  for (const auto& e : fs::directory_iterator(configHome() + "/varnholt"))
    EXPECT_TRUE(e.path().extension() == ".plist" || e.path().filename() == ".tmp") << e.path();

  UserDefaults again("com.example.app");
  EXPECT_EQ(again.stringForKey("VNTInstallDirectory"), "/opt/Varnholt");
  EXPECT_EQ(again.integerForKey("BandwidthAllocation"), 4);
  EXPECT_EQ(again.objectForKey("When"), Value(Date{1.5e9}));
  EXPECT_TRUE(again.objectForKey("Ref").isNull());

  again.removeObjectForKey("VNTInstallDirectory");
  ASSERT_TRUE(again.synchronize());
  UserDefaults third("com.example.app");
  EXPECT_FALSE(third.stringForKey("VNTInstallDirectory"));
  EXPECT_EQ(third.integerForKey("BandwidthAllocation"), 4);
}

TEST_F(UserDefaultsTest, SharedDomainWrittenByAnotherProcessIsSeenAfterSynchronize) {
  UserDefaults client(VH_CLIENT_ID);
  client.addSuiteNamed(VH_SHARED_DOMAIN);
  EXPECT_TRUE(client.objectForKey("VNTHelperNewsScreenCorner").isNull());
  EXPECT_FALSE(client.persistentDomainForName(VH_SHARED_DOMAIN));

  int status = inChildProcess([] {
    UserDefaults helper(VH_HELPER_ID);
    Dictionary shared{{"VNTHelperNewsScreenCorner", Value(2)}, {"Unknown", Value("kept")}};
    return helper.setPersistentDomain(shared, VH_SHARED_DOMAIN) && helper.synchronize();
  });
  ASSERT_EQ(status, 0);

  ASSERT_TRUE(client.synchronize());
  EXPECT_EQ(client.integerForKey("VNTHelperNewsScreenCorner"), 2);
  auto domain = client.persistentDomainForName(VH_SHARED_DOMAIN);
  ASSERT_TRUE(domain);
  EXPECT_EQ(domain->get("Unknown"), Value("kept"));

  // The other way round: the client's whole-domain write reaches the helper.
  domain->set("VNTHelperNewsDisabled2", Value(true));
  ASSERT_TRUE(client.setPersistentDomain(*domain, VH_SHARED_DOMAIN));
  ASSERT_TRUE(client.synchronize());
  status = inChildProcess([] {
    UserDefaults helper(VH_HELPER_ID);
    auto d = helper.persistentDomainForName(VH_SHARED_DOMAIN);
    return d && d->get("VNTHelperNewsDisabled2") == Value(true) && d->get("Unknown") == Value("kept");
  });
  EXPECT_EQ(status, 0);
}

TEST_F(UserDefaultsTest, KeysChangedByTwoProcessesBothSurvive) {
  UserDefaults mine("com.example.app");
  mine.setObject(Value("parent"), "ParentKey");
  mine.setObject(Value("parent"), "BothKey");
  ASSERT_TRUE(mine.synchronize());
  mine.setObject(Value("parent again"), "ParentKey");  // not yet written

  ASSERT_EQ(inChildProcess([] {
              UserDefaults other("com.example.app");
              other.setObject(Value("child"), "ChildKey");
              other.removeObjectForKey("BothKey");
              return other.synchronize();
            }),
            0);

  ASSERT_TRUE(mine.synchronize());
  UserDefaults fresh("com.example.app");
  EXPECT_EQ(fresh.objectForKey("ParentKey"), Value("parent again"));
  EXPECT_EQ(fresh.objectForKey("ChildKey"), Value("child"));
  EXPECT_TRUE(fresh.objectForKey("BothKey").isNull());
}

TEST_F(UserDefaultsTest, FailedWriteAnswersNoAndKeepsTheChange) {
  UserDefaults d("com.example.app");
  d.setObject(Value(1), "Key");
  // A file where the folder should be makes every write fail, also as root.
  fs::create_directories(configHome());
  { std::ofstream(configHome() + "/varnholt") << "not a folder"; }
  LogCapture log;
  EXPECT_FALSE(d.synchronize());
  EXPECT_TRUE(log.contains("UserDefaults: cannot"));
  EXPECT_EQ(d.integerForKey("Key"), 1);

  fs::remove(configHome() + "/varnholt");
  EXPECT_TRUE(d.synchronize());
  EXPECT_EQ(UserDefaults("com.example.app").integerForKey("Key"), 1);
}

TEST_F(UserDefaultsTest, RefusesUnsafeDomainNamesAndSurvivesBadFiles) {
  UserDefaults d("com.example.app");
  for (const char* bad : {"", ".", "..", "../escape", "a/b"}) {
    EXPECT_FALSE(UserDefaults::isValidDomainName(bad)) << bad;
    EXPECT_FALSE(d.setPersistentDomain({{"k", Value(1)}}, bad)) << bad;
  }
  EXPECT_FALSE(fs::exists(configHome() + "/escape.plist"));

  fs::create_directories(configHome() + "/varnholt");
  { std::ofstream(configHome() + "/varnholt/com.example.broken.plist") << "<?xml garbage"; }
  { std::ofstream(configHome() + "/varnholt/com.example.array.plist") << "<?xml version=\"1.0\"?><plist><array/></plist>"; }
  LogCapture log;
  EXPECT_EQ(d.persistentDomainForName("com.example.broken"), Dictionary{});
  EXPECT_EQ(d.persistentDomainForName("com.example.array"), Dictionary{});
  EXPECT_TRUE(log.contains("com.example.broken.plist"));
}

TEST_F(UserDefaultsTest, RemovedPersistentDomainLosesItsFile) {
  UserDefaults d("com.example.app");
  ASSERT_TRUE(d.setPersistentDomain({{"a", Value(1)}}, "com.example.other"));
  ASSERT_TRUE(d.synchronize());
  ASSERT_TRUE(fs::exists(d.pathForDomain("com.example.other")));
  d.removePersistentDomainForName("com.example.other");
  EXPECT_FALSE(d.persistentDomainForName("com.example.other"));
  ASSERT_TRUE(d.synchronize());
  EXPECT_FALSE(fs::exists(d.pathForDomain("com.example.other")));
}

TEST_F(UserDefaultsTest, ConcurrentWritersAndSynchronizeKeepEveryKey) {
  UserDefaults d("com.example.app");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&d, t] {
      for (int i = 0; i < 50; ++i) {
        d.setInteger(i, "t" + std::to_string(t) + "_" + std::to_string(i));
        if (i % 10 == 0) d.synchronize();
        d.objectForKey("t0_0");
      }
    });
  for (auto& th : threads) th.join();
  ASSERT_TRUE(d.synchronize());
  UserDefaults fresh("com.example.app");
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 50; ++i) EXPECT_EQ(fresh.integerForKey("t" + std::to_string(t) + "_" + std::to_string(i)), i);
}

TEST_F(UserDefaultsTest, StandardDefaultsUseTheMainBundleIdentifier) {
  UserDefaults::resetStandardUserDefaults();
  UserDefaults& std1 = UserDefaults::standardUserDefaults();
  EXPECT_EQ(std1.applicationDomain(), VH_CLIENT_ID);
  std1.setBool(true, "AppFirstLaunch");
  ASSERT_TRUE(std1.synchronize());
  EXPECT_TRUE(fs::exists(configHome() + "/varnholt/" VH_CLIENT_ID ".plist"));
  UserDefaults::resetStandardUserDefaults();
}

}  // namespace
