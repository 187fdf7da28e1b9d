// The launcher's progress sheet on a real main window: offered a client, the
// missing-client alert drops as a sheet; once accepted the progress sheet takes
// its place with the client's icon and text and a pulsing bar, and its Cancel
// button stops the download and takes the sheet away.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "library/CLApplicationRegistry.h"
#include "library/CLSteamDownloadSheet.h"
#include "platform/Timers.h"
#include "platform/ui/AlertSheetPresenter.h"
#include "platform/ui/SheetHost.h"
#include "tests/core/StoreClientTest.h"
#include "tests/fixtures/store/StoreClientArchives.h"
#include "tests/support/WidgetSearch.h"

namespace {

class SteamDownloadSheetTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    platform::setTimerSource(platform::makeMainLoopTimerSource(0.001));
    CLApplicationRegistry::setSearchRoots(std::vector<std::string>{tempPath("none", true)});
    mainWindow = std::make_unique<Gtk::Window>();
    mainWindow->set_default_size(900, 700);
    mainWindow->show();
    presenter = std::make_unique<platform::ui::AlertSheetPresenter>(*mainWindow);
    launcher = CLSteamDownloader::create();
    launcher->setParentWindow(presenter.get());
    sheet = CLSteamDownloadSheet::create(*mainWindow, launcher);
  }
  void TearDown() override {
    launcher.reset();
    sheet.reset();
    presenter.reset();
    mainWindow.reset();
    testsupport::drainMainLoop();
    CLApplicationRegistry::setSearchRoots(std::nullopt);
    platform::setTimerSource(nullptr);
    StoreClientTest::TearDown();
  }
  platform::ui::SheetHost& host() { return platform::ui::SheetHost::forWindow(*mainWindow); }

  std::unique_ptr<Gtk::Window> mainWindow;
  std::unique_ptr<platform::ui::AlertSheetPresenter> presenter;
  std::shared_ptr<CLSteamDownloader> launcher;
  std::shared_ptr<CLSteamDownloadSheet> sheet;
};

}  // namespace

TEST_F(SteamDownloadSheetTest, TheProgressSheetPulsesUntilSizedAndCancelTakesItAway) {
  ASSERT_TRUE(sheet->window());
  // Something to fetch that never arrives: every chunk is held back.
  teststore::addDownload(store, "Steam.cpgz", {.size = 200000});
  store.switches().set(teststore::kSwitchStall, 1000);
  store.switches().set(teststore::kSwitchStallMs, 60000);

  CLGameRef game = CLGame::initWithProductID("8001", "Harbour Lights", false, "S", "", "");
  launcher->launchOrDownloadSteam(game);
  ASSERT_TRUE(presenter->currentDialog());
  EXPECT_EQ(host().sheet(), GTK_WINDOW(presenter->currentDialog()->gobj()));
  EXPECT_EQ(sheet->text()->get_text(), "Please wait while the Steam installer is downloaded...");
  EXPECT_TRUE(sheet->icon()->get_pixbuf());
  Gtk::Button* ok = testsupport::findWidget<Gtk::Button>(*presenter->currentDialog(),
                                                         [](Gtk::Button& b) { return b.get_label() == "OK"; });
  ASSERT_TRUE(ok);
  ok->clicked();

  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return host().sheet() == sheet->window()->gobj(); }, 10));
  EXPECT_TRUE(sheet->isPulsing());
  // Once the engine knows the size the bar stops pulsing and shows the fraction.
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !sheet->isIndeterminate(); }, 60));
  EXPECT_FALSE(sheet->isPulsing());
  EXPECT_DOUBLE_EQ(sheet->progressBar()->get_fraction(), 0.0);

  sheet->cancelButton()->clicked();
  EXPECT_FALSE(launcher->isDownloading());
  EXPECT_FALSE(host().hasSheet());
  EXPECT_FALSE(sheet->window()->get_visible());
  EXPECT_FALSE(launcher->pendingGame());
}
