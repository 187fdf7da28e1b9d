#include "platform/Bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Log.h"
#include "platform/Strings.h"
#include "tests/support/TestSupport.h"

using namespace platform;

class BundleTest : public testsupport::TempHomeTest {};

TEST_F(BundleTest, TheBuiltBundlesCarryTheirIdentity) {
  const Bundle& main = Bundle::mainBundle();
  EXPECT_EQ(main.bundleIdentifier(), "com.varnholt.Client2");
  EXPECT_EQ(main.version(), "2.4.50");
  EXPECT_EQ(main.shortVersion(), "2.4.50");
  EXPECT_TRUE(std::filesystem::is_regular_file(main.executablePath())) << main.executablePath();

  Bundle helper(main.resourcePath() + "/Varnholt Helper.app");
  EXPECT_EQ(helper.bundleIdentifier(), "com.varnholt.helper");
  EXPECT_TRUE(std::filesystem::is_regular_file(helper.executablePath())) << helper.executablePath();
  EXPECT_EQ(Bundle::bundlePathContaining(helper.executablePath()), helper.bundlePath());
}

TEST_F(BundleTest, ResourcesAreFoundByNameOnly) {
  std::string app = tempPath("Game.app/Contents/Resources/images", true);
  std::ofstream(tempPath("Game.app/Contents/Resources/readme.txt")) << "x";
  std::ofstream(tempPath("Game.app/Contents/Resources/images/icon.svg")) << "<svg/>";
  std::ofstream(tempPath("secret.txt")) << "no";
  Bundle b(tempPath("Game.app"));
  EXPECT_FALSE(b.isValid());  // no Info.plist
  EXPECT_EQ(b.executablePath(), "");
  EXPECT_NE(b.pathForResource("readme", "txt"), "");
  EXPECT_NE(b.pathForResource("readme.txt"), "");
  EXPECT_NE(b.pathForImageResource("icon"), "");
  EXPECT_EQ(b.pathForImageResource("missing"), "");
  EXPECT_EQ(b.pathForResource("../../../secret", "txt"), "");
  EXPECT_EQ(b.pathForResource(".."), "");
}

TEST_F(BundleTest, StringTablesFallBackToTheKey) {
  EXPECT_EQ(CLLocalizedString("Quit", "Alerts"), "Quit");
  EXPECT_EQ(CLLocalizedString("Never translated", "NoSuchTable"), "Never translated");
  EXPECT_EQ(CLLocalizedString("", "Alerts"), "");
}

TEST(Log, SinksSeeEveryLine) {
  LogCapture capture;
  CLLog("QAS Ttl: %@", "Hello");
  CLLog("[XR %d] %@", 3, "%s");
  EXPECT_TRUE(capture.contains("QAS Ttl: Hello"));
  EXPECT_TRUE(capture.contains("[XR 3] %s"));
  EXPECT_EQ(capture.count("QAS"), 1u);
}
