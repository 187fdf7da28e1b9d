// The main of every test program: the test thread is the main thread, and the
// built client bundle is the main bundle. After each test the process-wide state
// returns to its start (platform/ProcessState.h), so tests pass in any order,
// also shuffled in one process.
//
// Each test program also gets a session bus of its own. CTest runs one test per
// process and many processes at once; on one shared bus a test that listens for
// a signal would hear the same signal posted by a neighbour.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/ProcessState.h"
#include "tests/support/TestSupport.h"

namespace {

pid_t gBusPid = 0;

void stopPrivateBus() {
  if (gBusPid > 0) {
    // GIO's shared session connection (made by network code as well) raises
    // SIGTERM in this process when its bus goes away, unless told otherwise.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(bus, FALSE);
      g_object_unref(bus);
    }
    kill(gBusPid, SIGTERM);
    waitpid(gBusPid, nullptr, 0);
    gBusPid = 0;
  }
}

void startPrivateBus() {
  // A test program started by another test shares its parent's bus.
  if (std::getenv("VH_TEST_PRIVATE_BUS")) return;
  int out[2];
  if (pipe(out) != 0) return;
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  if (pid == 0) {
    // The bus ends with its test program, however that ends (a crash, a time-out).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(0);
    dup2(out[1], STDOUT_FILENO);
    // It complains that it may not raise its file limit; that is of no concern here.
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    char arg0[] = "dbus-daemon", arg1[] = "--session", arg2[] = "--nofork", arg3[] = "--print-address=1";
    char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
    execvp(argv[0], argv);
    _exit(127);
  }
  close(out[1]);
  std::string address;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') address += c;
  close(out[0]);
  if (address.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return;
  }
  gBusPid = pid;
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  setenv("VH_TEST_PRIVATE_BUS", "1", 1);
  std::atexit(stopPrivateBus);
}

// What a test left on the main loop runs while its state is still there; then
// the state goes back to its start.
class ProcessStateReset : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    testsupport::drainMainLoop();
    platform::resetProcessState();
    testsupport::drainMainLoop();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (CTest's discovery) needs no bus.
  if (!::testing::GTEST_FLAG(list_tests)) startPrivateBus();
  platform::markMainThread();
  platform::Bundle::setMainBundlePath(testsupport::clientBundlePath());
  // Log lines reach the tests' sinks and standard error; no log file is
  // written, and nothing goes to the machine's system log (programs the tests
  // start inherit that).
  setenv(platform::kNoSystemLogVariable, "1", 1);
  platform::setSystemLogCopy(false);
  platform::setLogIdentity("varnholt-test", false);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
  int status = RUN_ALL_TESTS();
  stopPrivateBus();
  return status;
}
