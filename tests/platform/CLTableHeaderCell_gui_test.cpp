// The table header cell: where title, shadow and indicator go, and a few
// pixels of what it paints with a striped stand-in texture.
#include "platform/ui/CLTableHeaderCell.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/CairoCanvas.h"

namespace {

using platform::ui::CellRect;
using testsupport::CairoCanvas;
using testsupport::Rgba;
using testsupport::solidImage;

const Rgba kRed{255, 0, 0, 255}, kWhite{255, 255, 255, 255};

TEST(CLTableHeaderCellTest, GeometryPutsTitleShadowAndIndicator) {
  struct Case {
    const char* name;
    CellRect frame;
    platform::ui::CellPoint origin;
    bool indicator, firstColumn;
    CellRect title, indicatorRect;
  } cases[] = {
      // y is measured from the header's origin, not from the frame.
      {"sorted column", {100, 0, 80, 17}, {-20, 0}, true, false, {103, 2, 30, 13}, {160, 3, 11, 9}},
      {"unsorted column", {0, 0, 80, 17}, {}, false, false, {3, 2, 30, 13}, {}},
      {"first column", {0, 0, 80, 17}, {}, false, true, {49, 2, 30, 13}, {}},
      {"first column, sorted", {0, 4, 80, 17}, {0, 4}, true, true, {49, 6, 30, 13}, {60, 7, 11, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ui::TableHeaderGeometry g =
        platform::ui::tableHeaderGeometry(c.frame, c.origin, {30, 13}, c.indicator, c.firstColumn);
    EXPECT_EQ(g.title, c.title);
    EXPECT_EQ(g.titleShadow, c.title.offsetBy(1, 1));
    EXPECT_EQ(g.indicator, c.indicatorRect);
    EXPECT_EQ(g.underlined, c.indicator);
  }
}

// The longest run of pixels in one row of the rectangle that pass the test.
template <class Test>
int longestRun(const CairoCanvas& canvas, int x0, int y0, int w, int h, Test test) {
  int longest = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0, run = 0; x < x0 + w; ++x) {
      run = test(canvas.pixel(x, y)) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  return longest;
}

TEST(CLTableHeaderCellTest, TheSortedColumnsTitleAndItsShadowAreUnderlined) {
  platform::ui::PixbufRef texture = solidImage(4, 17, {90, 90, 90, 255});
  // Lighter and darker than the texture: the lines are thin, so partly covered.
  auto white = [](Rgba p) { return p.r > 100; };
  auto black = [](Rgba p) { return p.r < 70; };
  for (bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    CairoCanvas canvas(200, 17);
    platform::ui::drawTableHeader(canvas.cr(), {0, 0, 200, 17}, {0, 0}, "Mmmmmm", sorted ? solidImage(11, 9, kRed) : nullptr,
                                  texture, false);
    // An underline is a long straight run; the letters alone make none.
    EXPECT_EQ(longestRun(canvas, 0, 0, 170, 17, white) > 25, sorted);
    EXPECT_EQ(longestRun(canvas, 0, 0, 170, 17, black) > 25, sorted);
  }
  // The first column's title starts 46 points further in.
  for (bool first : {false, true}) {
    CairoCanvas canvas(200, 17);
    platform::ui::drawTableHeader(canvas.cr(), {0, 0, 200, 17}, {0, 0}, "Mmmmmm", nullptr, texture, first);
    EXPECT_EQ(canvas.count(0, 0, 48, 17, [](Rgba p) { return p.r > 200; }) > 0, !first);
    EXPECT_GT(canvas.count(49, 0, 60, 17, [](Rgba p) { return p.r > 200; }), 5);
  }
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
    platform::ui::drawTableHeader(canvas.cr(), frame, {0, 0}, c.title, c.indicator ? indicator : nullptr, texture,
                                  false);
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
