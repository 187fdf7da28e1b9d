// Waiting for what other processes do (files they write, processes that start
// or end), which wakes no main loop: the condition is looked at again every 10 ms.
#pragma once

#include <functional>

#include "tests/support/TestSupport.h"

namespace listtest {

inline bool waitUntilPolled(const std::function<bool()>& done, double seconds = 10) {
  return testsupport::pollMainLoopUntil(done, seconds);
}

}  // namespace listtest
