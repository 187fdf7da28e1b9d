// The list cells and views that draw without a window: centred and shadowed
// text, the last-played date, the progress bar, the row grid, the pop-up's hit
// test, the yes/no transformer, and the artwork they draw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/NSDateFormatterMorvalen.h"
#include "library/CLBOOLPropertyTransformer.h"
#include "library/CLCellImages.h"
#include "library/CLCenteredTextFieldCell.h"
#include "library/CLDefaultTableView.h"
#include "library/CLLastPlayedTextFieldCell.h"
#include "library/CLProgressCell.h"
#include "library/CLShadowedTextFieldCell.h"
#include "library/CLStatusPopUpButtonCell.h"
#include "library/CLTexturedView.h"
#include "tests/support/CairoCanvas.h"

namespace {

using platform::ui::CellColor;
using platform::ui::CellRect;
using platform::ui::CellSize;
using testsupport::CairoCanvas;
using testsupport::Rgba;
using testsupport::solidImage;

const Rgba kWhite{255, 255, 255, 255};

TEST(CLCenteredTextFieldCellTest, CentredTitleRectangle) {
  struct Case {
    const char* name;
    CellRect bounds;
    CellSize text;
    platform::ui::CellPoint offset;
    CellRect want;
  } cases[] = {
      {"taller than the text: centred", {0, 10, 100, 40}, {50, 14}, {}, {2, 23, 50, 14}},
      {"shorter than the text: the standard rectangle", {0, 10, 100, 10}, {50, 14}, {}, {2, 10, 50, 10}},
      {"as tall as the text", {0, 0, 100, 14}, {50, 14}, {}, {2, 0, 50, 14}},
      {"no wider than the standard rectangle", {0, 0, 100, 40}, {120, 14}, {}, {2, 13, 96, 14}},
      {"moved by the offset", {0, 0, 100, 40}, {50, 14}, {3, -2}, {5, 11, 50, 14}},
      {"no text", {0, 0, 100, 40}, {0, 0}, {}, {2, 20, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(centeredTitleRect(c.bounds, standardTitleRect(c.bounds), c.text, c.offset), c.want);
  }
}

TEST(CLCenteredTextFieldCellTest, MeasuredTitleIsCentredOrKeepsTheStandardRectangle) {
  CLCenteredTextFieldCell cell("Puzzle Quest\nThe download has failed. Select Retry to try again.");
  cell.setTextAttributes({{11, false}, CellColor{0, 0, 0, 1}, PANGO_ALIGN_LEFT});
  // Wide and tall: two lines in the middle.
  CellRect tall = cell.titleRectForBounds({0, 0, 600, 100});
  EXPECT_GT(tall.height, 20);
  EXPECT_LT(tall.height, 40);
  EXPECT_NEAR(tall.y + tall.height / 2, 50, 0.5);
  EXPECT_LT(tall.width, 596);
  // Too short for one line: the standard rectangle's height and place.
  CellRect low = cell.titleRectForBounds({0, 5, 600, 8});
  EXPECT_EQ(low.y, 5);
  EXPECT_EQ(low.height, 8);
  // Narrow: the text wraps, and the last visible line is cut short, never
  // taller than the cell.
  CellRect narrow = cell.titleRectForBounds({0, 0, 80, 30});
  EXPECT_LE(narrow.height, 30);
  EXPECT_LE(narrow.width, 76);
}

class ColourProbe : public CLCenteredTextFieldCell {
 public:
  using CLCenteredTextFieldCell::titleColor;
};

TEST(CLCenteredTextFieldCellTest, WhiteOnlyOnADarkSelectionUnlessToldToIgnoreTheStyle) {
  const CellColor grey = CellColor::fromBytes(70, 83, 98), white{1, 1, 1, 1};
  struct Case {
    bool highlighted, dark, ignores, enabled;
    CellColor want;
  } cases[] = {
      {false, false, false, true, grey}, {false, true, true, true, grey},
      {true, false, false, true, grey},  {true, true, false, true, white},
      {true, false, true, true, white},  {false, false, false, false, grey.withAlpha(0.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.highlighted << c.dark << c.ignores << c.enabled);
    ColourProbe cell;
    cell.setTextAttributes({{11, false}, grey, PANGO_ALIGN_LEFT});
    cell.setHighlightIgnoresBackgroundStyle(c.ignores);
    cell.setEnabled(c.enabled);
    EXPECT_EQ(cell.titleColor({c.highlighted, c.dark}), c.want);
  }
}

TEST(CLShadowedTextFieldCellTest, ShadowOnlyWithAColourAndAnOffset) {
  auto reddish = [](Rgba p) { return p.r > 150 && p.g < 120 && p.b < 120; };
  struct Case {
    const char* name;
    std::optional<CellColor> colour;
    platform::ui::CellPoint offset;
    bool shadow;
  } cases[] = {{"colour and offset", CellColor{1, 0, 0, 1}, {1, 1}, true},
               {"offset (0, 0)", CellColor{1, 0, 0, 1}, {0, 0}, false},
               {"no colour", std::nullopt, {1, 1}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLShadowedTextFieldCell cell("Shadowed");
    cell.setTextAttributes({{13, true}, CellColor{0, 0, 0, 1}, PANGO_ALIGN_LEFT});
    cell.setShadowColor(c.colour);
    cell.setShadowOffset(c.offset);
    CairoCanvas canvas(120, 30);
    cell.drawWithFrame(canvas.cr(), {0, 0, 120, 30}, {});
    EXPECT_EQ(canvas.count(reddish) > 0, c.shadow);
    EXPECT_GT(canvas.count([](Rgba p) { return p.r < 60 && p.g < 60 && p.b < 60; }), 10);  // the title
  }
}

TEST(CLLastPlayedTextFieldCellTest, DatesInTheMediumStyleTextsAsTheyAre) {
  CLLastPlayedTextFieldCell cell;
  platform::Date date{1300000000};
  cell.setObjectValue(platform::Value(date));
  EXPECT_EQ(cell.stringValue(), NSDateFormatterMorvalen::sharedLastPlayedDateFormatter().stringFromDate(date));
  EXPECT_FALSE(cell.stringValue().empty());
  cell.setObjectValue(platform::Value("Mar 13, 2011"));
  EXPECT_EQ(cell.stringValue(), "Mar 13, 2011");
  cell.setObjectValue(platform::Value());
  EXPECT_EQ(cell.stringValue(), "");
}

TEST(CLProgressCellTest, BarGeometry) {
  const CellRect bar{10, 20, 100, 10};
  struct Case {
    const char* name;
    double fraction;
    bool hasQueued;
    bool queued, fill;
    int fillWidth;
  } cases[] = {
      {"nothing yet: the waiting track", 0, true, true, false, 0},
      {"nothing yet without a waiting track", 0, false, false, false, 0},
      {"0.001: both caps, no middle", 0.001, true, false, true, 0},
      {"0.02", 0.02, true, false, true, 2},
      {"0.5", 0.5, true, false, true, 45},
      {"0.995 fills the bar", 0.995, true, false, true, 90},
      {"1.0 fills bw - 10", 1.0, true, false, true, 90},
      {"above 1", 1.7, true, false, true, 90},
      {"negative counts as nothing", -0.4, true, true, false, 0},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), true, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLProgressBarGeometry g = progressBarGeometry(bar, c.fraction, c.hasQueued);
    EXPECT_EQ(g.track, bar);
    EXPECT_EQ(g.queued, c.queued);
    EXPECT_EQ(g.fill, c.fill);
    EXPECT_EQ(g.fillWidth, c.fillWidth);
    if (c.fill) {
      EXPECT_EQ(g.left, (CellRect{11, 20, 4, 10}));
      EXPECT_EQ(g.middle, c.fillWidth ? (CellRect{15, 20, static_cast<double>(c.fillWidth), 10}) : CellRect{});
      EXPECT_EQ(g.right, (CellRect{15.0 + c.fillWidth, 20, 4, 10}));
    }
  }
  // The bar is centred vertically in its frame, rounded down.
  EXPECT_EQ(progressBarRect({5, 0, 200, 31}, {100, 10}), (CellRect{5, 10, 100, 10}));
}

TEST(CLProgressCellTest, PaintsTrackFillAndText) {
  const Rgba track{180, 180, 180, 255}, queued{230, 230, 0, 255}, left{255, 0, 0, 255}, mid{0, 200, 0, 255},
      right{0, 0, 255, 255};
  CLProgressBarImages images{solidImage(100, 10, track), solidImage(100, 10, queued), solidImage(4, 10, left),
                             solidImage(1, 10, mid), solidImage(4, 10, right)};
  const CellRect bar{0, 5, 100, 10};
  {
    CairoCanvas canvas(120, 40);
    drawProgressBar(canvas.cr(), bar, 0, images);
    EXPECT_EQ(canvas.pixel(50, 10), queued);
  }
  {
    CairoCanvas canvas(120, 40);
    drawProgressBar(canvas.cr(), bar, 0.5, images);
    EXPECT_EQ(canvas.pixel(0, 10), track);
    EXPECT_EQ(canvas.pixel(2, 10), left);
    EXPECT_EQ(canvas.pixel(30, 10), mid);  // the middle is stretched over 45 points
    EXPECT_EQ(canvas.pixel(49, 10), mid);
    EXPECT_EQ(canvas.pixel(51, 10), right);
    EXPECT_EQ(canvas.pixel(70, 10), track);
    // The text goes under the bar, clipped to the frame's width.
    drawProgressText(canvas.cr(), bar, 30, "12.5 of 100 MB - 3 minutes remaining",
                     CLProgressCell::defaultTextAttributes());
    EXPECT_GT(canvas.count(0, 16, 30, 24, [](Rgba p) { return p.r < 200; }), 5);
    EXPECT_EQ(canvas.count(31, 16, 89, 24, [](Rgba p) { return p != kWhite; }), 0);
  }
}

TEST(CLProgressCellTest, PercentCompleteStaysWithinZeroAndOne) {
  CLProgressCell cell;
  for (auto [given, kept] :
       {std::pair{0.25, 0.25}, {-0.3, 0.0}, {1.5, 1.0}, {1.0, 1.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0}}) {
    cell.setPercentComplete(given);
    EXPECT_EQ(cell.percentComplete(), kept) << given;
  }
  // The bundle's track, waiting track and fill pieces.
  const CLProgressBarImages& images = CLProgressCell::defaultImages();
  for (const platform::ui::PixbufRef* p : {&images.track, &images.queued, &images.left, &images.middle, &images.right})
    EXPECT_TRUE(*p);
  CairoCanvas canvas(200, 30);
  cell.setPercentComplete(0.5);
  cell.drawWithFrame(canvas.cr(), {0, 0, 200, 30}, {});
  EXPECT_GT(canvas.count([](Rgba p) { return p.b > p.r + 60; }), 100);  // the blue fill
}

TEST(CLDefaultTableViewTest, GridLinesForAClipRectangle) {
  const CellRect visible{0, 0, 300, 200};
  struct Case {
    const char* name;
    CellRect clip;
    std::vector<std::pair<double, long>> lines;  // y and row
    double x, width;
  } cases[] = {
      {"from the top", {0, 0, 300, 40}, {{17, 0}, {35, 1}}, 0, 300},
      {"clip inside rows", {10, 20, 50, 40}, {{35, 1}, {53, 2}}, 10, 50},
      {"clip on a line", {0, 17, 100, 1}, {{17, 0}}, 0, 100},
      {"clip in a gap-free band", {0, 18, 100, 17}, {}, 0, 0},
      {"far below the rows", {0, 900, 300, 20}, {{917, 50}}, 0, 300},
      {"empty clip", {0, 0, 0, 0}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CLGridLine> got = rowGridLines(c.clip, visible, 17, 1);
    ASSERT_EQ(got.size(), c.lines.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].rect, (CellRect{c.x, c.lines[i].first, c.width, 1}));
      EXPECT_EQ(got[i].row, c.lines[i].second);
    }
  }
}

TEST(CLStatusPopUpButtonCellTest, OnlyTheImageReacts) {
  const CellRect image{4, 3, 16, 16};
  EXPECT_EQ(statusPopUpHitTest(image, 10, 10), 7);
  EXPECT_EQ(statusPopUpHitTest(image, 4, 3), 7);
  EXPECT_EQ(statusPopUpHitTest(image, 20, 10), 0);
  EXPECT_EQ(statusPopUpHitTest(image, 2, 10), 0);
  EXPECT_EQ(statusPopUpHitTest({}, 0, 0), 0);
}

TEST(CLBOOLPropertyTransformerTest, OneAndZeroBothWays) {
  using namespace CLBOOLPropertyTransformer;
  struct Forward {
    platform::Value value;
    const char* want;
  } forward[] = {{true, "1"}, {false, "0"}, {platform::Value(), "0"}, {1, "1"}, {0, "0"}, {"YES", "1"}, {"no", "0"}};
  for (const Forward& c : forward) {
    SCOPED_TRACE(c.value.description());
    EXPECT_EQ(transformedValue(c.value), c.want);
  }
  struct Reverse {
    platform::Value value;
    bool want;
  } reverse[] = {{"1", true}, {"0", false}, {"yes", false}, {platform::Value(), false}, {1, false}, {" 1", false}};
  for (const Reverse& c : reverse) {
    SCOPED_TRACE(c.value.description());
    platform::Value got = reverseTransformedValue(c.value);
    EXPECT_TRUE(got.isBool());
    EXPECT_EQ(got.toBool(), c.want);
  }
  EXPECT_TRUE(kAllowsReverseTransformation);
}

TEST(CLTexturedViewTest, TilesFromTheTopLeftCorner) {
  GdkPixbuf* stripes = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 3, 1);
  guchar* px = gdk_pixbuf_get_pixels(stripes);
  const guchar bytes[12] = {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255};
  std::copy(bytes, bytes + 12, px);
  CairoCanvas canvas(10, 4);
  CLTexturedView::drawTexture(canvas.cr(), platform::ui::adoptPixbuf(stripes), 7, 2);
  EXPECT_EQ(canvas.pixel(0, 0), (Rgba{10, 10, 10, 255}));
  EXPECT_EQ(canvas.pixel(4, 1), (Rgba{20, 20, 20, 255}));
  EXPECT_EQ(canvas.pixel(6, 0), (Rgba{10, 10, 10, 255}));
  EXPECT_EQ(canvas.pixel(7, 0), kWhite);
  EXPECT_EQ(canvas.pixel(0, 2), kWhite);
}

TEST(CLListCellsArtworkTest, ImagesTheCellsNameAreInTheBundleAtTheirSizes) {
  struct Case {
    const char* name;
    CellSize size;
  } cases[] = {{"tbl_icon_mask", {50, 50}},
               {"tbl_cloud_badge", {20, 15}},
               {"tbl_sort_ascending", {11, 9}},
               {"tbl_sort_descending", {11, 9}},
               {"tbl_header_texture", {8, 17}},
               {"tbl_progress_back", {150, 10}},
               {"tbl_progress_back_queued", {150, 10}},
               {"tbl_progress_left", {4, 10}},
               {"tbl_progress_mid", {1, 10}},
               {"tbl_progress_right", {4, 10}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ui::PixbufRef image = CLCellImages::imageNamed(c.name);
    ASSERT_TRUE(image);
    EXPECT_EQ(platform::ui::pixbufSize(image), c.size);
  }
}

}  // namespace
