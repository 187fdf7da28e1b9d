// What a view animation asks of its delegate and tells it: whether it may
// start, and that it was stopped early or ran to its end. Every message has a
// default answer, so a delegate overrides only what it needs.
#pragma once

namespace platform::ui {

// The view animation engine's animation; the delegate needs only its identity.
class ViewAnimation;

class ViewAnimationDelegate {
 public:
  virtual ~ViewAnimationDelegate() = default;
  virtual bool animationShouldStart(ViewAnimation* /*animation*/) { return true; }
  // Stopped before its end.
  virtual void animationDidStop(ViewAnimation* /*animation*/) {}
  // Ran to its end.
  virtual void animationDidEnd(ViewAnimation* /*animation*/) {}
};

}  // namespace platform::ui
