// The title-and-progress cell and the sidebar's overall progress cell: where
// title, bar and text go, with stand-in images, and the looks they take.
#include "library/CLTitleAndProgressCell.h"

#include <gtest/gtest.h>

#include "library/CLCellImages.h"
#include "library/CLGlobalProgressCell.h"
#include "tests/support/CairoCanvas.h"

namespace {

using platform::ui::CellRect;
using testsupport::CairoCanvas;
using testsupport::Rgba;
using testsupport::solidImage;

const Rgba kWhite{255, 255, 255, 255};

TEST(CLTitleAndProgressCellTest, TheBarSitsFourteenPointsBelowTheCentredTrack) {
  EXPECT_EQ(CLTitleAndProgressCell::barRect({5, 0, 300, 41}, {150, 10}), (CellRect{5, 29, 150, 10}));
  EXPECT_EQ(CLTitleAndProgressCell::barRect({0, 100, 300, 40}, {150, 10}), (CellRect{0, 129, 150, 10}));
}

TEST(CLTitleAndProgressCellTest, DrawsTitleBarAndTextWithTheListLook) {
  CLTitleAndProgressCell cell("Puzzle Quest");
  cell.setTextAttributes({{12, true}, platform::ui::CellColor{0, 0, 0, 1}, PANGO_ALIGN_LEFT});
  // The list look: the same track, waiting track and text as the progress column.
  EXPECT_EQ(cell.queuedImage(), CLProgressCell::defaultImages().queued);
  const CellRect frame{0, 0, 200, 60};
  const CellRect bar = CLTitleAndProgressCell::barRect(frame, {150, 10});  // (0, 39, 150, 10)
  auto blue = [](Rgba p) { return p.b > p.r + 60; };
  auto dark = [](Rgba p) { return p.r < 100 && p.g < 100 && p.b < 100; };
  struct Case {
    const char* name;
    double fraction;
    bool removeQueued;
    bool fill;
  } cases[] = {{"waiting", 0, false, false}, {"waiting without its track", 0, true, false}, {"half", 0.5, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLTitleAndProgressCell drawn = cell;  // a copy draws as the cell it came from
    if (c.removeQueued) drawn.setQueuedImage(nullptr);
    drawn.setPercentComplete(c.fraction);
    drawn.setProgressInWords("12 MB of 100 MB");
    CairoCanvas canvas(200, 80);
    drawn.drawWithFrame(canvas.cr(), frame, {});
    // The title in the middle of the frame, above the bar.
    EXPECT_GT(canvas.count(0, 20, 120, 15, dark), 10);
    // The track or the waiting track across the bar.
    EXPECT_NE(canvas.pixel(100, static_cast<int>(bar.y) + 5), kWhite);
    EXPECT_EQ(canvas.count(0, static_cast<int>(bar.y), 150, 10, blue) > 50, c.fill);
    // The text under the bar.
    EXPECT_GT(canvas.count(0, static_cast<int>(bar.maxY()), 150, 18, [](Rgba p) { return p.r < 200; }), 5);
  }
  // Drawn with the waiting track, and without it the normal track.
  const Rgba track{180, 180, 180, 255}, queued{230, 230, 0, 255};
  CLProgressBarFields fields{"", 0, CLProgressCell::defaultTextAttributes(), solidImage(100, 10, track),
                             solidImage(100, 10, queued)};
  CairoCanvas canvas(120, 20);
  fields.draw(canvas.cr(), {0, 0, 100, 10}, 120);
  EXPECT_EQ(canvas.pixel(50, 5), queued);
  fields.mQueued = nullptr;
  fields.draw(canvas.cr(), {0, 0, 100, 10}, 120);
  EXPECT_EQ(canvas.pixel(50, 5), track);
}

TEST(CLTitleAndProgressCellTest, AProgressTextWiderThanTheCellIsCut) {
  CLTitleAndProgressCell cell;
  cell.setProgressInWords("A very long progress text that runs past the cell's right edge");
  CairoCanvas canvas(200, 60);
  cell.drawWithFrame(canvas.cr(), {0, 0, 90, 40}, {});
  // The bar keeps its track's width; the text under it (from y 43) stops at
  // the cell's edge.
  EXPECT_GT(canvas.count(0, 40, 90, 20, [](Rgba p) { return p != kWhite; }), 5);
  EXPECT_EQ(canvas.count(90, 40, 110, 20, [](Rgba p) { return p != kWhite; }), 0);
}

TEST(CLGlobalProgressCellTest, TheSidebarsLook) {
  CLGlobalProgressCell cell;
  EXPECT_EQ(cell.textAttributes(),
            (platform::ui::CellTextAttributes{{10, false}, platform::ui::CellColor::fromBytes(202, 210, 215),
                                              PANGO_ALIGN_LEFT}));
  ASSERT_TRUE(cell.background());
  EXPECT_EQ(cell.background(), CLCellImages::imageNamed("tbl_globalprogress_back"));
  EXPECT_EQ(platform::ui::pixbufSize(cell.background()), (platform::ui::CellSize{180, 8}));
  EXPECT_FALSE(cell.queuedImage());
  // The looks are shared, not remade per cell.
  CLGlobalProgressCell other;
  EXPECT_EQ(other.background(), cell.background());

  // At 0 the global track itself shows (there is no waiting track); the base
  // draws the bar and the light text.
  CairoCanvas canvas(200, 40, {0, 0, 0, 255});
  cell.setProgressInWords("2 downloads");
  cell.drawWithFrame(canvas.cr(), {0, 0, 200, 24}, {});
  EXPECT_NE(canvas.pixel(90, 12), (Rgba{0, 0, 0, 255}));
  EXPECT_GT(canvas.count(0, 24, 100, 16, [](Rgba p) { return p.r > 150; }), 5);
}

}  // namespace
