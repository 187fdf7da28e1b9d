// The image cell: its geometry, and a few pixels of what it paints with solid
// stand-in images.
#include "platform/ui/CLImageCell.h"

#include <gtest/gtest.h>

#include "tests/support/CairoCanvas.h"

namespace {

using platform::ui::CellRect;
using platform::ui::CellSize;
using testsupport::CairoCanvas;
using testsupport::Rgba;
using testsupport::solidImage;

const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kWhite{255, 255, 255, 255};

TEST(CLImageCellTest, GeometryCentresImageAndMaskAndLetsTheBadgeOverhang) {
  struct Case {
    const char* name;
    CellRect frame;
    CellSize drawSize, image, mask, badge;
    CellRect wantImage, wantMask, wantBadge;
  } cases[] = {
      {"draw size",
       {0, 0, 60, 60},
       {50, 50},
       {80, 100},
       {50, 50},
       {20, 15},
       {5, 5, 50, 50},
       {5, 5, 50, 50},
       {37, 3, 20, 15}},
      {"offsets rounded down", {10, 20, 61, 57}, {50, 50}, {8, 8}, {}, {}, {15, 23, 50, 50}, {}, {}},
      {"zero side means own size", {0, 0, 60, 60}, {0, 40}, {30, 20}, {}, {}, {15, 20, 30, 20}, {}, {}},
      {"negative side too", {0, 0, 60, 60}, {-5, 40}, {30, 20}, {}, {}, {15, 20, 30, 20}, {}, {}},
      {"mask centred in the image", {0, 0, 60, 60}, {50, 50}, {}, {40, 41}, {}, {5, 5, 50, 50}, {10, 9, 40, 41}, {}},
      {"frame smaller than the image", {0, 0, 40, 40}, {50, 50}, {}, {}, {}, {-5, -5, 50, 50}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ui::ImageCellGeometry g = platform::ui::imageCellGeometry(c.frame, c.drawSize, c.image, c.mask, c.badge);
    EXPECT_EQ(g.image, c.wantImage);
    EXPECT_EQ(g.mask, c.wantMask);
    EXPECT_EQ(g.badge, c.wantBadge);
  }
}

TEST(CLImageCellTest, PaintsImageMaskAndBadgeAtHalfOpacityWhenDisabled) {
  platform::ui::CLImageCell cell;
  cell.setImage(solidImage(10, 10, kRed));
  cell.setImageDrawSize({20, 20});
  cell.setMask(solidImage(4, 4, kBlue));
  cell.setBadge(solidImage(3, 3, kGreen));
  const CellRect frame{0, 0, 40, 40};  // image at (10, 10, 20, 20), badge at (29, 8)

  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    CairoCanvas canvas(40, 40);
    cell.setEnabled(enabled);
    cell.drawWithFrame(canvas.cr(), frame, {});
    auto over = [&](Rgba c) { return enabled ? c : Rgba{(c.r + 255) / 2, (c.g + 255) / 2, (c.b + 255) / 2, 255}; };
    EXPECT_TRUE(canvas.pixel(12, 12).near(over(kRed))) << canvas.pixel(12, 12);  // scaled to the draw size
    EXPECT_TRUE(canvas.pixel(27, 27).near(over(kRed)));
    EXPECT_EQ(canvas.pixel(9, 20), kWhite);  // nothing outside the image
    // The mask over the image (each piece composited at the cell's opacity).
    Rgba mask = enabled ? kBlue : Rgba{128, 64, 191, 255};
    EXPECT_TRUE(canvas.pixel(20, 20).near(mask, 3)) << canvas.pixel(20, 20);
    // The badge overhangs the top-right corner by 2 points.
    EXPECT_TRUE(canvas.pixel(31, 9).near(over(kGreen))) << canvas.pixel(31, 9);
  }
}

TEST(CLImageCellTest, NoImageDrawsOnlyMaskAndBadge) {
  platform::ui::CLImageCell cell;
  cell.setImageDrawSize({20, 20});
  cell.setMask(solidImage(4, 4, kBlue));
  CairoCanvas canvas(40, 40);
  cell.drawWithFrame(canvas.cr(), {0, 0, 40, 40}, {});
  EXPECT_EQ(canvas.pixel(12, 12), kWhite);
  EXPECT_EQ(canvas.pixel(20, 20), kBlue);

  // Removing the mask draws nothing at all.
  cell.setMask(nullptr);
  CairoCanvas empty(40, 40);
  cell.drawWithFrame(empty.cr(), {0, 0, 40, 40}, {});
  EXPECT_EQ(empty.count([](Rgba c) { return c != kWhite; }), 0);
}

}  // namespace
