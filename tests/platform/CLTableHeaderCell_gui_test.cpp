// The table header cell: where title, shadow and indicator go, and a few
// pixels of what it paints with a striped stand-in texture.
#include "platform/ui/CLTableHeaderCell.h"

#include <gtest/gtest.h>

#include "tests/support/CairoCanvas.h"

namespace {

using platform::ui::CellRect;
using testsupport::CairoCanvas;
using testsupport::Rgba;
using testsupport::solidImage;

const Rgba kRed{255, 0, 0, 255}, kWhite{255, 255, 255, 255};

TEST(CLTableHeaderCellTest, GeometryPutsTitleShadowAndIndicator) {
  platform::ui::TableHeaderGeometry g = platform::ui::tableHeaderGeometry({100, 0, 80, 17}, {-20, 0}, {30, 13}, true);
  EXPECT_EQ(g.title, (CellRect{103, 2, 30, 13}));
  EXPECT_EQ(g.titleShadow, (CellRect{104, 3, 30, 13}));
  EXPECT_EQ(g.indicator, (CellRect{160, 3, 11, 9}));
  EXPECT_TRUE(platform::ui::tableHeaderGeometry({0, 0, 80, 17}, {}, {30, 13}, false).indicator.isEmpty());
}

TEST(CLTableHeaderCellTest, TextureLinesUpAcrossCellsAndTitleAndIndicatorAreDrawn) {
  // Columns of two colours, so the texture's phase shows.
  GdkPixbuf* stripes = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 1);
  guchar* px = gdk_pixbuf_get_pixels(stripes);
  const guchar bytes[8] = {40, 40, 40, 255, 80, 80, 80, 255};
  std::copy(bytes, bytes + 8, px);
  platform::ui::PixbufRef texture = platform::ui::adoptPixbuf(stripes);
  platform::ui::PixbufRef indicator = solidImage(11, 9, kRed);
  const Rgba dark{40, 40, 40, 255}, light{80, 80, 80, 255};

  struct Case {
    const char* name;
    std::string title;
    bool indicator;
  } cases[] = {{"sorted column", "Title", true}, {"unsorted column", "Title", false}, {"empty title", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CairoCanvas canvas(200, 17);
    // The cell starts at x = 63 of a header whose origin is x = 0.
    const CellRect frame{63, 0, 80, 17};
    platform::ui::drawTableHeader(canvas.cr(), frame, {0, 0}, c.title, c.indicator ? indicator : nullptr, texture);
    EXPECT_EQ(canvas.pixel(63, 16), light);  // column 63 of the texture, not column 0 of the cell
    EXPECT_EQ(canvas.pixel(64, 16), dark);
    EXPECT_EQ(canvas.pixel(62, 8), kWhite);  // nothing outside the frame
    int white = canvas.count(66, 0, 60, 17, [](Rgba p) { return p.r > 200 && p.g > 200 && p.b > 200; });
    int black = canvas.count(66, 0, 60, 17, [](Rgba p) { return p.r < 20 && p.g < 20 && p.b < 20; });
    if (c.title.empty()) {
      EXPECT_EQ(white + black, 0);
    } else {
      EXPECT_GT(white, 5);
      EXPECT_GT(black, 5);
    }
    // The indicator at (frame right - 20, 3); none with an empty title.
    bool wantIndicator = c.indicator && !c.title.empty();
    EXPECT_EQ(canvas.pixel(63 + 80 - 20 + 5, 7) == kRed, wantIndicator);
  }
}

}  // namespace
