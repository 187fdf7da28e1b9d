// The two news windows on a real X display: placement in the chosen corner,
// the content of an item and its picture from the local store, the
// borderless promotion window and its hover buttons.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "core/CLSharedPreferences.h"
#include "helper/VNTHelperWindowController.h"
#include "helper/VNTHoverButton.h"
#include "helper/VNTPromoWindowController.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetSearch.h"

using namespace platform;

namespace {

class VNTNewsWindowsTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    if (!testsupport::initGtk()) GTEST_SKIP() << "no display";
    // The helper's images are in its own bundle.
    Bundle::setMainBundlePath(testsupport::clientBundlePath() + "/Contents/Resources/Varnholt Helper.app");
    ASSERT_TRUE(store_.start());
    env_.emplace(store_.exportClientEnvironment());
    Dictionary root = store_.catalogue().root();
    root.set("Products", Value(Array{Value(Dictionary{{"ProductID", Value("1001")}, {"BoxShot", Value("1001.png")}})}));
    store_.catalogue().set(root);
  }
  void TearDown() override {
    Bundle::setMainBundlePath(testsupport::clientBundlePath());
    testsupport::drainMainLoop();
    env_.reset();
    store_.stop();
    TempHomeTest::TearDown();
  }
  static void setCorner(int corner) {
    UserDefaults& d = UserDefaults::standardUserDefaults();
    d.setPersistentDomain({{VNTHelperNewsScreenCorner, Value(corner)}}, VH_SHARED_DOMAIN);
    d.synchronize();
  }
  // The frame the window has on the X server once it is up and faded in.
  static Gdk::Rectangle shownFrame(Gtk::Window& w) {
    EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return w.get_mapped() && w.get_opacity() >= 1.0; }));
    testsupport::drainMainLoop();
    Gdk::Rectangle r;
    w.get_window()->get_frame_extents(r);
    return r;
  }
  static VNTNewsItem item(Dictionary d) { return std::make_shared<Dictionary>(std::move(d)); }

  teststore::StoreServer store_;
  std::optional<testsupport::ScopedEnvironment> env_;
};

TEST_F(VNTNewsWindowsTest, NewsWindowOpensInTheChosenCornerTenFromTheEdges) {
  struct Case {
    std::optional<int> corner;
    bool right, top;
  } cases[] = {{std::nullopt, true, true}, {0, true, true}, {2, false, false}, {1, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.corner ? *c.corner : -1);
    if (c.corner) setCorner(*c.corner);
    VNTHelperWindowController controller;
    controller.awakeFromNib();
    controller.loadContent(item({{"NewsID", Value(5)}, {"Title", Value("Weekend sale")}, {"Body", Value("All games half price.")}}));
    EXPECT_FALSE(controller.isVisible());
    controller.showNewsItem();
    Gtk::Window& w = *controller.window();
    Gdk::Rectangle r = shownFrame(w);
    EXPECT_TRUE(controller.isVisible());
    EXPECT_EQ(w.get_title(), "Weekend sale");
    EXPECT_EQ(c.right ? 1280 - (r.get_x() + r.get_width()) : r.get_x(), 10);
    // Below the 22 points kept free at the top, or above the bottom edge.
    EXPECT_EQ(c.top ? r.get_y() : 1024 - (r.get_y() + r.get_height()), c.top ? 32 : 10);
    controller.finishNewsNotification();
    EXPECT_FALSE(w.get_visible());
    EXPECT_FALSE(controller.isVisible());
  }
}

TEST_F(VNTNewsWindowsTest, NewsContentDefaultsAndAPictureThatFailsKeepsOnlyTheSameItemsOne) {
  VNTHelperWindowController controller;
  controller.awakeFromNib();
  auto* body = testsupport::findWidget<Gtk::Label>(*controller.window(), [](Gtk::Label&) { return true; });
  auto* image = testsupport::findWidget<Gtk::Image>(*controller.window(), [](Gtk::Image&) { return true; });
  ASSERT_TRUE(body && image);

  controller.loadContent(item({{"NewsID", Value(5)}, {"Image", Value(store_.httpBase() + "/images_boxshots/1001.png")}}));
  controller.showNewsItem();
  // The window waits for its picture and counts as shown meanwhile.
  EXPECT_TRUE(controller.isVisible());
  shownFrame(*controller.window());
  EXPECT_EQ(controller.window()->get_title(), "Varnholt");
  EXPECT_EQ(body->get_text(), "Info Missing");
  ASSERT_TRUE(image->get_pixbuf());
  auto first = image->get_pixbuf();
  controller.finishNewsNotification();

  // The same item again, its picture failing this time: the picture stays.
  // Another item with no picture, or one that fails, shows none.
  struct Case {
    int64_t id;
    std::optional<std::string> picture;
    bool keepsFirst;
  };
  const Case cases[] = {
      {5, store_.httpBase() + "/images_boxshots/notimage.png", true},
      {6, store_.httpBase() + "/images_boxshots/notimage.png", false},
      {5, store_.httpBase() + "/images_boxshots/1001.png", true},
      {7, std::string("file:///dev/zero"), false},
      {5, store_.httpBase() + "/images_boxshots/1001.png", true},
      {8, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " " << c.picture.value_or("no picture"));
    Dictionary d{{"NewsID", Value(c.id)}, {"Body", Value("Item " + std::to_string(c.id))}};
    if (c.picture) d.set("Image", Value(*c.picture));
    controller.loadContent(item(std::move(d)));
    controller.showNewsItem();
    shownFrame(*controller.window());
    EXPECT_EQ(body->get_text(), "Item " + std::to_string(c.id));
    if (c.keepsFirst) {
      ASSERT_TRUE(image->get_pixbuf());
      EXPECT_EQ(image->get_pixbuf()->get_width(), first->get_width());
    } else {
      EXPECT_FALSE(image->get_pixbuf());
    }
    controller.finishNewsNotification();
  }
}

TEST_F(VNTNewsWindowsTest, PromotionWindowIsBorderlessWithItsPictureAndHoverButtons) {
  VNTPromoWindowController controller;
  controller.awakeFromNib();
  Gtk::Window& w = *controller.window();
  EXPECT_FALSE(w.get_decorated());
  VNTHoverButton* close = controller.closeButton();
  VNTHoverButton* action = controller.promoButton();
  ASSERT_TRUE(close && action);
  for (VNTHoverButton* b : {close, action}) {
    ASSERT_TRUE(b->mIdleImage() && b->mHoverImage() && b->mDownImage());
    EXPECT_EQ(b->shownImage(), b->mIdleImage());
  }
  EXPECT_EQ(close->mIdleImage()->get_width(), 20);
  EXPECT_EQ(action->mIdleImage()->get_width(), 120);

  auto* image = testsupport::findWidget<Gtk::Image>(w, [&](Gtk::Image& i) { return !i.get_ancestor(VNTHoverButton::get_type()); });
  ASSERT_TRUE(image);
  controller.loadContent(item({{"FeedID", Value(9)}, {"Image", Value("/images_boxshots/1001.png")}}));
  controller.showNewsItem();
  Gdk::Rectangle r = shownFrame(w);
  EXPECT_EQ(1280 - (r.get_x() + r.get_width()), 10);
  EXPECT_TRUE(image->get_pixbuf());
  controller.finishNewsNotification();
  // A picture elsewhere than on the store, or one that fails, shows none.
  for (const char* path : {"@evil.test/x.png", "/images_boxshots/notimage.png"}) {
    SCOPED_TRACE(path);
    controller.loadContent(item({{"FeedID", Value(10)}, {"Image", Value(path)}}));
    controller.showNewsItem();
    shownFrame(w);
    EXPECT_FALSE(image->get_pixbuf());
    controller.finishNewsNotification();
  }

  // The pointer over the button, pressing, releasing and leaving.
  controller.loadContent(item({{"FeedID", Value(11)}}));
  controller.showNewsItem();
  shownFrame(w);
  auto crossing = [&](GdkEventType type, guint state) {
    GdkEvent* e = gdk_event_new(type);
    e->crossing.window = GDK_WINDOW(g_object_ref(action->get_window()->gobj()));
    e->crossing.state = static_cast<GdkModifierType>(state);
    gboolean handled = FALSE;
    g_signal_emit_by_name(action->gobj(), type == GDK_ENTER_NOTIFY ? "enter-notify-event" : "leave-notify-event", e,
                          &handled);
    gdk_event_free(e);
  };
  auto button = [&](GdkEventType type) {
    GdkEvent* e = gdk_event_new(type);
    e->button.window = GDK_WINDOW(g_object_ref(action->get_window()->gobj()));
    e->button.button = 1;
    gboolean handled = FALSE;
    g_signal_emit_by_name(action->gobj(), type == GDK_BUTTON_PRESS ? "button-press-event" : "button-release-event", e,
                          &handled);
    gdk_event_free(e);
  };
  crossing(GDK_ENTER_NOTIFY, 0);
  EXPECT_TRUE(action->mMouseIn());
  EXPECT_EQ(action->shownImage(), action->mHoverImage());
  button(GDK_BUTTON_PRESS);
  EXPECT_EQ(action->shownImage(), action->mDownImage());
  crossing(GDK_LEAVE_NOTIFY, GDK_BUTTON1_MASK);
  EXPECT_EQ(action->shownImage(), action->mIdleImage());
  crossing(GDK_ENTER_NOTIFY, GDK_BUTTON1_MASK);
  EXPECT_EQ(action->shownImage(), action->mDownImage());
  button(GDK_BUTTON_RELEASE);
  EXPECT_EQ(action->shownImage(), action->mHoverImage());
  crossing(GDK_LEAVE_NOTIFY, 0);
  EXPECT_FALSE(action->mMouseIn());
  EXPECT_EQ(action->shownImage(), action->mIdleImage());
  controller.finishNewsNotification();
}

}  // namespace
