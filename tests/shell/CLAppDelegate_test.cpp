// The application delegate's steps without a display: the launch with its
// modal panels answered from a script, quit requests, preferences and the
// debug suite, the reset, the parent-process check and the crash reporter.
#include "shell/CLAppDelegate.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/CLCommon.h"
#include "platform/Bundle.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/MachineFacts.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/Workspace.h"
#include "shell/CLAnalyticsFiles.h"
#include "shell/CLPreferences.h"
#include "shell/CLSoftwareUpdater.h"
#include "tests/shell/ShellTestSupport.h"

namespace fs = std::filesystem;
using platform::AlertButton;
using platform::AlertResult;
using platform::Value;
using shelltest::ScriptedPanels;

namespace {

class AppDelegateTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    panels = std::make_shared<ScriptedPanels>();
  }
  void TearDown() override {
    for (pid_t pid : started) kill(pid, SIGKILL);
    ShellTest::TearDown();
  }

  // A delegate whose panels answer from the script; no other copy runs.
  std::shared_ptr<CLAppDelegate> makeDelegate(bool optionKeyDown = false, const std::string& helperID = VH_HELPER_ID) {
    CLAppDelegate::Environment env;
    env.panels = panels;
    env.optionKeyDown = [optionKeyDown] { return optionKeyDown; };
    env.anotherCopyRunning = [] { return false; };
    env.helperBundleIdentifier = helperID;
    return std::make_shared<CLAppDelegate>(env);
  }
  // The launch up to the main window, without the steps that need a window.
  void launchWithoutWindows(CLAppDelegate& delegate) {
    defaults().setArgumentDomain({{DebugSkipEULA, "YES"}, {DebugSkipMoveOffer, "YES"}});
    CLSetMainWindowLoader([this](CLAppDelegate&) { ++windowsLoaded; });
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
  }

  // A program running from a bundle with this identifier (a copy of sleep).
  pid_t startBundleProcess(const std::string& name, const std::string& identifier) {
    std::string bundle = tempPath("running", true) + "/" + name + ".app";
    fs::create_directories(bundle + "/Contents/MacOS");
    platform::writePropertyListFile(Value(platform::Dictionary{{"CFBundleIdentifier", identifier}}),
                                    bundle + "/Contents/Info.plist");
    std::string exe = bundle + "/Contents/MacOS/" + name;
    fs::copy_file("/bin/sleep", exe);
    chmod(exe.c_str(), 0755);
    auto pid = platform::Workspace::launchExecutable(exe, {"60"});
    EXPECT_TRUE(pid);
    if (!pid) return -1;
    started.push_back(*pid);
    // Its /proc entry names the bundle once it has started the program.
    testsupport::runMainLoopUntil([&] { return isRunning(*pid); }, 10);
    return *pid;
  }
  static bool isRunning(pid_t pid) {
    for (const auto& p : platform::Workspace::runningProcesses())
      if (p.pid == pid && !p.bundleIdentifier.empty()) return true;
    return false;
  }

  std::shared_ptr<ScriptedPanels> panels;
  std::vector<pid_t> started;
  int windowsLoaded = 0;
};

TEST_F(AppDelegateTest, LaunchWithoutWindowsRunsEveryStepInOrder) {
  auto delegate = makeDelegate();
  platform::LogCapture log;
  bool completeWhenLoaded = false;
  CLSetMainWindowLoader([&](CLAppDelegate& owner) {
    completeWhenLoaded = owner.preWindowStepsDone() && CLCrashReporter::sharedCrashReporter().isStarted();
  });
  defaults().setArgumentDomain({{DebugSkipEULA, "YES"}, {DebugSkipMoveOffer, "YES"}});
  defaults().setString("3.0", CLSoftwareUpdater::kSkippedVersionKey);
  delegate->applicationWillFinishLaunching();
  EXPECT_TRUE(defaults().objectForKey(CLSoftwareUpdater::kSkippedVersionKey).isNull());
  EXPECT_EQ(CLSoftwareUpdater::sharedUpdater().feedURL(),
            std::string(VH_STORE_HTTPS_BASE) + "/api_clientapp/clientupdates/public/update.xml");
  EXPECT_FALSE(CLSoftwareUpdater::sharedUpdater().automaticallyChecksForUpdates());
  delegate->applicationDidFinishLaunching();

  EXPECT_TRUE(completeWhenLoaded);
  EXPECT_TRUE(panels->shown.empty());
  auto lines = log.lines();
  auto at = [&](const std::string& start) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
  };
  ASSERT_NE(at("Varnholt 2.4.50 is launching..."), lines.end());
  EXPECT_EQ(*std::next(at("Varnholt 2.4.50 is launching...")), platform::Bundle::mainBundle().bundlePath());
  ASSERT_NE(at("Hardware Specs: model="), lines.end());
  EXPECT_LT(at("Hardware Specs: "), at("Crash reporter initialised"));
  // The skipped licence is not taken as accepted.
  EXPECT_TRUE(defaults().objectForKey(AcceptedEULA).isNull());
  EXPECT_FALSE(delegate->parentProcessIsUpdaterOrUnknown());

  CLCrashReporter& reporter = CLCrashReporter::sharedCrashReporter();
  EXPECT_EQ(reporter.delegate(), delegate.get());
  EXPECT_TRUE(reporter.autoSubmitCrashReport());
  EXPECT_FALSE(reporter.crashManagerDisabled());
  EXPECT_EQ(reporter.applicationIdentifier().size(), 32u);
  EXPECT_EQ(reporter.applicationIdentifier().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(reporter.userID(), CLUserIdentity::userIdentity());
}

TEST_F(AppDelegateTest, CrashReporterFollowsItsPreferences) {
  struct Case {
    const char* name;
    bool autoSend;
    bool skipReporting;
  };
  for (const Case& c : {Case{"sends without asking", true, false}, Case{"asks first, reporting off", false, true}}) {
    SCOPED_TRACE(c.name);
    CLCrashReporter::sharedCrashReporter().resetForTesting();
    defaults().setBool(c.autoSend, AutoSendFeedbackReport);
    defaults().setBool(c.skipReporting, DebugSkipCrashReporting);
    platform::LogCapture log;
    auto delegate = makeDelegate();
    launchWithoutWindows(*delegate);
    CLCrashReporter& reporter = CLCrashReporter::sharedCrashReporter();
    EXPECT_TRUE(reporter.isStarted());
    EXPECT_EQ(reporter.autoSubmitCrashReport(), c.autoSend);
    EXPECT_EQ(reporter.crashManagerDisabled(), c.skipReporting);
    EXPECT_EQ(log.contains("Crash reporter initialised"), !c.skipReporting);
  }
}

TEST_F(AppDelegateTest, QuitRequestsBeforeAndAfterTheMainWindow) {
  auto delegate = makeDelegate();
  int posted = 0;
  platform::ObserverScope observers;
  observers.add(CLApplicationShouldTerminate, Value(), [&](const platform::Notification& n) {
    ++posted;
    EXPECT_EQ(n.object.object().get(), delegate.get());
  });
  using Reply = CLAppDelegate::TerminateReply;
  // Before the steps before the main window are done (the licence, the move
  // offer) a quit ends the program at once.
  EXPECT_EQ(delegate->applicationShouldTerminate(), Reply::Now);
  delegate->setQuitWarningsDisplayed(true);
  EXPECT_EQ(delegate->applicationShouldTerminate(), Reply::Now);
  EXPECT_EQ(posted, 0);

  launchWithoutWindows(*delegate);
  ASSERT_EQ(windowsLoaded, 1);
  struct Case {
    bool warningsShown;
    Reply reply;
    int posts;
  };
  for (const Case& c : {Case{false, Reply::Cancel, 1}, Case{true, Reply::Now, 0}}) {
    SCOPED_TRACE(c.warningsShown);
    posted = 0;
    delegate->setQuitWarningsDisplayed(c.warningsShown);
    EXPECT_EQ(delegate->applicationShouldTerminate(), c.reply);
    EXPECT_EQ(posted, c.posts);
  }
  EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(AppDelegateTest, ReopenIsPassedOnOnlyWithoutVisibleWindows) {
  auto delegate = makeDelegate();
  int posted = 0;
  platform::ObserverScope observers;
  observers.add(CLApplicationShouldHandleReopen, Value(), [&](const platform::Notification&) { ++posted; });
  EXPECT_TRUE(delegate->applicationShouldHandleReopen(true));
  EXPECT_EQ(posted, 0);
  EXPECT_TRUE(delegate->applicationShouldHandleReopen(false));
  EXPECT_EQ(posted, 1);
}

TEST_F(AppDelegateTest, PreferencesOfAFreshUserAndTheDebugSuite) {
  // A flag set only in the debug suite, and one the client's domain turns off.
  platform::UserDefaults suite(platform::UserDefaults::runtimeDebugFlagsSuiteName(VH_CLIENT_ID));
  suite.setBool(true, DebugForceOfflineMode);
  suite.setBool(true, DebugSkipTMBMigration);
  ASSERT_TRUE(suite.synchronize());
  defaults().setBool(false, DebugSkipTMBMigration);
  EXPECT_FALSE(defaults().boolForKey(DebugForceOfflineMode));

  auto delegate = makeDelegate();
  delegate->initPreferences();

  EXPECT_TRUE(defaults().boolForKey(DebugForceOfflineMode));
  EXPECT_FALSE(defaults().boolForKey(DebugSkipTMBMigration));
  const std::vector<std::pair<std::string, Value>> registered = {
      {DefaultCategory, 0},           {SidebarAnimations, true},  {BandwidthAllocation, 4},
      {DynamicActionButtons, false},  {SaveDownloadedDMGs, true}, {VNTHelper, true},
      {AutoSendFeedbackReport, true}, {BetaParticipation, false}, {ShowCloudGames, true},
      {ShowHiddenGames, false}};
  std::vector<std::pair<std::string, Value>> got;
  for (const auto& [key, value] : defaults().registeredDefaults()) got.emplace_back(key, value);
  EXPECT_EQ(got, registered);
  for (const auto& [key, value] : registered) EXPECT_EQ(defaults().objectForKey(key), value) << key;
  for (const char* key : {AppFirstLaunch, AcceptedEULA, TMBMigration})
    EXPECT_TRUE(defaults().objectForKey(key).isNull()) << key;

  // Registered values are not written; the version and the crash check are.
  auto onDisk = domainOnDisk(VH_CLIENT_ID);
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(onDisk->get(Version), Value("1"));
  EXPECT_TRUE(onDisk->get(CLCrashReporter::kLastCrashCheckKey).isDate());
  EXPECT_FALSE(onDisk->contains(BandwidthAllocation));
  // The first check date stays at later launches.
  Value first = onDisk->get(CLCrashReporter::kLastCrashCheckKey);
  delegate->initPreferences();
  EXPECT_EQ(domainOnDisk(VH_CLIENT_ID)->get(CLCrashReporter::kLastCrashCheckKey), first);
}

TEST_F(AppDelegateTest, ResetIsOfferedOnlyWithAltAndCancelChangesNothing) {
  auto idle = makeDelegate(false);
  idle->resetApplication();
  EXPECT_TRUE(panels->shown.empty());

  defaults().setString("1", AcceptedEULA);
  ASSERT_TRUE(defaults().synchronize());
  auto config = CLConfigurationManager::defaultManager();
  std::string list = *config->gamesPlistDirectory() + "/Games.plist";
  std::ofstream(list) << "games";
  std::string helperID = "com.varnholt.test.helper" + std::to_string(getpid());
  pid_t helper = startBundleProcess("Helper", helperID);

  auto delegate = makeDelegate(true, helperID);
  panels->answers.push_back(AlertResult{AlertButton::Default, false});
  delegate->resetApplication();
  ASSERT_EQ(panels->shown.size(), 1u);
  const platform::AlertContent& offer = panels->shown[0];
  EXPECT_EQ(offer.title, "Reset Varnholt");
  EXPECT_TRUE(
      offer.message.starts_with("Are you sure you want to reset Varnholt? Clicking Reset will clear all of "
                                "VNT's application Preferences"));
  EXPECT_EQ(offer.defaultButton, "Cancel");
  EXPECT_EQ(offer.alternateButton, "Reset");
  // Escape and closing the panel count as Cancel.
  EXPECT_EQ(offer.cancelButton, AlertButton::Default);
  EXPECT_TRUE(fs::exists(list));
  EXPECT_EQ(domainOnDisk(VH_CLIENT_ID)->get(AcceptedEULA), Value("1"));
  EXPECT_TRUE(isRunning(helper));
}

TEST_F(AppDelegateTest, ResetClearsTheClientsStateAndNothingElse) {
  auto config = CLConfigurationManager::defaultManager();
  const std::string as = *config->applicationSupportSubDirectory("");
  std::vector<std::string> trashed = {*config->webKitCacheDirectory() + "/cached",
                                      *config->demosPlistDirectory() + "/Demos.plist",
                                      *config->gamesPlistDirectory() + "/Games.plist",
                                      *config->preOrdersPlistDirectory() + "/PreOrders.plist",
                                      *config->localsPlistDirectory() + "/Locals.plist",
                                      *config->metricsDirectory() + "/" + kCLAnalyticsIdentityFileName,
                                      as + "/Images/box.png",
                                      as + "/Notifications/request.plist",
                                      as + "/Helper/copy"};
  const std::vector<std::string> kept = {*config->metricsDirectory() + "/User.identity",
                                         *config->gamesInstallDirectory() + "/Game.app/file",
                                         as + "/Games/Downloads/partial.dl"};
  for (const auto& path : trashed) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
  }
  for (const auto& path : kept) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
  }
  const std::string helperID = "com.varnholt.test.helper" + std::to_string(getpid());
  for (const std::string& domain : {helperID, std::string(VH_SHARED_DOMAIN), std::string(VH_CLIENT_ID)}) {
    platform::UserDefaults writer(domain);
    writer.setString("1", "Something");
    ASSERT_TRUE(writer.synchronize());
  }
  platform::UserDefaults suite(platform::UserDefaults::runtimeDebugFlagsSuiteName(VH_CLIENT_ID));
  suite.setBool(true, DebugSkipEULA);
  ASSERT_TRUE(suite.synchronize());
  pid_t helper = startBundleProcess("Helper", helperID);
  pid_t lookAlike = startBundleProcess("Lookalike", helperID + ".other");

  platform::LogCapture log;
  auto delegate = makeDelegate(true, helperID);
  panels->answers.push_back(AlertResult{AlertButton::Alternate, false});
  delegate->resetApplication();

  EXPECT_TRUE(log.contains("Varnholt performing reset"));
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return !isRunning(helper); }, 10));
  EXPECT_TRUE(isRunning(lookAlike));
  for (const std::string& domain : {helperID, std::string(VH_SHARED_DOMAIN), std::string(VH_CLIENT_ID)})
    EXPECT_FALSE(fs::exists(defaults().pathForDomain(domain))) << domain;
  EXPECT_TRUE(fs::exists(defaults().pathForDomain(suite.applicationDomain())));
  EXPECT_TRUE(defaults().objectForKey("Something").isNull());
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  // GLib fixes its data folder once per process; the Trash is checked only
  // where that folder is this test's.
  if (std::string(g_get_user_data_dir()) == std::string(std::getenv("XDG_DATA_HOME"))) {
    for (const auto& path : trashed) EXPECT_FALSE(fs::exists(path)) << path;
    const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/";
    for (const char* item : {"Games.plist", kCLAnalyticsIdentityFileName, "Images", "Notifications", "Helper"})
      EXPECT_TRUE(fs::exists(trash + item)) << item;
  }

  // The launch goes on as a first launch.
  delegate->initPreferences();
  EXPECT_TRUE(defaults().objectForKey(AppFirstLaunch).isNull());
  EXPECT_EQ(defaults().objectForKey(BandwidthAllocation), Value(4));
}

TEST_F(AppDelegateTest, AParentThatCannotBeReadCountsAsUnknown) {
  const std::string root = tempPath("machine", true);
  auto writeProc = [&](int pid, const std::string& file, const std::string& text) {
    fs::create_directories(root + "/proc/" + std::to_string(pid));
    std::ofstream(root + "/proc/" + std::to_string(pid) + "/" + file) << text;
  };
  writeProc(100, "status", "Name:\tVarnholt\nUmask:\t0022\nState:\tS\nPid:\t100\nPPid:\t50\n");
  writeProc(50, "comm", "bash\n");
  writeProc(101, "status", "Name:\tVarnholt\nPid:\t101\nPPid:\t60\n");
  writeProc(102, "status", "Name:\tVarnholt\nPid:\t102\nPPid:\t0\n");
  writeProc(103, "status", "Name:\tVarnholt\nPid:\t103\n");
  writeProc(104, "status", "Name:\tVarnholt\nPid:\t104\nPPid:\t70\n");
  writeProc(70, "cmdline", std::string("/usr/bin/launcher\0--x\0", 22));
  platform::ScopedMachineRoot machine(root);
  struct Case {
    int pid;
    std::optional<bool> unknown;
  };
  for (const Case& c : {Case{100, false}, Case{104, false}, Case{101, true}, Case{102, true}, Case{103, true},
                        Case{99, std::nullopt}}) {
    SCOPED_TRACE(c.pid);
    EXPECT_EQ(CLParentProcessIsUnknown(c.pid), c.unknown);
  }
}

TEST(CrashReportLog, RecentLinesAndTheListFiles) {
  platform::Date now = platform::Date::now();
  auto stamp = [](double t) {
    time_t s = static_cast<time_t>(t);
    std::tm tm;
    localtime_r(&s, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buf);
  };
  std::string logText = stamp(now.secondsSince1970 - 25 * 3600) + " Varnholt[1] old line\n" + "  old continuation\n" +
                        stamp(now.secondsSince1970 - 23 * 3600) + " Varnholt[1] recent line\n" +
                        "  recent continuation\n" + stamp(now.secondsSince1970 - 60) + " Varnholt[2] last line\n";
  CLCrashReportListFiles lists;
  lists.games = platform::Data{'<', 'g', '>'};
  lists.locals = platform::Data{};
  std::string text = CLCrashReportApplicationLog(logText, now, lists);
  std::string recent = stamp(now.secondsSince1970 - 23 * 3600) + " Varnholt[1] recent line\n  recent continuation\n" +
                       stamp(now.secondsSince1970 - 60) + " Varnholt[2] last line\n";
  EXPECT_EQ(text, recent + "\n\nGames.plist:\nPGc+\n\nDemos.plist:\n\n\nLocals.plist:\n\n\nPreOrders.plist:\n");
}

TEST_F(AppDelegateTest, CrashReportAnswersComeFromTheLogAndTheDisk) {
  auto delegate = makeDelegate();
  auto config = CLConfigurationManager::defaultManager();
  std::ofstream(*config->demosPlistDirectory() + "/Demos.plist") << "demos";
  std::string log = delegate->applicationLogForCrashReporter();
  EXPECT_NE(log.find("\n\nDemos.plist:\nZGVtb3M=\n\nLocals.plist:\n"), std::string::npos);
  EXPECT_EQ(delegate->userIDForCrashReporter(), CLUserIdentity::userIdentity());
}

}  // namespace
