// The list table in a real window: rows drawn by the list cells, the grid
// under every row position, the textured header with its indicator, the row
// menu opened from segment 1, and the list controller's timer following the
// table in and out of its window.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>

#include "core/CLGame.h"
#include "library/CLCellImages.h"
#include "library/CLCenteredTextFieldCell.h"
#include "library/CLDefaultTableView.h"
#include "library/CLProgressCell.h"
#include "library/CLSegmentedCell.h"
#include "platform/ui/CLImageCell.h"
#include "platform/ui/CLTableHeaderCell.h"
#include "tests/support/CairoCanvas.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::Rgba;

// Stands in for the list controller: its animation timer runs while the
// table is in its window.
class FakeListController {
 public:
  ~FakeListController() { stop(); }
  void setTableViewIsInWindow(bool inWindow) {
    calls.push_back(inWindow);
    if (inWindow && !timer_) {
      timer_ = g_timeout_add(
          1000, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    } else if (!inWindow) {
      stop();
    }
  }
  bool timerRunning() const { return timer_ != 0; }
  std::vector<bool> calls;

 private:
  void stop() {
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
  }
  guint timer_ = 0;
};

class Columns : public Gtk::TreeModel::ColumnRecord {
 public:
  Columns() { add(row); }
  Gtk::TreeModelColumn<int> row;
};

class CLDefaultTableViewTest : public ::testing::Test {
 protected:
  static constexpr int kRowHeight = 40;

  void SetUp() override {
    ASSERT_TRUE(testsupport::initGtk());
    CLGame::loadStatusImages();
    ui = std::make_unique<Widgets>();
    store = Gtk::ListStore::create(columns);
    for (int i = 0; i < 3; ++i) (*store->append())[columns.row] = i;
    ui->table.set_model(store);

    auto* image = Gtk::manage(new platform::ui::CLImageCellRenderer());
    image->cell().setImageDrawSize({32, 32});
    image->cell().setImage(CLCellImages::imageNamed("tbl_boxshot_missing"));
    image->cell().setMask(CLCellImages::imageNamed("tbl_icon_mask"));
    addColumn("", *image, 50);

    title = Gtk::manage(new CLCenteredTextFieldCellRenderer());
    titleColumn = addColumn("Title", *title, 160);
    titleColumn->set_cell_data_func(*title, [this](Gtk::CellRenderer*, const Gtk::TreeModel::iterator& it) {
      title->cell().setStringValue("Game " + std::to_string((*it)[columns.row]));
    });

    progress = Gtk::manage(new CLProgressCellRenderer());
    Gtk::TreeViewColumn* progressColumn = addColumn("Progress", *progress, 170);
    progressColumn->set_cell_data_func(*progress, [this](Gtk::CellRenderer*, const Gtk::TreeModel::iterator& it) {
      progress->cell().setPercentComplete((*it)[columns.row] / 2.0);
    });

    action = Gtk::manage(new CLSegmentedCellRenderer());
    actionColumn = addColumn("Action", *action, 180);
    ui->menuItem.set_label("Show in Folder");
    ui->menu.append(ui->menuItem);
    ui->menu.show_all();
    action->cell().setMenu(std::make_shared<CLSegmentedCellGtkMenu>(ui->menu));
    actionColumn->set_cell_data_func(*action, [this](Gtk::CellRenderer*, const Gtk::TreeModel::iterator&) {
      action->cell().setStatusDict(CLGame::gameReadyStatusDict(), false);
    });

    ui->table.setRowHeight(kRowHeight);
    ui->scroller.add(ui->table);
    ui->stack.add(ui->scroller, "table");
    ui->stack.add(ui->other, "other");
    ui->window.add(ui->stack);
    ui->window.set_default_size(620, 320);
  }

  Gtk::TreeViewColumn* addColumn(const char* name, Gtk::CellRenderer& cell, int width) {
    auto* column = Gtk::manage(new Gtk::TreeViewColumn(name));
    column->pack_start(cell, false);
    column->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
    column->set_fixed_width(width);
    column->set_clickable(true);
    ui->table.append_column(*column);
    return column;
  }

  bool showAndWait() {
    ui->window.show_all();
    ui->stack.set_visible_child("table");
    return testsupport::runMainLoopUntil([&] { return ui->table.get_mapped() && ui->table.get_bin_window(); });
  }

  // The window as drawn, read back from an image surface.
  std::unique_ptr<testsupport::CairoCanvas> snapshot() {
    testsupport::drainMainLoop();
    // A resize still waiting for the next frame is laid out now: a window
    // that needs one draws nothing.
    ui->window.check_resize();
    auto canvas =
        std::make_unique<testsupport::CairoCanvas>(ui->window.get_allocated_width(), ui->window.get_allocated_height());
    gtk_widget_draw(GTK_WIDGET(ui->window.gobj()), canvas->cr());
    return canvas;
  }

  // A point of the table in the window's coordinates.
  std::pair<int, int> inWindow(int treeX, int treeY) {
    int wx = 0, wy = 0, x = 0, y = 0;
    ui->table.convert_tree_to_widget_coords(treeX, treeY, wx, wy);
    ui->table.translate_coordinates(ui->window, wx, wy, x, y);
    return {x, y};
  }

  struct Widgets {
    Gtk::Window window;
    Gtk::Stack stack;
    Gtk::ScrolledWindow scroller;
    Gtk::Label other{"Downloads"};
    CLDefaultTableView table;
    Gtk::Menu menu;
    Gtk::MenuItem menuItem;
  };
  // Made once GTK has started.
  std::unique_ptr<Widgets> ui;
  Columns columns;
  Glib::RefPtr<Gtk::ListStore> store;
  CLCenteredTextFieldCellRenderer* title = nullptr;
  CLProgressCellRenderer* progress = nullptr;
  CLSegmentedCellRenderer* action = nullptr;
  Gtk::TreeViewColumn* titleColumn = nullptr;
  Gtk::TreeViewColumn* actionColumn = nullptr;
};

TEST_F(CLDefaultTableViewTest, RowsGridAndHeader) {
  ASSERT_TRUE(showAndWait());
  // Rows are the set height; the 1-point gap under each holds the grid line.
  EXPECT_EQ(ui->table.rowPitch(), kRowHeight + 1);
  Gdk::Rectangle cellArea;
  ui->table.get_cell_area(Gtk::TreeModel::Path("1"), *actionColumn, cellArea);
  EXPECT_EQ(cellArea.get_height(), kRowHeight);

  ui->table.get_selection()->select(Gtk::TreeModel::Path("1"));
  auto canvas = snapshot();
  if (const char* keep = std::getenv("VH_KEEP_SNAPSHOT")) canvas->writePNG(keep);
  const Rgba grid{229, 229, 229, 255};
  // Under rows with content, and under row positions below the last row;
  // the selection's highlight covers the line under a selected row.
  for (int row : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(row);
    auto [x, y] = inWindow(100, row * (kRowHeight + 1) + kRowHeight);
    EXPECT_EQ(canvas->pixel(x, y) == grid, row != 1) << canvas->pixel(x, y);
    EXPECT_NE(canvas->pixel(x, y - 2), grid);
  }
  // The action cell draws the status button in every row.
  auto [ax, ay] = inWindow(actionColumn->get_x_offset() + 60, (kRowHeight + 1) + kRowHeight / 2);
  EXPECT_NE(canvas->pixel(ax, ay), (Rgba{255, 255, 255, 255}));

  // Every column has its header cell; the header is drawn from the texture.
  for (Gtk::TreeViewColumn* column : ui->table.get_columns())
    EXPECT_NE(platform::ui::CLTableHeaderCell::forColumn(*column), nullptr);
  EXPECT_EQ(platform::ui::CLTableHeaderCell::forColumn(*titleColumn)->title(), "Title");
  Gtk::Button* header = titleColumn->get_button();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->get_allocated_height(), platform::ui::CLTableHeaderCell::kHeight);
  int hx = 0, hy = 0;
  header->translate_coordinates(ui->window, 0, 0, hx, hy);
  Rgba texture = canvas->pixel(hx + 150, hy + 8);
  EXPECT_LT(texture.r, 130);  // the dark texture, whatever the theme's header looks like
  EXPECT_EQ(canvas->count(hx + 130, hy + 3, 11, 9, [](Rgba p) { return p.r > 240 && p.g > 240; }), 0);

  // The sort indicator shows at the column's right end.
  ui->table.setIndicatorImage(CLCellImages::imageNamed("tbl_sort_ascending"), *titleColumn);
  EXPECT_TRUE(ui->table.indicatorImage(*titleColumn));
  auto sorted = snapshot();
  EXPECT_GT(sorted->count(hx + 160 - 20, hy + 3, 11, 9, [](Rgba p) { return p.r > 240 && p.g > 240; }), 5);
}

TEST_F(CLDefaultTableViewTest, SegmentOneOpensTheRowMenu) {
  ASSERT_TRUE(showAndWait());
  Gtk::TreeModel::Path path("0");
  Gdk::Rectangle area;
  ui->table.get_cell_area(path, *actionColumn, area);
  // The cell is set up for the clicked row, as for drawing it.
  actionColumn->cell_set_cell_data(store, store->get_iter(path), false, false);
  platform::ui::CellRect frame{static_cast<double>(area.get_x()), static_cast<double>(area.get_y()),
                               static_cast<double>(area.get_width()), static_cast<double>(area.get_height())};
  EXPECT_EQ(action->cell().hitTest(frame, frame.x + 160, frame.y + frame.height / 2), 1);
  EXPECT_EQ(action->cell().hitTest(frame, frame.x + 20, frame.y + frame.height / 2), 0);

  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(ui->table.get_bin_window()->gobj()));
  press->button.button = 1;
  press->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(press, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  EXPECT_TRUE(action->cell().popUpMenu(ui->table.get_bin_window(), frame, press));
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return ui->menu.get_visible(); }));
  ui->menu.popdown();
  gdk_event_free(press);
}

TEST_F(CLDefaultTableViewTest, LeavingTheWindowStopsTheListTimer) {
  auto controller = std::make_shared<FakeListController>();
  ui->table.setController(std::weak_ptr<FakeListController>(controller));
  EXPECT_TRUE(controller->calls.empty());  // not in a window yet
  ASSERT_TRUE(showAndWait());
  EXPECT_TRUE(controller->timerRunning());

  // Another view of the stack takes the table's place: it leaves the window.
  ui->stack.set_visible_child("other");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !ui->table.get_mapped(); }));
  EXPECT_FALSE(controller->timerRunning());

  ui->stack.set_visible_child("table");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return ui->table.get_mapped(); }));
  EXPECT_TRUE(controller->timerRunning());
  EXPECT_EQ(controller->calls, (std::vector<bool>{true, false, true}));

  // A controller set while the table is shown hears at once; one that has
  // gone away is not called.
  auto late = std::make_shared<FakeListController>();
  ui->table.setController(std::weak_ptr<FakeListController>(late));
  EXPECT_TRUE(late->timerRunning());
  late.reset();
  ui->window.hide();
  testsupport::drainMainLoop();
  EXPECT_FALSE(ui->table.get_mapped());
}

}  // namespace
