// The view animation engine stepped on a manual clock: frames along the eased
// curve, fades, the end and stop messages, replacing targets mid-flight, a
// view destroyed while it moves, and the small views' own rules.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Timers.h"
#include "platform/ui/SmallViews.h"
#include "platform/ui/TitleBarWidgets.h"
#include "platform/ui/ViewAnimation.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::ui::CellRect;
using platform::ui::ViewAnimation;
using platform::ui::ViewAnimationEffect;
using platform::ui::ViewAnimationTarget;

class RecordingDelegate : public platform::ui::ViewAnimationDelegate {
 public:
  bool allowStart = true;
  std::vector<std::string> heard;
  std::function<void(ViewAnimation*)> onEnd;
  bool animationShouldStart(ViewAnimation*) override {
    heard.push_back("shouldStart");
    return allowStart;
  }
  void animationDidStop(ViewAnimation*) override { heard.push_back("didStop"); }
  void animationDidEnd(ViewAnimation* a) override {
    heard.push_back("didEnd");
    if (onEnd) onEnd(a);
  }
};

// Two views in a fixed container (made once the toolkit runs).
struct Views {
  Gtk::Fixed fixed;
  Gtk::DrawingArea view, other;
  Views() {
    fixed.put(view, 0, 0);
    fixed.put(other, 0, 0);
  }
};

class ViewAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::initGtk());
    clock = std::make_shared<platform::ManualTimerSource>();
    platform::setTimerSource(clock);
    views = std::make_unique<Views>();
  }
  void TearDown() override {
    views.reset();
    platform::setTimerSource(nullptr);
  }

  CellRect frameOf(Gtk::Widget& w) { return platform::ui::currentFrameOfView(w); }

  std::shared_ptr<platform::ManualTimerSource> clock;
  std::unique_ptr<Views> views;
};

TEST(ViewAnimationCurve, EasesInAndOutAndHoldsItsEnds) {
  struct Case {
    double t, value;
  } cases[] = {{-1, 0}, {0, 0}, {0.25, 0.15625}, {0.5, 0.5}, {0.75, 0.84375}, {1, 1}, {2, 1}, {NAN, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_DOUBLE_EQ(platform::ui::viewAnimationEaseInOut(c.t), c.value);
  }
  EXPECT_EQ(platform::ui::interpolateFrame({0, 0, 10, 20}, {100, -50, 30, 20}, 0.5), (CellRect{50, -25, 20, 20}));
}

TEST_F(ViewAnimationTest, MovesAlongTheCurveAndEndsAtTheEndFrame) {
  RecordingDelegate delegate;
  ViewAnimation animation({{&views->view, CellRect{0, 0, 10, 10}, CellRect{100, 40, 20, 10}, ViewAnimationEffect::None}});
  animation.setDuration(1);
  animation.setDelegate(&delegate);
  animation.startAnimation();
  EXPECT_TRUE(animation.isAnimating());
  EXPECT_EQ(frameOf(views->view).x, 0);

  clock->advance(0.5);
  EXPECT_NEAR(animation.currentValue(), 0.5, 0.05);
  EXPECT_NEAR(frameOf(views->view).x, 50, 5);
  EXPECT_EQ(delegate.heard, std::vector<std::string>{"shouldStart"});

  clock->advance(0.6);
  EXPECT_FALSE(animation.isAnimating());
  EXPECT_EQ(frameOf(views->view), (CellRect{100, 40, 20, 10}));
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"shouldStart", "didEnd"}));
  EXPECT_EQ(clock->pendingCount(), 0u);

  // It runs again from the start, and a refused start changes nothing.
  animation.startAnimation();
  EXPECT_EQ(frameOf(views->view).x, 0);
  clock->advance(2);
  delegate.allowStart = false;
  animation.startAnimation();
  EXPECT_FALSE(animation.isAnimating());
  EXPECT_EQ(frameOf(views->view).x, 100);
}

TEST_F(ViewAnimationTest, AStopLeavesTheViewWhereItIsAndSaysSoOnce) {
  RecordingDelegate delegate;
  ViewAnimation animation({{&views->view, CellRect{0, 0, 10, 10}, CellRect{100, 0, 10, 10}, ViewAnimationEffect::None}});
  animation.setDuration(1);
  animation.setDelegate(&delegate);
  animation.startAnimation();
  clock->advance(0.5);
  const double where = frameOf(views->view).x;
  animation.stopAnimation();
  animation.stopAnimation();
  clock->advance(1);
  EXPECT_EQ(frameOf(views->view).x, where);
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"shouldStart", "didStop"}));
}

TEST_F(ViewAnimationTest, FadesShowHideAndAZeroDurationEndsAtOnce) {
  views->view.hide();
  views->other.show();
  RecordingDelegate delegate;
  ViewAnimation animation({{&views->view, std::nullopt, std::nullopt, ViewAnimationEffect::FadeIn},
                           {&views->other, std::nullopt, std::nullopt, ViewAnimationEffect::FadeOut}});
  animation.setDuration(0.25);
  animation.setDelegate(&delegate);
  animation.startAnimation();
  EXPECT_TRUE(views->view.get_visible());
  EXPECT_DOUBLE_EQ(views->view.get_opacity(), 0);
  clock->advance(0.125);
  EXPECT_GT(views->view.get_opacity(), 0.2);
  EXPECT_LT(views->other.get_opacity(), 0.8);
  clock->advance(0.2);
  EXPECT_DOUBLE_EQ(views->view.get_opacity(), 1);
  EXPECT_FALSE(views->other.get_visible());
  EXPECT_DOUBLE_EQ(views->other.get_opacity(), 1);  // ready to be shown again

  delegate.heard.clear();
  animation.setDuration(0);
  views->other.show();
  animation.startAnimation();
  EXPECT_FALSE(animation.isAnimating());
  EXPECT_FALSE(views->other.get_visible());
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"shouldStart", "didEnd"}));
}

TEST_F(ViewAnimationTest, NewTargetsMidFlightTellTheDelegateNothing) {
  RecordingDelegate delegate;
  ViewAnimation animation({{&views->view, CellRect{0, 0, 10, 10}, CellRect{100, 0, 10, 10}, ViewAnimationEffect::None}});
  animation.setDuration(1);
  animation.setDelegate(&delegate);
  animation.startAnimation();
  clock->advance(0.5);
  animation.setViewAnimations({{&views->other, CellRect{0, 0, 10, 10}, CellRect{0, 200, 10, 10}, ViewAnimationEffect::None}});
  EXPECT_TRUE(animation.isAnimating());
  EXPECT_NEAR(frameOf(views->other).y, 100, 10);
  clock->advance(1);
  EXPECT_EQ(frameOf(views->other).y, 200);
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"shouldStart", "didEnd"}));
}

TEST_F(ViewAnimationTest, AViewDestroyedWhileItMovesIsLeftAlone) {
  auto* doomed = Gtk::manage(new Gtk::DrawingArea);
  views->fixed.put(*doomed, 0, 0);
  ViewAnimation animation({{doomed, CellRect{0, 0, 10, 10}, CellRect{100, 0, 10, 10}, ViewAnimationEffect::FadeOut},
                           {&views->view, CellRect{0, 0, 10, 10}, CellRect{50, 0, 10, 10}, ViewAnimationEffect::None}});
  animation.setDuration(1);
  animation.startAnimation();
  clock->advance(0.3);
  views->fixed.remove(*doomed);  // the last reference goes
  clock->advance(1);
  EXPECT_FALSE(animation.isAnimating());
  EXPECT_EQ(frameOf(views->view).x, 50);
}

TEST_F(ViewAnimationTest, AnEndedAnimationMayBeStartedAgainFromItsDelegate) {
  RecordingDelegate delegate;
  int runs = 0;
  ViewAnimation animation({{&views->view, CellRect{0, 0, 10, 10}, CellRect{10, 0, 10, 10}, ViewAnimationEffect::None}});
  delegate.onEnd = [&](ViewAnimation* a) {
    if (++runs < 2) a->startAnimation();
  };
  animation.setDuration(0.1);
  animation.setDelegate(&delegate);
  animation.startAnimation();
  clock->advance(0.5);
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(animation.isAnimating());
}

// ---- The small views ----

TEST(SimpleImageView, ScaledFillsTheViewElseTheImageSitsBottomLeftAndIsClipped) {
  ASSERT_TRUE(testsupport::initGtk());
  auto red = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 40, 40);
  red->fill(0xff0000ff);
  platform::ui::SimpleImageView view;
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 30, 60);
  auto alphaAt = [&](int x, int y) {
    surface->flush();
    return surface->get_data()[y * surface->get_stride() + x * 4 + 3];
  };
  auto draw = [&] {
    auto cr = Cairo::Context::create(surface);
    cr->set_operator(Cairo::OPERATOR_CLEAR);
    cr->paint();
    cr->set_operator(Cairo::OPERATOR_OVER);
    view.drawImage(cr, 30, 60);
  };
  draw();  // no image: nothing
  EXPECT_EQ(alphaAt(15, 30), 0);
  view.setImage(red);
  draw();
  EXPECT_EQ(alphaAt(0, 19), 0);    // above the image
  EXPECT_EQ(alphaAt(29, 20), 255);  // the image's top row, clipped at the right edge
  EXPECT_EQ(alphaAt(0, 59), 255);
  view.setDrawScaled(true);
  draw();
  EXPECT_EQ(alphaAt(0, 0), 255);
  EXPECT_EQ(alphaAt(29, 59), 255);
}

class SmallViewsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testsupport::initGtk()); }
  static platform::ui::StyledText text(const std::string& s) { return {s, Pango::AttrList()}; }
};

TEST_F(SmallViewsTest, TheHoverTextShowsOnlyInAnActiveWindowWhileSensitive) {
  Gtk::Window window;
  platform::ui::CLHoverTextField field;
  window.add(field);
  window.set_focus_on_map(false);
  window.show_all();
  field.setDefaultAttributedStringValue(text("plain"));
  field.setHoverAttributedStringValue(text("hover"));
  EXPECT_EQ(field.shownText(), "plain");

  // Not while the window is inactive.
  ASSERT_FALSE(window.is_active());
  field.mouseEntered();
  EXPECT_EQ(field.shownText(), "plain");

  window.present();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return window.is_active(); }));
  field.mouseEntered();
  EXPECT_EQ(field.shownText(), "hover");
  field.mouseExited();
  EXPECT_EQ(field.shownText(), "plain");
  field.set_sensitive(false);
  field.mouseEntered();
  EXPECT_EQ(field.shownText(), "plain");
  field.set_sensitive(true);
  // Without a default text the hover text stays after the pointer leaves.
  field.clearAttributes();
  field.setHoverAttributedStringValue(text("hover"));
  field.mouseEntered();
  field.mouseExited();
  EXPECT_EQ(field.shownText(), "hover");
}

TEST_F(SmallViewsTest, ThePointingCursorFollowsTheButtonsSensitivityAtOnce) {
  Gtk::Window window;
  platform::ui::CLPointingButton button("Go");
  window.add(button);
  window.show_all();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return button.eventWindow() != nullptr; }));
  EXPECT_TRUE(button.showsPointingCursor());
  button.set_sensitive(false);
  EXPECT_FALSE(button.showsPointingCursor());
  button.set_sensitive(true);
  EXPECT_TRUE(button.showsPointingCursor());
}

TEST_F(SmallViewsTest, AnInsensitiveContentDoesNotScrollUntilItIsSensitiveAgain) {
  Gtk::Window window;
  window.set_default_size(100, 100);
  platform::ui::CLConstrainedClipView clip;
  Gtk::DrawingArea content;
  content.set_size_request(400, 400);
  clip.add(content);
  window.add(clip);
  window.show_all();
  testsupport::drainMainLoop();
  auto v = clip.get_vadjustment();
  ASSERT_GT(v->get_upper(), 200);

  v->set_value(50);
  EXPECT_EQ(v->get_value(), 50);
  content.set_sensitive(false);
  EXPECT_TRUE(clip.refusesScroll());
  EXPECT_EQ(clip.constrainScrollPoint(0, 120), (std::pair<double, double>{0, 50}));
  v->set_value(120);
  EXPECT_EQ(v->get_value(), 50);

  content.set_sensitive(true);
  EXPECT_FALSE(clip.refusesScroll());
  EXPECT_EQ(clip.constrainScrollPoint(0, 120), (std::pair<double, double>{0, 120}));
  v->set_value(120);
  EXPECT_EQ(v->get_value(), 120);
}

}  // namespace
