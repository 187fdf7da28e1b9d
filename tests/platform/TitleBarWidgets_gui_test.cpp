// The title-bar controls: hover and cap images by name, the three-piece
// drawing with stand-in images, the two-part title, the fit that keeps the
// right edge, the icon's place, the rewards bar's pieces, the buttons fed by
// a real widget's state, and the bundle's artwork for all of them.
#include "platform/ui/TitleBarWidgets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/Bundle.h"
#include "tests/support/CairoCanvas.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::ui::CapSet;
using platform::ui::CellRect;
using platform::ui::CellSize;
using testsupport::CairoCanvas;
using testsupport::Rgba;
using testsupport::solidImage;

const Rgba kRed{255, 0, 0, 255}, kDarkRed{120, 0, 0, 255}, kPink{255, 150, 150, 255}, kBlue{0, 0, 255, 255},
    kDarkBlue{0, 0, 120, 255}, kSky{150, 150, 255, 255}, kGreen{0, 160, 0, 255}, kYellow{230, 230, 0, 255},
    kCyan{0, 200, 200, 255}, kMagenta{200, 0, 200, 255}, kBlack{0, 0, 0, 255};

// Stand-in artwork by name: caps 3 and 5 points wide, a 1-point middle piece
// in its three states, a 16-point icon.
platform::ui::ImageLoader standIns() {
  auto images = std::make_shared<std::map<std::string, platform::ui::PixbufRef>>(
      std::map<std::string, platform::ui::PixbufRef>{
          {"left_0", solidImage(3, 22, kRed)},      {"left_1", solidImage(3, 22, kDarkRed)},
          {"left_3", solidImage(3, 22, kPink)},     {"right_0", solidImage(5, 22, kBlue)},
          {"right_1", solidImage(5, 22, kDarkBlue)}, {"right_3", solidImage(5, 22, kSky)},
          {"mid_0", solidImage(1, 22, kGreen)},     {"mid_3", solidImage(1, 22, kYellow)},
          {"mid_1", solidImage(1, 22, kCyan)},      {"plain_1", solidImage(1, 22, kCyan)},
          {"icon16", solidImage(16, 6, kMagenta)}});
  return [images](const std::string& name) {
    auto found = images->find(name);
    return found == images->end() ? platform::ui::PixbufRef() : found->second;
  };
}

platform::ui::CLTitleBarButtonCell standInCell(const std::string& image = "mid_0") {
  platform::ui::CLTitleBarButtonCell cell(standIns());
  cell.hoverButtonCellInit(image);
  cell.setAlternateImageWithName("mid_1");
  cell.setLeftCapWithName("left");
  cell.setRightCapWithName("right");
  return cell;
}

TEST(TitleBarWidgetsTest, HoverImageNames) {
  EXPECT_EQ(platform::ui::hoverImageName("tb_button_mid_0"), "tb_button_mid_3");
  EXPECT_EQ(platform::ui::hoverImageName("tb_0_button"), "tb_3_button");
  EXPECT_EQ(platform::ui::hoverImageName("tb_button_mid_1"), "");
  EXPECT_EQ(platform::ui::hoverImageName(""), "");
}

TEST(TitleBarWidgetsTest, CapSets) {
  struct Case {
    bool highlighted;
    const char* image;
    bool hovering;
    CapSet want;
  } cases[] = {
      {false, "tb_button_mid_0", false, CapSet::Normal}, {false, "tb_button_mid_0", true, CapSet::Hover},
      {true, "tb_button_mid_0", false, CapSet::Pressed}, {true, "tb_button_mid_0", true, CapSet::Pressed},
      {false, "tb_button_mid_1", true, CapSet::Pressed}, {false, "tb_button_mid_1", false, CapSet::Pressed},
      {false, "tb_button_mid_3", true, CapSet::Hover},   {false, "", false, CapSet::Normal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.highlighted << " " << c.image << " " << c.hovering);
    EXPECT_EQ(platform::ui::titleBarCapSet(c.highlighted, c.image, c.hovering), c.want);
  }
  EXPECT_STREQ(platform::ui::capSetSuffix(CapSet::Normal), "_0");
  EXPECT_STREQ(platform::ui::capSetSuffix(CapSet::Pressed), "_1");
  EXPECT_STREQ(platform::ui::capSetSuffix(CapSet::Hover), "_3");
}

TEST(TitleBarWidgetsTest, FitTitleFrameAndIconGeometry) {
  // Longer or shorter, the button keeps its right edge (and its height).
  EXPECT_EQ(platform::ui::fitTitleBarButtonFrame({200, 2, 40, 22}, 60, 8, 6), (CellRect{166, 2, 74, 22}));
  EXPECT_EQ(platform::ui::fitTitleBarButtonFrame({200, 2, 80, 24}, 20, 8, 8), (CellRect{244, 2, 36, 24}));
  // The title moves by half the pads' difference, rounded down.
  struct Case {
    double left, right, dx;
  } shifts[] = {{8, 8, 0}, {8, 6, 1}, {9, 6, 1}, {6, 9, -2}, {26, 6, 10}};
  for (const Case& c : shifts) {
    SCOPED_TRACE(::testing::Message() << c.left << "/" << c.right);
    EXPECT_EQ(platform::ui::titleBarTitleFrame({10, 0, 50, 22}, c.left, c.right), (CellRect{10 + c.dx, 0, 50, 22}));
  }
  // The icon 8 points in, centred with the offset rounded down.
  EXPECT_EQ(platform::ui::titleBarIconRect({100, 2, 60, 22}, {16, 15}), (CellRect{108, 5, 16, 15}));
  // The pieces: the middle between the caps, both caps as high as the frame.
  platform::ui::TitleBarButtonGeometry g = platform::ui::titleBarButtonGeometry({10, 0, 50, 22}, 8, 20);
  EXPECT_EQ(g.middle, (CellRect{18, 0, 22, 22}));
  EXPECT_EQ(g.leftCap, (CellRect{10, 0, 8, 22}));
  EXPECT_EQ(g.rightCap, (CellRect{40, 0, 20, 22}));
}

TEST(TitleBarWidgetsTest, PlainAndTwoPartTitles) {
  const platform::ui::CellColor light = platform::ui::CellColor::fromBytes(230, 230, 230),
                                grey = platform::ui::CellColor::fromBytes(170, 173, 181);
  std::vector<platform::ui::TextRun> plain = platform::ui::titleBarTitle("Sign In or Sign Up");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].text, "Sign In or Sign Up");
  EXPECT_EQ(plain[0].attributes.font, (platform::ui::CellFont{11.5, false}));
  EXPECT_EQ(plain[0].attributes.color, light);
  EXPECT_EQ(plain[0].attributes.alignment, PANGO_ALIGN_CENTER);

  struct Case {
    const char* title;
    std::vector<std::string> runs;
  } cases[] = {{"POINTS 120", {"POINTS", "  120"}},
               {"POINTS", {"POINTS"}},
               {"POINTS 120 more words", {"POINTS", "  120"}},
               {"", {""}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<platform::ui::TextRun> runs = platform::ui::valuedTitleBarTitle(c.title);
    ASSERT_EQ(runs.size(), c.runs.size());
    EXPECT_EQ(runs[0].text, c.runs[0]);
    EXPECT_EQ(runs[0].attributes.font, (platform::ui::CellFont{9, false}));
    EXPECT_EQ(runs[0].attributes.color, grey);
    EXPECT_EQ(runs[0].baselineOffset, 1.0);
    if (runs.size() > 1) {
      EXPECT_EQ(runs[1].text, c.runs[1]);
      EXPECT_EQ(runs[1].attributes.font, (platform::ui::CellFont{11.5, false}));
      EXPECT_EQ(runs[1].attributes.color, light);
      EXPECT_EQ(runs[1].baselineOffset, 0);
    }
  }
}

TEST(TitleBarWidgetsTest, HoverSwapsTheImageOnlyWhileEnabled) {
  platform::ui::CLHoverButtonCell cell(standIns());
  cell.hoverButtonCellInit("mid_0");
  EXPECT_EQ(cell.image().name, "mid_0");
  EXPECT_EQ(cell.hoverImage().name, "mid_3");
  cell.mouseEntered();
  EXPECT_EQ(cell.image().name, "mid_3");
  EXPECT_TRUE(cell.isHovering());
  cell.mouseExited();
  EXPECT_EQ(cell.image().name, "mid_0");
  EXPECT_FALSE(cell.isHovering());

  // Disabling while hovering ends both; a disabled cell never takes the hover image.
  cell.mouseEntered();
  cell.setEnabled(false);
  EXPECT_EQ(cell.image().name, "mid_0");
  EXPECT_FALSE(cell.isHovering());
  cell.mouseEntered();
  EXPECT_EQ(cell.image().name, "mid_0");
  cell.setEnabled(true);
  EXPECT_EQ(cell.image().name, "mid_0");

  // No "_3" sibling, or no image at all: no hover look, never a stop.
  platform::ui::CLHoverButtonCell lone(standIns());
  lone.hoverButtonCellInit("plain_1");
  lone.mouseEntered();
  EXPECT_EQ(lone.image().name, "plain_1");
  platform::ui::CLHoverButtonCell none(standIns());
  none.hoverButtonCellInit("missing_0");
  none.mouseEntered();
  EXPECT_FALSE(none.image());
}

TEST(TitleBarWidgetsTest, ThreePiecesInTheirStates) {
  struct Case {
    const char* name;
    const char* image;
    bool hover, highlighted, enabled;
    Rgba left, middle, right;
  } cases[] = {
      {"normal", "mid_0", false, false, true, kRed, kGreen, kBlue},
      {"hover", "mid_0", true, false, true, kPink, kYellow, kSky},
      {"pressed while hovering", "mid_0", true, true, true, kDarkRed, kCyan, kDarkBlue},
      {"pressed", "mid_0", false, true, true, kDarkRed, kCyan, kDarkBlue},
      {"a _1 image while hovering", "plain_1", true, false, true, kDarkRed, kCyan, kDarkBlue},
      {"disabled under the pointer", "mid_0", true, false, false, kPink, kGreen, kSky},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ui::CLTitleBarButtonCell cell = standInCell(c.image);
    cell.setEnabled(c.enabled);
    if (c.hover) cell.mouseEntered();
    cell.setHighlighted(c.highlighted);
    CairoCanvas canvas(60, 22);
    cell.drawWithFrame(canvas.cr(), {10, 0, 40, 22});
    EXPECT_EQ(canvas.pixel(9, 11), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(canvas.pixel(10, 0), c.left);  // the caps reach the frame's top and bottom
    EXPECT_EQ(canvas.pixel(12, 21), c.left);
    EXPECT_EQ(canvas.pixel(13, 11), c.middle);  // the middle stretched from x + 3 to the right cap
    EXPECT_EQ(canvas.pixel(44, 11), c.middle);
    EXPECT_EQ(canvas.pixel(45, 11), c.right);
    EXPECT_EQ(canvas.pixel(49, 21), c.right);
  }
}

// The leftmost column with a light title pixel.
int titleStart(const CairoCanvas& canvas) {
  for (int x = 0; x < canvas.width(); ++x)
    if (canvas.count(x, 0, 1, canvas.height(), [](Rgba p) { return p.r > 150 && p.g > 150 && p.b > 150; }) > 0)
      return x;
  return -1;
}

TEST(TitleBarWidgetsTest, TitleIsCentredBetweenThePadsAndTheIconSitsEightIn) {
  auto drawn = [](double leftPad, double rightPad) {
    auto canvas = std::make_unique<CairoCanvas>(100, 22, kBlack);
    platform::ui::CLTitleBarButtonCell cell(standIns());
    cell.setAttributedTitle(platform::ui::titleBarTitle("Mm"));
    cell.setLeftPad(leftPad, rightPad);
    cell.drawWithFrame(canvas->cr(), {0, 0, 100, 22});
    return canvas;
  };
  int centred = titleStart(*drawn(8, 8));
  ASSERT_GT(centred, 0);
  EXPECT_EQ(titleStart(*drawn(30, 10)), centred + 10);
  EXPECT_EQ(titleStart(*drawn(10, 31)), centred - 11);

  platform::ui::CLTitleBarButtonWithImageCell icon(standIns());
  icon.setImageWithName("icon16");
  CairoCanvas canvas(60, 22, kBlack);
  icon.drawWithFrame(canvas.cr(), {0, 0, 60, 22});
  EXPECT_EQ(canvas.pixel(8, 8), kMagenta);
  EXPECT_EQ(canvas.pixel(23, 13), kMagenta);
  EXPECT_EQ(canvas.pixel(7, 10), kBlack);
  EXPECT_EQ(canvas.pixel(24, 10), kBlack);
  EXPECT_EQ(canvas.pixel(10, 7), kBlack);
  EXPECT_EQ(icon.imageSize(), (CellSize{16, 6}));
}

TEST(TitleBarWidgetsTest, ProgressBarPieces) {
  const CellRect bounds{0, 0, 236, 20};
  struct Case {
    double fraction;
    CellRect left, middle, right;
  } cases[] = {
      {0, {1, 6, 2, 8}, {}, {}},
      {0.02, {1, 6, 4, 8}, {}, {5, 6, 4, 8}},  // 2 points of fill count as none
      {0.05, {1, 6, 4, 8}, {5, 6, 5, 8}, {10, 6, 4, 8}},
      {0.5, {1, 6, 4, 8}, {5, 6, 45, 8}, {50, 6, 4, 8}},
      {0.99, {1, 6, 4, 8}, {5, 6, 90, 8}, {95, 6, 4, 8}},
      {1.0, {1, 6, 4, 8}, {5, 6, 90, 8}, {95, 6, 4, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    platform::ui::ProgressViewGeometry g = platform::ui::progressViewGeometry(bounds, {100, 8}, c.fraction);
    EXPECT_EQ(g.track, (CellRect{0, 6, 100, 8}));  // its own width, whatever the view's
    EXPECT_EQ(g.left, c.left);
    EXPECT_EQ(g.middle, c.middle);
    EXPECT_EQ(g.right, c.right);
  }
  platform::ui::ProgressView::Images images{solidImage(100, 8, kBlack), solidImage(4, 8, kRed),
                                            solidImage(1, 8, kGreen), solidImage(4, 8, kBlue)};
  CairoCanvas canvas(120, 8);
  platform::ui::ProgressView::drawBar(canvas.cr(), {0, 0, 120, 8}, 0.5, images);
  EXPECT_EQ(canvas.pixel(0, 4), kBlack);
  EXPECT_EQ(canvas.pixel(3, 4), kRed);
  EXPECT_EQ(canvas.pixel(30, 4), kGreen);
  EXPECT_EQ(canvas.pixel(52, 4), kBlue);
  EXPECT_EQ(canvas.pixel(80, 4), kBlack);
  EXPECT_EQ(canvas.pixel(110, 4), (Rgba{255, 255, 255, 255}));
}

class TitleBarButtonTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testsupport::initGtk()); }
};

TEST_F(TitleBarButtonTest, FittingKeepsTheRightEdgeAndTheIconWidensTheLeftPad) {
  Gtk::Fixed fixed;
  platform::ui::TitleBarButton button;
  fixed.put(button, 200, 2);
  button.setTitleAndSizeWidthToFit("A", 8, 8);
  auto x = [&] { return fixed.child_property_x(button).get_value(); };
  const int right = x() + button.fittedWidth();
  EXPECT_EQ(right, 200);  // the first fit grew from width 0 to the left
  button.setTitleAndSizeWidthToFit("A much longer title", 8, 8);
  EXPECT_EQ(x() + button.fittedWidth(), right);
  EXPECT_GT(button.fittedWidth(), 60);
  int w = 0, h = 0;
  button.get_size_request(w, h);
  EXPECT_EQ(w, button.fittedWidth());
  EXPECT_EQ(h, platform::ui::TitleBarButton::kHeight);
  EXPECT_EQ(button.cell().leftPad(), 8);
  EXPECT_EQ(button.title(), "A much longer title");

  platform::ui::TitleBarButtonWithImage icon;
  icon.imageCell().setImageLoader(standIns());
  icon.setImageWithName("icon16");
  icon.setTitleAndSizeWidthToFit("120", 10, 6);
  EXPECT_EQ(icon.cell().leftPad(), 26);
  EXPECT_EQ(icon.cell().rightPad(), 6);
  EXPECT_EQ(icon.fittedWidth(), static_cast<int>(std::ceil(icon.cell().contentWidth())) + 26 + 6);

  platform::ui::ValuedTitleBarButton valued;
  valued.setTitleInColor("POINTS 120");
  EXPECT_EQ(valued.cell().attributedTitle().size(), 2u);
  EXPECT_EQ(valued.title(), "POINTS 120");
}

TEST_F(TitleBarButtonTest, TheWidgetsStateReachesTheCell) {
  Gtk::Window window;
  platform::ui::TitleBarButton button;
  window.add(button);
  button.setTitleAndSizeWidthToFit("Wallet", 8, 8);
  window.show_all();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return button.get_mapped(); }, 5));
  // Its own artwork: the middle piece and its hover image from the bundle.
  EXPECT_EQ(button.cell().defaultImage().name, "tb_button_mid_0");
  EXPECT_TRUE(button.cell().hoverImage());

  auto cross = [&](GdkEventType type) {
    GdkEvent* event = gdk_event_new(type);
    event->crossing.window = GDK_WINDOW(g_object_ref(button.get_event_window()->gobj()));
    event->crossing.time = GDK_CURRENT_TIME;
    gtk_widget_event(GTK_WIDGET(button.gobj()), event);
    gdk_event_free(event);
  };
  cross(GDK_ENTER_NOTIFY);
  EXPECT_TRUE(button.cell().isHovering());
  EXPECT_EQ(button.cell().image().name, "tb_button_mid_3");
  cross(GDK_LEAVE_NOTIFY);
  EXPECT_FALSE(button.cell().isHovering());
  EXPECT_EQ(button.cell().image().name, "tb_button_mid_0");

  // On: highlighted, with the pressed images.
  button.set_active(true);
  EXPECT_TRUE(button.cell().isHighlighted());
  EXPECT_EQ(button.cell().image().name, "tb_button_mid_1");
  EXPECT_EQ(button.cell().capSet(), CapSet::Pressed);
  button.set_active(false);
  EXPECT_FALSE(button.cell().isHighlighted());

  // Disabled under the pointer: back to the default image, hovering ends.
  cross(GDK_ENTER_NOTIFY);
  button.set_sensitive(false);
  EXPECT_FALSE(button.cell().isEnabled());
  EXPECT_FALSE(button.cell().isHovering());
  EXPECT_EQ(button.cell().image().name, "tb_button_mid_0");
  button.set_sensitive(true);
  EXPECT_TRUE(button.cell().isEnabled());
}

TEST(TitleBarArtworkTest, EveryImageAndEveryHoverSiblingIsInTheBundle) {
  auto sizeOf = [](const std::string& name) { return platform::ui::pixbufSize(platform::ui::bundlePixbuf(name)); };
  struct Case {
    const char* base;
    CellSize size;
  } states[] = {{"tb_button_mid", {4, 22}},         {"tb_button_left_round", {8, 22}},
                {"tb_button_left_square", {8, 22}}, {"tb_button_right_square", {8, 22}},
                {"tb_menu", {20, 22}}};
  for (const Case& c : states)
    for (const char* suffix : {"_0", "_1", "_3"}) {
      SCOPED_TRACE(std::string(c.base) + suffix);
      EXPECT_EQ(sizeOf(c.base + std::string(suffix)), c.size);
    }
  Case plain[] = {{"tb_icon_rewards", {16, 16}},          {"tb_icon_wallet", {16, 16}},
                  {"tbl_globalprogress_back", {180, 8}},  {"tb_rewards_progress_left", {4, 8}},
                  {"tb_rewards_progress_mid", {1, 8}},    {"tb_rewards_progress_right", {4, 8}}};
  for (const Case& c : plain) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(sizeOf(c.base), c.size);
  }
  // Any title-bar image with a "_0" has its "_3": a hover button made with it
  // gets its hover look.
  std::filesystem::path folder = platform::Bundle::mainBundle().resourcePath() + "/images";
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().stem().string();
    if (name.rfind("tb_", 0) != 0 || platform::ui::hoverImageName(name).empty()) continue;
    SCOPED_TRACE(name);
    EXPECT_TRUE(platform::ui::bundlePixbuf(platform::ui::hoverImageName(name)));
    ++checked;
  }
  EXPECT_GE(checked, 5);
}

}  // namespace
