// The main window's rules that need no display: touchpad navigation, where the
// window goes at a first launch, where sheets drop, which engines get the
// client's scroll bars, and the built-in link whitelist.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/StoreSettings.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLScroller.h"
#include "shell/CLUIController.h"

namespace {

using Nav = CLGestureNavigation;

TEST(GestureNavigationTest, SwipesNavigateOnlyTheWebPageView) {
  struct Case {
    int view;
    double deltaX;
    Nav expected;
  } cases[] = {
      {0, 1, Nav::Back}, {0, 0.01, Nav::Back}, {0, -1, Nav::Forward}, {0, 0, Nav::None},
      {1, 1, Nav::None}, {7, -1, Nav::None},   {-1, 1, Nav::None},    {8, 1, Nav::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "view " << c.view << " delta " << c.deltaX);
    EXPECT_EQ(CLSwipeNavigation(c.view, c.deltaX), c.expected);
  }
}

TEST(GestureNavigationTest, TwoFingerScrollsAgainstTheCalibratedThreshold) {
  // A scroll of `units` in total: both fingers travelled units / 10 of the
  // pad's width, 0.2 navigates.
  struct Case {
    double units;
    Nav expected;
  } cases[] = {
      {0, Nav::None},    {0.99, Nav::None}, {-0.99, Nav::None}, {1.0, Nav::Forward},
      {-1.0, Nav::Back}, {4, Nav::Forward}, {-25, Nav::Back},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scroll " << c.units);
    EXPECT_EQ(CLTwoFingerNavigation(c.units), c.expected);
  }
  // The threshold in the pad's widths, as the rule states it.
  EXPECT_EQ(CLTwoFingerNavigation(kCLTwoFingerThreshold * kCLTouchpadScrollUnitsPerWidth / 2), Nav::Forward);
}

TEST(GestureNavigationTest, TwoFingerGesturesBeginOverTheWebPageWhenAllowed) {
  struct Case {
    int view;
    bool allowed;
    bool begins;
  } cases[] = {{0, true, true}, {0, false, false}, {1, true, false}, {-1, true, false}, {5, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "view " << c.view << " allowed " << c.allowed);
    EXPECT_EQ(CLTwoFingerGestureMayBegin(c.view, c.allowed), c.begins);
  }
}

TEST(MainWindowPlacementTest, FirstLaunchShrinksToTheWorkAreaOrCentres) {
  const Gdk::Rectangle workArea(0, 27, 1280, 773);  // a panel above, 1280 x 800 screen
  struct Case {
    int width, height;
    bool centred;
    int x, y, w, h;
  } cases[] = {
      {1100, 740, true, 0, 0, 0, 0},
      {1280, 773, true, 0, 0, 0, 0},
      {1400, 900, false, 0, 27, 1280, 773},
      // Only one side too large: the other keeps its size and the window
      // stands on the work area's bottom.
      {1400, 600, false, 0, 200, 1280, 600},
      {900, 1000, false, 0, 27, 900, 773},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    std::optional<Gdk::Rectangle> frame = CLFirstLaunchFrame(c.width, c.height, workArea);
    ASSERT_EQ(!frame, c.centred);
    if (!frame) continue;
    EXPECT_EQ(frame->get_x(), c.x);
    EXPECT_EQ(frame->get_y(), c.y);
    EXPECT_EQ(frame->get_width(), c.w);
    EXPECT_EQ(frame->get_height(), c.h);
  }
}

TEST(MainWindowPlacementTest, SheetsDropFromBelowTheTitleBar) {
  Gdk::Point at = CLSheetOrigin(Gdk::Rectangle(90, 110, 1100, 52), 400);
  EXPECT_EQ(at.get_x(), 90 + 350);
  EXPECT_EQ(at.get_y(), 162);
  // A sheet wider than the window still hangs centred under the bar.
  at = CLSheetOrigin(Gdk::Rectangle(0, 0, 300, 40), 500);
  EXPECT_EQ(at.get_x(), -100);
  EXPECT_EQ(at.get_y(), 40);
}

TEST(ScrollerTest, FromEngine531_22_7On) {
  struct Case {
    int major, minor, build;
    bool applies;
  } cases[] = {{531, 22, 7, true}, {531, 22, 6, false}, {531, 21, 99, false}, {530, 99, 99, false},
               {531, 23, 0, true}, {605, 1, 15, true},  {0, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.major << "." << c.minor << "." << c.build);
    EXPECT_EQ(CLScrollerAppliesToWebKitVersion(c.major, c.minor, c.build), c.applies);
  }
}

TEST(LinkWhiteListTest, EightBuiltInHostsAroundTheStoresDomain) {
  setenv("VARNHOLT_STORE_DOMAIN", "store.example", 1);
  std::vector<std::string> hosts = CLBuiltInLinkWhiteList();
  unsetenv("VARNHOLT_STORE_DOMAIN");
  ASSERT_EQ(hosts.size(), 8u);
  EXPECT_EQ(hosts[0], "store.example");
  EXPECT_EQ(hosts[1], "www.store.example");
  EXPECT_EQ(hosts[2], "beta.store.example");
  for (const std::string& host : hosts) EXPECT_FALSE(host.empty());
}

}  // namespace
