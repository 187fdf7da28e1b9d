#include "core/CLDispatchTimer.h"

#include <atomic>

#include "platform/Timers.h"

struct CLDispatchTimer {
  // Held with the timer: a test may replace the process's source while
  // timers made on the old one still exist, and those are cancelled there.
  std::shared_ptr<platform::TimerSource> source;
  platform::TimerId first = 0;
  platform::TimerId repeating = 0;
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

CLDispatchTimerRef CLCreateDispatchTimer(uint64_t intervalNs, uint64_t /*leewayNs*/, bool fireNow,
                                         std::function<void()> handler) {
  if (intervalNs == 0 || !handler) return nullptr;
  auto timer = std::make_shared<CLDispatchTimer>();
  timer->source = platform::currentTimerSource();
  platform::TimerSource* source = timer->source.get();
  double seconds = static_cast<double>(intervalNs) / 1e9;
  auto shared = std::make_shared<std::function<void()>>(std::move(handler));
  auto fire = [shared, cancelled = timer->cancelled] {
    if (!*cancelled) (*shared)();
  };
  if (fireNow) timer->first = source->schedule(0, false, fire);
  timer->repeating = source->schedule(seconds, true, fire);
  return timer;
}

void CLCancelDispatchTimer(const CLDispatchTimerRef& timer) {
  if (!timer) return;
  *timer->cancelled = true;
  timer->source->cancel(timer->first);
  timer->source->cancel(timer->repeating);
  timer->first = timer->repeating = 0;
}
