// The helper program itself: its start modes, its single instance, its login
// item and its endpoint, run as real processes against fake client bundles.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Bundle.h"
#include "platform/FileUtil.h"
#include "platform/LoginItems.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "tests/helper/HelperTestSupport.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using helpertest::get;
using helpertest::waitUntil;

namespace {

const std::string kOrigin = "https://store.test";

class HelperProgramTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    // Each helper listens on a port the system picks; the tests read it back.
    environment_.set("VARNHOLT_HELPER_LISTEN", "127.0.0.1:0");
    environment_.set("VARNHOLT_HELPER_START_DELAY", "0.5");
    environment_.set("VARNHOLT_STORE_URL", kOrigin);
    environment_.set("VARNHOLT_STORE_HTTP_URL", "http://store.test");
    environment_.set("VARNHOLT_STORE_DOMAIN", "store.test");
    apps_ = tempPath("apps", true);
    client_ = helpertest::makeFakeClientBundle(apps_, "Fake", "7.7.7", "com.varnholt.test.FakeClient");
    // The helper as the client carries it.
    bundledHelper_ = client_ + "/Contents/Resources/Varnholt Helper.app";
    fs::copy(testsupport::clientBundlePath() + "/Contents/Resources/Varnholt Helper.app", bundledHelper_,
             fs::copy_options::recursive);
    installed_ = home() + "/.local/share/VarnholtWeb/Helper/Varnholt Helper.app";
  }
  void TearDown() override {
    // Only the helpers of this test's home: they were all started from here.
    for (const auto& p : helpers()) platform::Workspace::terminateProcess(p.pid);
    waitUntil([&] { return helpers().empty(); });
    environment_.restore();
    TempHomeTest::TearDown();
  }

  // Running helper programs started with this test's data folder.
  std::vector<platform::RunningProcess> helpers() const {
    std::vector<platform::RunningProcess> out;
    const std::string data = home() + "/.local/share";
    for (auto& p : platform::Workspace::runningProcesses())
      if (p.bundleIdentifier == VH_HELPER_ID && platform::Workspace::environmentValue(p.pid, "XDG_DATA_HOME") == data)
        out.push_back(p);
    return out;
  }
  pid_t runHelper(const std::string& bundle, const std::vector<std::string>& args) {
    auto pid = platform::Workspace::launchApplication(bundle, args);
    EXPECT_TRUE(pid);
    return pid ? *pid : 0;
  }
  bool alive(pid_t pid) const {
    auto list = helpers();
    return std::any_of(list.begin(), list.end(), [&](const auto& p) { return p.pid == pid; });
  }
  // The port the one running helper listens on; 0 while none or several run.
  int port() const {
    auto list = helpers();
    return list.size() == 1 ? helpertest::listeningPort(list[0].pid) : 0;
  }
  bool serving() const {
    int p = port();
    return p && get(p, "/version.html").statusLine == "HTTP/1.1 200 OK";
  }
  std::string launched() const {
    auto bytes = platform::readFileBytes(helpertest::launchedMarker(apps_, "Fake"));
    return bytes ? std::string(bytes->begin(), bytes->end()) : "";
  }
  platform::Dictionary helperDefaults() const {
    auto v = platform::readPropertyListFile(home() + "/.config/varnholt/" VH_HELPER_ID ".plist");
    return v && v->isDictionary() ? *v->dictionary() : platform::Dictionary{};
  }
  std::string logText() const {
    auto bytes = platform::readFileBytes(home() + "/.local/share/VarnholtWeb/Logs/Varnholt Helper.log");
    return bytes ? std::string(bytes->begin(), bytes->end()) : "";
  }
  // Waits until exactly one helper runs and has stayed alone for a moment.
  ::testing::AssertionResult settlesOnOneHelper() {
    bool one = waitUntil([&] { return helpers().size() == 1 && serving(); }, 20);
    auto survivor = helpers();
    if (one) {
      waitUntil([] { return false; }, 1.5);
      auto later = helpers();
      one = later.size() == 1 && later[0].pid == survivor[0].pid && serving();
      survivor = later;
    }
    if (one) return ::testing::AssertionSuccess();
    std::string pids;
    for (const auto& p : survivor) pids += std::to_string(p.pid) + " " + p.bundlePath + "\n";
    return ::testing::AssertionFailure() << "helpers:\n" << pids << "log:\n" << logText();
  }

  std::string apps_, client_, bundledHelper_, installed_;
  testsupport::ScopedEnvironment environment_;
};

TEST_F(HelperProgramTest, StartInstallsThePerUserCopyAndRunsIt) {
  pid_t installer = runHelper(bundledHelper_, {"-command", "start"});
  ASSERT_TRUE(waitUntil([&] { return serving(); }, 20));
  EXPECT_TRUE(waitUntil([&] { return !alive(installer); }));
  auto running = helpers();
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].bundlePath, installed_);
  struct stat st {};
  ASSERT_EQ(stat((installed_ + "/Contents/MacOS/Varnholt Helper").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_TRUE(fs::is_directory(installed_ + "/Contents/Resources/www/vnt"));
  EXPECT_EQ(helperDefaults().get("pathToOwner"), platform::Value(client_));
  EXPECT_TRUE(helperDefaults().get("First Run Date").isDate());
  EXPECT_TRUE(waitUntil([&] { return platform::LoginItems::loginItemBundles() == std::vector<std::string>{installed_}; }));

  // The running helper knows the client and hands requests to it.
  EXPECT_NE(get(port(), "/version.html").body.find("<h1>7.7.7</h1>"), std::string::npos);
  EXPECT_EQ(get(port(), "/installgame.html?pid=12%2C34", kOrigin).body, "AOK");
  EXPECT_TRUE(waitUntil([&] { return launched() == "launched \n"; }));
  std::vector<std::string> requests;
  for (const auto& e : fs::directory_iterator(home() + "/.local/share/VarnholtWeb/Notifications"))
    requests.push_back(e.path());
  ASSERT_EQ(requests.size(), 1u);
  auto request = platform::readPropertyListFile(requests[0]);
  ASSERT_TRUE(request && request->isDictionary());
  EXPECT_EQ(*request->dictionary(), (platform::Dictionary{{"12", ""}, {"34", ""}}));
  EXPECT_EQ(get(port(), "/launch.html", "https://evil.test").statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(get(port(), "/launch.html", kOrigin).statusLine, "HTTP/1.1 200 OK");
  EXPECT_TRUE(waitUntil([&] { return launched() == "launched \nlaunched \n"; }));

  // A second start with the same version copies nothing and replaces the
  // running helper by the copy it starts.
  const auto stamp = fs::last_write_time(installed_ + "/Contents/Info.plist");
  pid_t first = running[0].pid;
  runHelper(bundledHelper_, {"-command", "start"});
  ASSERT_TRUE(waitUntil([&] { return !alive(first); }, 20));
  ASSERT_TRUE(settlesOnOneHelper());
  EXPECT_NE(helpers()[0].pid, first);
  EXPECT_EQ(fs::last_write_time(installed_ + "/Contents/Info.plist"), stamp);
}

TEST_F(HelperProgramTest, AnOutdatedCopyIsReplacedAndAHelperOutsideAClientLaunchesNothing) {
  // An older copy with a stray file: the copy is made again, whole.
  fs::create_directories(installed_ + "/Contents");
  platform::writePropertyListFile(platform::Value(platform::Dictionary{{"CFBundleVersion", "1.0"}}),
                                  installed_ + "/Contents/Info.plist");
  std::ofstream(installed_ + "/stray") << "old";
  // A helper that is not inside a client bundle: no client, nothing started.
  const std::string loose = tempPath("loose", true) + "/Varnholt Helper.app";
  fs::copy(bundledHelper_, loose, fs::copy_options::recursive);
  pid_t installer = runHelper(loose, {"-command", "start"});
  ASSERT_TRUE(waitUntil([&] { return !alive(installer) && fs::exists(installed_ + "/Contents/MacOS/Varnholt Helper"); }));
  EXPECT_FALSE(fs::exists(installed_ + "/stray"));
  EXPECT_EQ(platform::Bundle(installed_).version(), VH_VERSION);
  waitUntil([] { return false; }, 1.5);
  EXPECT_TRUE(helpers().empty());
  EXPECT_FALSE(helperDefaults().contains("pathToOwner"));
}

TEST_F(HelperProgramTest, TwoHelpersStartedTogetherLeaveExactlyOne) {
  pid_t a = runHelper(bundledHelper_, {"-command", "startWithPath", "-apppath", client_});
  pid_t b = runHelper(bundledHelper_, {"-command", "startWithPath", "-apppath", client_});
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(settlesOnOneHelper());
  // Of helpers started together the newest stays.
  EXPECT_EQ(helpers()[0].pid, b);

  // Two installers at once end the same way.
  runHelper(bundledHelper_, {"-command", "start"});
  runHelper(bundledHelper_, {"-command", "start"});
  EXPECT_TRUE(waitUntil([&] { return !alive(b); }, 20));
  ASSERT_TRUE(settlesOnOneHelper());
  EXPECT_EQ(helpers()[0].bundlePath, installed_);
}

TEST_F(HelperProgramTest, ALoginStartUsesTheStoredClientPath) {
  {
    platform::UserDefaults defaults(VH_HELPER_ID);
    defaults.setString(client_, "pathToOwner");
    ASSERT_TRUE(defaults.synchronize());
  }
  runHelper(bundledHelper_, {});
  ASSERT_TRUE(waitUntil([&] { return serving(); }, 20));
  EXPECT_NE(get(port(), "/version.html").body.find("<h1>7.7.7</h1>"), std::string::npos);
  // It ran before "First Run Date" existed: the date lies far in the past.
  platform::Value first = helperDefaults().get("First Run Date");
  ASSERT_TRUE(first.isDate());
  EXPECT_LT(first.date()->secondsSince1970, platform::Date::now().secondsSince1970 - 8 * 86400);
}

TEST_F(HelperProgramTest, StartsThatCannotServeEndWithALogLine) {
  // Without a client path.
  // (A helper that has only just been started may not be listed yet, so the
  // waits are for its log lines.)
  pid_t none = runHelper(bundledHelper_, {"-command", "startWithPath"});
  EXPECT_TRUE(waitUntil([&] {
    return logText().find("applicationDidFinishLaunching: Error: No Watched App Path Was Specified") !=
           std::string::npos;
  }));
  EXPECT_TRUE(waitUntil([&] { return !alive(none); }));

  // A path that is not a bundle is logged; the helper serves "Unknown".
  pid_t bad = runHelper(bundledHelper_, {"-command", "startWithPath", "-apppath", apps_ + "/Nothing.app"});
  ASSERT_TRUE(waitUntil([&] { return serving(); }, 20));
  EXPECT_NE(get(port(), "/version.html").body.find("<h1>Unknown</h1>"), std::string::npos);
  EXPECT_NE(logText().find("setWatchedApp: Error: Invalid Watched Path Specified: " + apps_ + "/Nothing.app"),
            std::string::npos);
  platform::Workspace::terminateProcess(bad);
  ASSERT_TRUE(waitUntil([&] { return !alive(bad); }));

  // The port held by some other program.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t length = sizeof addr;
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length), 0);
  environment_.set("VARNHOLT_HELPER_LISTEN", "127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
  pid_t blocked = runHelper(bundledHelper_, {"-command", "startWithPath", "-apppath", client_});
  EXPECT_TRUE(waitUntil(
      [&] { return logText().find("runServer: VNT Helper Already Listening, Exiting") != std::string::npos; }, 20));
  EXPECT_TRUE(waitUntil([&] { return !alive(blocked); }, 20));
  close(fd);
  environment_.set("VARNHOLT_HELPER_LISTEN", "127.0.0.1:0");

  // Any other command: idle, no endpoint, until it is quit.
  pid_t idle = runHelper(bundledHelper_, {"-command", "bogus"});
  waitUntil([] { return false; }, 1.5);
  EXPECT_TRUE(alive(idle));
  EXPECT_FALSE(serving());
}

TEST_F(HelperProgramTest, StopQuitAndTheWatchEndTheHelperAndItsLoginItem) {
  environment_.set("VARNHOLT_HELPER_WATCH_SECONDS", "0.5");
  auto startAndWait = [&] {
    runHelper(bundledHelper_, {"-command", "startWithPath", "-apppath", client_});
    return waitUntil([&] { return serving() && platform::LoginItems::loginItemBundles().size() == 1; }, 20);
  };

  ASSERT_TRUE(startAndWait());
  runHelper(bundledHelper_, {"-command", "stop"});
  EXPECT_TRUE(waitUntil([&] { return helpers().empty(); }));
  EXPECT_TRUE(platform::LoginItems::loginItemBundles().empty());

  // quit.html from another origin does nothing; from the store it quits.
  ASSERT_TRUE(startAndWait());
  EXPECT_EQ(get(port(), "/quit.html", "https://evil.test").statusLine, "HTTP/1.1 404 XX");
  waitUntil([] { return false; }, 0.5);
  EXPECT_EQ(helpers().size(), 1u);
  EXPECT_EQ(get(port(), "/quit.html", kOrigin).statusLine, "HTTP/1.1 404 XX");
  EXPECT_TRUE(waitUntil([&] { return helpers().empty(); }));
  EXPECT_TRUE(platform::LoginItems::loginItemBundles().empty());

  // SIGTERM is a normal quit: the login item stays.
  ASSERT_TRUE(startAndWait());
  platform::Workspace::terminateProcess(helpers()[0].pid);
  EXPECT_TRUE(waitUntil([&] { return helpers().empty(); }));
  EXPECT_EQ(platform::LoginItems::loginItemBundles().size(), 1u);

  // The client moved to the Trash.
  ASSERT_TRUE(startAndWait());
  const std::string trash = home() + "/.local/share/Trash/files";
  fs::create_directories(trash);
  fs::rename(client_, trash + "/Fake.app");
  EXPECT_TRUE(waitUntil([&] { return helpers().empty(); }));
  EXPECT_TRUE(platform::LoginItems::loginItemBundles().empty());
}

}  // namespace

namespace {

TEST_F(HelperProgramTest, ARequestThatCannotBeWrittenIsNotReportedQueued) {
  // A plain file where the client's request folder should be.
  fs::create_directories(home() + "/.local/share/VarnholtWeb");
  std::ofstream(home() + "/.local/share/VarnholtWeb/Notifications") << "in the way";
  runHelper(bundledHelper_, {"-command", "startWithPath", "-apppath", client_});
  ASSERT_TRUE(waitUntil([&] { return serving(); }, 20));
  EXPECT_EQ(get(port(), "/installgame.html?pid=5", kOrigin).body, "ERR");
  // The client was not started for it: the one launch is the page's own.
  get(port(), "/launch.html", kOrigin);
  ASSERT_TRUE(waitUntil([&] { return !launched().empty(); }));
  EXPECT_FALSE(waitUntil([&] { return launched() != "launched \n"; }, 1));
  EXPECT_TRUE(waitUntil([&] { return logText().find("SetupDataForClient: could not create") != std::string::npos; }));
}

TEST_F(HelperProgramTest, WithoutASessionBusRequestsStillReachTheClient) {
  environment_.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tempPath("no-bus-here"));
  runHelper(bundledHelper_, {"-command", "startWithPath", "-apppath", client_});
  ASSERT_TRUE(waitUntil([&] { return serving(); }, 20));
  EXPECT_EQ(get(port(), "/installgame.html?pid=5", kOrigin).body, "AOK");
  EXPECT_TRUE(waitUntil([&] { return launched() == "launched \n"; }));
  EXPECT_TRUE(waitUntil([&] { return logText().find("no session bus") != std::string::npos; }));
  EXPECT_EQ(helpers().size(), 1u);
}

}  // namespace
