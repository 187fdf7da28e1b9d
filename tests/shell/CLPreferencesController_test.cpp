// The preferences' rules: where a chosen install folder leads, the clean-up
// result's title and the helper's arguments.
#include <gtest/gtest.h>

#include "shell/CLPreferencesController.h"

namespace {

TEST(CLPreferencesRules, ChosenInstallFolders) {
  const std::string support = "/home/u/.local/share";
  struct Case {
    const char* chosen;
    const char* path;  // null: nothing happens
    bool refused;
  } cases[] = {
      {"", nullptr, false},
      {"/home/u/Games", "/home/u/Games/Varnholt", false},
      {"/home/u/Games/", "/home/u/Games/Varnholt", false},
      {"/opt/Varnholt", "/opt/Varnholt", false},
      {"/opt/VarnholtWeb", "/opt/VarnholtWeb", false},
      {"/opt/varnholt", "/opt/varnholt/Varnholt", false},  // names are compared with their case
      {"/", "/Varnholt", false},
      {"/home/u/.local/share", "/home/u/.local/share/Varnholt", true},
      {"/home/u/.local/share/Games", "/home/u/.local/share/Games/Varnholt", true},
      {"/home/u/.local/share/Varnholt", "/home/u/.local/share/Varnholt", true},
      // A sibling that only begins with the same letters is a folder of its own.
      {"/home/u/.local/share-games", "/home/u/.local/share-games/Varnholt", false},
      {"/home/u/.local", "/home/u/.local/Varnholt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    auto choice = CLInstallFolderForChosenPath(c.chosen, support);
    if (!c.path) {
      EXPECT_FALSE(choice);
      continue;
    }
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->path, c.path);
    EXPECT_EQ(choice->refusedAsApplicationSupport, c.refused);
  }
  // A trailing slash on the Application Support path changes nothing.
  EXPECT_TRUE(CLInstallFolderForChosenPath("/home/u/.local/share/x", support + "/")->refusedAsApplicationSupport);
  EXPECT_FALSE(CLInstallFolderForChosenPath("/home/u/x", "")->refusedAsApplicationSupport);
}

TEST(CLPreferencesRules, CleanUpTitles) {
  EXPECT_EQ(CLCleanUpResultTitle(1500000000),
            "Found and removed 1.50 GB of VarnholtWeb DMG files from your Mac's startup volume.");
  // Decimal gigabytes, rounded to two places.
  EXPECT_EQ(CLCleanUpResultTitle(1073741824),
            "Found and removed 1.07 GB of VarnholtWeb DMG files from your Mac's startup volume.");
  EXPECT_EQ(CLCleanUpResultTitle(1), "Found and removed 0.00 GB of VarnholtWeb DMG files from your Mac's startup volume.");
  EXPECT_EQ(CLCleanUpResultTitle(0), "No VarnholtWeb DMG files were removed from your Mac's startup volume.");
}

TEST(CLPreferencesRules, HelperArguments) {
  EXPECT_EQ(CLHelperArgumentsForSwitch(true, false), (std::vector<std::string>{"-command", "start"}));
  EXPECT_EQ(CLHelperArgumentsForSwitch(false, false), (std::vector<std::string>{"-command", "stop"}));
  EXPECT_FALSE(CLHelperArgumentsForSwitch(true, true));
  EXPECT_FALSE(CLHelperArgumentsForSwitch(false, true));
}

}  // namespace
