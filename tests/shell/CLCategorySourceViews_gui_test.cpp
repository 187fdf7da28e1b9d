// The sidebar's widgets in a real window, their animations stepped on a manual
// clock: the child tables' swap both ways and cut short, the progress row in
// and out, the box-shot fly-in and its replacement, the fade-out's place and
// the child tables' highlight.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cmath>
#include <memory>

#include "core/CLBoxshotCache.h"
#include "platform/Timers.h"
#include "platform/ui/ViewAnimation.h"
#include "shell/CLCategorySource.h"
#include "shell/CLCategorySourceTables.h"
#include "shell/CLPreferences.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/shell/SidebarTestSupport.h"
#include "tests/support/CairoCanvas.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::Array;
using platform::Dictionary;
using platform::ui::CellRect;

using sidebartest::entry;

Array description() {
  return Array{
      Array{entry("Store", {{kCatIcon, "sb_store"}}), entry("Home", {{kCatView, "0"}}),
            entry("Deals", {{kCatView, "0"}})},
      Array{entry("My Games", {{kCatIcon, "sb_mygames"}, {kCatFlag, "1"}}), entry("My Games", {{kCatView, "1"}})},
      Array{entry("Help", {{kCatIcon, "sb_help"}}), entry("Preferences", {{kCatView, "8"}})}};
}

CellRect frameOf(Gtk::Widget& view) { return platform::ui::currentFrameOfView(view); }

class SidebarViewsTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    clock = std::make_shared<platform::ManualTimerSource>();
    platform::setTimerSource(clock);
    CLBoxshotCache::clear();
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(600, 500);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    place = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    place->set_size_request(200, -1);
    content->pack_start(*place, Gtk::PACK_SHRINK);
    content->pack_start(*Gtk::make_managed<Gtk::Label>("page"), Gtk::PACK_EXPAND_WIDGET);
    window->add(*content);
    content->show_all();
    source = CLCategorySource::create();
    tables = CLSidebarTables::create(*place, source, window.get());
    source->awakeFromNib();
    source->didUpdateData(description(), kCLMsgTypeSidebarDescription);
    window->show();
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
      return tables->scrollViewContainer().get_allocated_height() > 100 && tables->parentView().get_realized();
    }));
  }
  void TearDown() override {
    tables.reset();
    source.reset();
    window.reset();
    CLBoxshotCache::clear();
    platform::setTimerSource(nullptr);
    ShellTest::TearDown();
  }
  void chooseParent(int row) {
    source->parentTableView()->selectRow(row);
    source->onParentSelected();
  }
  double containerHeight() { return tables->scrollViewContainer().get_allocated_height(); }

  std::shared_ptr<platform::ManualTimerSource> clock;
  std::unique_ptr<Gtk::Window> window;
  Gtk::Box* place = nullptr;
  std::shared_ptr<CLCategorySource> source;
  std::shared_ptr<CLSidebarTables> tables;
};

TEST_F(SidebarViewsTest, TheChildTablesSlideBothWaysAndACutShortSwapSettles) {
  defaults().setBool(true, SidebarAnimations);
  Gtk::ScrolledWindow& first = tables->childScrollView(1);
  Gtk::ScrolledWindow& second = tables->childScrollView(2);
  const double h = containerHeight();

  ASSERT_EQ(source->selectedParentIndex(), 0u);

  // A parent below: both lists move up, the new one coming in from below.
  chooseParent(2);
  EXPECT_TRUE(second.get_visible());
  EXPECT_EQ(frameOf(second).y, h);
  clock->advance(0.1);
  EXPECT_GT(frameOf(second).y, 0);
  EXPECT_LT(frameOf(second).y, h);
  EXPECT_LT(frameOf(first).y, 0);
  clock->advance(0.2);
  EXPECT_FALSE(first.get_visible());
  EXPECT_EQ(frameOf(second).y, 0);
  EXPECT_EQ(second.get_opacity(), 1);

  // A parent above: both move down, the new one from above. A window resize
  // stops it half way; the new list is put in place, the old one hidden.
  chooseParent(0);
  EXPECT_EQ(frameOf(first).y, -h);
  clock->advance(0.1);
  EXPECT_LT(frameOf(first).y, 0);
  EXPECT_GT(frameOf(second).y, 0);
  source->stopAnimation();
  EXPECT_FALSE(second.get_visible());
  EXPECT_TRUE(first.get_visible());
  EXPECT_EQ(frameOf(first).y, 0);
  EXPECT_EQ(first.get_opacity(), 1);
  EXPECT_EQ(source->childTableOnScreen(), 1);

  // Animations off: the swap ends at once, through the animation.
  defaults().setBool(false, SidebarAnimations);
  chooseParent(1);
  EXPECT_FALSE(tables->isAnimating(CLSidebarAnimation::TableSwap));
  EXPECT_FALSE(first.get_visible());
  EXPECT_TRUE(second.get_visible());
  EXPECT_EQ(frameOf(second).y, 0);
  // Both tables fill the container again once the window has laid them out.
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return second.get_allocated_height() == static_cast<int>(h); }));
}

TEST_F(SidebarViewsTest, TheProgressRowRisesIntoTheBaseAndSinksOutOfSight) {
  Gtk::Widget& row = tables->globalProgressBackground();
  const double base = tables->sidebarBase().get_allocated_height();
  EXPECT_FALSE(row.get_visible());
  // It waits just below the base, wherever the window's layout puts the base's foot.
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return frameOf(row).y == base; }));

  source->showGlobalProgress(true);
  EXPECT_TRUE(row.get_visible());
  const double height = frameOf(row).height;
  clock->advance(0.3);
  EXPECT_EQ(frameOf(row).y, base - 6 - height);
  EXPECT_TRUE(row.get_visible());

  // Turned back half way, it slides out from the shown place.
  source->showGlobalProgress(false);
  EXPECT_EQ(frameOf(row).y, base - 6 - height);
  clock->advance(0.1);
  EXPECT_GT(frameOf(row).y, base - 6 - height);
  source->showGlobalProgress(true);
  EXPECT_EQ(frameOf(row).y, base);
  clock->advance(0.3);
  source->showGlobalProgress(false);
  clock->advance(0.3);
  EXPECT_FALSE(row.get_visible());
  EXPECT_EQ(frameOf(row).y, base);
}

TEST_F(SidebarViewsTest, ABoxShotFliesToMyGamesAndASecondOneTakesOverTheFlight) {
  CLSimpleImageViewAnimationDelegate& flying = tables->animatedBoxshotView();
  // No size until it flies (GTK holds a requested size of 0 to 1).
  EXPECT_LE(frameOf(flying).width, 1);
  EXPECT_FALSE(flying.get_visible());
  EXPECT_TRUE(flying.drawScaled());
  const std::optional<CellRect> myGames = tables->parentRowInFlyInLayer(1);
  ASSERT_TRUE(myGames);
  EXPECT_EQ(myGames->height, CLSidebarTables::kParentRowHeight);

  // No box shot is cached: the missing one flies from the pointer.
  source->animateBoxshotWithName(std::nullopt);
  EXPECT_EQ(source->myGamesBadgeValue(), 1u);
  ASSERT_TRUE(flying.get_visible());
  ASSERT_TRUE(flying.image());
  EXPECT_EQ(frameOf(flying).width, flying.image()->get_width());
  clock->advance(0.3);
  EXPECT_TRUE(flying.get_visible());

  // Another request on the way: the view keeps flying, to the same end.
  source->animateBoxshotWithName(std::string("none.png"));
  EXPECT_TRUE(flying.get_visible());
  EXPECT_EQ(source->myGamesBadgeValue(), 2u);
  clock->advance(0.6);
  EXPECT_FALSE(flying.get_visible());
  EXPECT_EQ(frameOf(flying), CLBoxshotEndFrame(*myGames));
  EXPECT_EQ(frameOf(flying).width, 10);
}

TEST_F(SidebarViewsTest, TheFadeOutSitsBelowTheLastParentAndTheHighlightCoversTheSelectedRow) {
  EXPECT_EQ(frameOf(tables->parentTableFadeOut()).y, 3 * CLSidebarTables::kParentRowHeight);
  Array storeOnly;
  storeOnly.push_back(description()[0]);
  source->didUpdateData(storeOnly, kCLMsgTypeSidebarDescription);
  EXPECT_EQ(frameOf(tables->parentTableFadeOut()).y, CLSidebarTables::kParentRowHeight);

  CLCategoryView& view = tables->childView(1);
  EXPECT_TRUE(view.highlightImage());
  const testsupport::Rgba red{255, 0, 0, 255}, white{255, 255, 255, 255};
  view.setHighlightImage(Glib::wrap(g_object_ref(testsupport::solidImage(4, 2, red).get()), false));
  testsupport::CairoCanvas canvas(60, 40);
  auto cr = Cairo::RefPtr<Cairo::Context>(new Cairo::Context(canvas.cr(), false));
  view.highlightSelectionInClipRect(cr, {0, 10, 50, 20});
  EXPECT_EQ(canvas.count(0, 10, 50, 20, [&](testsupport::Rgba p) { return p.near(red); }), 50 * 20);
  EXPECT_EQ(canvas.pixel(55, 20), white);
  EXPECT_EQ(canvas.pixel(25, 9), white);
  EXPECT_EQ(canvas.pixel(25, 30), white);
  // Without an image the selection shows nothing.
  view.setHighlightImage({});
  testsupport::CairoCanvas plain(60, 40);
  auto plainCr = Cairo::RefPtr<Cairo::Context>(new Cairo::Context(plain.cr(), false));
  view.highlightSelectionInClipRect(plainCr, {0, 10, 50, 20});
  EXPECT_EQ(plain.count([&](testsupport::Rgba p) { return p == white; }), 60 * 40);

  // The selected row's rectangle spans the table's width at the row's place,
  // below the taller header row, once the table has measured its rows.
  source->childTableView(source->childTableOnScreen())->selectRow(1);
  CLCategoryView& shown = tables->childView(source->childTableOnScreen());
  std::optional<CellRect> rect;
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
    rect = shown.get_realized() ? shown.selectedRowRect() : std::nullopt;
    return rect && rect->height == CLSidebarTables::kChildRowHeight && rect->y > 0;
  }));
  EXPECT_EQ(rect->width, shown.get_allocated_width());
  EXPECT_EQ(rect->y, std::floor(CLSidebarTables::kChildRowHeight * 1.5));
}

}  // namespace
