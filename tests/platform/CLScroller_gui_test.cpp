// The image-drawn scroll knob: its pieces for each orientation and size, and
// the style sheet that draws it in a real web view.
#include "platform/ui/CLScroller.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "tests/support/CairoCanvas.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::ui::CellRect;
using platform::ui::CLScroller;
using platform::ui::ScrollerControlSize;
using testsupport::Rgba;
using testsupport::solidImage;

TEST(CLScrollerTest, KnobPieces) {
  struct Case {
    const char* name;
    CellRect knob;
    bool horizontal;
    ScrollerControlSize size;
    CellRect start, body, end;
  } cases[] = {
      // 7, 84 and 5 points, 2 in from each end.
      {"horizontal regular", {10, 0, 100, 15}, true, ScrollerControlSize::Regular,
       {12, 0, 7, 15}, {19, 0, 84, 15}, {103, 0, 5, 15}},
      {"horizontal small", {0, 4, 50, 11}, true, ScrollerControlSize::Small,
       {1, 4, 5, 11}, {6, 4, 39, 11}, {45, 4, 4, 11}},
      // The start piece is the knob's bottom end.
      {"vertical regular", {0, 20, 15, 100}, false, ScrollerControlSize::Regular,
       {0, 111, 15, 7}, {0, 27, 15, 84}, {0, 22, 15, 5}},
      // 5, 39 and 4 points, 1 in from each end.
      {"vertical small", {3, 0, 11, 50}, false, ScrollerControlSize::Small,
       {3, 44, 11, 5}, {3, 5, 11, 39}, {3, 1, 11, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ui::ScrollerKnobGeometry g = platform::ui::scrollerKnobGeometry(c.knob, c.horizontal, c.size);
    EXPECT_TRUE(g.drawn);
    EXPECT_EQ(g.start, c.start);
    EXPECT_EQ(g.body, c.body);
    EXPECT_EQ(g.end, c.end);
  }
  // A mini scroller has no knob images.
  EXPECT_FALSE(platform::ui::scrollerKnobGeometry({0, 0, 100, 9}, true, ScrollerControlSize::Mini).drawn);
}

TEST(CLScrollerTest, TheBundlesImagesMakeTheStyleSheet) {
  for (ScrollerControlSize size : {ScrollerControlSize::Regular, ScrollerControlSize::Small}) {
    platform::ui::ScrollerImages images = CLScroller::bundleImages(size);
    const double t = size == ScrollerControlSize::Regular ? 15 : 11;
    const double startLength = size == ScrollerControlSize::Regular ? 7 : 5;
    const double endLength = size == ScrollerControlSize::Regular ? 5 : 4;
    SCOPED_TRACE(t);
    EXPECT_EQ(platform::ui::pixbufSize(images.horizontalStart), (platform::ui::CellSize{startLength, t}));
    EXPECT_EQ(platform::ui::pixbufSize(images.horizontalBody), (platform::ui::CellSize{1, t}));
    EXPECT_EQ(platform::ui::pixbufSize(images.horizontalEnd), (platform::ui::CellSize{endLength, t}));
    EXPECT_EQ(platform::ui::pixbufSize(images.verticalStart), (platform::ui::CellSize{t, startLength}));
    EXPECT_EQ(platform::ui::pixbufSize(images.verticalBody), (platform::ui::CellSize{t, 1}));
    EXPECT_EQ(platform::ui::pixbufSize(images.verticalEnd), (platform::ui::CellSize{t, endLength}));
  }
  const std::string& sheet = CLScroller::styleSheet();
  EXPECT_NE(sheet.find("html::-webkit-scrollbar { width: 15px; height: 15px; }"), std::string::npos);
  EXPECT_NE(sheet.find("data:image/png;base64,"), std::string::npos);
  // A missing piece leaves the engine's own bars.
  platform::ui::ScrollerImages partial = CLScroller::bundleImages(ScrollerControlSize::Regular);
  partial.verticalBody = nullptr;
  EXPECT_EQ(CLScroller::styleSheetForImages(partial), "");
}

class CLScrollerWebViewTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 300, kHeight = 200;

  void SetUp() override {
    ASSERT_TRUE(testsupport::initGtk());
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
  }

  // Shows a page four times as tall as the view and waits for it.
  bool showTallPage() {
    bool loaded = false;
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                     }),
                     &loaded);
    webkit_web_view_load_html(view_,
                              "<html><body style='margin:0;background:#ffffff'>"
                              "<div style='height:800px'></div></body></html>",
                              "about:blank");
    gtk_widget_show_all(window_);
    bool ok = testsupport::runMainLoopUntil([&] { return loaded; }, 20);
    g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &loaded);
    return ok;
  }

  // The width the page's bar takes from the view.
  int scrollbarWidth() {
    struct Result {
      bool done = false;
      int width = -1;
    } result;
    webkit_web_view_evaluate_javascript(
        view_, "window.innerWidth - document.documentElement.clientWidth", -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer data) {
          auto* r = static_cast<Result*>(data);
          if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, nullptr)) {
            r->width = jsc_value_to_int32(value);
            g_object_unref(value);
          }
          r->done = true;
        },
        &result);
    testsupport::runMainLoopUntil([&] { return result.done; }, 10);
    return result.width;
  }

  // What the window shows of the view now, bars included (the engine's own
  // snapshots leave the bars out).
  std::unique_ptr<testsupport::CairoCanvas> screenshot() {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(window_), a.x, a.y, a.width, a.height);
    if (!shot) return nullptr;
    auto canvas = std::make_unique<testsupport::CairoCanvas>(a.width, a.height);
    gdk_cairo_set_source_pixbuf(canvas->cr(), shot, 0, 0);
    cairo_paint(canvas->cr());
    g_object_unref(shot);
    return canvas;
  }
  // The screenshot once the condition holds for it (the engine paints its
  // frames on later passes of the main loop), or the last one taken.
  std::unique_ptr<testsupport::CairoCanvas> screenshotWhen(
      const std::function<bool(const testsupport::CairoCanvas&)>& condition) {
    std::unique_ptr<testsupport::CairoCanvas> shot;
    testsupport::runMainLoopUntil(
        [&] {
          shot = screenshot();
          return shot && condition(*shot);
        },
        10);
    return shot;
  }

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

TEST_F(CLScrollerWebViewTest, TheStyleSheetDrawsTheKnobFromItsThreePieces) {
  const Rgba kRed{255, 0, 0, 255}, kGreen{0, 160, 0, 255}, kBlue{0, 0, 255, 255};
  platform::ui::ScrollerImages images{solidImage(7, 15, kRed),  solidImage(1, 15, kGreen), solidImage(5, 15, kBlue),
                                      solidImage(15, 7, kRed),  solidImage(15, 1, kGreen), solidImage(15, 5, kBlue)};
  CLScroller::applyToWebView(view_, CLScroller::styleSheetForImages(images));
  ASSERT_TRUE(showTallPage());
  EXPECT_EQ(scrollbarWidth(), CLScroller::kThickness);
  const int x = kWidth - CLScroller::kThickness;
  std::unique_ptr<testsupport::CairoCanvas> shot =
      screenshotWhen([&](const testsupport::CairoCanvas& c) { return c.pixel(x + 7, 25).near(kGreen, 8); });
  ASSERT_TRUE(shot);
  if (const char* keep = std::getenv("VH_KEEP_SNAPSHOT")) shot->writePNG(keep);
  ASSERT_EQ(shot->width(), kWidth);
  ASSERT_EQ(shot->height(), kHeight);
  // The page is four views tall: the knob is the bar's top quarter, 50 points.
  // Its top piece (the end) 2 in, the body, and its bottom piece (the start)
  // 2 before its end; across the bar's whole thickness.
  struct Probe {
    int y;
    Rgba want;
  } probes[] = {{3, kBlue}, {6, kBlue}, {8, kGreen}, {25, kGreen}, {40, kGreen}, {42, kRed}, {47, kRed}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.y);
    EXPECT_TRUE(shot->pixel(x + 7, p.y).near(p.want, 8)) << shot->pixel(x + 7, p.y);
    EXPECT_TRUE(shot->pixel(x, p.y).near(p.want, 8)) << shot->pixel(x, p.y);
    EXPECT_TRUE(shot->pixel(x + 14, p.y).near(p.want, 8)) << shot->pixel(x + 14, p.y);
  }
  for (int y : {0, 49, 60, 150}) {
    SCOPED_TRACE(y);
    Rgba p = shot->pixel(x + 7, y);
    EXPECT_FALSE(p.near(kRed, 40) || p.near(kGreen, 40) || p.near(kBlue, 40)) << p;
  }
}

TEST_F(CLScrollerWebViewTest, TheBundlesKnobShowsInTheTopFrame) {
  CLScroller::applyToWebView(view_);
  ASSERT_TRUE(showTallPage());
  EXPECT_EQ(scrollbarWidth(), CLScroller::kThickness);
  // Our grey knob in the bar's top quarter, nothing of it further down.
  const int x = kWidth - CLScroller::kThickness + 7;
  auto grey = [](Rgba p) { return p.r < 200 && p.r > 60 && std::abs(p.r - p.b) < 40; };
  std::unique_ptr<testsupport::CairoCanvas> shot =
      screenshotWhen([&](const testsupport::CairoCanvas& c) { return c.count(x - 3, 5, 7, 40, grey) > 200; });
  ASSERT_TRUE(shot);
  if (const char* keep = std::getenv("VH_KEEP_SNAPSHOT")) shot->writePNG(keep);
  EXPECT_GT(shot->count(x - 3, 5, 7, 40, grey), 200);
  EXPECT_EQ(shot->count(x - 3, 60, 7, 130, grey), 0);
}

}  // namespace
