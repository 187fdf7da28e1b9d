// Repeating timers for periodic checks (the purchases list's, the sidebar's
// category-override check, the background update check).
//
// A timer goes through the program's timer source (platform/Timers.h), so tests
// drive it with a manual clock, and its handler always runs on the main thread:
// callers that would hop there themselves may still do so.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

struct CLDispatchTimer;
using CLDispatchTimerRef = std::shared_ptr<CLDispatchTimer>;

// Starts a timer that calls `handler` every `intervalNs` nanoseconds, the first
// time at once when `fireNow` is set, else after one interval. The leeway is
// the slack the caller allows; the timer source keeps its own precision.
// Answers null only for a zero interval or no handler.
CLDispatchTimerRef CLCreateDispatchTimer(uint64_t intervalNs, uint64_t leewayNs, bool fireNow,
                                         std::function<void()> handler);

// Stops the timer; no call of its handler happens after this returns on the
// main thread. Null does nothing.
void CLCancelDispatchTimer(const CLDispatchTimerRef& timer);
