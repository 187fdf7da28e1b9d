// The chooser's sheet on a real main window: sized for three rows and for at
// most eight of twelve (the rest scroll), the Play button of a row launching
// that row's application bundle, the menu, and an alert queued while the
// sheet is up shown once it is closed.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>

#include "core/CLAlertManager.h"
#include "library/CLApplicationRegistry.h"
#include "library/CLMultipleBinarySheet.h"
#include "library/CLSegmentedCell.h"
#include "platform/ui/AlertSheetPresenter.h"
#include "platform/ui/SheetHost.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/library/LaunchTestSupport.h"
#include "tests/library/ListTestSupport.h"
#include "tests/library/PollingWait.h"
#include "tests/library/ProfileControllerTestSupport.h"
#include "tests/support/WidgetSearch.h"

namespace fs = std::filesystem;
using listtest::multiAppEntry;
using listtest::waitUntilPolled;
using platform::Array;
using platform::Value;

namespace {

class ChooserSheetTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    CLApplicationRegistry::setSearchRoots(std::vector<std::string>{games()});
    mainWindow = std::make_unique<Gtk::Window>();
    mainWindow->set_default_size(900, 700);
    mainWindow->show();
    chooser = std::make_shared<CLMultipleBinaryTableViewController>();
    purchases = std::make_shared<listtest::Purchases>();
    chooser->setProfileController(purchases);
    sheet = CLMultipleBinarySheet::create(*mainWindow, chooser);
  }
  void TearDown() override {
    alerts.reset();
    presenter.reset();
    sheet.reset();
    mainWindow.reset();
    testsupport::drainMainLoop();
    chooser.reset();
    CLApplicationRegistry::setSearchRoots(std::nullopt);
    ListTest::TearDown();
  }

  std::string games() { return tempPath("Games", true); }
  CLDefaultTableView& table() { return sheet->table(); }
  platform::ui::SheetHost& host() { return platform::ui::SheetHost::forWindow(*mainWindow); }

  // Shows a ready game with these entries, as the purchases list does, and
  // waits until the sheet's table is laid out.
  CLGameRef show(const Array& entries) {
    CLGameRef game = listtest::makeGame("1001", "Harbour Collection", CLStatusGameReady.data());
    game->setValueForKey("isMultipleBinary", Value(true));
    game->setMultipleBinaryArray(entries);
    purchases->setItems({game});
    chooser->displayMultiBinSheetWithArray(entries, game);
    // Laid out: the window has its size and the table holds every row.
    EXPECT_TRUE(testsupport::runMainLoopUntil([&] {
      auto adjustment = table().get_vadjustment();
      return sheet->window().get_mapped() && sheet->window().get_allocated_height() > 1 && table().get_bin_window() &&
             adjustment && adjustment->get_page_size() > 0 &&
             adjustment->get_upper() == static_cast<double>(entries.size() * rowPitch());
    }));
    testsupport::drainMainLoop();
    return game;
  }
  // The distance from one row to the next, and the header's height, as laid out.
  int rowPitch() {
    Gdk::Rectangle area;
    table().get_background_area(Gtk::TreeModel::Path("0"), *table().get_column(0), area);
    return area.get_height();
  }
  int headerHeight() {
    int x = 0, y = 0;
    table().convert_bin_window_to_widget_coords(0, 0, x, y);
    return y;
  }
  Gtk::TreeViewColumn& column(const std::string& id) {
    auto binding = CLMultipleBinaryTableBinding::bindingOf(table());
    Gtk::TreeViewColumn* c = binding ? binding->columnWithIdentifier(id) : nullptr;
    EXPECT_NE(c, nullptr) << id;
    return *c;
  }
  // The middle of a segment of a row's action cell, in bin-window coordinates.
  std::pair<double, double> segmentCentre(int row, int segment) {
    Gdk::Rectangle area;
    Gtk::TreeModel::Path path(std::to_string(row));
    table().get_cell_area(path, column(kCLColumnAction), area);
    Glib::RefPtr<Gtk::TreeModel> model = table().get_model();
    column(kCLColumnAction).cell_set_cell_data(model, model->get_iter(path), false, false);
    auto binding = CLMultipleBinaryTableBinding::bindingOf(table());
    platform::ui::CellRect frame{static_cast<double>(area.get_x()), static_cast<double>(area.get_y()),
                                 static_cast<double>(area.get_width()), static_cast<double>(area.get_height())};
    platform::ui::CellRect r = binding->actionCell()->segmentRect(frame, segment);
    return {r.x + r.width / 2, r.y + r.height / 2};
  }

  std::unique_ptr<Gtk::Window> mainWindow;
  std::shared_ptr<CLMultipleBinaryTableViewController> chooser;
  std::shared_ptr<listtest::Purchases> purchases;
  std::shared_ptr<CLMultipleBinarySheet> sheet;
  std::shared_ptr<platform::ui::AlertSheetPresenter> presenter;
  std::shared_ptr<CLAlertManager> alerts;
};

TEST_F(ChooserSheetTest, TheSheetShowsThreeRowsOrEightOfTwelve) {
  struct Case {
    size_t entries;
    size_t rowsShown;
  } cases[] = {{12, 8}, {3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    Array entries;
    for (size_t i = 0; i < c.entries; ++i)
      entries.push_back(multiAppEntry("App " + std::to_string(i), games() + "/App" + std::to_string(i) + ".app", ""));
    show(entries);

    EXPECT_EQ(host().sheet(), sheet->window().gobj());
    EXPECT_EQ(sheet->window().get_title(), "Harbour Collection");
    const int pitch = rowPitch();
    EXPECT_EQ(pitch, CLMultipleBinaryTableBinding::kRowHeight + CLDefaultTableView::kIntercellSpacingHeight);
    EXPECT_EQ(headerHeight(), static_cast<int>(sheet->tableHeaderHeight()));
    auto adjustment = table().get_vadjustment();
    EXPECT_EQ(adjustment->get_page_size(), static_cast<double>(c.rowsShown * pitch));
    EXPECT_EQ(sheet->window().get_allocated_height(),
              headerHeight() + static_cast<int>(c.rowsShown) * pitch + 41);
    EXPECT_EQ(table().get_model()->children().size(), c.entries);

    sheet->closeButton().clicked();
    EXPECT_FALSE(sheet->window().get_visible());
    EXPECT_FALSE(host().hasSheet());
  }
}

TEST_F(ChooserSheetTest, APlayClickLaunchesThatRowsApplication) {
  Array entries;
  std::vector<std::string> apps;
  for (const char* name : {"Editor", "Server", "Client"}) {
    apps.push_back(testimages::makeGameBundle(games() + "/Multi", {.name = name, .identifier = std::string("com.test.") + name}));
    entries.push_back(multiAppEntry(name, apps.back(), std::string("com.test.") + name));
  }
  CLGameRef game = show(entries);

  auto [x, y] = segmentCentre(1, 0);
  testsupport::sendButton(table(), GDK_BUTTON_PRESS, x, y);
  testsupport::sendButton(table(), GDK_BUTTON_RELEASE, x, y);

  EXPECT_TRUE(waitUntilPolled([&] { return testimages::launchedLines(games() + "/Multi", "Server") == "launched \n"; }));
  EXPECT_EQ(table().get_selection()->count_selected_rows(), 1);
  EXPECT_EQ(CLMultipleBinaryTableBinding::bindingOf(table())->selectedRow(), 1);
  for (const char* other : {"Editor", "Client"})
    EXPECT_EQ(testimages::launchedLines(games() + "/Multi", other), "") << other;
  // The sheet stays up after a launch.
  EXPECT_TRUE(sheet->window().get_visible());
  EXPECT_FALSE(game->lastPlayed());

  // The row's menu offers Play and Show in Folder, both enabled.
  auto binding = CLMultipleBinaryTableBinding::bindingOf(table());
  binding->updateRowMenu();
  std::vector<std::string> shown;
  for (Gtk::Widget* child : binding->rowMenu().get_children())
    if (child->get_visible() && child->get_sensitive()) shown.push_back(dynamic_cast<Gtk::MenuItem*>(child)->get_label());
  EXPECT_EQ(shown, (std::vector<std::string>{"Play", "Show in Folder"}));

  // A header click deselects.
  column(kCLColumnTitle).clicked();
  EXPECT_EQ(table().get_selection()->count_selected_rows(), 0);
}

TEST_F(ChooserSheetTest, AnAlertQueuedWhileTheSheetIsUpShowsWhenItCloses) {
  presenter = std::make_shared<platform::ui::AlertSheetPresenter>(*mainWindow);
  alerts = std::make_shared<CLAlertManager>();
  alerts->setMainWindow(presenter);
  alerts->awakeFromNib();
  show(Array{multiAppEntry("Server", games() + "/Gone/Server.app", "")});
  table().get_selection()->select(Gtk::TreeModel::Path("0"));
  chooser->onActionPlay(Value());
  testsupport::drainMainLoop();
  // The alert waits behind the chooser's sheet.
  EXPECT_EQ(presenter->currentDialog(), nullptr);
  EXPECT_EQ(host().sheet(), sheet->window().gobj());

  // The window manager's close button closes the sheet too.
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(sheet->window().get_window()->gobj()));
  gtk_main_do_event(event);
  gdk_event_free(event);
  EXPECT_FALSE(sheet->window().get_visible());
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return presenter->currentDialog() != nullptr; }));
  EXPECT_EQ(presenter->currentDialog()->property_text().get_value(), "Game Not Found (MultiBin)");
}

}  // namespace
