// The helper's news switch against the client's side, with the client played
// by a second program on the same private session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/CLSharedPreferences.h"
#include "helper/Varnholt_HelperAppDelegate.h"
#include "helper/VNTNewsManager.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/FileUtil.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "tests/support/SecondProgram.h"
#include "tests/support/TestSupport.h"

using namespace platform;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

struct RecordingBox : VNTNewsCheckBox {
  bool ticked = false;
  std::vector<bool> set;
  bool isTicked() const override { return ticked; }
  void setTicked(bool t) override {
    ticked = t;
    set.push_back(t);
  }
};

class VNTNewsSwitchTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    if (!haveSessionBus()) GTEST_SKIP() << "no session bus (the test command starts one)";
    folder_ = tempPath("prefs", true);
    helperDefaults_ = std::make_unique<UserDefaults>(VH_HELPER_ID, folder_);
    setTimerSource(clock_);
    delegate_ = std::make_unique<Varnholt_HelperAppDelegate>(Dictionary{}, *helperDefaults_);
    delegate_->setDisableCheckBox(&box_);
    heard_ = DistributedNotificationCenter::defaultCenter().addObserver(
        kVNTHelperNewsToggle, [this](const Notification& n) { posted_.push_back(n.object.toString()); });
  }
  void TearDown() override {
    DistributedNotificationCenter::defaultCenter().removeObserver(heard_);
    delegate_.reset();
    setTimerSource(nullptr);
    TempHomeTest::TearDown();
  }
  std::optional<Dictionary> sharedDomain() {
    return UserDefaults("reader", folder_).persistentDomainForName(VH_SHARED_DOMAIN);
  }

  std::string folder_;
  std::unique_ptr<UserDefaults> helperDefaults_;
  std::shared_ptr<ManualTimerSource> clock_ = std::make_shared<ManualTimerSource>(Date{1.7e9});
  std::unique_ptr<Varnholt_HelperAppDelegate> delegate_;
  RecordingBox box_;
  DistributedNotificationCenter::Token heard_ = 0;
  std::vector<std::string> posted_;
};

TEST_F(VNTNewsSwitchTest, BothDirectionsWithTheClientInAnotherProgram) {
  {
    UserDefaults client("client", folder_);
    client.setPersistentDomain({{"VNTKeyOnlyTheClientKnows", Value("kept")}, {VNTHelperNewsScreenCorner, Value(2)}},
                               VH_SHARED_DOMAIN);
    ASSERT_TRUE(client.synchronize());
  }
  EXPECT_FALSE(VNTNewsSwitchedOff(*helperDefaults_));
  // The helper follows the client's toggle as the running helper does.
  auto follow = DistributedNotificationCenter::defaultCenter().addObserver(
      kVNTClientNewsToggle, [this](const Notification& n) { delegate_->onVNTHelperNewsToggleWithNotification(n); });
  roundTripToBus();
  std::string ready = tempPath("client-ready"), result = tempPath("client-result"), go = tempPath("client-go");
  GPid pid = spawnThisTestProgram("VNTNewsSwitchClientProcess.DISABLED_PlaysTheClient",
                                  {{"VH_TEST_PREFS_FOLDER", folder_},
                                   {"VH_TEST_RESULT", result},
                                   {"VH_TEST_READY", ready},
                                   {"VH_TEST_GO", go}});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(waitForFile(ready));

  // The user ticks the helper's box: the whole domain is written, then told.
  box_.ticked = true;
  delegate_->onVNTHelperNewsToggle();
  auto d = sharedDomain();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->get(VNTHelperNewsDisabled2), Value(true));
  EXPECT_EQ(d->get(VNTHelperNewsDisabledDate), Value(Date{1.7e9}));
  EXPECT_EQ(d->get("VNTKeyOnlyTheClientKnows"), Value("kept"));
  EXPECT_EQ(d->get(VNTHelperNewsScreenCorner), Value(2));
  EXPECT_TRUE(VNTNewsSwitchedOff(*helperDefaults_));
  std::ofstream(go) << "go";

  // The client heard it and switched news on again in its own window; the
  // helper's box follows without writing.
  ASSERT_TRUE(waitForFile(result));
  EXPECT_EQ(fileText(result), "helperNews=0");
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return !box_.set.empty(); }, 20));
  EXPECT_EQ(box_.set, (std::vector<bool>{false}));
  EXPECT_FALSE(box_.ticked);
  EXPECT_EQ(exitStatusOf(pid), 0);
  d = sharedDomain();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->get(VNTHelperNewsDisabled2), Value(false));
  EXPECT_FALSE(d->contains(VNTHelperNewsDisabledDate));
  EXPECT_EQ(d->get("VNTKeyOnlyTheClientKnows"), Value("kept"));
  roundTripToBus();
  testsupport::drainMainLoop();
  EXPECT_EQ(posted_, (std::vector<std::string>{"1"}));
  DistributedNotificationCenter::defaultCenter().removeObserver(follow);
}

TEST_F(VNTNewsSwitchTest, AWriteThatFailsPostsNothing) {
  fs::remove_all(folder_);
  std::ofstream(folder_) << "a file where the folder should be";
  box_.ticked = true;
  delegate_->onVNTHelperNewsToggle();
  roundTripToBus();
  testsupport::runMainLoopUntil([] { return false; }, 0.2);
  EXPECT_TRUE(posted_.empty());
  EXPECT_TRUE(box_.ticked);
}

// The client, as a second program: it waits for the helper's toggle, checks
// that the helper's write is on disk, then, once the helper's side has looked
// at the domain too, switches news on again.
TEST(VNTNewsSwitchClientProcess, DISABLED_PlaysTheClient) {
  const char* folder = std::getenv("VH_TEST_PREFS_FOLDER");
  const char* result = std::getenv("VH_TEST_RESULT");
  const char* ready = std::getenv("VH_TEST_READY");
  const char* go = std::getenv("VH_TEST_GO");
  ASSERT_TRUE(folder && result && ready && go);
  UserDefaults defaults(VH_CLIENT_ID, folder);
  CLSharedPreferences prefs(&defaults);
  ASSERT_TRUE(prefs.helperNews());
  roundTripToBus();
  std::ofstream(ready) << "ready";
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !prefs.helperNews(); }, 20));
  ASSERT_TRUE(UserDefaults("reader", folder).persistentDomainForName(VH_SHARED_DOMAIN)->get(VNTHelperNewsDisabled2).toBool());
  const bool heard = prefs.helperNews();
  ASSERT_TRUE(waitForFile(go));
  ASSERT_TRUE(prefs.setValueForKey(Value(true), "helperNews"));
  std::string tmp = std::string(result) + ".tmp";
  std::ofstream(tmp) << "helperNews=" << (heard ? 1 : 0);
  fs::rename(tmp, result);
}

}  // namespace
