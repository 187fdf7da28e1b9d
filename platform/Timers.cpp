#include "platform/Timers.h"

#include <glib.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/ProcessState.h"
#include "platform/Log.h"

namespace platform {

namespace {

class MainLoopTimerSource : public TimerSource {
 public:
  explicit MainLoopTimerSource(double scale) : scale_(scale) {}

  Date now() override { return Date::now(); }
  double monotonic() override { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

  TimerId schedule(double seconds, bool repeats, std::function<void()> fire) override {
    struct Box {
      std::function<void()> fire;
      bool repeats;
    };
    double ms = std::max(0.0, seconds * scale_ * 1000.0);
    auto* box = new Box{std::move(fire), repeats};
    GSource* source = g_timeout_source_new(static_cast<guint>(std::min(ms, 4.0e9)));
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          auto* b = static_cast<Box*>(data);
          logExceptions("A timer", b->fire);
          return b->repeats ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        box, [](gpointer data) { delete static_cast<Box*>(data); });
    guint id = g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    return id;
  }

  void cancel(TimerId id) override {
    if (id == 0) return;
    GSource* source = g_main_context_find_source_by_id(g_main_context_default(), static_cast<guint>(id));
    if (source) g_source_destroy(source);
  }

 private:
  double scale_;
};

std::mutex gSourceMutex;
std::shared_ptr<TimerSource>& currentSource() {
  static std::shared_ptr<TimerSource>* s = new std::shared_ptr<TimerSource>(makeMainLoopTimerSource());
  return *s;
}

// Timers on the main loop at their real length.
const ProcessStateReset kReset([] { setTimerSource(nullptr); });

}  // namespace

std::shared_ptr<TimerSource> makeMainLoopTimerSource(double scale) {
  return std::make_shared<MainLoopTimerSource>(scale);
}

TimerSource& timers() {
  std::lock_guard lock(gSourceMutex);
  return *currentSource();
}

std::shared_ptr<TimerSource> currentTimerSource() {
  std::lock_guard lock(gSourceMutex);
  return currentSource();
}

void setTimerSource(std::shared_ptr<TimerSource> source) {
  std::lock_guard lock(gSourceMutex);
  currentSource() = source ? std::move(source) : makeMainLoopTimerSource();
}

struct ManualTimerSource::Impl {
  struct Timer {
    double due;
    double interval;
    bool repeats;
    std::function<void()> fire;
  };
  mutable std::mutex mutex;
  Date start;
  double elapsed = 0;
  TimerId nextId = 1;
  std::map<TimerId, Timer> timers;
};

ManualTimerSource::ManualTimerSource(Date start) : impl_(std::make_unique<Impl>()) { impl_->start = start; }
ManualTimerSource::~ManualTimerSource() = default;

Date ManualTimerSource::now() {
  std::lock_guard lock(impl_->mutex);
  return Date{impl_->start.secondsSince1970 + impl_->elapsed};
}

double ManualTimerSource::monotonic() {
  std::lock_guard lock(impl_->mutex);
  return impl_->elapsed;
}

TimerId ManualTimerSource::schedule(double seconds, bool repeats, std::function<void()> fire) {
  std::lock_guard lock(impl_->mutex);
  TimerId id = impl_->nextId++;
  seconds = std::max(0.0, seconds);
  impl_->timers[id] = Impl::Timer{impl_->elapsed + seconds, seconds, repeats, std::move(fire)};
  return id;
}

void ManualTimerSource::cancel(TimerId id) {
  std::lock_guard lock(impl_->mutex);
  impl_->timers.erase(id);
}

void ManualTimerSource::advance(double seconds) {
  double target;
  {
    std::lock_guard lock(impl_->mutex);
    target = impl_->elapsed + std::max(0.0, seconds);
  }
  for (;;) {
    TimerId id = 0;
    std::function<void()> fire;
    {
      std::lock_guard lock(impl_->mutex);
      // The earliest due timer, first scheduled first among equals.
      auto best = impl_->timers.end();
      for (auto it = impl_->timers.begin(); it != impl_->timers.end(); ++it)
        if (it->second.due <= target && (best == impl_->timers.end() || it->second.due < best->second.due)) best = it;
      if (best == impl_->timers.end()) {
        impl_->elapsed = target;
        return;
      }
      id = best->first;
      impl_->elapsed = std::max(impl_->elapsed, best->second.due);
      fire = best->second.fire;
      if (best->second.repeats && best->second.interval > 0)
        best->second.due += best->second.interval;
      else
        impl_->timers.erase(best);
    }
    (void)id;
    fire();
  }
}

size_t ManualTimerSource::pendingCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->timers.size();
}

}  // namespace platform
