// The keep-or-Trash sheet on a real window: what it shows, and its buttons
// Keep, Move to Trash (into the temporary home's Trash) and Cancel removing a
// hand-added or self-installed game or not, with the notification each posts
// and an alert that waited for the sheet shown after it.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <fstream>

#include "core/CLAlertManager.h"
#include "library/CLLibraryNotifications.h"
#include "library/CLRemoveLocalGameSheet.h"
#include "platform/Log.h"
#include "platform/ui/AlertSheetPresenter.h"
#include "platform/ui/SheetHost.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/library/ListFakes.h"
#include "tests/library/SuperProfileTestSupport.h"
#include "tests/support/WidgetSearch.h"

namespace fs = std::filesystem;
using listtest::makeGame;
using platform::Value;

namespace {

class KeepOrTrashTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(600, 400);
    window->show();
    sheet = std::make_shared<CLRemoveLocalGameSheet>(*window);
    platform::NotificationCenter::defaultCenter().addObserver(this, "", [this](const platform::Notification& n) {
      if (n.name == CLGameRemoved || n.name == CLLocalGameRemoved) heard.push_back(n.name);
    });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    list.reset();
    alerts.reset();
    sheet.reset();
    window.reset();
    testsupport::drainMainLoop();
    ListTest::TearDown();
  }
  platform::ui::SheetHost& host() { return platform::ui::SheetHost::forWindow(*window); }
  std::string images() { return *CLConfigurationManager::defaultManager()->imageCacheDirectory(); }

  // A game the store did not install: added by hand (its icon in the image
  // folder) or put on the disk by its own installer.
  CLGameRef localGame(bool addedByHand) {
    app = testimages::makeGameBundle(tempPath("Applications", true), {.name = "Harbour Lights"});
    CLGameRef game = makeGame(addedByHand ? "" : "1001", "Harbour Lights", CLStatusGameReady.data(), "",
                              addedByHand ? "A" : "II");
    game->setAppPath(app);
    game->setFolderPath(tempPath("Applications"));
    if (addedByHand) {
      game->setIsLocalGame(true);
      icon = images() + "/local-1.png";
      auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 32, 32);
      pixbuf->fill(0x3366ccff);
      pixbuf->save(icon, "png");
      game->setLocalGameIcon("local-1.png");
    }
    list = std::make_shared<listtest::SuperProfileList>(profilePath());
    list->setItems({game});
    list->table->selected = 0;
    list->setRemoveLocalGameWindow(sheet);
    list->saveProfile();
    return game;
  }
  Gtk::Button* button(const std::string& label) {
    Gtk::Window* shown = sheet->currentSheet();
    if (!shown) return nullptr;
    return testsupport::findWidget<Gtk::Button>(*shown, [&](Gtk::Button& b) { return b.get_label() == label; });
  }

  std::unique_ptr<Gtk::Window> window;
  std::shared_ptr<CLRemoveLocalGameSheet> sheet;
  std::shared_ptr<listtest::SuperProfileList> list;
  std::shared_ptr<CLAlertManager> alerts;
  std::vector<std::string> heard;
  std::string app, icon;
};

TEST_F(KeepOrTrashTest, TheSheetShowsTheGameAndItsButtonsEndItWithTheirCodes) {
  struct Case {
    const char* name;
    bool addedByHand;
    std::function<void()> answer;
    bool removed;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"Keep, added by hand", true, [this] { button("Keep")->clicked(); }, true,
       {CLLocalGameRemoved}},
      {"Keep, self-installed", false, [this] { button("Keep")->clicked(); }, true, {CLGameRemoved}},
      {"Cancel", true, [this] { button("Cancel")->clicked(); }, false, {}},
      {"the sheet closed", true, [this] { sheet->currentSheet()->close(); }, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    icon.clear();
    CLGameRef game = localGame(c.addedByHand);
    list->sendAction("onActionRemove:", Value());
    Gtk::Window* shown = sheet->currentSheet();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(host().sheet(), shown->gobj());
    EXPECT_NE(testsupport::findWidget<Gtk::Label>(*shown, [](Gtk::Label& l) { return l.get_text() == "Harbour Lights"; }),
              nullptr);
    auto* image = testsupport::findWidget<Gtk::Image>(*shown, [](Gtk::Image&) { return true; });
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->get_pixbuf());
    for (const char* label : {"Keep", "Move to Trash", "Cancel"}) EXPECT_NE(button(label), nullptr) << label;

    c.answer();
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !host().hasSheet() && sheet->currentSheet() == nullptr; }));
    testsupport::drainMainLoop();
    EXPECT_EQ(list->countItems(), c.removed ? 0u : 1u);
    EXPECT_EQ(listtest::savedTitles(profilePath()),
              c.removed ? std::vector<std::string>{} : std::vector<std::string>{"Harbour Lights"});
    EXPECT_EQ(heard, c.heard);
    // Keep leaves the application where it is; the record's icon goes with it.
    EXPECT_TRUE(fs::exists(app));
    if (!icon.empty()) {
      EXPECT_EQ(fs::exists(icon), !c.removed);
    }
    if (c.removed) {
      EXPECT_EQ(game->appPath(), "");
      EXPECT_EQ(game->bundleID(), "");
    }
  }
}

TEST_F(KeepOrTrashTest, MoveToTrashPutsTheApplicationIntoTheUsersTrash) {
  // GLib reads the data folder once per process; with another one cached the
  // application would go to that Trash instead of the temporary one.
  const std::string dataHome = std::getenv("XDG_DATA_HOME");
  if (std::string(g_get_user_data_dir()) != dataHome) GTEST_SKIP() << "GLib keeps another process-wide data folder";
  CLGameRef game = localGame(true);
  list->sendAction("onActionRemove:", Value());
  ASSERT_NE(button("Move to Trash"), nullptr);
  button("Move to Trash")->clicked();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return list->countItems() == 0; }));
  EXPECT_FALSE(fs::exists(app));
  EXPECT_TRUE(fs::exists(dataHome + "/Trash/files/Harbour Lights.app/Contents/Info.plist"));
  EXPECT_TRUE(fs::exists(dataHome + "/Trash/info/Harbour Lights.app.trashinfo"));
  EXPECT_FALSE(fs::exists(icon));
  EXPECT_EQ(heard, std::vector<std::string>{CLLocalGameRemoved});

  // An application that cannot be moved is only logged; the game leaves the
  // list all the same.
  game = localGame(true);
  fs::remove_all(app);
  platform::LogCapture log;
  list->sendAction("onActionRemove:", Value());
  button("Move to Trash")->clicked();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return list->countItems() == 0; }));
  EXPECT_TRUE(log.contains("[CLSuperProfile removeLocalGame] script error: "));
}

TEST_F(KeepOrTrashTest, AnAlertThatWaitedForTheSheetComesAfterIt) {
  auto presenter = std::make_shared<platform::ui::AlertSheetPresenter>(*window);
  alerts = std::make_shared<CLAlertManager>();
  alerts->setMainWindow(presenter);
  alerts->awakeFromNib();
  localGame(true);
  list->sendAction("onActionRemove:", Value());
  ASSERT_NE(sheet->currentSheet(), nullptr);
  CLQueueAlertSheet("Later", "It waited.", "OK");
  testsupport::drainMainLoop();
  EXPECT_EQ(presenter->currentDialog(), nullptr);
  // A second sheet while one is up is not shown; its request is cancelled.
  int second = 0;
  sheet->beginSheet("Other", "", [&](int code) { second = code == CLRemoveLocalGamePanelPresenter::kCancel ? 1 : 2; });
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return second != 0; }));
  EXPECT_EQ(second, 1);

  button("Keep")->clicked();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return presenter->currentDialog() != nullptr; }));
  EXPECT_EQ(host().sheet(), GTK_WINDOW(presenter->currentDialog()->gobj()));
  EXPECT_EQ(list->countItems(), 0u);
  presenter->currentDialog()->response(Gtk::RESPONSE_OK);
  testsupport::drainMainLoop();
}

}  // namespace
