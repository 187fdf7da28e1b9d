// The main window's menu bar and window commands: items enabled by the launch,
// a sheet, being online and signed in; the main window's check mark; the
// close command's order; the About box; the release notes; the feedback
// report saved with the logs.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/CLGlobals.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/PropertyList.h"
#include "platform/StoreSettings.h"
#include "platform/ui/SheetHost.h"
#include "shell/CLUIControllerCommands.h"
#include "tests/shell/MainWindowTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetSearch.h"

namespace {

class MenuTest : public shelltest::MainWindowLayoutTest {
 protected:
  void SetUp() override {
    MainWindowLayoutTest::SetUp();
    load();
  }
  bool enabled(const std::string& title) {
    Glib::RefPtr<Gio::SimpleAction> action = ui->menuAction(title);
    EXPECT_TRUE(action) << title;
    return action && action->get_enabled();
  }
  bool checked(const std::string& title) {
    bool on = false;
    ui->menuAction(title)->get_state(on);
    return on;
  }
  bool waitActive(Gtk::Window& window) {
    window.present();
    return testsupport::runMainLoopUntil([&] { return window.is_active(); });
  }
};

TEST_F(MenuTest, ItemsFollowTheLaunchSheetsAndTheMainWindow) {
  // The bar sits above the window's content, every item of ours on it.
  const std::vector<std::string> titles = ui->menuItemTitles();
  for (const char* t : {"About Varnholt", "Preferences…", "Quit Varnholt", "View Account", "Sync Account With Server",
                        "Sign Out", "Enter Full Screen", "Close", "Varnholt", "Varnholt Help", "Varnholt Forum",
                        "Varnholt Feedback"})
    EXPECT_NE(std::find(titles.begin(), titles.end(), t), titles.end()) << t;
  // Before the launch chain is complete nothing is enabled.
  for (const std::string& t : titles) EXPECT_FALSE(enabled(t)) << t;

  ASSERT_TRUE(waitUntilShown());
  testsupport::drainMainLoop();
  ASSERT_TRUE(ui->launchChainComplete());
  EXPECT_TRUE(enabled("Preferences…"));
  EXPECT_EQ(enabled("Varnholt Help"), gOnline);
  EXPECT_FALSE(enabled("Sign Out"));  // nobody signed in
  EXPECT_TRUE(checked("Varnholt"));

  // A sheet on the window disables everything until it ends.
  Gtk::Window sheet;
  sheet.set_default_size(200, 100);
  auto& host = platform::ui::SheetHost::forWindow(*layout->mainWindow);
  ASSERT_TRUE(host.beginSheet(sheet));
  ui->validateMenuItems();
  for (const std::string& t : titles) EXPECT_FALSE(enabled(t)) << t;
  host.endSheet(sheet);
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return enabled("Preferences…"); }));

  // The main window's item: its check mark follows the window, and it brings
  // the window back.
  layout->mainWindow->hide();
  EXPECT_TRUE(testsupport::runMainLoopUntil(
      [&] { return !checked("Varnholt"); }));
  ui->menuAction("Varnholt")->activate();
  EXPECT_TRUE(waitUntilShown());
  EXPECT_TRUE(checked("Varnholt"));
}

TEST_F(MenuTest, CloseTakesTheKeyWindowInItsOrder) {
  ASSERT_TRUE(waitUntilShown());
  testsupport::drainMainLoop();
  // With the About box up and the main window key, the main window is hidden,
  // not closed; the About box stays.
  ui->onAboutAction();
  ASSERT_TRUE(waitActive(*layout->mainWindow));
  ui->closeChildWindowView();
  EXPECT_FALSE(layout->mainWindow->get_visible());
  EXPECT_TRUE(ui->mAboutVNT->get_visible());
  EXPECT_TRUE(ui->mMainWindow);
  // The About box key: it goes.
  ASSERT_TRUE(waitActive(*ui->mAboutVNT));
  ui->closeChildWindowView();
  EXPECT_FALSE(ui->mAboutVNT->get_visible());
  EXPECT_FALSE(layout->mainWindow->get_visible());
}

TEST_F(MenuTest, TheAboutBoxShowsTheBundlesValuesAndItsButtons) {
  ASSERT_TRUE(waitUntilShown());
  ui->onAboutAction();
  EXPECT_EQ(ui->mAboutCopyright->get_text(), "Varnholt 2.4.50, Copyright © 2026 Varnholt. All rights reserved.");
  EXPECT_EQ(ui->mAboutVersion->get_text(), "Version 2.4.50");
  EXPECT_EQ(ui->mAboutBuild->get_text(), "Build 2.4.50");
  Gtk::Window* box = ui->mAboutVNT;
  EXPECT_TRUE(box->get_visible());
  // Shown again: the same box.
  ui->onAboutAction();
  EXPECT_EQ(ui->mAboutVNT, box);

  ui->onShowReleaseNotes();
  EXPECT_FALSE(box->get_visible());
  EXPECT_EQ(ui->currentView(), 0);
  EXPECT_EQ(ui->webViewRequestedURL(), platform::storeHTTPBase() + "/news/appupdates/");
}

TEST_F(MenuTest, FeedbackIsSavedWithTheLogsAndNothingIsSent) {
  ASSERT_TRUE(waitUntilShown());
  const std::filesystem::path logs = platform::logsDirectory();
  // Inside the temporary home.
  EXPECT_EQ(logs.string().rfind(tempPath(""), 0), 0u) << logs;
  std::error_code ignored;
  // The dialog: the text typed is kept; Cancel keeps nothing.
  for (bool save : {false, true}) {
    SCOPED_TRACE(save);
    std::set<std::filesystem::path> before;
    for (auto& e : std::filesystem::directory_iterator(logs, ignored)) before.insert(e.path());
    platform::postToMain([&] {
      Gtk::Dialog* dialog = ui->feedbackDialog();
      ASSERT_TRUE(dialog);
      auto* view = testsupport::findWidget<Gtk::TextView>(*dialog, [](Gtk::TextView&) { return true; });
      ASSERT_TRUE(view);
      view->get_buffer()->set_text("The list <b>froze</b> & then \"resumed\".");
      dialog->response(save ? Gtk::RESPONSE_OK : Gtk::RESPONSE_CANCEL);
    });
    ui->onVNTFeedback();
    std::vector<std::filesystem::path> added;
    for (auto& e : std::filesystem::directory_iterator(logs, ignored))
      if (!before.count(e.path())) added.push_back(e.path());
    if (!save) {
      EXPECT_TRUE(added.empty());
      continue;
    }
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].filename().string().rfind("Feedback-", 0), 0u);
    std::optional<platform::Value> saved = platform::readPropertyListFile(added[0].string());
    ASSERT_TRUE(saved && saved->dictionary());
    EXPECT_EQ(saved->dictionary()->get("Report").toString(), "The list <b>froze</b> & then \"resumed\".");
    EXPECT_TRUE(saved->dictionary()->get("Parameters").dictionary());
  }
}

}  // namespace
