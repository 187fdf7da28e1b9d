// Quitting from the main window once the client is online: which warning a
// quit request gets for what installs or downloads, the answers to it, a
// second request while it is up, and Escape.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "library/CLDemoControllerInterface.h"
#include "library/CLDownloadControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "platform/NotificationCenter.h"
#include "shell/CLAppDelegate.h"
#include "tests/library/ListFakes.h"
#include "tests/shell/MainWindowTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetSearch.h"

namespace {

class QuitTest : public shelltest::MainWindowLayoutTest {
 protected:
  void SetUp() override {
    MainWindowLayoutTest::SetUp();
    downloads = std::make_shared<listtest::FakeDownloadList>();
    purchases = std::make_shared<listtest::FakeProfileList>(tempPath("Games.plist"));
    demos = std::make_shared<listtest::FakeDemoList>(tempPath("Demos.plist"));
    CLMorvalenMakers makers;
    makers.downloadController = shelltest::madeBeforehand<CLDownloadControllerInterface>(downloads);
    makers.profileController = shelltest::madeBeforehand<CLProfileControllerInterface>(purchases);
    makers.demoController = shelltest::madeBeforehand<CLDemoControllerInterface>(demos);
    load(makers);
    ASSERT_TRUE(waitUntilShown());
    ui->terminateApplication = [this] { ++terminations; };
  }

  // A quit request as the application delegate passes it on.
  void requestQuit() { platform::NotificationCenter::defaultCenter().post(CLApplicationShouldTerminate); }

  Gtk::MessageDialog* shownSheet() {
    Gtk::MessageDialog* sheet = nullptr;
    testsupport::runMainLoopUntil([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels())
        if (auto* d = dynamic_cast<Gtk::MessageDialog*>(w); d && d->get_mapped()) sheet = d;
      return sheet != nullptr;
    });
    return sheet;
  }
  void press(Gtk::MessageDialog& sheet, const std::string& label) {
    Gtk::Button* button =
        testsupport::findWidget<Gtk::Button>(sheet, [&](Gtk::Button& b) { return b.get_label() == label; });
    ASSERT_TRUE(button) << label;
    button->clicked();
  }
  bool sheetGone() {
    return testsupport::runMainLoopUntil([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels())
        if (auto* d = dynamic_cast<Gtk::MessageDialog*>(w); d && d->get_mapped()) return false;
      return true;
    });
  }

  std::shared_ptr<listtest::FakeDownloadList> downloads;
  std::shared_ptr<listtest::FakeProfileList> purchases;
  std::shared_ptr<listtest::FakeDemoList> demos;
  int terminations = 0;
};

TEST_F(QuitTest, TheWarningFollowsWhatRunsAndCancelRearmsIt) {
  const std::string installing =
      "One or more games is currently being installed to your Mac's hard disk. Please wait until all installations "
      "are complete before quitting this application.\n\nIf you wish, you may Quit anyway. However you risk leaving "
      "one or more new games in an unplayable state.";
  const std::string downloading = "You have one or more downloads in progress. Are you sure you want to quit?";
  struct Case {
    bool purchasesInstall, demosInstall, verifying, inProgress;
    std::string message;
    bool critical;
  } cases[] = {
      {true, false, false, true, installing, true},
      {false, true, false, false, installing, true},
      {false, false, true, true, installing, true},
      {false, false, false, true, downloading, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 20) + (c.verifying ? " verifying" : ""));
    purchases->answer = c.purchasesInstall;
    demos->answer = c.demosInstall;
    downloads->verifying = c.verifying;
    downloads->inProgress = c.inProgress;
    // Twice: "Cancel" lets the next request warn again.
    for (int round = 0; round < 2; ++round) {
      requestQuit();
      EXPECT_TRUE(delegate->quitWarningsDisplayed());
      Gtk::MessageDialog* sheet = shownSheet();
      ASSERT_TRUE(sheet);
      EXPECT_EQ(sheet->get_transient_for(), layout->mainWindow.get());
      EXPECT_EQ(sheet->property_text().get_value(), "Varnholt");
      EXPECT_EQ(sheet->property_secondary_text().get_value(), c.message);
      EXPECT_EQ(sheet->property_message_type().get_value() == Gtk::MESSAGE_WARNING, c.critical);
      press(*sheet, "Cancel");
      ASSERT_TRUE(sheetGone());
      testsupport::drainMainLoop();
      EXPECT_FALSE(delegate->quitWarningsDisplayed());
      EXPECT_TRUE(layout->mainWindow->get_visible());
    }
  }
  EXPECT_EQ(terminations, 0);
}

TEST_F(QuitTest, WithNothingRunningTheWindowGoesAndTheClientQuitsWithoutASheet) {
  requestQuit();
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return terminations == 1; }));
  EXPECT_TRUE(delegate->quitWarningsDisplayed());
  EXPECT_FALSE(layout->mainWindow->get_visible());
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) EXPECT_FALSE(dynamic_cast<Gtk::MessageDialog*>(w) && w->get_mapped());
}

TEST_F(QuitTest, QuitAnswersTheWarningAndASecondRequestGoesThroughAtOnce) {
  downloads->inProgress = true;
  // "Quit" on the sheet.
  requestQuit();
  Gtk::MessageDialog* sheet = shownSheet();
  ASSERT_TRUE(sheet);
  press(*sheet, "Quit");
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return terminations == 1; }));
  EXPECT_FALSE(layout->mainWindow->get_visible());

  // A request while the warning is up does not wait for the answer.
  delegate->setQuitWarningsDisplayed(false);
  layout->mainWindow->present();
  requestQuit();
  sheet = shownSheet();
  ASSERT_TRUE(sheet);
  requestQuit();
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return terminations == 2; }));
  press(*sheet, "Cancel");
  EXPECT_TRUE(sheetGone());
}

TEST_F(QuitTest, EscapeOnTheWarningCancels) {
  purchases->answer = true;
  requestQuit();
  Gtk::MessageDialog* sheet = shownSheet();
  ASSERT_TRUE(sheet);
  sheet->response(Gtk::RESPONSE_DELETE_EVENT);
  ASSERT_TRUE(sheetGone());
  testsupport::drainMainLoop();
  EXPECT_FALSE(delegate->quitWarningsDisplayed());
  EXPECT_EQ(terminations, 0);
}

}  // namespace
