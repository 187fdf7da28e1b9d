// Running applications by bundle identifier, with real processes started from
// bundles made at test time: two copies of one program counted and stopped, a
// game whose program is a script, and what is not counted.
#include "library/NSWorkspaceEx.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/library/PollingWait.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using listtest::waitUntilPolled;
using NSWorkspaceEx::isApplicationRunning;
using platform::Workspace;

namespace {

std::optional<platform::RunningProcess> running(pid_t pid) {
  for (const auto& p : Workspace::runningProcesses())
    if (p.pid == pid) return p;
  return std::nullopt;
}
bool isRunning(pid_t pid) { return running(pid).has_value(); }

class RunningApplicationsTest : public testsupport::TempHomeTest {
 protected:
  // What a test started and did not stop is stopped here; a process id that
  // has meanwhile gone to another process (another start time) is left alone.
  void TearDown() override {
    for (const auto& entry : started_) {
      // Plain names: clang 14 cannot capture structured bindings in a lambda.
      pid_t pid = entry.first;
      uint64_t ticks = entry.second;
      if (auto p = running(pid); p && p->startTicks == ticks) Workspace::killProcess(pid);
      EXPECT_TRUE(waitUntilPolled([&] {
        auto now = running(pid);
        return !now || now->startTicks != ticks;
      }));
    }
    TempHomeTest::TearDown();
  }
  // Identifiers no other test program running at the same time uses.
  static std::string identifier(const std::string& name) {
    return "com.varnholt.test." + name + "." + std::to_string(getpid());
  }
  // A bundle whose program is `program` copied in, or the given script.
  std::string bundle(const std::string& name, const std::string& programToCopy, const std::string& script = "") {
    std::string app = testimages::makeGameBundle(tempPath("apps", true), {.name = name, .identifier = identifier(name)});
    std::string exe = app + "/Contents/MacOS/" + name;
    if (!programToCopy.empty()) fs::copy_file(programToCopy, exe, fs::copy_options::overwrite_existing);
    if (!script.empty()) std::ofstream(exe, std::ios::trunc) << script;
    chmod(exe.c_str(), 0755);
    return app;
  }
  pid_t start(const std::string& app, const std::vector<std::string>& args) {
    return remember(Workspace::launchApplication(app, args));
  }
  pid_t startProgram(const std::string& program, const std::vector<std::string>& args) {
    return remember(Workspace::launchExecutable(program, args));
  }
  pid_t remember(std::optional<pid_t> pid) {
    EXPECT_TRUE(pid);
    if (!pid) return 0;
    // The start has replaced the child's program by the time it answers.
    auto p = running(*pid);
    EXPECT_TRUE(p);
    if (p) started_.emplace_back(*pid, p->startTicks);
    return *pid;
  }

  std::vector<std::pair<pid_t, uint64_t>> started_;
};

TEST_F(RunningApplicationsTest, CopiesOfOneApplicationAreCountedAndStopped) {
  const std::string id = identifier("Sleeper");
  std::string sleeper = bundle("Sleeper", "/bin/sleep");
  std::string other = bundle("Other", "/bin/sleep");
  EXPECT_EQ(isApplicationRunning(id, true), 0u);
  pid_t first = start(sleeper, {"60"});
  pid_t second = start(sleeper, {"60"});
  pid_t bystander = start(other, {"60"});
  ASSERT_TRUE(waitUntilPolled([&] { return isApplicationRunning(id, true) == 2; }));

  struct Case {
    std::string identifier;
    bool count;
    unsigned expected;
  } cases[] = {
      {id, true, 2},
      {id, false, 1},
      {identifier("Other"), true, 1},
      {"com.varnholt.test.sleeper." + std::to_string(getpid()), true, 0},  // identifiers match exactly
      {"com.varnholt.test.Sleeper", true, 0},
      {"", true, 0},  // processes without a bundle have no identifier to match
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier + (c.count ? " counted" : " first only"));
    EXPECT_EQ(isApplicationRunning(c.identifier, c.count), c.expected);
  }

  NSWorkspaceEx::killAllRunningApps(id);
  EXPECT_TRUE(waitUntilPolled([&] { return !isRunning(first) && !isRunning(second); }));
  EXPECT_EQ(isApplicationRunning(id, true), 0u);
  EXPECT_TRUE(isRunning(bystander));
}

TEST_F(RunningApplicationsTest, AGameStartedThroughItsScriptCountsUnderItsBundle) {
  // The script waits on a pipe nobody writes, so it runs without a child.
  const std::string fifo = tempPath("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string id = identifier("Scripted");
  std::string scripted = bundle("Scripted", "", "#!/bin/sh\nread line <> '" + fifo + "'\n");
  pid_t pid = start(scripted, {"-windowed"});
  ASSERT_TRUE(waitUntilPolled([&] { return isApplicationRunning(id, true) == 1; }));
  auto all = Workspace::runningProcesses();
  auto it = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.pid == pid; });
  ASSERT_NE(it, all.end());
  EXPECT_TRUE(it->bundlePath.empty()) << it->executablePath;  // the interpreter's own program
  EXPECT_EQ(NSWorkspaceEx::bundleIdentifierOfProcess(*it), id);

  // A program that only reads a file of a bundle does not run the bundle: not
  // a script, or not in Contents/MacOS.
  const std::string data = scripted + "/Contents/MacOS/data";
  std::ofstream(data) << "not a script\n";
  std::ofstream(scripted + "/Contents/Resources/helper.sh") << "#!/bin/sh\n";
  pid_t reader = startProgram("/usr/bin/tail", {"-n0", "-f", data});
  pid_t resourceReader = startProgram("/usr/bin/tail", {"-n0", "-f", scripted + "/Contents/Resources/helper.sh"});
  ASSERT_TRUE(waitUntilPolled([&] {
    return Workspace::commandLine(reader).size() == 4 && Workspace::commandLine(resourceReader).size() == 4;
  }));
  EXPECT_EQ(isApplicationRunning(id, true), 1u);

  NSWorkspaceEx::killAllRunningApps(id);
  EXPECT_TRUE(waitUntilPolled([&] { return !isRunning(pid); }));
  EXPECT_TRUE(isRunning(reader));
}

}  // namespace
