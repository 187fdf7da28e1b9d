// The clock and timer source every delay, time-out and periodic timer goes
// through, so tests can run hours of retries and daily timers in milliseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Value.h"

namespace platform {

using TimerId = uint64_t;

class TimerSource {
 public:
  virtual ~TimerSource() = default;
  // Wall-clock time now.
  virtual Date now() = 0;
  // Seconds since an arbitrary start; never goes back.
  virtual double monotonic() = 0;
  // Calls `fire` on the main thread after `seconds` (and every `seconds` after that
  // when `repeats`). Safe from any thread.
  virtual TimerId schedule(double seconds, bool repeats, std::function<void()> fire) = 0;
  virtual void cancel(TimerId id) = 0;
};

// The source in use; the main-loop source unless a test installed another.
TimerSource& timers();
// The same source as a shared pointer, for a holder that must reach it later
// (a test can replace the source while timers made on the old one still exist).
std::shared_ptr<TimerSource> currentTimerSource();
void setTimerSource(std::shared_ptr<TimerSource> source);  // nullptr restores the main-loop source

// The real source: GLib timeouts on the default main context, with every delay
// multiplied by `scale` (tests use a small scale to run retry delays quickly).
std::shared_ptr<TimerSource> makeMainLoopTimerSource(double scale = 1.0);

// A source whose time moves only when the test advances it; due timers fire
// inside advance(), on the calling thread (the main thread in tests).
class ManualTimerSource : public TimerSource {
 public:
  explicit ManualTimerSource(Date start = Date{1.7e9});
  ~ManualTimerSource() override;
  Date now() override;
  double monotonic() override;
  TimerId schedule(double seconds, bool repeats, std::function<void()> fire) override;
  void cancel(TimerId id) override;
  void advance(double seconds);
  size_t pendingCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
