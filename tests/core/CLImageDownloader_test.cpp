#include "core/CLImageDownloader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/CLBoxshotCache.h"
#include "core/CLConfigurationManager.h"
#include "core/NSImageEx.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/fixtures/store/StoreWebProtocol.h"
#include "tests/core/StoreClientTest.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using NSImageEx::Bitmap;

namespace {

TEST(NSImageEx, MonochromePixelPass) {
  Bitmap rgba{2, 1, 32, 8, 4, 8, {200, 100, 50, 128, 0, 0, 0, 255}};
  std::optional<Bitmap> g = NSImageEx::monochromeBitmap(rgba);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->samplesPerPixel, 2);
  EXPECT_EQ(g->bitsPerPixel, 16);
  EXPECT_EQ(g->pixels, (platform::Data{124, 128, 0, 255}));

  // 24-bit rows padded to 8 bytes: each row is read with its own stride.
  Bitmap rgb{1, 2, 24, 8, 3, 8, {255, 255, 255, 9, 9, 9, 9, 9, 0, 0, 255, 9, 9, 9, 9, 9}};
  g = NSImageEx::monochromeBitmap(rgb);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->pixels, (platform::Data{255, 255, 29, 255}));

  Bitmap sixteen{1, 1, 16, 8, 2, 2, {1, 2}};
  EXPECT_FALSE(NSImageEx::monochromeBitmap(sixteen));
  Bitmap truncated{4, 4, 32, 8, 4, 16, {1, 2, 3}};
  EXPECT_FALSE(NSImageEx::monochromeBitmap(truncated));
}

TEST(NSImageEx, GreyImageIsItsOwnMonochromeCopy) {
  platform::Data png = teststore::greyPNG(4, 4, 0);
  NSImageEx::ImageRef image = NSImageEx::Image::imageWithData(png);
  ASSERT_TRUE(image);
  image->setName("grey");
  platform::LogCapture log;
  EXPECT_EQ(NSImageEx::monochromeImageUsingSoftware(image), image);
  EXPECT_TRUE(log.contains("NSInageEx: grey appears to be grayscale/monochrome"));

  NSImageEx::ImageRef colour = NSImageEx::Image::imageWithData(teststore::solidPNG(3, 2, 200, 100, 50, 128));
  ASSERT_TRUE(colour);
  NSImageEx::ImageRef mono = NSImageEx::monochromeImageUsingSoftware(colour);
  ASSERT_TRUE(mono && mono != colour);
  EXPECT_EQ(mono->width(), 3);
  EXPECT_EQ(mono->height(), 2);
  EXPECT_FALSE(NSImageEx::Image::imageWithData(platform::Data{'<', 'h', 't', 'm', 'l'}));
}

TEST(NSImageEx, ResourceImagesByNameAndState) {
  EXPECT_EQ(NSImageEx::imageNameWithState("tbl_status_clock", NSImageEx::ImageState::Selected), "tbl_status_clock_1");
  EXPECT_EQ(NSImageEx::imageNameWithState("x", NSImageEx::ImageState::Monochrome), "x_m");
  EXPECT_TRUE(NSImageEx::resourceImageNamed("tb_login_avatar_guest"));
  EXPECT_TRUE(NSImageEx::resourceImageNamed("tb_login_avatar_guest.png"));
  EXPECT_TRUE(NSImageEx::resourceImageNamed("tbl_status_clock", NSImageEx::ImageState::Normal));
  platform::LogCapture log;
  EXPECT_FALSE(NSImageEx::resourceImageNamed("no_such_image"));
  EXPECT_TRUE(log.contains("Resource path could not be found for image no_such_image (png)"));
  EXPECT_TRUE(log.contains("NSURL checkResourceIsReachableAndReturnError: NO"));
  EXPECT_FALSE(NSImageEx::resourceImageNamed(""));
}

TEST(CLBoxshotCacheTest, RemembersSmallBoxshotsAndAnswersTheirImages) {
  CLBoxshotCache::clear();
  EXPECT_TRUE(CLBoxshotCache::isSmallBoxshotURL("http://h/images_boxshots/1001-S-front.png"));
  EXPECT_FALSE(CLBoxshotCache::isSmallBoxshotURL("http://h/images_boxshots/1001-L-front.png"));
  EXPECT_FALSE(CLBoxshotCache::isSmallBoxshotURL("http://h/other/1001-S-front.png"));
  CLBoxshotCache::cacheRequest("http://h/images_boxshots/1001-S-front.png");
  CLBoxshotCache::cacheRequest("http://h/images_boxshots/1001-S-front.png");
  EXPECT_EQ(CLBoxshotCache::requestCount(), 1u);
  // Seen but no body yet.
  EXPECT_FALSE(CLBoxshotCache::imageForBoxshotName("1001-S-front.png", false));
  CLBoxshotCache::setResponseBody("http://h/images_boxshots/1001-S-front.png", teststore::solidPNG(2, 2, 1, 2, 3, 255));
  EXPECT_TRUE(CLBoxshotCache::imageForBoxshotName("1001-S-front.png", false));
  EXPECT_FALSE(CLBoxshotCache::imageForBoxshotName("never-seen.png", false));
  NSImageEx::ImageRef missing = CLBoxshotCache::imageForBoxshotName("never-seen.png", true);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->name(), "sb_boxshot_s_missing");
  CLBoxshotCache::clear();
}

class CLImageDownloaderTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    CLImageDownloader::forgetFailures();
    folder = *CLConfigurationManager::defaultManager()->imageCacheDirectory();
  }
  size_t boxshotRequests(const std::string& name) {
    size_t n = 0;
    for (const auto& r : store.requests()) n += r.path == std::string("/images_boxshots/") + name;
    return n;
  }
  std::string folder;
};

TEST_F(CLImageDownloaderTest, FetchesOnceAndKeepsTheImageWithItsMonochromeCopy) {
  int redraws = 0;
  NSImageEx::ImageRef a = CLImageDownloader::requestImageNamed("1001.png", [&] { ++redraws; });
  NSImageEx::ImageRef b = CLImageDownloader::requestImageNamed("1001.png", [&] { ++redraws; });
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->name(), "tbl_boxshot_missing");
  EXPECT_TRUE(CLImageDownloader::isInFlight("1001.png"));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return redraws > 0; }));
  EXPECT_EQ(redraws, 1);
  EXPECT_FALSE(CLImageDownloader::isInFlight("1001.png"));
  EXPECT_EQ(boxshotRequests("1001.png"), 1u);
  EXPECT_TRUE(fs::is_regular_file(folder + "/1001.png"));
  EXPECT_TRUE(NSImageEx::Image::imageWithContentsOfFile(folder + "/1001_m.png"));
  // The image session sends no User-Agent.
  EXPECT_EQ(store.requests().back().header("User-Agent"), "");
}

TEST_F(CLImageDownloaderTest, FailuresKeepNothing) {
  platform::LogCapture log;
  struct Case {
    const char* name;
    const char* why;
  } cases[] = {{"9999.png", "HTTP status 404"}, {"notimage.jpg", "not an image"}};
  for (const Case& c : cases) {
    CLImageDownloader::requestImageNamed(c.name, nullptr);
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !CLImageDownloader::isInFlight(c.name); })) << c.name;
    EXPECT_FALSE(fs::exists(folder + "/" + c.name)) << c.name;
    EXPECT_FALSE(fs::exists(folder + "/" + CLImageDownloader::monochromeImageName(c.name))) << c.name;
    EXPECT_TRUE(log.contains(std::string("CLImageDownloader failed to download ") + c.name)) << c.name;
    EXPECT_TRUE(log.contains(c.why)) << c.name;
    // Not again in this run.
    CLImageDownloader::requestImageNamed(c.name, nullptr);
    EXPECT_FALSE(CLImageDownloader::isInFlight(c.name));
  }
  // A dropped connection leaves nothing either, and a later run tries again.
  // (libsoup sends a request again once when a kept-alive connection drops.)
  store.switches().set(teststore::kSwitchDropConnections, 2);
  CLImageDownloader::requestImageNamed("1002.png", nullptr);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !CLImageDownloader::isInFlight("1002.png"); }));
  EXPECT_FALSE(fs::exists(folder + "/1002.png"));
  CLImageDownloader::forgetFailures();
  store.switches().set(teststore::kSwitchDropConnections, 0);
  int redraws = 0;
  CLImageDownloader::requestImageNamed("1002.png", [&] { ++redraws; });
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return redraws > 0; }));
  EXPECT_TRUE(fs::exists(folder + "/1002.png"));
}

TEST_F(CLImageDownloaderTest, NamesThatTryToLeaveTheFolderAreRefused) {
  platform::LogCapture log;
  for (const char* name : {"../1001.png", "..", ".", "", "a/1001.png", "/etc/passwd", ".hidden.png"}) {
    store.clearRequests();
    NSImageEx::ImageRef placeholder = CLImageDownloader::requestImageNamed(name, nullptr);
    EXPECT_TRUE(placeholder) << name;
    EXPECT_FALSE(CLImageDownloader::isInFlight(name)) << name;
    testsupport::drainMainLoop();
    EXPECT_TRUE(store.requests().empty()) << name;
  }
  EXPECT_TRUE(log.contains("CLImageDownloader refuses the box-shot name ../1001.png"));
  EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "1001.png"));
  // The URL escapes what it carries.
  EXPECT_EQ(CLImageDownloader::boxshotURL("a b#c.png"), store.httpBase() + "/images_boxshots/a%20b%23c.png");
}

}  // namespace
