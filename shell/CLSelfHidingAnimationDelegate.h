// A view that is the delegate of an animation and hides itself when the
// animation stops or ends: the sidebar's sliding and flying views. Nothing
// here shows the view again; the code that starts an animation does.
#pragma once

#include <utility>

#include "platform/ui/ViewAnimationDelegate.h"

template <class View>
class CLSelfHidingAnimationDelegate : public View, public platform::ui::ViewAnimationDelegate {
 public:
  template <class... Args>
  explicit CLSelfHidingAnimationDelegate(Args&&... args) : View(std::forward<Args>(args)...) {}

  bool animationShouldStart(platform::ui::ViewAnimation* /*animation*/) override { return true; }
  void animationDidStop(platform::ui::ViewAnimation* /*animation*/) override { this->set_visible(false); }
  void animationDidEnd(platform::ui::ViewAnimation* /*animation*/) override { this->set_visible(false); }
};
