// The sidebar's row cell: icon by state, the indented name's arrow, the count
// badge and its corner place, drawn with stand-in images; and the sidebar
// artwork in the bundle.
#include "shell/CLImageAndTextCell.h"

#include <gtest/gtest.h>

#include "library/CLCellImages.h"
#include "tests/support/CairoCanvas.h"

namespace {

using platform::ui::CellRect;
using platform::ui::CellSize;
using testsupport::CairoCanvas;
using testsupport::Rgba;
using testsupport::solidImage;

const Rgba kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 200, 0, 255}, kBlue{0, 0, 255, 255},
    kYellow{255, 230, 0, 255}, kOrange{255, 150, 0, 255}, kCyan{0, 220, 220, 255}, kPurple{150, 0, 200, 255},
    kGrey{120, 120, 120, 255};

CLImageAndTextCell::Images standIns() {
  return {solidImage(18, 15, kYellow), solidImage(18, 15, kOrange), solidImage(26, 15, kCyan),
          solidImage(26, 15, kPurple), solidImage(6, 8, kGrey)};
}

CLImageAndTextCell standInCell(const std::string& title = "Games") {
  CLImageAndTextCell cell(title);
  cell.setImages(standIns());
  cell.setTextAttributes({{10, false}, platform::ui::CellColor{0, 0, 0, 1}, PANGO_ALIGN_LEFT});
  cell.setMultiImage(solidImage(10, 10, kRed), solidImage(10, 10, kGreen), solidImage(10, 10, kBlue));
  return cell;
}

TEST(CLImageAndTextCellTest, BadgeGeometryAndText) {
  const CellRect frame{0, 20, 200, 40};
  EXPECT_EQ(CLImageAndTextCellGeometry::badge(frame, {18, 15}, false), (CellRect{174, 32, 18, 15}));
  EXPECT_EQ(CLImageAndTextCellGeometry::badge(frame, {18, 15}, true), (CellRect{180, 14, 18, 15}));
  EXPECT_EQ(CLImageAndTextCellGeometry::badge(frame, {26, 15}, false), (CellRect{166, 32, 26, 15}));
  EXPECT_EQ(CLImageAndTextCellGeometry::badgeText({30, 33, 40, 13}, {174, 32, 18, 15}, false),
            (CellRect{174, 33, 18, 13}));
  EXPECT_EQ(CLImageAndTextCellGeometry::badgeText({30, 33, 40, 13}, {180, 14, 18, 15}, true),
            (CellRect{180, 15, 18, 13}));
  struct Case {
    uint32_t value;
    const char* text;
    bool wide;
  } cases[] = {{1, "1", false}, {9, "9", false}, {10, "10", true}, {99, "99", true},
               {100, "99", true}, {250, "99", true}, {4000000000u, "99", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CLImageAndTextCellGeometry::badgeString(c.value), c.text);
    EXPECT_EQ(CLImageAndTextCellGeometry::usesDoubleBadge(c.value), c.wide);
  }
  EXPECT_EQ(CLImageAndTextCellGeometry::centred(frame, 7, {6, 9}), (CellRect{7, 35, 6, 9}));
  EXPECT_EQ(CLImageAndTextCellGeometry::titleFrame(frame, true), (CellRect{10, 20, 190, 40}));
  EXPECT_EQ(CLImageAndTextCellGeometry::titleFrame(frame, false), frame);
}

TEST(CLImageAndTextCellTest, IconArrowAndBadgeByState) {
  const CellRect frame{0, 20, 200, 40};
  struct Case {
    const char* name;
    uint32_t badge;
    bool corner, highlighted, enabled, indent;
    Rgba icon;
    CellRect badgeRect;
    Rgba badgeColour;
  } cases[] = {
      {"no badge", 0, false, false, true, false, kRed, {}, kWhite},
      {"nine", 9, false, false, true, false, kRed, {174, 32, 18, 15}, kYellow},
      {"ten, highlighted", 10, false, true, true, false, kGreen, {166, 32, 26, 15}, kPurple},
      {"a hundred in the corner", 100, true, false, true, true, kRed, {172, 14, 26, 15}, kCyan},
      {"disabled and highlighted", 3, false, true, false, false, kBlue, {174, 32, 18, 15}, kOrange},
  };
  auto dark = [](Rgba p) { return p.r < 90 && p.g < 90 && p.b < 90; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLImageAndTextCell cell = standInCell();
    cell.setImageHorizontalIndentInPixels(5);
    cell.setOffset({30, 0});  // the title clear of icon and arrow
    cell.setBadgeValue(c.badge);
    cell.setDrawBadgeInCorner(c.corner);
    cell.setIndentText(c.indent);
    cell.setEnabled(c.enabled);
    CairoCanvas canvas(220, 70);
    cell.drawWithFrame(canvas.cr(), frame, {c.highlighted, false});
    // The icon at x + 5, centred: (5, 35, 10, 10).
    EXPECT_EQ(canvas.pixel(5, 35), c.icon);
    EXPECT_EQ(canvas.pixel(14, 44), c.icon);
    EXPECT_NE(canvas.pixel(4, 35), c.icon);
    // The arrow at x + 12, centred: (12, 36, 6, 8), only for indented names.
    EXPECT_EQ(canvas.pixel(12, 36) == kGrey, c.indent);
    EXPECT_EQ(canvas.pixel(17, 43) == kGrey, c.indent);
    if (c.badgeRect.isEmpty()) {
      EXPECT_EQ(canvas.count(150, 0, 70, 70, [](Rgba p) { return p != kWhite; }), 0);
      continue;
    }
    const int bx = static_cast<int>(c.badgeRect.x), by = static_cast<int>(c.badgeRect.y);
    const int bw = static_cast<int>(c.badgeRect.width);
    EXPECT_EQ(canvas.pixel(bx, by), c.badgeColour);
    EXPECT_EQ(canvas.pixel(bx + bw - 1, by + 14), c.badgeColour);
    EXPECT_NE(canvas.pixel(bx - 1, by + 7), c.badgeColour);
    // The count in the title's colour, inside the badge.
    EXPECT_GT(canvas.count(bx, by, bw, 15, dark), 3);
    EXPECT_EQ(canvas.count(bx + bw, 0, 220 - bx - bw, 70, dark), 0);
  }
}

TEST(CLImageAndTextCellTest, TheTextStaysWhereItIsWithOrWithoutAnIcon) {
  auto draw = [](bool withIcon) {
    auto canvas = std::make_unique<CairoCanvas>(200, 40);
    CLImageAndTextCell cell = standInCell();
    if (!withIcon) cell.setMultiImage(nullptr, nullptr, nullptr);
    cell.setOffset({30, 0});
    cell.drawWithFrame(canvas->cr(), {0, 0, 200, 40}, {});
    return canvas;
  };
  auto with = draw(true), without = draw(false);
  EXPECT_EQ(with->pixel(8, 20), kRed);
  EXPECT_EQ(without->pixel(8, 20), kWhite);
  int dark = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 20; x < 200; ++x) {
      ASSERT_EQ(with->pixel(x, y), without->pixel(x, y)) << x << "," << y;
      dark += with->pixel(x, y).r < 90;
    }
  EXPECT_GT(dark, 10);

  // An indented name starts 10 points further right.
  auto first = [](const CairoCanvas& canvas) {
    for (int x = 20; x < 200; ++x)
      if (canvas.count(x, 0, 1, 40, [](Rgba p) { return p.r < 90; }) > 0) return x;
    return -1;
  };
  CLImageAndTextCell indented = standInCell();
  indented.setOffset({30, 0});
  indented.setIndentText(true);
  CairoCanvas canvas(200, 40);
  indented.drawWithFrame(canvas.cr(), {0, 0, 200, 40}, {});
  EXPECT_EQ(first(canvas), first(*with) + 10);
}

TEST(CLImageAndTextCellTest, NamesAreCutShortAtTheTailAndCopiesKeepTheirImages) {
  auto original = std::make_unique<CLImageAndTextCell>(standInCell("A category name far too long for its row"));
  EXPECT_TRUE(original->truncatesTail());
  CellRect title = original->titleRectForBounds({0, 0, 80, 40});
  EXPECT_LE(title.width, 76);
  EXPECT_LT(title.height, 20);  // one line, not wrapped
  CLImageAndTextCell copy = *original;
  original.reset();
  CairoCanvas canvas(100, 40);
  copy.drawWithFrame(canvas.cr(), {0, 0, 100, 40}, {});
  EXPECT_EQ(canvas.pixel(2, 18), kRed);
}

TEST(CLImageAndTextCellTest, TheSidebarArtworkIsInTheBundleAtItsSizes) {
  const CLImageAndTextCell::Images& images = CLImageAndTextCell::sharedImages();
  struct Case {
    const char* name;
    const platform::ui::PixbufRef& image;
    CellSize size;
  } cases[] = {{"sb_badge_single_0", images.badgeSingle, {18, 15}},
               {"sb_badge_single_1", images.badgeSingleHighlighted, {18, 15}},
               {"sb_badge_double_0", images.badgeDouble, {26, 15}},
               {"sb_badge_double_1", images.badgeDoubleHighlighted, {26, 15}},
               {"sb_arrow", images.arrow, {6, 8}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.image);
    EXPECT_EQ(c.image, CLCellImages::imageNamed(c.name));
    EXPECT_EQ(platform::ui::pixbufSize(c.image), c.size);
  }
}

}  // namespace
