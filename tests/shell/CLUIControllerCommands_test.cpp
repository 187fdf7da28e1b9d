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

}  // namespace
