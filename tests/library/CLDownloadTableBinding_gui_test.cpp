// The downloads list on real tables in a window: the Downloads table's rows
// and cells, the sidebar's one-row table that cannot be selected and comes
// and goes with the downloads, the row menu and the status button of the
// action cell; and a demo downloaded from the local store, whose bar and text
// the Downloads table draws as they change.
#include "library/CLDownloadTableBinding.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <regex>

#include "library/CLCenteredTextFieldCell.h"
#include "library/CLGlobalProgressCell.h"
#include "library/CLSegmentedCell.h"
#include "platform/Format.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "platform/ui/CLImageCell.h"
#include "tests/fixtures/store/StoreDownloads.h"
#include "tests/library/DownloadListTestSupport.h"
#include "tests/library/ListTestSupport.h"
#include "tests/support/WidgetSearch.h"

namespace {

using listtest::FakeJob;
using listtest::FakeJobRef;
using listtest::FakeMaker;
using listtest::makeGame;
using listtest::FlyInRecorder;
using listtest::kPlenty;
using listtest::TestDownloadList;
using State = FakeJob::State;
using platform::Value;

// The Downloads table and the sidebar's progress table side by side in a window.
struct Widgets {
  Widgets() {
    sidebarTable.set_size_request(180, -1);
    scroller.add(table);
    box.pack_start(sidebarTable, false, false);
    box.pack_start(scroller, true, true);
    window.add(box);
    window.set_default_size(900, 360);
  }
  Gtk::Window window;
  Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::TreeView sidebarTable;
  Gtk::ScrolledWindow scroller;
  CLDefaultTableView table;
};

class DownloadTableBindingTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    clock = std::make_shared<platform::ManualTimerSource>();
    platform::setTimerSource(clock);
    ui = std::make_unique<Widgets>();
    maker = std::make_shared<FakeMaker>(log);
    list = std::make_shared<TestDownloadList>();
    list->setCategorySource(sidebar);
    list->setJobMaker(maker);
    list->setFreeSpaceReading([] { return std::optional<uint64_t>(kPlenty); });
    binding = CLDownloadTableBinding::bindDownloadsTable(ui->table, list);
    globalBinding = CLDownloadTableBinding::bindGlobalProgressTable(ui->sidebarTable, list);
    list->awakeFromNib();
  }
  void TearDown() override {
    binding.reset();
    globalBinding.reset();
    ui.reset();
    testsupport::drainMainLoop();
    list.reset();
    platform::setTimerSource(nullptr);
    CLDownloadController::setDownloadBytesFree(0);
    ListTest::TearDown();
  }

  bool show() {
    ui->window.show_all();
    return testsupport::runMainLoopUntil([&] { return ui->table.get_mapped() && ui->table.get_bin_window(); });
  }
  // A row whose record has the status, drawn with the record's status row.
  FakeJobRef row(const std::string& productID, State state, std::string_view status, bool active = true) {
    auto job = std::make_shared<FakeJob>(productID, false, log);
    job->state = state;
    if (state != State::NoRecord) {
      job->record = makeGame(productID, "Game " + productID, std::string(status).c_str());
      job->status = job->record->statusDict();
    }
    list->addRow(job, active);
    return job;
  }
  void reload() {
    binding->reloadData();
    globalBinding->reloadData();
  }
  template <class Renderer>
  Renderer& cellFor(CLDownloadTableBinding& b, const std::string& id, int row) {
    Gtk::TreeViewColumn* c = b.columnWithIdentifier(id);
    EXPECT_NE(c, nullptr) << id;
    Glib::RefPtr<Gtk::TreeModel> model = b.view()->get_model();
    c->cell_set_cell_data(model, model->get_iter(Gtk::TreeModel::Path(std::to_string(row))), false, false);
    return *dynamic_cast<Renderer*>(c->get_cells().front());
  }
  void sendButton(GdkEventType type, double x, double y) { testsupport::sendButton(ui->table, type, x, y); }
  std::pair<double, double> segmentCentre(int row, int segment) {
    Gdk::Rectangle area;
    ui->table.get_cell_area(Gtk::TreeModel::Path(std::to_string(row)), *binding->columnWithIdentifier(kCLColumnAction),
                            area);
    cellFor<CLSegmentedCellRenderer>(*binding, kCLColumnAction, row);
    platform::ui::CellRect frame{static_cast<double>(area.get_x()), static_cast<double>(area.get_y()),
                                 static_cast<double>(area.get_width()), static_cast<double>(area.get_height())};
    platform::ui::CellRect r = binding->actionCell()->segmentRect(frame, segment);
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  std::vector<std::string> shownMenuItems() {
    std::vector<std::string> shown;
    for (Gtk::Widget* child : binding->rowMenu().get_children())
      if (child->get_visible() && child->get_sensitive())
        shown.push_back(dynamic_cast<Gtk::MenuItem*>(child)->get_label());
    return shown;
  }
  std::vector<std::string> takeLog() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }

  std::shared_ptr<platform::ManualTimerSource> clock;
  std::unique_ptr<Widgets> ui;
  std::vector<std::string> log;
  std::shared_ptr<FakeMaker> maker;
  std::shared_ptr<FlyInRecorder> sidebar = std::make_shared<FlyInRecorder>();
  std::shared_ptr<TestDownloadList> list;
  std::shared_ptr<CLDownloadTableBinding> binding, globalBinding;
};

TEST_F(DownloadTableBindingTest, RowsCellsAndTheSidebarsRowComeFromTheList) {
  EXPECT_EQ(list->tableView(), binding);
  EXPECT_EQ(list->globalTableView(), globalBinding);
  EXPECT_EQ(CLDownloadTableBinding::forView(ui->sidebarTable), globalBinding);
  EXPECT_EQ(binding->columnIdentifiers(),
            (std::vector<std::string>{kCLColumnImage, kCLColumnTitle, kCLColumnProgress, kCLColumnAction}));
  EXPECT_EQ(globalBinding->columnIdentifiers(), std::vector<std::string>{kCLColumnGlobalProgress});

  auto downloading = row("1001", State::Downloading, CLStatusDownloadStart);
  downloading->expected = 4194304;
  downloading->received = 1048576;
  downloading->percent = 0.25;
  row("1002", State::Failed, CLStatusDownloadFail);
  row("1003", State::NoRecord, "");
  clock->advance(CLDownloadController::kMonitorInterval);  // the snapshots, and a reload of both tables
  ASSERT_EQ(ui->table.get_model()->children().size(), 3u);
  ASSERT_EQ(ui->sidebarTable.get_model()->children().size(), 1u);
  EXPECT_EQ(sidebar->globalProgressShown.back(), true);

  EXPECT_EQ(cellFor<CLCenteredTextFieldCellRenderer>(*binding, kCLColumnTitle, 0).cell().stringValue(), "Game 1001");
  EXPECT_EQ(cellFor<CLCenteredTextFieldCellRenderer>(*binding, kCLColumnTitle, 2).cell().stringValue(), "Unknown");
  CLProgressCell& progress = cellFor<CLProgressCellRenderer>(*binding, kCLColumnProgress, 0).cell();
  EXPECT_EQ(progress.percentComplete(), 0.25);
  EXPECT_EQ(progress.progressInWords(), "1024.00 KB of 4.00 MB downloaded - unknown");
  cellFor<CLProgressCellRenderer>(*binding, kCLColumnProgress, 1);
  EXPECT_EQ(progress.progressInWords(), "Failed");
  CLSegmentedCell& action = cellFor<CLSegmentedCellRenderer>(*binding, kCLColumnAction, 2).cell();
  EXPECT_EQ(action.statusDict(), CLGame::unknownStatusDict());
  EXPECT_TRUE(action.showsProgressIndicator());
  platform::ui::CLImageCell& image = cellFor<platform::ui::CLImageCellRenderer>(*binding, kCLColumnImage, 0).cell();
  EXPECT_EQ(image.imageDrawSize().width, CLDefaultTableController::kImageCellDrawSize);
  EXPECT_TRUE(image.image());

  CLGlobalProgressCell& global =
      cellFor<CLGlobalProgressCellRenderer>(*globalBinding, kCLColumnGlobalProgress, 0).cell();
  EXPECT_EQ(global.percentComplete(), 0.25);
  EXPECT_EQ(global.progressInWords(), "3 downloads remaining...");

  // The Downloads table selects; the sidebar's does not.
  ui->sidebarTable.get_selection()->select(Gtk::TreeModel::Path("0"));
  EXPECT_EQ(globalBinding->selectedRow(), -1);
  binding->selectRow(1);
  EXPECT_EQ(binding->selectedRow(), 1);

  // Nothing downloads any more: the sidebar's row goes, and the sidebar hides it.
  downloading->state = State::Paused;
  reload();
  EXPECT_EQ(ui->sidebarTable.get_model()->children().size(), 0u);
  EXPECT_EQ(sidebar->globalProgressShown.back(), false);
  EXPECT_EQ(ui->table.get_model()->children().size(), 3u);
}

TEST_F(DownloadTableBindingTest, TheRowMenuAndTheStatusButtonActOnTheRow) {
  auto downloading = row("1001", State::Downloading, CLStatusDownloadStart);
  auto paused = row("1002", State::Paused, CLStatusDownloadStop);
  auto failed = row("1003", State::Failed, CLStatusDownloadFail);
  reload();
  ASSERT_TRUE(show());

  // The second segment opens the menu for its row, which it selects first.
  Gtk::Menu& menu = binding->rowMenu();
  auto [x, y] = segmentCentre(2, 1);
  sendButton(GDK_BUTTON_PRESS, x, y);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return menu.get_visible(); }));
  EXPECT_EQ(binding->selectedRow(), 2);
  EXPECT_EQ(shownMenuItems(), (std::vector<std::string>{"Retry", "Cancel Download"}));
  for (Gtk::Widget* child : menu.get_children())
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(child); item && item->get_label() == "Retry") item->activate();
  menu.popdown();
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"killForRetry 1003", "game 1003"}));

  binding->selectRow(1);
  binding->updateRowMenu();
  EXPECT_EQ(shownMenuItems(), (std::vector<std::string>{"Resume", "Cancel Download"}));
  binding->selectRow(0);
  binding->updateRowMenu();
  EXPECT_EQ(shownMenuItems(), (std::vector<std::string>{"Pause", "Cancel Download"}));
  binding->deselectAll();
  binding->updateRowMenu();
  EXPECT_TRUE(shownMenuItems().empty());

  // The first segment performs the row's default action when released on it:
  // a downloading row pauses.
  std::tie(x, y) = segmentCentre(0, 0);
  sendButton(GDK_BUTTON_PRESS, x, y);
  EXPECT_EQ(cellFor<CLSegmentedCellRenderer>(*binding, kCLColumnAction, 0).cell().selectedSegment(), 0);
  EXPECT_TRUE(log.empty());
  sendButton(GDK_BUTTON_RELEASE, x, y);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"pause 1001"});
  EXPECT_EQ(downloading->state, State::Paused);
}

TEST_F(DownloadTableBindingTest, TheRingTimerFollowsTheTableInAndOutOfItsWindow) {
  EXPECT_EQ(list->actionColumnAnimationInterval(), 0);
  ASSERT_TRUE(show());
  EXPECT_EQ(list->actionColumnAnimationInterval(), CLDownloadController::kActionColumnIdleInterval);
  ui->window.hide();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !ui->table.get_mapped(); }));
  EXPECT_EQ(list->actionColumnAnimationInterval(), 0);
}

// ---------------------------------------------------------------- a real download

// The same store, with the two tables in a window.
class DownloadTableStoreTest : public listtest::DownloadListStoreTest {
 protected:
  void SetUp() override {
    DownloadListStoreTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
  }
  void TearDown() override {
    ui.reset();
    testsupport::drainMainLoop();
    DownloadListStoreTest::TearDown();
  }

  std::unique_ptr<Widgets> ui;
};

TEST_F(DownloadTableStoreTest, TheDownloadsTableDrawsTheBarAndTextOfARealDownloadAsTheyChange) {
  // One connection, and each ranged answer held back for its length at this
  // rate: the three chunks arrive one after another over two and a half
  // seconds, while the list's monitor reloads the tables many times over.
  platform::UserDefaults::standardUserDefaults().setInteger(1, "BandwidthAllocation");
  store.switches().set(teststore::kSwitchThrottle, 1048576);
  ui = std::make_unique<Widgets>();
  auto sidebar = std::make_shared<FlyInRecorder>();
  list = std::make_shared<CLDownloadController>();
  list->setCategorySource(sidebar);
  list->setFreeSpaceReading([] { return std::optional<uint64_t>(kPlenty); });
  auto binding = CLDownloadTableBinding::bindDownloadsTable(ui->table, list);
  auto globalBinding = CLDownloadTableBinding::bindGlobalProgressTable(ui->sidebarTable, list);
  list->awakeFromNib();
  ui->window.show_all();

  // What the table has drawn of its one row, each time it drew something new.
  std::vector<std::pair<double, std::string>> drawn;
  ui->table.signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        CLProgressCell* cell = binding->progressCell();
        if (ui->table.get_model()->children().size() != 1) return false;
        std::pair<double, std::string> now{cell->percentComplete(), cell->progressInWords()};
        if (drawn.empty() || drawn.back() != now) drawn.push_back(now);
        return false;
      },
      true);
  bool sidebarShown = false;
  CLGameRef demo = makeGame("1001", "Harbour Lights", CLStatusDemoReady.data());
  list->downloadWithProductDict(demo);
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [&] {
        sidebarShown = sidebarShown || ui->sidebarTable.get_model()->children().size() == 1;
        return list->count() == 0;
      },
      60));

  std::string sequence;
  for (const auto& [bar, text] : drawn) sequence += platform::format("\n  %.3f %@", bar, text);
  SCOPED_TRACE("drawn:" + sequence);
  ASSERT_GE(drawn.size(), 3u);
  // It starts with an empty bar, before any byte has come.
  EXPECT_EQ(drawn.front().first, 0);
  EXPECT_TRUE(drawn.front().second == "Queued" || drawn.front().second == "Contacting Server. Please wait...")
      << drawn.front().second;
  // The bar only grows, and on its way the text counts the bytes.
  const std::regex counting(R"(\d+\.\d\d [KM]B of 2\.50 MB downloaded - (.+ remaining|unknown))");
  size_t partway = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    SCOPED_TRACE(drawn[i].second);
    if (i > 0) {
      EXPECT_GE(drawn[i].first, drawn[i - 1].first);
    }
    if (drawn[i].first > 0 && drawn[i].first < 1) {
      ++partway;
      EXPECT_TRUE(std::regex_match(drawn[i].second, counting));
    }
  }
  EXPECT_GE(partway, 2u);
  // The sidebar showed its row while the download ran, and hid it at the end.
  EXPECT_TRUE(sidebarShown);
  ASSERT_FALSE(sidebar->globalProgressShown.empty());
  EXPECT_TRUE(std::find(sidebar->globalProgressShown.begin(), sidebar->globalProgressShown.end(), true) != sidebar->globalProgressShown.end());
  EXPECT_EQ(sidebar->globalProgressShown.back(), false);
  EXPECT_TRUE(demo->isDownloadFinish());
}

}  // namespace
