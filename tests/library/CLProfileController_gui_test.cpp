// The purchases list's window parts: the locate panel as a folder chooser on a
// real window (which choices its button takes, waiting for a sheet already on
// the window), and the store's sign-in request loaded in a real web view
// against the local store when a signed-out user asks to reinstall.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>

#include "library/CLApplicationRegistry.h"
#include "library/CLLocatePanelSheet.h"
#include "library/CLProfileController.h"
#include "platform/DiskImage.h"
#include "platform/ui/SheetHost.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/library/InstallTestSupport.h"
#include "tests/library/ListFakes.h"
#include "tests/library/ProfileControllerTestSupport.h"
#include "tests/library/StoreWebViewTestSupport.h"
#include "tests/support/WidgetSearch.h"

namespace fs = std::filesystem;
using listtest::makeGame;
using listtest::Purchases;
using platform::Value;

namespace {

class LocatePanelTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    CLApplicationRegistry::setSearchRoots(std::vector<std::string>{applications()});
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(600, 400);
    window->show();
    sheet = std::make_shared<CLLocatePanelSheet>(*window);
    list = std::make_shared<Purchases>();
    list->setLocatePanel(sheet);
    installed = testimages::makeGameBundle(applications() + "/Harbour",
                                           {.name = "Harbour Lights", .identifier = "com.example.harbour"});
    other = testimages::makeGameBundle(applications() + "/Other", {.name = "Other", .identifier = "com.example.o"});
    game = makeGame("1001", "Harbour Lights", CLStatusInstallBegin.data(), "", "I");
    game->setValueForKey("searchBundleID", Value("com.example.harbour"));
    game->setMountPoint(platform::DiskImage::getMountPoint());
    fs::create_directories(game->mountPoint());
    list->setItems({game});
  }
  void TearDown() override {
    list.reset();
    sheet.reset();
    window.reset();
    testsupport::drainMainLoop();
    EXPECT_TRUE(installtest::waitForDetaches());
    CLApplicationRegistry::setSearchRoots(std::nullopt);
    ListTest::TearDown();
  }
  std::string applications() { return tempPath("Applications", true); }
  platform::ui::SheetHost& host() { return platform::ui::SheetHost::forWindow(*window); }
  Gtk::Widget* selectButton() { return sheet->currentPanel()->get_widget_for_response(Gtk::RESPONSE_OK); }
  // Highlights a path in the panel and waits until the chooser reports it.
  bool highlight(const std::string& path) {
    Gtk::FileChooserDialog* panel = sheet->currentPanel();
    panel->select_filename(path);
    return testsupport::runMainLoopUntil([&] { return panel->get_filename() == path; });
  }

  std::unique_ptr<Gtk::Window> window;
  std::shared_ptr<CLLocatePanelSheet> sheet;
  std::shared_ptr<Purchases> list;
  std::string installed, other;
  CLGameRef game;
};

TEST_F(LocatePanelTest, TheSheetsButtonTakesOnlyTheInstalledApplication) {
  list->locateInstalledGame(game);
  Gtk::FileChooserDialog* panel = sheet->currentPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(host().sheet(), GTK_WINDOW(panel->gobj()));
  EXPECT_EQ(panel->get_title(), "Locate Installed Game");
  EXPECT_EQ(panel->get_action(), Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_NE(testsupport::findWidget<Gtk::Label>(*panel, [](Gtk::Label& l) {
              return l.get_text() == "Please locate Harbour Lights...";
            }),
            nullptr);
  auto* button = dynamic_cast<Gtk::Button*>(selectButton());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->get_label(), "Select");
  // It opens with the known application chosen.
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return panel->get_filename() == installed; }));
  EXPECT_TRUE(button->get_sensitive());

  // Another application, or a folder, is not taken: the panel stays up.
  ASSERT_TRUE(highlight(other));
  EXPECT_FALSE(button->get_sensitive());
  panel->response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(highlight(applications() + "/Harbour"));
  EXPECT_FALSE(button->get_sensitive());
  panel->response(Gtk::RESPONSE_OK);
  testsupport::drainMainLoop();
  EXPECT_EQ(sheet->currentPanel(), panel);
  EXPECT_TRUE(panel->get_visible());
  EXPECT_EQ(game->status(), CLStatusInstallBegin);

  ASSERT_TRUE(highlight(installed));
  EXPECT_TRUE(button->get_sensitive());
  panel->response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return game->isGameReady(); }));
  EXPECT_EQ(sheet->currentPanel(), nullptr);
  EXPECT_FALSE(host().hasSheet());
  EXPECT_EQ(game->appPath(), installed);
  EXPECT_EQ(game->appType(), "II");
  EXPECT_TRUE(game->mountPoint().empty());
}

TEST_F(LocatePanelTest, ThePanelFollowsASheetOnTheWindowAndCancelChangesNothing) {
  Gtk::Dialog earlier("Earlier");
  ASSERT_TRUE(host().beginSheet(earlier));
  list->locateInstalledGame(game);
  Gtk::FileChooserDialog* panel = sheet->currentPanel();
  ASSERT_NE(panel, nullptr);
  testsupport::drainMainLoop();
  EXPECT_FALSE(panel->get_visible());
  // A second request while one waits is cancelled at once.
  int answers = 0;
  sheet->beginSheet(CLLocatePanelOptions{}, [&](int response, const std::string& path) {
    EXPECT_EQ(response, CLLocatePanelPresenter::kCancel);
    EXPECT_EQ(path, "");
    ++answers;
  });
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return answers == 1; }));

  host().endSheet(earlier);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return panel->get_visible(); }));
  EXPECT_EQ(host().sheet(), GTK_WINDOW(panel->gobj()));
  const std::string mountPoint = game->mountPoint();
  panel->response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return sheet->currentPanel() == nullptr; }));
  testsupport::drainMainLoop();
  EXPECT_FALSE(host().hasSheet());
  EXPECT_EQ(game->status(), CLStatusInstallBegin);
  EXPECT_EQ(game->mountPoint(), mountPoint);
  EXPECT_EQ(list->badgeReadyCount(), 0u);
  platform::DiskImage::detach(mountPoint);
}

// ---- The sign-in request of a signed-out reinstall ----

class SignInRequestTest : public listtest::StoreWebViewTest {
 protected:
  SignInRequestTest() : StoreWebViewTest(0) {}
};

TEST_F(SignInRequestTest, ASignedOutReinstallAsksTheStoresSignInPage) {
  auto list = std::make_shared<CLProfileController>();
  list->setUIController(ui);
  CLGameRef game = makeGame("1001", "Harbour Lights", CLStatusGameReady.data());
  struct Case {
    bool fromDMG;
    const char* callback;
  } cases[] = {{false, "CLReinstallGame"}, {true, "CLReinstallGameFromDMG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callback);
    store.clearRequests();
    ui->switches.clear();
    if (c.fromDMG)
      list->reinstallFromDMGWithProductDict(game);
    else
      list->reinstallOrUpdateWithProductDict(game);
    EXPECT_EQ(ui->switches, std::vector<std::string>{"0"});
    ASSERT_TRUE(waitForRequest());
    EXPECT_EQ(protocolRequests(), std::vector<std::string>{std::string("loginrequired ") + c.callback + " 1001"});
  }
}

}  // namespace
