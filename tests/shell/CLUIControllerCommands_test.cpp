// The rules of the main window controller's quit warnings and menu items.
#include <gtest/gtest.h>

#include "shell/CLUIControllerCommands.h"

namespace {

TEST(QuitWarningRule, InstallingOrVerifyingComeBeforeDownloads) {
  struct Case {
    bool installing, verifying, downloading;
    CLQuitWarning expected;
  } cases[] = {
      {false, false, false, CLQuitWarning::None},       {false, false, true, CLQuitWarning::Downloading},
      {true, false, false, CLQuitWarning::Installing},  {false, true, false, CLQuitWarning::Installing},
      {false, true, true, CLQuitWarning::Installing},   {true, true, true, CLQuitWarning::Installing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.installing << c.verifying << c.downloading);
    EXPECT_EQ(CLQuitWarningFor(c.installing, c.verifying, c.downloading), c.expected);
  }
  // "Quit" is the alternate answer (0); the default one backs out.
  const platform::AlertContent sheet = CLQuitWarningAlert(CLQuitWarning::Downloading);
  EXPECT_EQ(sheet.defaultButton, "Cancel");
  EXPECT_EQ(sheet.alternateButton, std::optional<std::string>("Quit"));
}


TEST(MenuRule, ItemsByTitleInTheirOrder) {
  CLMenuState ready;
  ready.launchChainComplete = true;
  CLMenuState online = ready;
  online.online = true;
  CLMenuState signedIn = online;
  signedIn.loggedIn = true;
  CLMenuState sheet = signedIn;
  sheet.sheetAttached = true;
  CLMenuState launching = signedIn;
  launching.launchChainComplete = false;
  CLMenuState shownFull = ready;
  shownFull.mainWindowVisible = true;
  shownFull.fullScreen = true;
  // Offline, online signed out, signed in, a sheet up, still launching.
  struct Case {
    const char* title;
    bool offline, onlineOut, signedIn, sheet, launching;
  } cases[] = {
      {"Preferences…", true, true, true, false, false},
      {"Sign Out", false, false, true, false, false},
      {"View Account", false, false, true, false, false},
      {"Sync Account With Server", false, false, true, false, false},
      {"Varnholt Help", false, true, true, false, false},
      {"Varnholt Forum", false, true, true, false, false},
      {"Varnholt Feedback", false, true, true, false, false},
      {"About Varnholt", true, true, true, false, false},
      {"Quit Varnholt", true, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(CLValidateMenuItem(c.title, ready).enabled, c.offline);
    EXPECT_EQ(CLValidateMenuItem(c.title, online).enabled, c.onlineOut);
    EXPECT_EQ(CLValidateMenuItem(c.title, signedIn).enabled, c.signedIn);
    EXPECT_EQ(CLValidateMenuItem(c.title, sheet).enabled, c.sheet);
    EXPECT_EQ(CLValidateMenuItem(c.title, launching).enabled, c.launching);
  }
  // The main window's item carries its check mark; full screen is retitled
  // and stays enabled.
  EXPECT_EQ(CLValidateMenuItem("Varnholt", ready), (CLMenuItemState{true, false, std::nullopt}));
  EXPECT_EQ(CLValidateMenuItem("Varnholt", shownFull), (CLMenuItemState{true, true, std::nullopt}));
  EXPECT_EQ(CLValidateMenuItem("Enter Full Screen", shownFull),
            (CLMenuItemState{true, std::nullopt, std::string("Exit Full Screen")}));
  EXPECT_EQ(CLValidateMenuItem("Exit Full Screen", ready),
            (CLMenuItemState{true, std::nullopt, std::string("Enter Full Screen")}));
  EXPECT_FALSE(CLValidateMenuItem("Enter Full Screen", sheet).enabled);
}
}  // namespace
