// The plain and the multi-line text cells: where the text goes.
#include "platform/ui/CLTextFieldCell.h"

#include <gtest/gtest.h>

#include "tests/support/CairoCanvas.h"

namespace {

using platform::ui::CellRect;
using testsupport::CairoCanvas;
using testsupport::Rgba;

TEST(CLTextFieldCellTest, EachLineFeedMovesTheTextUpFivePoints) {
  struct Case {
    size_t lineFeeds;
    CellRect want;
  } cases[] = {{0, {4, 25, 100, 35}}, {1, {4, 20, 100, 30}}, {2, {4, 15, 100, 25}}, {4, {4, 5, 100, 15}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lineFeeds);
    EXPECT_EQ(platform::ui::textFieldCellTextFrame({4, 10, 100, 50}, c.lineFeeds), c.want);
  }
}

// The topmost row with a dark pixel, or -1.
int firstInkRow(const CairoCanvas& canvas) {
  for (int y = 0; y < canvas.height(); ++y)
    if (canvas.count(0, y, canvas.width(), 1, [](Rgba p) { return p.r < 128; }) > 0) return y;
  return -1;
}

TEST(CLTextFieldCellTest, DrawsFromTheMovedFrameAndThePlainCellFromTheTop) {
  const platform::ui::CellTextAttributes black{{11, false}, platform::ui::CellColor{0, 0, 0, 1}, PANGO_ALIGN_LEFT};
  struct Case {
    const char* text;
    int top;  // where the frame the text is drawn in starts
  } cases[] = {{"One line", 15}, {"Two\nlines", 10}, {"Three\nshort\nlines", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::ui::CLTextFieldCell cell(c.text);
    cell.setTextAttributes(black);
    CairoCanvas canvas(120, 70);
    cell.drawWithFrame(canvas.cr(), {0, 0, 120, 70}, {});
    int ink = firstInkRow(canvas);
    EXPECT_GE(ink, c.top);
    EXPECT_LE(ink, c.top + 5);
  }
  platform::ui::TextFieldCell plain("One line");
  plain.setTextAttributes(black);
  CairoCanvas canvas(120, 70);
  plain.drawWithFrame(canvas.cr(), {0, 0, 120, 70}, {});
  EXPECT_LE(firstInkRow(canvas), 5);
  EXPECT_GE(firstInkRow(canvas), 0);
  // The frame's inset at the left.
  EXPECT_EQ(canvas.count(0, 0, 2, 70, [](Rgba p) { return p.r < 128; }), 0);
}

}  // namespace
