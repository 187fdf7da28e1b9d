// Waiting for what other processes do (files they write, processes that start
// or end), which wakes no main loop: the condition is looked at again every 20 ms.
#pragma once

#include <glib.h>

#include <functional>

#include "tests/support/TestSupport.h"

namespace listtest {

inline bool waitUntilPolled(const std::function<bool()>& done, double seconds = 10) {
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = testsupport::runMainLoopUntil(done, seconds);
  g_source_remove(tick);
  return ok;
}

}  // namespace listtest
