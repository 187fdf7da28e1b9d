// The sidebar's overall-progress cell: the progress cell's bar and text with
// the sidebar's dark track, no waiting track, and light text.
#include "library/CLGlobalProgressCell.h"

#include <gtest/gtest.h>

#include "library/CLCellImages.h"
#include "tests/support/CairoCanvas.h"

namespace {

using testsupport::CairoCanvas;
using testsupport::Rgba;

TEST(CLGlobalProgressCellTest, TheSidebarsTrackAndTextOverTheProgressCellsBar) {
  EXPECT_EQ(platform::ui::pixbufSize(CLCellImages::imageNamed("tbl_globalprogress_back")),
            (platform::ui::CellSize{180, 8}));
  const platform::ui::CellRect frame{0, 0, 170, 40};
  auto trackAt = [&](platform::ui::DrawnCell& cell) {
    CairoCanvas canvas(170, 40);
    cell.drawWithFrame(canvas.cr(), frame, {});
    return canvas.pixel(75, 20);
  };
  // Before anything has come the plain cell shows its waiting track; the
  // sidebar's keeps its own dark one.
  CLProgressCell plain;
  CLGlobalProgressCell global;
  const Rgba waiting = trackAt(plain);
  const Rgba dark = trackAt(global);
  EXPECT_GT(waiting.r, 150);
  EXPECT_LT(dark.r, 80);

  // Half done: the fill covers the left half of the dark track.
  global.setPercentComplete(0.5);
  global.setProgressInWords("2 downloads remaining...");
  CairoCanvas canvas(170, 40, {0, 0, 0, 255});
  global.drawWithFrame(canvas.cr(), frame, {});
  EXPECT_TRUE(canvas.pixel(120, 20).near(dark));
  EXPECT_NE(canvas.pixel(40, 20), dark);
  // The text under the bar, in the sidebar's light grey.
  const Rgba grey{202, 210, 215, 255};
  EXPECT_GT(canvas.count(0, 26, 170, 14, [&](Rgba p) { return p.near(grey, 12); }), 5);
  EXPECT_EQ(CLGlobalProgressCell::globalTextAttributes().font.size, 10);
}

}  // namespace
