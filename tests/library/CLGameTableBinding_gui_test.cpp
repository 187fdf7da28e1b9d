// A game list on a real table in a window: the rows and cells it shows, a
// header click that sorts and saves, a drop through the table's own
// drag-data handlers, the row menu opened from the action cell, the double
// click, the mouse, and column moves that the other lists' tables follow.
#include "library/CLGameTableBinding.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>

#include "library/CLCellImages.h"
#include "library/CLCenteredTextFieldCell.h"
#include "library/CLSegmentedCell.h"
#include "platform/PropertyList.h"
#include "platform/ui/CLImageCell.h"
#include "tests/library/ListFakes.h"
#include "tests/support/WidgetSearch.h"

using listtest::makeGame;
using listtest::savedTitles;
using listtest::RecordingList;
using platform::Value;

namespace {

// Selection data as a drop delivers it, made the way GTK makes it: by asking
// for a selection this program owns.
class SelectionData {
 public:
  SelectionData(const std::string& type, std::string bytes) : bytes_(std::move(bytes)) {
    GtkClipboard* board = gtk_clipboard_get(gdk_atom_intern_static_string("VH_TEST_DROP"));
    GtkTargetEntry entry{const_cast<gchar*>(type.c_str()), 0, 0};
    gtk_clipboard_set_with_data(
        board, &entry, 1,
        [](GtkClipboard*, GtkSelectionData* data, guint, gpointer self) {
          const std::string& b = static_cast<SelectionData*>(self)->bytes_;
          gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                                 reinterpret_cast<const guchar*>(b.data()), static_cast<gint>(b.size()));
        },
        nullptr, this);
    data_ = gtk_clipboard_wait_for_contents(board, gdk_atom_intern(type.c_str(), FALSE));
    gtk_clipboard_clear(board);
  }
  ~SelectionData() {
    if (data_) gtk_selection_data_free(data_);
  }
  GtkSelectionData* get() const { return data_; }
  std::string bytes() const {
    const guchar* b = gtk_selection_data_get_data(data_);
    return b ? std::string(reinterpret_cast<const char*>(b), static_cast<size_t>(gtk_selection_data_get_length(data_)))
             : "";
  }

 private:
  std::string bytes_;
  GtkSelectionData* data_ = nullptr;
};

class GameTableBindingTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    ui = std::make_unique<Widgets>();
    list = std::make_shared<RecordingList>(profilePath(), "ProfileTableViewDataType");
    binding = CLGameTableBinding::bind(ui->table, list);
    list->awakeFromNib();
    ui->scroller.add(ui->table);
    ui->window.add(ui->scroller);
    ui->window.set_default_size(760, 360);
  }
  void TearDown() override {
    binding.reset();
    ui.reset();
    testsupport::drainMainLoop();
    list.reset();
    ListTest::TearDown();
  }

  bool show() {
    ui->window.show_all();
    return testsupport::runMainLoopUntil([&] { return ui->table.get_mapped() && ui->table.get_bin_window(); });
  }
  void setGames(std::vector<CLGameRef> games) {
    list->setItems(std::move(games));
    binding->reloadData();
  }
  Gtk::TreeViewColumn& column(const std::string& id) {
    Gtk::TreeViewColumn* c = binding->columnWithIdentifier(id);
    EXPECT_NE(c, nullptr) << id;
    return *c;
  }
  // Sets the column's cell up for a row, as drawing does, and gives its cell.
  template <class Renderer>
  Renderer& cellFor(const std::string& id, int row) {
    Gtk::TreeViewColumn& c = column(id);
    Glib::RefPtr<Gtk::TreeModel> model = ui->table.get_model();
    c.cell_set_cell_data(model, model->get_iter(Gtk::TreeModel::Path(std::to_string(row))), false, false);
    return *dynamic_cast<Renderer*>(c.get_cells().front());
  }
  // A point of a row in the table widget's coordinates; fraction 0 is its top, 1 its bottom.
  std::pair<int, int> pointInRow(int row, double fraction) {
    Gdk::Rectangle area;
    ui->table.get_background_area(Gtk::TreeModel::Path(std::to_string(row)), column(kCLColumnTitle), area);
    int x = 0, y = 0;
    ui->table.convert_bin_window_to_widget_coords(area.get_x() + 20,
                                                  area.get_y() + static_cast<int>(fraction * (area.get_height() - 1)),
                                                  x, y);
    return {x, y};
  }
  // A mouse event of the first button on the table's rows, at a point of the bin window.
  void sendButton(GdkEventType type, double x, double y) { testsupport::sendButton(ui->table, type, x, y); }
  // The middle of an action-cell segment of a row, in bin-window coordinates.
  std::pair<double, double> segmentCentre(int row, int segment) {
    Gdk::Rectangle area;
    ui->table.get_cell_area(Gtk::TreeModel::Path(std::to_string(row)), column(kCLColumnAction), area);
    cellFor<CLSegmentedCellRenderer>(kCLColumnAction, row);
    platform::ui::CellRect frame{static_cast<double>(area.get_x()), static_cast<double>(area.get_y()),
                                 static_cast<double>(area.get_width()), static_cast<double>(area.get_height())};
    platform::ui::CellRect r = binding->actionCell()->segmentRect(frame, segment);
    return {r.x + r.width / 2, r.y + r.height / 2};
  }

  struct Widgets {
    Gtk::Window window;
    Gtk::ScrolledWindow scroller;
    CLDefaultTableView table;
  };
  std::unique_ptr<Widgets> ui;
  std::shared_ptr<RecordingList> list;
  std::shared_ptr<CLGameTableBinding> binding;
};

TEST_F(GameTableBindingTest, RowsAndCellsComeFromTheList) {
  EXPECT_EQ(list->tableView(), binding);
  EXPECT_EQ(CLGameTableBinding::forView(ui->table), binding);
  EXPECT_EQ(binding->columnIdentifiers(),
            (std::vector<std::string>{kCLColumnImage, kCLColumnTitle, kCLColumnLast, kCLColumnGenre, kCLColumnAction}));
  EXPECT_EQ(ui->table.get_model()->children().size(), 0u);

  CLGameRef demo = CLGame::initWithProductID("2001", "Beta", true, "A", "", "");
  demo->setStatus(CLStatusDemoReady);
  demo->setCategoryName("Puzzle");
  setGames({makeGame("1001", "Alpha", std::string(CLStatusGameReady).c_str()), demo,
            makeGame("1003", "Gamma", std::string(CLStatusInstallBegin).c_str())});
  EXPECT_EQ(ui->table.get_model()->children().size(), 3u);

  auto& title = cellFor<CLCenteredTextFieldCellRenderer>(kCLColumnTitle, 1);
  EXPECT_EQ(title.cell().stringValue(), "Beta (demo)");
  EXPECT_TRUE(title.cell().isEnabled());
  EXPECT_EQ(cellFor<CLCenteredTextFieldCellRenderer>(kCLColumnGenre, 1).cell().stringValue(), "Puzzle");
  // A game that installs is not playable: dimmed, its ring turning, no buttons.
  EXPECT_FALSE(cellFor<CLCenteredTextFieldCellRenderer>(kCLColumnTitle, 2).cell().isEnabled());
  CLSegmentedCell& action = cellFor<CLSegmentedCellRenderer>(kCLColumnAction, 2).cell();
  EXPECT_TRUE(action.showsProgressIndicator());
  EXPECT_FALSE(action.isEnabledForSegment(0));
  EXPECT_TRUE(action.isInCloud());
  cellFor<CLSegmentedCellRenderer>(kCLColumnAction, 0);
  EXPECT_EQ(action.statusDict().get(CLStatusLabel), Value("Play"));
  EXPECT_TRUE(action.isEnabledForSegment(0) && action.isEnabledForSegment(1));
  EXPECT_NE(action.menu(), nullptr);

  // The image cell: the list's draw size and mask; no box shot, the missing image.
  platform::ui::CLImageCell& image = cellFor<platform::ui::CLImageCellRenderer>(kCLColumnImage, 0).cell();
  EXPECT_EQ(image.imageDrawSize().width, CLDefaultTableController::kImageCellDrawSize);
  EXPECT_EQ(image.mask(), CLCellImages::imageNamed(CLDefaultTableController::kImageCellMask));
  EXPECT_EQ(image.image(), CLCellImages::imageNamed("tbl_boxshot_missing"));

  // Fewer records after a reload: fewer rows.
  setGames({demo});
  EXPECT_EQ(ui->table.get_model()->children().size(), 1u);
  EXPECT_EQ(cellFor<CLCenteredTextFieldCellRenderer>(kCLColumnTitle, 0).cell().stringValue(), "Beta (demo)");

  // The ring timer runs while the table is in its window.
  EXPECT_EQ(list->actionColumnAnimationInterval(), 0);
  ASSERT_TRUE(show());
  EXPECT_GT(list->actionColumnAnimationInterval(), 0);
  ui->window.hide();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !ui->table.get_mapped(); }));
  EXPECT_EQ(list->actionColumnAnimationInterval(), 0);
}

TEST_F(GameTableBindingTest, AHeaderClickSortsSavesAndShowsTheIndicator) {
  setGames({makeGame("1003", "Gamma"), makeGame("1001", "Alpha"), makeGame("1002", "Beta")});
  ASSERT_TRUE(show());
  ui->table.get_selection()->select(Gtk::TreeModel::Path("1"));
  column(kCLColumnTitle).clicked();
  EXPECT_EQ(titles(*list), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(savedTitles(list->profilePath()), titles(*list));
  EXPECT_EQ(binding->selectedRow(), -1);
  EXPECT_EQ(ui->table.indicatorImage(column(kCLColumnTitle)), CLCellImages::imageNamed("tbl_sort_ascending"));
  EXPECT_EQ(cellFor<CLCenteredTextFieldCellRenderer>(kCLColumnTitle, 0).cell().stringValue(), "Alpha");

  column(kCLColumnTitle).clicked();
  EXPECT_EQ(titles(*list), (std::vector<std::string>{"Gamma", "Beta", "Alpha"}));
  EXPECT_EQ(ui->table.indicatorImage(column(kCLColumnTitle)), CLCellImages::imageNamed("tbl_sort_descending"));
  EXPECT_EQ(savedTitles(list->profilePath()), titles(*list));

  // Another sortable column takes the indicator; the title's goes.
  column(kCLColumnGenre).clicked();
  EXPECT_EQ(ui->table.indicatorImage(column(kCLColumnTitle)), nullptr);
  EXPECT_EQ(ui->table.indicatorImage(column(kCLColumnGenre)), CLCellImages::imageNamed("tbl_sort_ascending"));
}

TEST_F(GameTableBindingTest, RowsAreDraggedAndDroppedThroughTheTablesHandlers) {
  setGames({makeGame("1", "A"), makeGame("2", "B"), makeGame("3", "C"), makeGame("4", "D")});
  ASSERT_TRUE(show());

  // Dragging out of the table: the row the drag starts on, as plain text
  // under the list's own type.
  ui->table.get_selection()->select(Gtk::TreeModel::Path("2"));
  SelectionData out("ProfileTableViewDataType", "");
  ASSERT_NE(out.get(), nullptr);
  g_signal_emit_by_name(ui->table.gobj(), "drag-data-get", static_cast<GdkDragContext*>(nullptr), out.get(), 0u,
                        static_cast<guint>(GDK_CURRENT_TIME));
  EXPECT_EQ(out.bytes(), "2");

  auto drop = [&](const std::string& type, const std::string& bytes, std::pair<int, int> at) {
    SelectionData in(type, bytes);
    ASSERT_NE(in.get(), nullptr);
    g_signal_emit_by_name(ui->table.gobj(), "drag-data-received", static_cast<GdkDragContext*>(nullptr), at.first,
                          at.second, in.get(), 0u, static_cast<guint>(GDK_CURRENT_TIME));
  };
  // Row 2 dropped onto the top edge of row 0 goes above it.
  drop("ProfileTableViewDataType", "2", pointInRow(0, 0));
  EXPECT_EQ(titles(*list), (std::vector<std::string>{"C", "A", "B", "D"}));
  EXPECT_EQ(savedTitles(list->profilePath()), titles(*list));
  // Onto the middle of a row: the two change places.
  drop("ProfileTableViewDataType", "0", pointInRow(3, 0.5));
  EXPECT_EQ(titles(*list), (std::vector<std::string>{"D", "A", "B", "C"}));
  // Onto the bottom edge of the last row: after it.
  drop("ProfileTableViewDataType", "1", pointInRow(3, 1));
  EXPECT_EQ(titles(*list), (std::vector<std::string>{"D", "B", "C", "A"}));
  // Rows that cannot be read, and files, which this list does not take, change nothing.
  drop("ProfileTableViewDataType", "1;rm", pointInRow(0, 0));
  drop("text/uri-list", "file:///tmp/Game.app\r\n", pointInRow(0, 0.5));
  EXPECT_EQ(titles(*list), (std::vector<std::string>{"D", "B", "C", "A"}));
}

TEST_F(GameTableBindingTest, TheRowMenuOpensFromTheActionCellWithTheRowsItems) {
  setGames({makeGame("1001", "Alpha", std::string(CLStatusGameReady).c_str()),
            makeGame("1002", "Beta", std::string(CLStatusGameReady).c_str())});
  ASSERT_TRUE(show());
  Gtk::Menu& menu = binding->rowMenu();
  auto [x, y] = segmentCentre(1, 1);
  sendButton(GDK_BUTTON_PRESS, x, y);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return menu.get_visible(); }));
  // The press selected its row first; the menu is the selected row's.
  EXPECT_EQ(binding->selectedRow(), 1);
  std::vector<std::string> shown;
  for (Gtk::Widget* child : menu.get_children()) {
    if (!child->get_visible()) continue;
    if (dynamic_cast<Gtk::SeparatorMenuItem*>(child))
      shown.push_back("--");
    else
      shown.push_back(dynamic_cast<Gtk::MenuItem*>(child)->get_label());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Play", "Details", "--", "Reinstall", "Remove", "--", "Show in Folder"}));
  // The first separator stands just before the hidden Update item.
  std::vector<Gtk::Widget*> children = menu.get_children();
  for (size_t i = 0; i + 1 < children.size(); ++i)
    if (dynamic_cast<Gtk::SeparatorMenuItem*>(children[i])) {
      auto* next = dynamic_cast<Gtk::MenuItem*>(children[i + 1]);
      ASSERT_NE(next, nullptr);
      int tag = CLGameTableBinding::menuItemTag(*next);
      EXPECT_TRUE(tag == kCLRowMenuTagUpdate || tag == kCLRowMenuTagRevealInFinder) << tag;
    }
  // An item sends its action to the list, for the selected row.
  for (Gtk::Widget* child : children)
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(child); item && item->get_label() == "Remove") item->activate();
  EXPECT_EQ(list->actions(), (std::vector<std::string>{"onActionRemove:"}));
  EXPECT_TRUE(list->calls.back().lockHeld);
  menu.popdown();

  // Opened for a purchased demo, the same menu shows only its two items, without separators.
  CLGameRef demo = CLGame::initWithProductID("2001", "Demo", true, "A", "", "");
  demo->setStatus(CLStatusDemoReady);
  demo->setIsPurchasedDemo(true);
  setGames({demo});
  ui->table.get_selection()->select(Gtk::TreeModel::Path("0"));
  binding->updateRowMenu();
  shown.clear();
  for (Gtk::Widget* child : menu.get_children())
    if (child->get_visible()) shown.push_back(dynamic_cast<Gtk::MenuItem*>(child)->get_label());
  EXPECT_EQ(shown, (std::vector<std::string>{"What's This?", "Remove"}));
}

TEST_F(GameTableBindingTest, TheFirstSegmentPerformsTheStatusActionOnRelease) {
  setGames({makeGame("1001", "Alpha", std::string(CLStatusGameReady).c_str()),
            makeGame("1002", "Beta", std::string(CLStatusMissing).c_str())});
  ASSERT_TRUE(show());
  auto [x, y] = segmentCentre(1, 0);
  sendButton(GDK_BUTTON_PRESS, x, y);
  // Pressed: drawn pressed, nothing performed yet.
  EXPECT_EQ(cellFor<CLSegmentedCellRenderer>(kCLColumnAction, 1).cell().selectedSegment(), 0);
  EXPECT_EQ(cellFor<CLSegmentedCellRenderer>(kCLColumnAction, 0).cell().selectedSegment(), -1);
  EXPECT_TRUE(list->calls.empty());
  sendButton(GDK_BUTTON_RELEASE, x, y);
  EXPECT_EQ(list->actions(), (std::vector<std::string>{"onActionMissing:"}));
  EXPECT_EQ(list->calls.back().sender.objectAs<CLTableViewInterface>(), binding);
  EXPECT_EQ(cellFor<CLSegmentedCellRenderer>(kCLColumnAction, 1).cell().selectedSegment(), -1);

  // Released elsewhere: nothing.
  sendButton(GDK_BUTTON_PRESS, x, y);
  auto [tx, ty] = segmentCentre(0, 0);
  sendButton(GDK_BUTTON_RELEASE, tx, ty);
  EXPECT_EQ(list->calls.size(), 1u);

  // A double click elsewhere in the row is the table's double action.
  ui->table.row_activated(Gtk::TreeModel::Path("0"), column(kCLColumnTitle));
  EXPECT_EQ(list->actions(), (std::vector<std::string>{"onActionMissing:", "onDoubleClick:"}));
  EXPECT_EQ(binding->clickedRow(), 0);
  EXPECT_EQ(binding->clickedColumn(), kCLColumnTitle);
}

TEST_F(GameTableBindingTest, TheRowUnderTheMouseIsReported) {
  setGames({makeGame("1", "A"), makeGame("2", "B")});
  ASSERT_TRUE(show());
  auto [x, y] = pointInRow(1, 0.5);
  int bx = 0, by = 0;
  ui->table.convert_widget_to_bin_window_coords(x, y, bx, by);
  GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
  motion->motion.window = GDK_WINDOW(g_object_ref(ui->table.get_bin_window()->gobj()));
  motion->motion.x = bx;
  motion->motion.y = by;
  gtk_widget_event(GTK_WIDGET(ui->table.gobj()), motion);
  gdk_event_free(motion);
  EXPECT_EQ(list->mouseOverRow(), 1);
  GdkEvent* leave = gdk_event_new(GDK_LEAVE_NOTIFY);
  leave->crossing.window = GDK_WINDOW(g_object_ref(ui->table.get_bin_window()->gobj()));
  gtk_widget_event(GTK_WIDGET(ui->table.gobj()), leave);
  gdk_event_free(leave);
  EXPECT_EQ(list->mouseOverRow(), -1);
}

TEST_F(GameTableBindingTest, AColumnMovedInOneListMovesInTheOthers) {
  struct Order {
    std::vector<std::string> before, after;
    std::optional<std::pair<int, int>> move;
  };
  const Order orders[] = {
      {{"a", "b", "c", "d"}, {"b", "c", "a", "d"}, std::make_pair(0, 2)},
      {{"a", "b", "c", "d"}, {"d", "a", "b", "c"}, std::make_pair(3, 0)},
      {{"a", "b", "c", "d"}, {"a", "c", "b", "d"}, std::make_pair(1, 2)},
      {{"a", "b", "c", "d"}, {"a", "b", "c", "d"}, std::nullopt},
      {{"a", "b", "c", "d"}, {"b", "a", "d", "c"}, std::nullopt},
      {{"a", "b", "c"}, {"a", "b", "c", "d"}, std::nullopt},
  };
  for (const Order& o : orders) EXPECT_EQ(CLGameTableBinding::columnMove(o.before, o.after), o.move);

  // A second list with the same columns, and a third with fewer.
  CLDefaultTableView demosTable, shortTable;
  auto demos = std::make_shared<RecordingList>(profilePath("Demos.plist"), "DemoTableViewDataType");
  auto shortList = std::make_shared<RecordingList>(profilePath("Short.plist"), "MetaTableViewDataType");
  CLGameTableBinding::bind(demosTable, demos);
  CLGameTableBinding::bind(shortTable, shortList, nullptr,
                           {{kCLColumnImage, "", 58}, {kCLColumnTitle, "Title", 200}, {kCLColumnAction, "", 176}});
  int posted = 0;
  platform::ObserverScope observer;
  observer.add(NSTableViewColumnDidMoveNotification, Value(), [&](const platform::Notification&) { ++posted; });

  // The user drags the title column behind the genre column.
  gtk_tree_view_move_column_after(ui->table.gobj(), column(kCLColumnTitle).gobj(), column(kCLColumnGenre).gobj());
  const std::vector<std::string> moved{kCLColumnImage, kCLColumnLast, kCLColumnGenre, kCLColumnTitle,
                                       kCLColumnAction};
  EXPECT_EQ(binding->columnIdentifiers(), moved);
  EXPECT_EQ(CLGameTableBinding::forView(demosTable)->columnIdentifiers(), moved);
  EXPECT_EQ(CLGameTableBinding::forView(shortTable)->columnIdentifiers(),
            (std::vector<std::string>{kCLColumnImage, kCLColumnTitle, kCLColumnAction}));
  // The user's move and the mirrored one; nothing echoes back.
  EXPECT_EQ(posted, 2);
  EXPECT_EQ(binding->columnIdentifiers(), moved);
}

}  // namespace
