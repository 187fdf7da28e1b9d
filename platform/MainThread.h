// The main thread is the thread that runs the GLib default main context: window
// events, connections, timers and every change of records and lists happen there.
#pragma once

#include <functional>

#include "platform/Assert.h"

namespace platform {

// Called once at start by each program (and by the test runner) on its main thread.
void markMainThread();
bool isMainThread();

// Runs `work` on the main thread at a later pass of its loop, also when called from
// the main thread itself, so hand-overs keep the order in which they were posted.
void postToMain(std::function<void()> work);

}  // namespace platform
