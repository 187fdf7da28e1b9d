// The account's title-bar controls on a real window, fed by the local store's
// sign-in answer.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/CLConfigurationManager.h"
#include "core/CLGlobals.h"
#include "core/XAPISessions.h"
#include "platform/CookieStorage.h"
#include "shell/CLUserTitleBar.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/fixtures/store/StoreWebProtocol.h"
#include "tests/core/StoreClientTest.h"
#include "tests/support/TestSupport.h"

namespace {

class CLUserTitleBarTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    manager = std::make_shared<CLUserManager>();
    manager->awakeFromNib();
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(600, 200);
    bar = std::make_unique<CLUserTitleBar>(*window, manager);
    window->add(*bar);
    window->show_all();
    testsupport::runMainLoopUntil([&] { return window->get_mapped(); }, 5);
  }
  void TearDown() override {
    bar.reset();
    window.reset();
    manager.reset();
    StoreClientTest::TearDown();
  }
  platform::Dictionary signInOnTheStore(const std::string& user) {
    return storeGet("/signin?user=" + user).allHeaderFieldsClean().value_or(platform::Dictionary{});
  }
  // The toolkit lays out and maps windows on later passes of the main loop: a
  // test waits for what it is about to look at.
  static bool waitFor(const std::function<bool()>& condition) { return testsupport::runMainLoopUntil(condition, 5); }
  int x(Gtk::Widget& w) { return bar->child_property_x(w).get_value(); }
  bool shows(CLUserTitleBar::AttachedWindow& w) {
    return waitFor([&] { return bar->isAttachedWindowVisible(w); });
  }
  // The signed-in row has its final size and place.
  bool laidOut() {
    return waitFor([&] {
      platform::ui::TitleBarButton* row[] = {&bar->mLoginNameBtn, &bar->mRewardsBtn, &bar->mWalletBtn};
      for (platform::ui::TitleBarButton* b : row)
        if (!b->get_mapped() || b->get_allocated_width() != b->fittedWidth()) return false;
      return x(bar->mWalletBtn) + bar->mWalletBtn.fittedWidth() == x(bar->mLoginNameBtn) &&
             x(bar->mRewardsBtn) + bar->mRewardsBtn.fittedWidth() == x(bar->mWalletBtn);
    });
  }

  std::shared_ptr<CLUserManager> manager;
  std::unique_ptr<Gtk::Window> window;
  std::unique_ptr<CLUserTitleBar> bar;
};

TEST_F(CLUserTitleBarTest, ShowsTheSignedInUser) {
  EXPECT_EQ(bar->mLoginNameBtn.title(), "Sign In or Sign Up");
  EXPECT_FALSE(bar->mRewardsBtn.get_visible());
  EXPECT_FALSE(bar->mWalletBtn.get_visible());
  EXPECT_EQ(bar->mLoginPopup.get_popup(), &bar->mLoginPopupMenuSignedOut);
  Glib::RefPtr<Gdk::Pixbuf> guest = bar->mLoginAvatar.shownImage();
  ASSERT_TRUE(guest);

  manager->loginWithResponseHeadersDict(signInOnTheStore("7"));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return bar->mLoginAvatar.shownImage() != guest; }));
  ASSERT_TRUE(laidOut());

  EXPECT_EQ(bar->mLoginNameBtn.title(), "Ada Ström");
  EXPECT_EQ(bar->mLoginNameBtn.leftCapName(), "tb_button_left_square");
  EXPECT_EQ(bar->mLoginPopup.get_popup(), &bar->mLoginPopupMenuSignedIn);
  EXPECT_TRUE(bar->mRewardsBtn.get_visible());
  EXPECT_TRUE(bar->mRewardsBtn.get_sensitive());
  EXPECT_EQ(bar->mRewardsBtn.title(), "120");
  EXPECT_EQ(bar->mWalletBtn.title(), "12.50");
  EXPECT_EQ(bar->mRewardsWindow.optionalLine.get_text(), "120 Points");
  EXPECT_DOUBLE_EQ(bar->mRewardsWindow.progress.percentComplete(), 0.24);
  EXPECT_EQ(bar->mRewardsWindow.text.get_text(), "380 points away from earning a $25 USD reward!");
  EXPECT_EQ(bar->mWalletWindow.text.get_text(),
            "Your wallet balance is $12.50 USD. The balance can be applied to future purchases.");
  // The avatar the store served is shown at the slot's size and kept in the image folder.
  EXPECT_EQ(bar->mLoginAvatar.get_pixbuf()->get_width(), 22);
  std::string folder = *CLConfigurationManager::defaultManager()->imageCacheDirectory();
  EXPECT_TRUE(std::filesystem::exists(folder + "/7.png"));

  // The row stands leftwards from the avatar, the menu button exactly over the name.
  int mask = x(bar->mLoginMask);
  EXPECT_EQ(x(bar->mLoginNameBtn) + bar->mLoginNameBtn.fittedWidth(), mask);
  EXPECT_EQ(x(bar->mLoginPopup), x(bar->mLoginNameBtn));
  EXPECT_EQ(x(bar->mWalletBtn) + bar->mWalletBtn.fittedWidth(), x(bar->mLoginNameBtn));
  EXPECT_EQ(x(bar->mRewardsBtn) + bar->mRewardsBtn.fittedWidth(), x(bar->mWalletBtn));
  EXPECT_EQ(bar->mLoginNameBtn.get_allocated_width(), bar->mLoginNameBtn.fittedWidth());

  // The menu button over the name opens the signed-in menu; its account item asks for the account page.
  int accountPages = 0;
  manager->setShowAccountPage([&] { ++accountPages; });
  bar->mLoginPopup.clicked();
  EXPECT_TRUE(waitFor([&] { return bar->mLoginPopupMenuSignedIn.get_visible(); }));
  std::vector<Gtk::Widget*> items = bar->mLoginPopupMenuSignedIn.get_children();
  ASSERT_EQ(items.size(), 2u);
  static_cast<Gtk::MenuItem*>(items[0])->activate();
  bar->mLoginPopupMenuSignedIn.popdown();
  EXPECT_EQ(accountPages, 1);

  // VH_TITLEBAR_SCREENSHOT=<file.png> keeps a picture of the bar for a look by eye.
  if (const char* shot = std::getenv("VH_TITLEBAR_SCREENSHOT")) {
    bar->mRewardsBtn.clicked();
    shows(bar->mRewardsWindow);
    Glib::RefPtr<Gdk::Window> root = Gdk::Screen::get_default()->get_root_window();
    int ox = 0, oy = 0;
    window->get_window()->get_origin(ox, oy);
    Gdk::Pixbuf::create(root, ox, oy, 600, 200)->save(shot, "png");
  }
}

TEST_F(CLUserTitleBarTest, PopoversOpenFromTheirButtonsAndCloseOnAClickElsewhere) {
  manager->loginWithResponseHeadersDict(signInOnTheStore("7"));
  ASSERT_TRUE(laidOut());
  bar->mRewardsBtn.clicked();
  EXPECT_TRUE(shows(bar->mRewardsWindow));
  // The pop-over hangs 8 points below the button's centre.
  int bx = 0, by = 0, ox = 0, oy = 0, px = 0, py = 0;
  auto hangsBelowTheButton = [&] {
    bar->mRewardsBtn.translate_coordinates(*window, 0, 0, bx, by);
    window->get_window()->get_origin(ox, oy);
    bar->mRewardsWindow.window.get_position(px, py);
    return py == oy + by + bar->mRewardsBtn.get_allocated_height() / 2 + 8;
  };
  EXPECT_TRUE(waitFor(hangsBelowTheButton)) << py;

  // Moving the main window takes the open pop-over along.
  window->move(ox + 40, oy + 30);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
    int nx = 0, ny = 0;
    window->get_window()->get_origin(nx, ny);
    return nx == ox + 40 && ny == oy + 30;
  }, 5));
  int qx = 0, qy = 0;
  EXPECT_TRUE(waitFor([&] {
    bar->mRewardsWindow.window.get_position(qx, qy);
    return qx == px + 40 && qy == py + 30;
  })) << qx << "," << qy;

  // A click on the rewards button while it is on is left to the button.
  bar->shouldCloseAttachedWindowsAt(bx + 2, by + 2);
  EXPECT_TRUE(bar->isAttachedWindowVisible(bar->mRewardsWindow));

  // The wallet button swaps the pop-overs.
  bar->mWalletBtn.clicked();
  EXPECT_TRUE(shows(bar->mWalletWindow));
  EXPECT_FALSE(bar->isAttachedWindowVisible(bar->mRewardsWindow));
  EXPECT_FALSE(bar->mRewardsBtn.get_active());

  bar->shouldCloseAttachedWindowsAt(5, 150);
  EXPECT_FALSE(bar->isAttachedWindowVisible(bar->mWalletWindow));
  EXPECT_FALSE(bar->mWalletBtn.get_active());

  // Learn more closes the pop-over and asks for the account page.
  int accountPages = 0;
  manager->setShowAccountPage([&] { ++accountPages; });
  bar->mRewardsBtn.clicked();
  ASSERT_TRUE(shows(bar->mRewardsWindow));
  bar->mRewardsWindow.infoButton.clicked();
  EXPECT_EQ(accountPages, 1);
  EXPECT_FALSE(bar->isAttachedWindowVisible(bar->mRewardsWindow));
}

TEST_F(CLUserTitleBarTest, ALateAvatarNeverReplacesTheNewerPicture) {
  const platform::Dictionary first = signInOnTheStore("5"), second = signInOnTheStore("7");
  Glib::RefPtr<Gdk::Pixbuf> guest = bar->mLoginAvatar.shownImage();
  auto avatarRequested = [&](const std::string& file) {
    for (const auto& r : store.requests())
      if (r.path == "/images_avatars/" + file) return true;
    return false;
  };
  // The first account's avatar is slow to come; the user signs out meanwhile
  // and another account signs in.
  store.switches().set(teststore::kSwitchSlowMilliseconds, 600);
  manager->loginWithResponseHeadersDict(first);
  ASSERT_TRUE(waitFor([&] { return avatarRequested("5.png"); }));
  store.switches().set(teststore::kSwitchSlowMilliseconds, 0);
  manager->logout();
  EXPECT_EQ(bar->mLoginAvatar.shownImage(), guest);
  manager->loginWithResponseHeadersDict(second);
  ASSERT_TRUE(waitFor([&] { return bar->mLoginAvatar.saveFileName() == "7.png"; }));
  // The first answer, had it been waited for, would have come by now.
  EXPECT_FALSE(testsupport::runMainLoopUntil([&] { return bar->mLoginAvatar.saveFileName() != "7.png"; }, 1.2));
}

TEST_F(CLUserTitleBarTest, SignOutReturnsToTheGuestLook) {
  manager->loginWithResponseHeadersDict(signInOnTheStore("5"));
  ASSERT_TRUE(laidOut());
  bar->mWalletBtn.clicked();
  ASSERT_TRUE(shows(bar->mWalletWindow));
  manager->logout();
  EXPECT_TRUE(waitFor([&] { return !bar->isAttachedWindowVisible(bar->mWalletWindow); }));
  EXPECT_EQ(bar->mLoginNameBtn.title(), "Sign In or Sign Up");
  EXPECT_EQ(bar->mLoginNameBtn.leftCapName(), "tb_button_left_round");
  EXPECT_FALSE(bar->mRewardsBtn.get_visible());
  EXPECT_FALSE(bar->mWalletBtn.get_visible());
  EXPECT_EQ(bar->mRewardsBtn.title(), "POINTS");
  EXPECT_FALSE(bar->isAttachedWindowVisible(bar->mWalletWindow));
  EXPECT_EQ(bar->mLoginPopup.get_popup(), &bar->mLoginPopupMenuSignedOut);
}

}  // namespace
