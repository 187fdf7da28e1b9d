#include "platform/Workspace.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "platform/Bundle.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/support/FakeFileManager.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Waits for things that wake no main loop (files written by other programs,
// flags set by other threads) by looking again every 20 ms.
bool waitUntil(const std::function<bool()>& done, double seconds = 10) {
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = testsupport::runMainLoopUntil(done, seconds);
  g_source_remove(tick);
  return ok;
}

class WorkspaceTest : public testsupport::TempHomeTest {
 protected:
  // X.app whose program appends its arguments to X.launched beside it.
  std::string makeBundle(const std::string& name, const std::string& identifier) {
    std::string apps = tempPath("apps", true);
    std::string bundle = apps + "/" + name + ".app";
    fs::create_directories(bundle + "/Contents/MacOS");
    platform::writePropertyListFile(platform::Value(platform::Dictionary{{"CFBundleIdentifier", identifier},
                                                                         {"CFBundleExecutable", name}}),
                                    bundle + "/Contents/Info.plist");
    std::string exe = bundle + "/Contents/MacOS/" + name;
    std::ofstream(exe) << "#!/bin/sh\necho \"$@\" >> '" << apps << "/" << name << ".launched'\n";
    chmod(exe.c_str(), 0755);
    return bundle;
  }
  std::string marker(const std::string& name) {
    auto bytes = platform::readFileBytes(tempPath("apps") + "/" + name + ".launched");
    return bytes ? std::string(bytes->begin(), bytes->end()) : "";
  }
};

TEST_F(WorkspaceTest, LaunchesABundleProgramWithAnArgumentVector) {
  std::string bundle = makeBundle("Plain", "com.varnholt.test.Plain");
  EXPECT_EQ(platform::Workspace::executablePathForBundle(bundle), bundle + "/Contents/MacOS/Plain");
  auto pid = platform::Workspace::launchApplication(bundle, {"-command", "a b; $(touch x)"});
  ASSERT_TRUE(pid);
  ASSERT_TRUE(waitUntil([&] { return !marker("Plain").empty(); }));
  EXPECT_EQ(marker("Plain"), "-command a b; $(touch x)\n");
  EXPECT_FALSE(fs::exists(tempPath("apps") + "/x"));
  std::string error;
  EXPECT_FALSE(platform::Workspace::launchApplication(tempPath("apps") + "/None.app", {}, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(WorkspaceTest, ABundlesProgramIsTheOneItsInfoPlistNames) {
  // The program's name, not the folder's, and only one file name in Contents/MacOS.
  std::string bundle = makeBundle("Shown Name", "com.varnholt.test.Named");
  fs::rename(bundle, tempPath("apps") + "/Renamed.app");
  bundle = tempPath("apps") + "/Renamed.app";
  EXPECT_EQ(platform::Workspace::executablePathForBundle(bundle), bundle + "/Contents/MacOS/Shown Name");
  EXPECT_EQ(platform::Bundle(bundle).executablePath(), bundle + "/Contents/MacOS/Shown Name");
  ASSERT_TRUE(platform::Workspace::launchApplication(bundle, {"x"}));
  ASSERT_TRUE(waitUntil([&] { return !marker("Shown Name").empty(); }));

  for (const char* name : {"../../../bin/sh", "", ".hidden", "a/b"}) {
    SCOPED_TRACE(name);
    platform::writePropertyListFile(platform::Value(platform::Dictionary{{"CFBundleExecutable", name}}),
                                    bundle + "/Contents/Info.plist");
    EXPECT_EQ(platform::Bundle(bundle).executablePath(), "");
    std::string error;
    EXPECT_FALSE(platform::Workspace::launchApplication(bundle, {}, &error));
    EXPECT_NE(error.find("is not an application"), std::string::npos);
  }
}

TEST_F(WorkspaceTest, OpeningARunningApplicationActivatesItInstead) {
  const std::string id = "com.varnholt.test.Running" + std::to_string(getpid());
  std::string bundle = makeBundle("Running", id);
  GApplication* app = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  int activated = 0;
  g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication*, gpointer n) { ++*static_cast<int*>(n); }),
                   &activated);
  ASSERT_TRUE(g_application_register(app, nullptr, nullptr));
  // Opened from another thread, as the endpoint does, so this loop can answer.
  std::atomic<bool> opened = false, done = false;
  std::thread t([&] {
    opened = platform::Workspace::openApplication(bundle);
    done = true;
  });
  EXPECT_TRUE(waitUntil([&] { return done && activated == 1; }));
  t.join();
  EXPECT_TRUE(opened);
  EXPECT_EQ(marker("Running"), "");
  g_object_unref(app);
  testsupport::drainMainLoop();

  // Nobody owns the name now: the program is started.
  EXPECT_TRUE(platform::Workspace::openApplication(bundle));
  EXPECT_TRUE(waitUntil([&] { return marker("Running") == "\n"; }));
}

TEST_F(WorkspaceTest, RevealingShowsTheItemInTheFileManagerOrOpensItsFolder) {
  using Outcome = platform::Workspace::RevealOutcome;
  const std::string item = tempPath("My Games", true) + "/Harbour #1.app";
  fs::create_directories(item);
  std::optional<Outcome> outcome;
  {
    testsupport::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.waitUntilReady());
    platform::Workspace::revealItem(item, [&](Outcome o) { outcome = o; });
    // Nothing is answered before the call has returned.
    EXPECT_FALSE(outcome);
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, Outcome::Shown);
    ASSERT_EQ(fileManager.shown.size(), 1u);
    gchar* uri = g_filename_to_uri(item.c_str(), nullptr, nullptr);
    EXPECT_EQ(fileManager.shown[0], std::vector<std::string>{uri});
    EXPECT_NE(std::string(uri).find("My%20Games/Harbour%20%231.app"), std::string::npos) << uri;
    g_free(uri);
    EXPECT_EQ(fileManager.startupIDs, std::vector<std::string>{""});
  }

  // No file manager on the bus: the folder holding the item is opened instead,
  // with whatever the desktop names for folders (here maybe nothing).
  platform::LogCapture log;
  outcome.reset();
  platform::Workspace::revealItem(item, [&](Outcome o) { outcome = o; });
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return outcome.has_value(); }, 20));
  EXPECT_NE(*outcome, Outcome::Shown);
  EXPECT_TRUE(log.contains("Workspace: the file manager cannot show " + item));
  if (*outcome == Outcome::Failed) {
    EXPECT_TRUE(log.contains("Workspace: cannot open the folder of " + item));
  }
}

TEST_F(WorkspaceTest, FindsAndTerminatesRunningProcesses) {
  auto pid = platform::Workspace::launchExecutable("/bin/sleep", {"30"});
  ASSERT_TRUE(pid);
  auto list = platform::Workspace::runningProcesses();
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.pid == *pid; });
  ASSERT_NE(it, list.end());
  EXPECT_TRUE(it->bundleIdentifier.empty());
  auto me = platform::Workspace::currentProcess();
  EXPECT_LE(me.startTicks, it->startTicks);
  EXPECT_EQ(me.bundleIdentifier, "");
  EXPECT_EQ(platform::Workspace::environmentValue(*pid, "HOME"), home());
  EXPECT_TRUE(platform::Workspace::terminateProcess(*pid));
  EXPECT_TRUE(waitUntil([&] {
    auto now = platform::Workspace::runningProcesses();
    return std::none_of(now.begin(), now.end(), [&](const auto& p) { return p.pid == *pid; });
  }));
}

}  // namespace

namespace {

TEST_F(WorkspaceTest, AnApplicationsProgramIsTheOneItsInfoListNames) {
  const std::string apps = tempPath("named", true);
  const std::string bundle = testimages::makeGameBundle(
      apps, {.name = "Renamed", .identifier = "com.varnholt.test.Renamed", .executable = "Engine"});
  ASSERT_TRUE(platform::Workspace::launchApplication(bundle, {"-x"}));
  ASSERT_TRUE(waitUntil([&] { return !testimages::launchedLines(apps, "Renamed").empty(); }));
  EXPECT_EQ(testimages::launchedLines(apps, "Renamed"), "launched -x\n");

  // Without the program its Info.plist names, the folder is no application.
  fs::remove(bundle + "/Contents/MacOS/Engine");
  std::string error;
  EXPECT_FALSE(platform::Workspace::launchApplication(bundle, {}, &error));
  EXPECT_NE(error.find("is not an application"), std::string::npos);
}

}  // namespace
