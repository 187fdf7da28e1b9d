// For tests in which another program takes part on the same private session
// bus: this test program started again to run one (disabled) test, waits for
// the files it writes, and a round trip to the bus.
#pragma once

#include <gio/gio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileUtil.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

inline bool haveSessionBus() {
  GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!c) return false;
  g_object_unref(c);
  return true;
}

// Waits until the bus has handled everything this program sent so far (its
// subscriptions included).
inline void roundTripToBus() {
  GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!c) return;
  GVariant* r = g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (r) g_variant_unref(r);
  g_object_unref(c);
}

// Runs the main loop until the file exists; a ticking timer wakes the loop to
// look, since a file appearing is no event of the loop's own.
inline bool waitForFile(const std::string& path, double seconds = 20) {
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool found = runMainLoopUntil([&] { return std::filesystem::exists(path); }, seconds);
  g_source_remove(tick);
  return found;
}

inline std::string fileText(const std::string& path) {
  auto b = platform::readFileBytes(path);
  return b ? std::string(b->begin(), b->end()) : std::string();
}

// Starts this test program again to run one test as a second program.
inline GPid spawnThisTestProgram(const char* test, const std::vector<std::pair<std::string, std::string>>& env) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return 0;
  exe[n] = '\0';
  gchar** envp = g_get_environ();
  for (const auto& [name, value] : env) envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);
  std::string filter = std::string("--gtest_filter=") + test;
  const gchar* argv[] = {exe, "--gtest_also_run_disabled_tests", filter.c_str(), nullptr};
  GPid pid = 0;
  if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                     nullptr))
    pid = 0;
  g_strfreev(envp);
  return pid;
}

inline int exitStatusOf(GPid pid) {
  int status = -1;
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
