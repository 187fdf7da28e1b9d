#include "tests/support/TestSupport.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace testsupport {

std::string clientBundlePath() { return VH_TEST_CLIENT_BUNDLE; }
std::string sourceDir() { return VH_TEST_SOURCE_DIR; }
std::string buildDir() { return VH_TEST_BUILD_DIR; }

bool runMainLoopUntil(const std::function<bool()>& done, double timeoutSeconds) {
  GMainContext* ctx = g_main_context_default();
  gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutSeconds * 1e6);
  bool timedOut = false;
  guint timer = g_timeout_add(static_cast<guint>(timeoutSeconds * 1000) + 1,
                              [](gpointer flag) -> gboolean {
                                *static_cast<bool*>(flag) = true;
                                return G_SOURCE_REMOVE;
                              },
                              &timedOut);
  // The time-out source points at this frame's flag: it must never outlive the
  // call, also when the deadline check ends the wait before the source fired.
  bool finished = done();
  while (!finished && !timedOut && g_get_monotonic_time() <= deadline) {
    g_main_context_iteration(ctx, TRUE);
    finished = done();
  }
  if (!timedOut) g_source_remove(timer);
  return finished || done();
}

bool pollMainLoopUntil(const std::function<bool()>& done, double timeoutSeconds) {
  guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = runMainLoopUntil(done, timeoutSeconds);
  g_source_remove(tick);
  return ok;
}

void drainMainLoop() {
  GMainContext* ctx = g_main_context_default();
  for (int i = 0; i < 1000 && g_main_context_iteration(ctx, FALSE); ++i) {
  }
}

void TempHomeTest::SetUp() {
  std::string tmpl = (fs::temp_directory_path() / "vhtest-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  ASSERT_NE(made, nullptr);
  root_ = made;
  home_ = root_ + "/home";
  fs::create_directories(home_);
  const std::pair<const char*, std::string> vars[] = {
      {"HOME", home_},
      {"XDG_CONFIG_HOME", home_ + "/.config"},
      {"XDG_DATA_HOME", home_ + "/.local/share"},
      {"XDG_CACHE_HOME", home_ + "/.cache"},
      {"XDG_STATE_HOME", home_ + "/.local/state"},
  };
  for (const auto& [name, value] : vars) {
    fs::create_directories(value);
    environment_.set(name, value);
  }
}

void TempHomeTest::TearDown() {
  environment_.restore();
  drainMainLoop();
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
}

std::string TempHomeTest::tempPath(const std::string& name, bool mkdir) const {
  std::string p = root_ + "/" + name;
  if (mkdir) fs::create_directories(p);
  return p;
}

}  // namespace testsupport
