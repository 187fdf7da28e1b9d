// The link sheet as a real window of a real main window: its height for 20
// and for no account games, the table's rows and box shots, a double click
// that links, and a header click that only clears the selection.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <fstream>

#include "core/CLConfigurationManager.h"
#include "library/CLPreOrderLinkSheet.h"
#include "platform/ui/SheetHost.h"
#include "tests/library/LocalListTestSupport.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

class LinkSheetTest : public listtest::LocalListTest {
 protected:
  void SetUp() override {
    LocalListTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    mainWindow = std::make_unique<Gtk::Window>();
    mainWindow->set_default_size(800, 700);
    mainWindow->show();
    sheet = std::make_shared<CLPreOrderLinkSheet>(*mainWindow);
    ASSERT_TRUE(sheet->isLoaded());
    sheet->connect(link);
    local = list->addLocalGame(makeApp("Harbour Lights"), std::nullopt, std::nullopt, false);
    ASSERT_TRUE(local);
  }
  void TearDown() override {
    sheet.reset();
    mainWindow.reset();
    testsupport::drainMainLoop();
    LocalListTest::TearDown();
  }
  void accountGames(int n) {
    std::vector<CLGameRef> games;
    for (int i = 1; i <= n; ++i)
      games.push_back(accountGame(std::to_string(1000 + i), "Game " + std::to_string(i), "", "game" + std::to_string(i) + ".jpg"));
    preOrders->setItems(games);
  }
  // Opens the sheet and waits until it is laid out on screen.
  void open() {
    link->linkOrUnlinkWithLocalProductDict(local);
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
      Gtk::Window* w = sheet->window();
      return w->get_mapped() && w->get_window() && w->get_window()->is_viewable() &&
             sheet->tableView()->get_allocated_height() > 1;
    }));
    // Let pending resizes settle.
    testsupport::runMainLoopUntil([] { return false; }, 0.2);
  }
  int shownHeight() {
    int width = 0, height = 0;
    sheet->window()->get_size(width, height);
    return height;
  }

  std::unique_ptr<Gtk::Window> mainWindow;
  std::shared_ptr<CLPreOrderLinkSheet> sheet;
  CLGameRef local;
};

TEST_F(LinkSheetTest, TwentyAccountGamesGiveASheetEightRowsTallThatScrolls) {
  accountGames(20);
  open();
  EXPECT_EQ(platform::ui::SheetHost::forWindow(*mainWindow).sheet(), sheet->window()->gobj());
  const CLLinkTableMetrics metrics = sheet->tableMetrics();
  EXPECT_GT(metrics.headerHeight, 0);
  EXPECT_EQ(metrics.rowHeight, 50);
  EXPECT_GE(metrics.intercellSpacing, 0);
  const double pitch = metrics.rowHeight + metrics.intercellSpacing;
  EXPECT_EQ(shownHeight(), static_cast<int>(metrics.headerHeight + 8 * pitch + 41 + 0.5));
  // The table shows eight rows and scrolls to the others.
  Gtk::ScrolledWindow* scroll = dynamic_cast<Gtk::ScrolledWindow*>(sheet->tableView()->get_parent());
  ASSERT_NE(scroll, nullptr);
  EXPECT_NEAR(scroll->get_allocated_height(), metrics.headerHeight + 8 * pitch, 1);
  Glib::RefPtr<Gtk::Adjustment> rows = sheet->tableView()->get_vadjustment();
  EXPECT_GT(rows->get_upper(), rows->get_page_size() + 11 * pitch);
  EXPECT_EQ(static_cast<int>(sheet->tableView()->get_model()->children().size()), 20);

  link->onLinkWindowClose(Value());
  EXPECT_FALSE(sheet->window()->get_visible());
  EXPECT_FALSE(platform::ui::SheetHost::forWindow(*mainWindow).hasSheet());

  // No account games: the header and the buttons only.
  preOrders->setItems({});
  open();
  // The window shrinks at its next size negotiation, which may come a little later.
  const int emptyHeight = static_cast<int>(sheet->tableMetrics().headerHeight + 41 + 0.5);
  testsupport::runMainLoopUntil([&] { return shownHeight() == emptyHeight; }, 5);
  EXPECT_EQ(shownHeight(), emptyHeight);
  EXPECT_EQ(static_cast<int>(sheet->tableView()->get_model()->children().size()), 0);
  sheet->closeButton()->clicked();
  EXPECT_FALSE(link->isLinkSheetOpen());
}

TEST_F(LinkSheetTest, RowsShowTheirBoxShotsWithTheBadgeAndADoubleClickLinks) {
  const std::string images = *CLConfigurationManager::defaultManager()->imageCacheDirectory();
  Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 50, 50)->save(images + "/game1_m.png", "png");
  std::ofstream(images + "/game2_m.png") << "not an image";
  accountGames(3);
  open();
  auto binding = std::dynamic_pointer_cast<CLTableBinding>(sheet->table());
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->columnIdentifiers(), (std::vector<std::string>{"image", "title"}));
  // Nothing is chosen for the user.
  EXPECT_EQ(binding->selectedRow(), -1);
  Gtk::TreeViewColumn* imageColumn = binding->columnWithIdentifier("image");
  platform::ui::CLImageCell* cell = binding->imageCell();
  ASSERT_TRUE(imageColumn && cell);
  auto model = sheet->tableView()->get_model();
  struct Row {
    int row;
    bool picture;
  };
  // A box shot that loads, one that does not, one that is not there.
  for (const Row r : {Row{0, true}, Row{1, false}, Row{2, false}}) {
    SCOPED_TRACE(r.row);
    imageColumn->cell_set_cell_data(model, model->children()[r.row], false, false);
    EXPECT_EQ(static_cast<bool>(cell->image()), r.picture);
    EXPECT_EQ(static_cast<bool>(cell->badge()), r.picture);
    EXPECT_TRUE(cell->mask());
  }

  // A header click only clears the selection.
  sheet->tableView()->get_selection()->select(Gtk::TreeModel::Path("1"));
  binding->columnWithIdentifier("title")->clicked();
  EXPECT_EQ(binding->selectedRow(), -1);
  EXPECT_TRUE(link->isLinkSheetOpen());

  // A double click on the selected row links it and closes the sheet.
  sheet->tableView()->get_selection()->select(Gtk::TreeModel::Path("2"));
  sheet->tableView()->row_activated(Gtk::TreeModel::Path("2"), *binding->columnWithIdentifier("title"));
  EXPECT_FALSE(link->isLinkSheetOpen());
  EXPECT_FALSE(sheet->window()->get_visible());
  EXPECT_EQ(local->localCloudLinkedProductID(), "1003");
  EXPECT_EQ(newAlerts().size(), 1u);
}

TEST_F(LinkSheetTest, TheLinkButtonTakesTheSelectedRow) {
  accountGames(2);
  open();
  sheet->tableView()->get_selection()->select(Gtk::TreeModel::Path("0"));
  sheet->linkButton()->clicked();
  EXPECT_EQ(local->localCloudLinkedProductID(), "1001");
  EXPECT_FALSE(sheet->window()->get_visible());
  EXPECT_EQ(preOrders->calls, (std::vector<std::string>{"updatePreOrders"}));
}

}  // namespace
