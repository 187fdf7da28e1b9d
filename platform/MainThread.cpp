#include "platform/MainThread.h"

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/Log.h"

namespace platform {

namespace {
std::atomic<std::thread::id> gMainThread{};
}  // namespace

void markMainThread() {
  gMainThread = std::this_thread::get_id();
  // The default context belongs to this thread from now on.
  g_main_context_acquire(g_main_context_default());
}

bool isMainThread() { return gMainThread.load() == std::this_thread::get_id(); }

void postToMain(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        logExceptions("A task on the main thread", *static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

[[noreturn]] void assertionFailed(const char* condition, const char* function, const char* file, int line) {
  std::fprintf(stderr, "*** Assertion failure in %s, %s:%d: %s\n", function, file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace platform
