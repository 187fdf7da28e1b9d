// Process-wide state (alert queues, hooks, the cookie jar, sessions, globals,
// caches) and the way back to its start. Each owner registers the reset of its
// own state beside that state, so one call returns the whole process to where a
// new one starts: the test programs make it between two tests, so that tests
// pass in any order in one process.
#pragma once

#include <functional>

namespace platform {

// Registers a reset; usually through a ProcessStateReset object at namespace
// scope in the file that owns the state.
void registerProcessStateReset(std::function<void()> reset);

// Runs every registered reset, in the order they were registered. Main thread,
// with nothing of the state in use (no call or download running).
void resetProcessState();

struct ProcessStateReset {
  explicit ProcessStateReset(std::function<void()> reset) { registerProcessStateReset(std::move(reset)); }
};

}  // namespace platform
