// Moves and fades views over a short time: each target goes from a start
// frame to an end frame, and may fade in or fade out (a faded-out view is
// hidden at the end). The progress follows an ease-in-out curve. Frames are
// in the coordinates of the view's parent, y downwards; a view whose parent is
// a Gtk::Fixed is moved there, any other view only gets its size.
//
// The animation ticks on platform::timers(), so a test steps it with a
// ManualTimerSource. Main thread only.
#pragma once

#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/Timers.h"
#include "platform/ui/CellDrawing.h"
#include "platform/ui/ViewAnimationDelegate.h"

namespace platform::ui {

enum class ViewAnimationEffect { None, FadeIn, FadeOut };

struct ViewAnimationTarget {
  Gtk::Widget* view = nullptr;
  // Where the view starts; without one, where it is now.
  std::optional<CellRect> startFrame;
  // Where it ends; without one, it stays where it starts.
  std::optional<CellRect> endFrame;
  ViewAnimationEffect effect = ViewAnimationEffect::None;
};

// The ease-in-out curve over 0 ... 1 (values outside are held to the ends).
double viewAnimationEaseInOut(double t);
// The frame a fraction p of the way from a to b.
CellRect interpolateFrame(const CellRect& a, const CellRect& b, double p);
// Where a view is now: its place in a Gtk::Fixed parent with its allocated
// size, else its allocation.
CellRect currentFrameOfView(Gtk::Widget& view);
// Puts a view at a frame: moved within a Gtk::Fixed parent, and sized.
void setFrameOfView(Gtk::Widget& view, const CellRect& frame);

class ViewAnimation {
 public:
  // How often a running animation redraws its views.
  static constexpr double kFrameInterval = 1.0 / 60;

  explicit ViewAnimation(std::vector<ViewAnimationTarget> targets = {});
  ~ViewAnimation();
  ViewAnimation(const ViewAnimation&) = delete;
  ViewAnimation& operator=(const ViewAnimation&) = delete;

  // Replaces the targets. A running animation keeps running towards the new
  // targets from their start frames, and no delegate hears of the change.
  void setViewAnimations(std::vector<ViewAnimationTarget> targets);
  const std::vector<ViewAnimationTarget>& viewAnimations() const { return targets_; }

  void setDuration(double seconds);
  double duration() const { return duration_; }

  // Held, not owned: the delegate must outlive the animation or be cleared.
  void setDelegate(ViewAnimationDelegate* delegate) { delegate_ = delegate; }
  ViewAnimationDelegate* delegate() const { return delegate_; }

  // Starts from the beginning unless it already runs or the delegate refuses.
  // With a duration of 0 it ends at once, delegate included.
  void startAnimation();
  // Leaves the views where they are and tells the delegate it was stopped.
  // Nothing when it does not run.
  void stopAnimation();
  bool isAnimating() const { return timer_ != 0 || inTick_; }
  // The eased progress of the last frame drawn, 0 ... 1.
  double currentValue() const { return value_; }

 private:
  struct Resolved {
    Gtk::Widget* view;
    CellRect start, end;
    ViewAnimationEffect effect;
  };
  // Each target view is watched, so a view destroyed while it animates is
  // left alone from then on.
  struct Watch {
    ViewAnimation* owner;
    Gtk::Widget* view;
  };
  static void* viewDestroyed(void* watch);
  void resolveTargets();
  void watchViews();
  void unwatchViews();
  void forgetView(Gtk::Widget* view);
  void tick();
  void apply(double value);
  void finish();
  void cancelTimer();

  std::vector<ViewAnimationTarget> targets_;
  std::vector<Resolved> resolved_;
  std::vector<std::unique_ptr<Watch>> watches_;
  double duration_ = 0.5;
  ViewAnimationDelegate* delegate_ = nullptr;
  TimerId timer_ = 0;
  double startTime_ = 0;
  double value_ = 0;
  bool inTick_ = false;
};

}  // namespace platform::ui
