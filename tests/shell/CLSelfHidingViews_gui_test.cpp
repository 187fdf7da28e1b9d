// The views that hide themselves when their animation stops or ends.
#include <gtest/gtest.h>

#include "shell/CLAnimationScrollViewDelegate.h"
#include "shell/CLAnimationViewDelegate.h"
#include "shell/CLSimpleImageViewAnimationDelegate.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(CLSelfHidingViewsTest, HideWhenTheirAnimationStopsOrEnds) {
  ASSERT_TRUE(testsupport::initGtk());
  CLAnimationScrollViewDelegate scroll;
  CLAnimationViewDelegate plain;
  CLSimpleImageViewAnimationDelegate image;
  struct Case {
    const char* name;
    Gtk::Widget& view;
    platform::ui::ViewAnimationDelegate& delegate;
  } cases[] = {{"scroll view", scroll, scroll}, {"view", plain, plain}, {"image view", image, image}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.delegate.animationShouldStart(nullptr));
    c.view.show();
    c.delegate.animationDidStop(nullptr);  // stopped early
    EXPECT_FALSE(c.view.get_visible());
    c.view.show();
    c.delegate.animationDidEnd(nullptr);
    EXPECT_FALSE(c.view.get_visible());
    // Nothing shows it again by itself.
    c.delegate.animationShouldStart(nullptr);
    EXPECT_FALSE(c.view.get_visible());
  }
}

}  // namespace
