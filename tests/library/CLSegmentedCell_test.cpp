// The status action cell: ring and segment geometry, hit testing, and what it
// paints with solid stand-ins for the status row's four images.
#include "library/CLSegmentedCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/CLGame.h"
#include "platform/Log.h"
#include "tests/support/CairoCanvas.h"

namespace {

using platform::ui::CellRect;
using testsupport::CairoCanvas;
using testsupport::Rgba;
using testsupport::solidImage;

TEST(CLSegmentedCellTest, RingRadiiLineWidthAndFade) {
  struct Case {
    double side, inner, outer, line;
  } cases[] = {{20, 5.4, 9.6, 1.6}, {40, 9.2, 15.2, 3.2}, {31.9, 0.27 * 31.9, 0.48 * 31.9, 0.08 * 31.9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    // The smaller side decides; the centre is in the middle of the height.
    CLProgressRing ring = progressRingGeometry({10, 20, c.side + 30, c.side}, 0);
    const double cx = 10 + c.side / 2, cy = 20 + c.side / 2;
    EXPECT_NEAR(ring.lineWidth, c.line, 1e-9);
    for (int i = 0; i < 12; ++i) {
      SCOPED_TRACE(i);
      const CLRingSpoke& s = ring.spokes[i];
      EXPECT_NEAR(std::hypot(s.from.x - cx, s.from.y - cy), c.inner, 1e-9);
      EXPECT_NEAR(std::hypot(s.to.x - cx, s.to.y - cy), c.outer, 1e-9);
      EXPECT_NEAR(s.alpha, 1 - 0.25 * std::sqrt(i), 1e-12);
    }
  }
}

TEST(CLSegmentedCellTest, RingHeadByPhase) {
  // Direction of the brightest spoke in y-down coordinates.
  struct Case {
    double phase;
    double dx, dy;
  } cases[] = {
      {0, 0, -1},                                           // straight up
      {0.5, 0, 1},                                          // straight down
      {1.0 / 12, std::sin(M_PI / 6), -std::cos(M_PI / 6)},  // one spoke clockwise
      {0.49 / 12, 0, -1},                                   // rounds to the nearest spoke
      {11.6 / 12, 0, -1},                                   // a whole turn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    CLProgressRing ring = progressRingGeometry({0, 0, 20, 20}, c.phase);
    const CLRingSpoke& head = ring.spokes[0];
    EXPECT_NEAR((head.to.x - 10) / 9.6, c.dx, 1e-9);
    EXPECT_NEAR((head.to.y - 10) / 9.6, c.dy, 1e-9);
    // The next spoke trails one step counter-clockwise.
    const CLRingSpoke& next = ring.spokes[1];
    double headAngle = std::atan2(head.to.y - 10, head.to.x - 10),
           nextAngle = std::atan2(next.to.y - 10, next.to.x - 10);
    EXPECT_NEAR(std::remainder(headAngle - nextAngle, 2 * M_PI), M_PI / 6, 1e-9);
  }
}

TEST(CLSegmentedCellTest, SegmentGeometry) {
  const CellRect frame{0, 0, 169, 30};
  CLSegmentedCellGeometry g = segmentedCellGeometry(frame, {149, 24}, {20, 24}, -1);
  EXPECT_EQ(g.segment0, (CellRect{0, 3, 149, 24}));
  EXPECT_EQ(g.label, (CellRect{31, 3, 116, 0}));
  EXPECT_EQ(g.segment1, (CellRect{149, 3, 20, 24}));
  EXPECT_EQ(g.ring, (CellRect{3, 4, 149, 21}));
  EXPECT_EQ(g.hotSpot, (CellRect{0, 3, 169, 24}));
  // Pressing segment 0 lowers the label by one point; y is rounded down.
  EXPECT_EQ(segmentedCellGeometry(frame, {149, 24}, {20, 24}, 0).label.y, 4);
  EXPECT_EQ(segmentedCellGeometry(frame, {149, 24}, {20, 24}, 1).label.y, 3);
  EXPECT_EQ(segmentedCellGeometry({5, 10, 169, 31}, {149, 24}, {20, 24}, -1).segment0.y, 13);
}

class NoteMenu : public CLSegmentedCellMenu {
 public:
  void popUp(const Glib::RefPtr<Gdk::Window>&, const CellRect& rect, const GdkEvent*) override { opened = rect; }
  CellRect opened;
};

const Rgba kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};
const Rgba kSeg0{200, 0, 0, 255}, kSeg0Pressed{100, 0, 0, 255}, kSeg1{0, 0, 200, 255}, kSeg1Pressed{0, 0, 100, 255};

class SegmentedCellPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    images_ = {{"s0", solidImage(149, 24, kSeg0)},
               {"s0p", solidImage(149, 24, kSeg0Pressed)},
               {"s1", solidImage(20, 24, kSeg1)},
               {"s1p", solidImage(20, 24, kSeg1Pressed)}};
    cell.setImageLoader([this](const std::string& name) {
      auto found = images_.find(name);
      return found == images_.end() ? platform::ui::PixbufRef() : found->second;
    });
    cell.setMenu(menu);
    cell.setAction("onActionStatusDefault:");
    cell.setStatusDict(row({"s0", "s0p", "s1", "s1p"}), false);
  }
  static platform::Dictionary row(std::vector<std::string> names) {
    platform::Array images;
    for (auto& n : names) images.push_back(platform::Value(n));
    return platform::Dictionary{{std::string(CLStatusDescription), platform::Value("Ready to Play")},
                                {std::string(CLStatusLabel), platform::Value("Play")},
                                {std::string(CLStatusImages), platform::Value(images)}};
  }
  // Paints into a fresh canvas of the frame's size.
  std::unique_ptr<CairoCanvas> paint(Rgba background = kWhite) {
    auto canvas = std::make_unique<CairoCanvas>(169, 30, background);
    cell.drawWithFrame(canvas->cr(), frame, {});
    return canvas;
  }
  static bool isWhite(Rgba p) { return p.r > 220 && p.g > 220 && p.b > 220; }
  static bool lighter(Rgba p) { return p.g > 30; }

  const CellRect frame{0, 0, 169, 30};
  std::map<std::string, platform::ui::PixbufRef> images_;
  std::shared_ptr<NoteMenu> menu = std::make_shared<NoteMenu>();
  CLSegmentedCell cell;
};

TEST_F(SegmentedCellPaint, SegmentsPressedAndDisabled) {
  struct Case {
    const char* name;
    int selected;
    bool en0, en1;
    Rgba seg0, seg1;
  } cases[] = {
      {"normal", -1, true, true, kSeg0, kSeg1},
      {"segment 0 pressed", 0, true, true, kSeg0Pressed, kSeg1},
      {"segment 1 pressed", 1, true, true, kSeg0, kSeg1Pressed},
      {"segment 1 pressed while disabled", 1, true, false, kSeg0, kSeg1},
      // A disabled first segment draws both images at half opacity.
      {"segment 0 disabled", -1, false, true, {228, 128, 128, 255}, {128, 128, 228, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cell.setSelectedSegment(c.selected);
    cell.setEnabled(c.en0, 0);
    cell.setEnabled(c.en1, 1);
    auto canvas = paint();
    EXPECT_TRUE(canvas->pixel(10, 20).near(c.seg0)) << canvas->pixel(10, 20);
    EXPECT_TRUE(canvas->pixel(160, 20).near(c.seg1)) << canvas->pixel(160, 20);
    EXPECT_EQ(canvas->pixel(10, 1), kWhite);  // the images are centred: 3 points free above
    // The label, white with its faint shadow, inside x + 31 ... + 116.
    EXPECT_GT(canvas->count(31, 3, 116, 24, isWhite), 5);
    EXPECT_EQ(canvas->count(0, 3, 31, 24, isWhite), 0);
  }
}

TEST_F(SegmentedCellPaint, RingOverSegmentZero) {
  cell.setStatusDict(cell.statusDict(), true);
  // The ring's box is (3, 4, 149, 21): centre (13.5, 14.5), spokes 5.67 to 10.08 long.
  struct Case {
    double phase;
    int x, y;  // a point on the brightest spoke
  } cases[] = {{0, 13, 6}, {0.5, 13, 23}, {0.25, 22, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    cell.setProgressIndicatorValue(c.phase);
    auto canvas = paint();
    EXPECT_TRUE(isWhite(canvas->pixel(c.x, c.y))) << canvas->pixel(c.x, c.y);
    EXPECT_EQ(canvas->pixel(13, 14), kSeg0);  // the hub is free
    // All twelve spokes lighten the image; the trailing ones fade.
    EXPECT_GT(canvas->count(0, 3, 31, 24, lighter), 60);
  }
  cell.setStatusDict(cell.statusDict(), false);
  EXPECT_EQ(paint()->count(0, 3, 31, 24, lighter), 0);
}

TEST_F(SegmentedCellPaint, HiddenCellDrawsTheDescriptionOnly) {
  cell.setStatusDict(cell.statusDict(), true);  // no ring even so
  cell.setHidden(true);
  auto darkest = [](const CairoCanvas& canvas) {
    int least = 255 * 3;
    canvas.count([&](Rgba p) {
      least = std::min(least, p.r + p.g + p.b);
      return false;
    });
    return least;
  };
  auto normal = paint();
  EXPECT_EQ(normal->count([](Rgba p) { return p.r > p.b + 40; }), 0);  // no image
  EXPECT_LT(darkest(*normal), 3 * 120);                                // the text, in 70/83/98
  auto onBlack = paint(kBlack);
  EXPECT_EQ(onBlack->count(isWhite), 0);  // no ring
  // In the cloud the text is drawn at half opacity.
  cell.setInCloud(true);
  auto cloud = paint();
  EXPECT_GT(darkest(*cloud), darkest(*normal) + 100);
}

TEST_F(SegmentedCellPaint, RowsAndCellsThatCannotBeDrawnAreLoggedOnce) {
  struct Case {
    const char* name;
    platform::Dictionary row;
  } cases[] = {{"three images", row({"s0", "s0p", "s1"})},
               {"an image missing", row({"s0", "s0p", "s1", "nosuch"})},
               {"no image list", platform::Dictionary{{std::string(CLStatusLabel), platform::Value("Play")}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::LogCapture log;
    cell.setStatusDict(c.row, false);
    EXPECT_EQ(paint()->count([](Rgba p) { return p != kWhite; }), 0);
    paint();
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(cell.hitTest(frame, 10, 15), -1);
  }
  // A cell without its menu is not drawn either.
  CLSegmentedCell bare;
  bare.setImageLoader([this](const std::string& name) { return images_[name]; });
  bare.setStatusDict(row({"s0", "s0p", "s1", "s1p"}), false);
  platform::LogCapture log;
  CairoCanvas canvas(169, 30);
  bare.drawWithFrame(canvas.cr(), frame, {});
  bare.drawWithFrame(canvas.cr(), frame, {});
  EXPECT_EQ(canvas.count([](Rgba p) { return p != kWhite; }), 0);
  EXPECT_TRUE(log.contains("without a menu"));
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(SegmentedCellPaint, HitTestAndAction) {
  struct Case {
    const char* name;
    bool en0, en1, hidden;
    double x, y;
    int want;
  } cases[] = {
      {"segment 0", true, true, false, 10, 15, 0},
      {"segment 1", true, true, false, 160, 15, 1},
      {"above the images", true, true, false, 10, 1, -1},
      {"right of the images", false, true, false, 168.5, 15, 1},
      {"segment 0 disabled", false, true, false, 10, 15, -1},
      {"segment 1 of a disabled segment 0", false, true, false, 160, 15, 1},
      {"segment 1 disabled", true, false, false, 160, 15, -1},
      {"hidden", true, true, true, 10, 15, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cell.setEnabled(c.en0, 0);
    cell.setEnabled(c.en1, 1);
    cell.setHidden(c.hidden);
    EXPECT_EQ(cell.hitTest(frame, c.x, c.y), c.want);
  }
  cell.setHidden(false);
  cell.setEnabled(true, 0);
  cell.setEnabled(true, 1);

  // The action goes out for segment 0 only; segment 1 opens its menu.
  cell.setSelectedSegment(-1);
  EXPECT_EQ(cell.action(), "");
  cell.setSelectedSegment(0);
  EXPECT_EQ(cell.action(), "onActionStatusDefault:");
  cell.setSelectedSegment(1);
  EXPECT_EQ(cell.action(), "");
  cell.setSelectedSegment(-1);
  EXPECT_TRUE(cell.popUpMenu({}, {10, 40, 169, 30}, nullptr));
  EXPECT_EQ(menu->opened, (CellRect{159, 43, 20, 24}));
  // Setting no menu keeps the one there is.
  cell.setMenu(nullptr);
  EXPECT_EQ(cell.menu(), menu);
}

TEST(CLSegmentedCellArtworkTest, EveryStatusRowDraws) {
  // The real rows and the bundle's images: every row draws its images.
  CLGame::loadStatusImages();
  auto menu = std::make_shared<NoteMenu>();
  for (const platform::Dictionary* row :
       {&CLGame::gameReadyStatusDict(), &CLGame::unknownStatusDict(), &CLGame::downloadingStatusDict()}) {
    SCOPED_TRACE(row->get(CLStatusDescription).toString());
    CLSegmentedCell cell;
    cell.setMenu(menu);
    cell.setStatusDict(*row, false);
    platform::LogCapture log;
    CairoCanvas canvas(169, 30);
    cell.drawWithFrame(canvas.cr(), {0, 0, 169, 30}, {});
    EXPECT_TRUE(log.lines().empty());
    EXPECT_GT(canvas.count([](Rgba p) { return p != Rgba{255, 255, 255, 255}; }), 169 * 20);
  }
}

}  // namespace
