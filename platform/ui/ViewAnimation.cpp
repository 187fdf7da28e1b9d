#include "platform/ui/ViewAnimation.h"

#include <gtkmm/fixed.h>

#include <algorithm>
#include <cmath>

#include "platform/Assert.h"

namespace platform::ui {

double viewAnimationEaseInOut(double t) {
  if (std::isnan(t)) return 0;
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

CellRect interpolateFrame(const CellRect& a, const CellRect& b, double p) {
  auto mix = [p](double from, double to) { return from + (to - from) * p; };
  return {mix(a.x, b.x), mix(a.y, b.y), mix(a.width, b.width), mix(a.height, b.height)};
}

CellRect currentFrameOfView(Gtk::Widget& view) {
  const Gtk::Allocation a = view.get_allocation();
  CellRect frame{double(a.get_x()), double(a.get_y()), double(a.get_width()), double(a.get_height())};
  if (auto* fixed = dynamic_cast<Gtk::Fixed*>(view.get_parent())) {
    frame.x = fixed->child_property_x(view);
    frame.y = fixed->child_property_y(view);
  }
  // A view not laid out yet has no allocation; its size request stands in.
  if (!view.get_realized() || a.get_width() <= 1) {
    int w = -1, h = -1;
    view.get_size_request(w, h);
    if (w >= 0) frame.width = w;
    if (h >= 0) frame.height = h;
  }
  return frame;
}

void setFrameOfView(Gtk::Widget& view, const CellRect& frame) {
  if (auto* fixed = dynamic_cast<Gtk::Fixed*>(view.get_parent()))
    fixed->move(view, static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)));
  view.set_size_request(std::max(0, static_cast<int>(std::lround(frame.width))),
                        std::max(0, static_cast<int>(std::lround(frame.height))));
}

ViewAnimation::ViewAnimation(std::vector<ViewAnimationTarget> targets) : targets_(std::move(targets)) {
  watchViews();
}

ViewAnimation::~ViewAnimation() {
  cancelTimer();
  unwatchViews();
}

void* ViewAnimation::viewDestroyed(void* data) {
  auto* watch = static_cast<Watch*>(data);
  watch->owner->forgetView(watch->view);
  return nullptr;
}

void ViewAnimation::watchViews() {
  for (const ViewAnimationTarget& t : targets_) {
    if (!t.view) continue;
    auto watch = std::make_unique<Watch>(Watch{this, t.view});
    t.view->add_destroy_notify_callback(watch.get(), &ViewAnimation::viewDestroyed);
    watches_.push_back(std::move(watch));
  }
}

void ViewAnimation::unwatchViews() {
  for (const auto& watch : watches_)
    if (watch->view) watch->view->remove_destroy_notify_callback(watch.get());
  watches_.clear();
}

void ViewAnimation::forgetView(Gtk::Widget* view) {
  for (auto& t : targets_)
    if (t.view == view) t.view = nullptr;
  for (auto& r : resolved_)
    if (r.view == view) r.view = nullptr;
  for (auto& w : watches_)
    if (w->view == view) w->view = nullptr;
}

void ViewAnimation::setViewAnimations(std::vector<ViewAnimationTarget> targets) {
  unwatchViews();
  targets_ = std::move(targets);
  watchViews();
  if (isAnimating()) {
    resolveTargets();
    apply(value_);
  }
}

void ViewAnimation::setDuration(double seconds) { duration_ = std::isfinite(seconds) ? std::max(0.0, seconds) : 0; }

void ViewAnimation::resolveTargets() {
  resolved_.clear();
  for (const ViewAnimationTarget& t : targets_) {
    if (!t.view) continue;
    const CellRect start = t.startFrame ? *t.startFrame : currentFrameOfView(*t.view);
    resolved_.push_back({t.view, start, t.endFrame ? *t.endFrame : start, t.effect});
  }
}

void ViewAnimation::startAnimation() {
  CL_ASSERT_MAIN_THREAD();
  if (isAnimating()) return;
  if (delegate_ && !delegate_->animationShouldStart(this)) return;
  resolveTargets();
  for (const Resolved& r : resolved_)
    if (r.effect == ViewAnimationEffect::FadeIn || r.effect == ViewAnimationEffect::FadeOut) r.view->show();
  startTime_ = timers().monotonic();
  apply(0);
  if (duration_ <= 0) {
    finish();
    return;
  }
  timer_ = timers().schedule(kFrameInterval, true, [this] { tick(); });
}

void ViewAnimation::stopAnimation() {
  CL_ASSERT_MAIN_THREAD();
  if (!isAnimating()) return;
  cancelTimer();
  if (delegate_) delegate_->animationDidStop(this);
}

void ViewAnimation::tick() {
  const double t = (timers().monotonic() - startTime_) / duration_;
  if (t >= 1) {
    finish();
    return;
  }
  apply(viewAnimationEaseInOut(t));
}

void ViewAnimation::apply(double value) {
  value_ = value;
  for (const Resolved& r : resolved_) {
    if (!r.view) continue;
    setFrameOfView(*r.view, interpolateFrame(r.start, r.end, value));
    if (r.effect == ViewAnimationEffect::FadeIn) r.view->set_opacity(value);
    if (r.effect == ViewAnimationEffect::FadeOut) r.view->set_opacity(1 - value);
  }
}

void ViewAnimation::finish() {
  cancelTimer();
  // The delegate may start this animation again; it runs afresh then.
  inTick_ = true;
  apply(1);
  for (const Resolved& r : resolved_) {
    if (r.view && r.effect == ViewAnimationEffect::FadeOut) {
      r.view->hide();
      r.view->set_opacity(1);
    }
  }
  inTick_ = false;
  if (delegate_) delegate_->animationDidEnd(this);
}

void ViewAnimation::cancelTimer() {
  if (timer_ == 0) return;
  timers().cancel(timer_);
  timer_ = 0;
}

}  // namespace platform::ui
