// The image view that loads its own image, against the local store.
#include "shell/CLImageView.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include <gtkmm.h>

#include <cstdlib>
#include <filesystem>

#include "platform/ui/TitleBarWidgets.h"
#include "tests/core/StoreClientTest.h"

namespace {

namespace fs = std::filesystem;

class CLImageViewTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    folder = *CLConfigurationManager::defaultManager()->imageCacheDirectory();
  }
  size_t requestsFor(const std::string& path) {
    size_t n = 0;
    for (const auto& r : store.requests()) n += r.path == path;
    return n;
  }
  std::string folder;
};

TEST_F(CLImageViewTest, LoadsShowsAndKeepsWebImagesOnly) {
  CLImageView view;
  Glib::RefPtr<Gdk::Pixbuf> guest = platform::ui::bundleImage("tb_login_avatar_guest");
  view.setImage(guest);

  // Only web addresses are loaded; the view stays ready.
  view.downloadImageFromURL("file:///etc/hostname");
  EXPECT_FALSE(view.isLoading());

  // One load at a time.
  view.downloadImageFromURL(store.httpBase() + "/images_avatars/5.png");
  view.downloadImageFromURL(store.httpBase() + "/images_avatars/7.png");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !view.isLoading(); }));
  EXPECT_NE(view.shownImage(), guest);
  EXPECT_EQ(view.saveFileName(), "5.png");
  EXPECT_TRUE(fs::exists(folder + "/5.png"));
  EXPECT_EQ(requestsFor("/images_avatars/7.png"), 0u);

  // A body that is no image is neither shown nor kept; the previous image stays.
  Glib::RefPtr<Gdk::Pixbuf> shown = view.shownImage();
  view.downloadImageFromURL(store.httpBase() + "/images_boxshots/notimage-avatar.png");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !view.isLoading(); }));
  EXPECT_EQ(view.shownImage(), shown);
  EXPECT_FALSE(fs::exists(folder + "/notimage-avatar.png"));

  // An address with no file name to keep (it ends in "/"): shown, not kept.
  view.downloadImageFromURL(store.httpBase() + "/images_avatars/7.png/");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !view.isLoading(); }));
  EXPECT_NE(view.shownImage(), shown);
  EXPECT_EQ(view.saveFileName(), "");
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 1u);  // 5.png only
}

}  // namespace
