#include "core/CLSharedPreferences.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "tests/support/SecondProgram.h"
#include "tests/support/TestSupport.h"

using namespace platform;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

class CLSharedPreferencesTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    if (!haveSessionBus()) GTEST_SKIP() << "no session bus (the test command starts one)";
    folder_ = tempPath("prefs", true);
    defaults_ = std::make_unique<UserDefaults>(VH_CLIENT_ID, folder_);
    setTimerSource(clock_);
    heard_ = DistributedNotificationCenter::defaultCenter().addObserver(
        kVNTClientNewsToggle, [this](const Notification& n) { posted_.push_back(n.object.toString()); });
  }
  void TearDown() override {
    DistributedNotificationCenter::defaultCenter().removeObserver(heard_);
    setTimerSource(nullptr);
    TempHomeTest::TearDown();
  }
  std::optional<Dictionary> sharedDomain() {
    return UserDefaults("reader", folder_).persistentDomainForName(VH_SHARED_DOMAIN);
  }
  // What this program posted reaches it too: wait for the toggles expected so far.
  void waitForPosts(size_t count) {
    roundTripToBus();
    testsupport::runMainLoopUntil([&] { return posted_.size() >= count; }, 5);
    testsupport::drainMainLoop();
  }

  std::string folder_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<ManualTimerSource> clock_ = std::make_shared<ManualTimerSource>(Date{1.7e9});
  DistributedNotificationCenter::Token heard_ = 0;
  std::vector<std::string> posted_;
};

TEST_F(CLSharedPreferencesTest, NoDomainMeansNewsOnInTheTopRightCorner) {
  CLSharedPreferences prefs(defaults_.get());
  EXPECT_TRUE(prefs.helperNews());
  EXPECT_EQ(prefs.helperScreenCorner(), 0);
  EXPECT_FALSE(sharedDomain());

  ASSERT_TRUE(prefs.setValueForKey(Value(2), "helperScreenCorner"));
  EXPECT_EQ(sharedDomain(), (Dictionary{{VNTHelperNewsScreenCorner, Value(2)}}));
  CLSharedPreferences again(defaults_.get());
  EXPECT_EQ(again.helperScreenCorner(), 2);
  EXPECT_TRUE(again.helperNews());
}

TEST_F(CLSharedPreferencesTest, NewsSwitchWritesTheDomainAndTellsTheHelper) {
  {
    UserDefaults helper("helper", folder_);
    helper.setPersistentDomain({{"VNTSomethingOnlyTheHelperKnows", Value("kept")}, {VNTHelperNewsScreenCorner, Value(3)}},
                               VH_SHARED_DOMAIN);
    ASSERT_TRUE(helper.synchronize());
  }
  CLSharedPreferences prefs(defaults_.get());
  EXPECT_EQ(prefs.helperScreenCorner(), 3);
  std::vector<std::string> changes;
  prefs.addChangeHandler([&](const std::string& key) { changes.push_back(key); });

  ASSERT_TRUE(prefs.setValueForKey(Value(false), "helperNews"));
  auto d = sharedDomain();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->get(VNTHelperNewsDisabled2), Value(true));
  EXPECT_EQ(d->get(VNTHelperNewsDisabledDate), Value(Date{1.7e9}));
  EXPECT_EQ(d->get("VNTSomethingOnlyTheHelperKnows"), Value("kept"));
  waitForPosts(1);

  // The corner is written alone and posts nothing.
  ASSERT_TRUE(prefs.setValueForKey(Value(1), "helperScreenCorner"));
  EXPECT_EQ(sharedDomain()->get(VNTHelperNewsScreenCorner), Value(1));
  EXPECT_EQ(sharedDomain()->get(VNTHelperNewsDisabled2), Value(true));

  ASSERT_TRUE(prefs.setValueForKey(Value(true), "helperNews"));
  d = sharedDomain();
  EXPECT_EQ(d->get(VNTHelperNewsDisabled2), Value(false));
  EXPECT_FALSE(d->contains(VNTHelperNewsDisabledDate));
  EXPECT_EQ(d->get("VNTSomethingOnlyTheHelperKnows"), Value("kept"));
  waitForPosts(2);
  EXPECT_EQ(posted_, (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(changes, (std::vector<std::string>{"helperNews", "helperScreenCorner", "helperNews"}));
}

TEST_F(CLSharedPreferencesTest, FailedWritePostsNothing) {
  CLSharedPreferences prefs(defaults_.get());
  fs::remove_all(folder_);
  std::ofstream(folder_) << "a file where the folder should be";
  LogCapture log;
  EXPECT_FALSE(prefs.setValueForKey(Value(false), "helperNews"));
  EXPECT_FALSE(prefs.helperNews());  // the control keeps what the user chose
  roundTripToBus();
  testsupport::runMainLoopUntil([] { return false; }, 0.2);
  EXPECT_TRUE(posted_.empty());
  EXPECT_FALSE(prefs.setValueForKey(Value(1), "noSuchKey"));
}

TEST_F(CLSharedPreferencesTest, HelperToggleFromAnotherProcessIsFollowedWithoutWriting) {
  CLSharedPreferences prefs(defaults_.get());
  roundTripToBus();
  std::string result = tempPath("helper-result");
  std::string ready = tempPath("helper-ready");

  // A second program plays the helper: it waits for the client's toggle, reads
  // the shared domain from disk, switches news back on and tells the client.
  GPid pid = spawnThisTestProgram("CLSharedPreferencesHelperProcess.DISABLED_PlaysTheHelper",
                                  {{"VH_TEST_PREFS_FOLDER", folder_}, {"VH_TEST_RESULT", result}, {"VH_TEST_READY", ready}});
  ASSERT_GT(pid, 0);

  ASSERT_TRUE(waitForFile(ready));
  ASSERT_TRUE(prefs.setValueForKey(Value(false), "helperNews"));
  const std::string domainFile = defaults_->pathForDomain(VH_SHARED_DOMAIN);
  EXPECT_TRUE(waitForFile(result));
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return prefs.helperNews(); }, 20));
  EXPECT_EQ(fileText(result), "object=1 disabled=1");
  EXPECT_TRUE(prefs.helperNews());
  EXPECT_EQ(exitStatusOf(pid), 0);

  // The helper's write is on disk; following its toggle wrote nothing more here.
  auto d = sharedDomain();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->get(VNTHelperNewsDisabled2), Value(false));
  EXPECT_FALSE(d->contains(VNTHelperNewsDisabledDate));
  // (Its content above shows the helper's write; a file's time or inode cannot,
  // since two writes in one clock tick look alike.)
  auto stampAfterHelper = fs::last_write_time(domainFile);
  testsupport::drainMainLoop();
  EXPECT_EQ(fs::last_write_time(domainFile), stampAfterHelper);
  waitForPosts(1);
  EXPECT_EQ(posted_, std::vector<std::string>{"1"});  // the client posted only its own change
}

TEST_F(CLSharedPreferencesTest, WithoutASessionBusTheSettingsStillWork) {
  GPid pid = spawnThisTestProgram("CLSharedPreferencesHelperProcess.DISABLED_WorksWithoutABus",
                                  {{"VH_TEST_PREFS_FOLDER", folder_},
                                   {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tempPath("no-bus-here")}});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(exitStatusOf(pid), 0);
  EXPECT_EQ(sharedDomain()->get(VNTHelperNewsDisabled2), Value(true));
}

TEST(CLSharedPreferencesHelperProcess, DISABLED_WorksWithoutABus) {
  const char* folder = getenv("VH_TEST_PREFS_FOLDER");
  ASSERT_TRUE(folder);
  UserDefaults defaults(VH_CLIENT_ID, folder);
  LogCapture log;
  CLSharedPreferences prefs(&defaults);
  EXPECT_TRUE(prefs.setValueForKey(Value(false), "helperNews"));
  EXPECT_TRUE(log.contains("no session bus"));
}

// Run only as the second program of the test above.
TEST(CLSharedPreferencesHelperProcess, DISABLED_PlaysTheHelper) {
  const char* folder = getenv("VH_TEST_PREFS_FOLDER");
  const char* result = getenv("VH_TEST_RESULT");
  const char* ready = getenv("VH_TEST_READY");
  ASSERT_TRUE(folder && result && ready);
  UserDefaults helper(VH_HELPER_ID, folder);
  bool done = false;
  auto& center = DistributedNotificationCenter::defaultCenter();
  center.addObserver(kVNTClientNewsToggle, [&](const Notification& n) {
    helper.synchronize();
    Dictionary domain = helper.persistentDomainForName(VH_SHARED_DOMAIN).value_or(Dictionary{});
    std::string text = "object=" + n.object.toString() +
                       " disabled=" + (domain.get(VNTHelperNewsDisabled2).toBool() ? "1" : "0");
    // Switch news on again, as the helper's own window would.
    domain.set(VNTHelperNewsDisabled2, Value(false));
    domain.remove(VNTHelperNewsDisabledDate);
    if (helper.setPersistentDomain(domain, VH_SHARED_DOMAIN) && helper.synchronize())
      center.post(kVNTHelperNewsToggle, Value("0"));
    writeFileAtomically(result, text.data(), text.size());
    done = true;
  });
  roundTripToBus();
  writeFileAtomically(ready, "ready", 5);
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return done; }, 20));
}

}  // namespace
