#include "core/CLDispatchTimer.h"

#include <atomic>

#include "platform/Timers.h"

struct CLDispatchTimer {
  platform::TimerSource* source = nullptr;
  platform::TimerId first = 0;
  platform::TimerId repeating = 0;
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

CLDispatchTimerRef CLCreateDispatchTimer(uint64_t intervalNs, uint64_t /*leewayNs*/, bool fireNow,
                                         std::function<void()> handler) {
  if (intervalNs == 0 || !handler) return nullptr;
  auto timer = std::make_shared<CLDispatchTimer>();
  timer->source = &platform::timers();
  double seconds = static_cast<double>(intervalNs) / 1e9;
  auto shared = std::make_shared<std::function<void()>>(std::move(handler));
  auto fire = [shared, cancelled = timer->cancelled] {
    if (!*cancelled) (*shared)();
  };
  if (fireNow) timer->first = timer->source->schedule(0, false, fire);
  timer->repeating = timer->source->schedule(seconds, true, fire);
  return timer;
}

void CLCancelDispatchTimer(const CLDispatchTimerRef& timer) {
  if (!timer) return;
  *timer->cancelled = true;
  timer->source->cancel(timer->first);
  timer->source->cancel(timer->repeating);
  timer->first = timer->repeating = 0;
}
