// What the downloads list answers its two tables, with jobs set by hand on a
// manual clock: the sidebar's row and the overall-progress row it shows or
// hides, the texts and cells of a row, the overall progress from the
// snapshots, the row menu, and the action column's timer. Box shots come from
// the local store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/CLImageDownloader.h"
#include "library/CLDownloadController.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "tests/core/StoreClientTest.h"
#include "tests/library/DownloadListTestSupport.h"
#include "tests/library/ListTestSupport.h"

namespace {

using listtest::FakeJob;
using listtest::FakeJobRef;
using listtest::FakeTableView;
using listtest::makeGame;
using listtest::FlyInRecorder;
using listtest::TestDownloadList;
using State = FakeJob::State;
using platform::Dictionary;
using platform::Value;

// The downloads list's fixture (a manual clock, both tables, plenty of room
// on the disk) with the sidebar connected as well.
class DownloadTablesTest : public listtest::DownloadListTest {
 protected:
  void SetUp() override {
    DownloadListTest::SetUp();
    remakeList();
  }
  void remakeList() {
    makeList();
    list->setCategorySource(sidebar);
    sidebar->globalProgressShown.clear();
  }

  std::shared_ptr<FlyInRecorder> sidebar = std::make_shared<FlyInRecorder>();
};

// ---------------------------------------------------------------- rows

TEST_F(DownloadTablesTest, TheSidebarHasItsRowWhileAMemberOfTheActiveSetDownloads) {
  struct Row {
    State state;
    bool active;
  };
  struct Case {
    const char* name;
    std::vector<Row> rows;
    int sidebarRows;
  };
  const Case cases[] = {
      {"empty list", {}, 0},
      {"one downloading", {{State::Downloading, true}}, 1},
      {"paused, failed and verifying", {{State::Paused, true}, {State::Failed, true}, {State::Verifying, true}}, 0},
      {"a paused row and a downloading one", {{State::Paused, true}, {State::Downloading, true}}, 1},
      {"queued rows not yet started", {{State::Queued, false}, {State::Queued, false}}, 0},
      {"downloading outside the active set", {{State::Downloading, false}}, 0},
      {"details not arrived", {{State::NoRecord, true}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remakeList();
    for (size_t i = 0; i < c.rows.size(); ++i) row(std::to_string(1001 + i), c.rows[i].state, c.rows[i].active);

    EXPECT_EQ(list->numberOfRowsInTableView(*globalTable), c.sidebarRows);
    EXPECT_EQ(sidebar->globalProgressShown, std::vector<bool>{c.sidebarRows == 1});
    // Told again on every count, so the sidebar follows the table.
    list->numberOfRowsInTableView(*globalTable);
    EXPECT_EQ(sidebar->globalProgressShown.size(), 2u);
    // The Downloads table counts every row and tells the sidebar nothing.
    EXPECT_EQ(list->numberOfRowsInTableView(*table), static_cast<int>(c.rows.size()));
    EXPECT_EQ(sidebar->globalProgressShown.size(), 2u);
  }
}

TEST_F(DownloadTablesTest, OnlyTheDownloadsTableSelects) {
  row("1001", State::Downloading, true);
  EXPECT_TRUE(list->shouldSelectRow(*table, 0));
  EXPECT_FALSE(list->shouldSelectRow(*globalTable, 0));
}

TEST_F(DownloadTablesTest, TextValuesOfBothTables) {
  row("1001", State::Downloading, true);
  row("1002", State::NoRecord);
  struct Case {
    bool sidebar;
    const char* column;
    int row;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {false, kCLColumnTitle, 0, "Game 1001"},
      {false, kCLColumnTitle, 1, "Unknown"},
      {true, kCLColumnGlobalProgress, 0, "Game 1001"},
      {false, kCLColumnGlobalProgress, 0, std::nullopt},
      {true, kCLColumnTitle, 0, std::nullopt},
      {false, kCLColumnProgress, 0, std::nullopt},
      {false, kCLColumnAction, 0, std::nullopt},
      {false, kCLColumnTitle, 2, std::nullopt},
      {false, kCLColumnTitle, -1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " " + std::to_string(c.row) + (c.sidebar ? " sidebar" : ""));
    EXPECT_EQ(list->objectValueForTableColumn(c.sidebar ? *globalTable : *table, c.column, c.row), c.value);
  }
}

// ---------------------------------------------------------------- cells

TEST_F(DownloadTablesTest, ProgressCellOfARowFromItsJob) {
  struct Case {
    const char* name;
    State state;
    bool connecting;
    uint64_t received;
    int64_t expected;
    double speed, percent;
    const char* text;
  };
  const Case cases[] = {
      {"connecting", State::Downloading, true, 0, 0, 0, 0, "Contacting Server. Please wait..."},
      {"downloading", State::Downloading, false, 5242880, 10485760, 1048576, 0.5,
       "5.00 MB of 10.00 MB downloaded - less than 1 minute remaining"},
      {"verifying", State::Verifying, false, 10485760, 10485760, 0, 1, "Validating"},
      {"paused", State::Paused, false, 2048, 4096, 0, 0.5, "Paused"},
      {"queued", State::Queued, false, 0, 0, 0, 0, "Queued"},
      {"resumed from disk", State::Queued, false, 3072, 4096, 0, 0.75, "3.00 KB of 4.00 KB downloaded"},
      {"no details", State::NoRecord, false, 0, 0, 0, 0.25, "Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remakeList();
    FakeJobRef job = row("1001", c.state, true);
    job->connecting = c.connecting;
    job->received = c.received;
    job->expected = c.expected;
    job->speed = c.speed;
    job->percent = c.percent;
    std::optional<CLDownloadProgressCellContent> cell = list->progressCellForRow(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->progressInWords, c.text);
    // The bar is the job's, in every state.
    EXPECT_EQ(cell->percentComplete, c.percent);
    EXPECT_FALSE(list->progressCellForRow(1));
  }
}

TEST_F(DownloadTablesTest, ActionCellOfEachKindOfRow) {
  auto downloading = row("1001", State::Downloading, true);
  auto verifying = row("1002", State::Verifying, true);
  auto unknown = row("1003", State::NoRecord);
  downloading->status = CLGame::downloadingStatusDict();
  verifying->status = Dictionary{{"CLStatusDescription", Value("Verifying")}};

  struct Case {
    int row;
    const Dictionary* status;
    bool ring, enabled;
  };
  const Dictionary verifyingRow = verifying->status;
  const Case cases[] = {
      {0, &CLGame::downloadingStatusDict(), false, true},
      {1, &verifyingRow, true, false},
      {2, &CLGame::unknownStatusDict(), true, true},
  };
  for (bool dynamic : {false, true}) {
    platform::UserDefaults::standardUserDefaults().setBool(dynamic, CLDefaultTableController::kDynamicActionButtonsKey);
    list->mouseEntered(1);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.row) + (dynamic ? " dynamic" : ""));
      std::optional<CLDownloadActionCellContent> cell = list->actionCellForRow(c.row);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->statusDict, *c.status);
      EXPECT_EQ(cell->showProgressIndicator, c.ring);
      EXPECT_EQ(cell->segmentsEnabled, c.enabled);
      // With dynamic buttons only the row under the mouse shows its buttons.
      EXPECT_EQ(cell->hidden, dynamic && c.row != 1);
    }
  }
  EXPECT_FALSE(list->actionCellForRow(3));
}

TEST_F(DownloadTablesTest, ARowWithoutDetailsShowsUnknownEverywhere) {
  row("1001", State::NoRecord);
  EXPECT_EQ(list->objectValueForTableColumn(*table, kCLColumnTitle, 0), "Unknown");
  EXPECT_EQ(list->progressCellForRow(0)->progressInWords, "Unknown");
  std::optional<CLImageCellContent> image = list->imageCellForRow(0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->source, CLImageCellContent::Source::BundleImage);
  EXPECT_EQ(image->name, "tbl_boxshot_missing");
  std::optional<CLDownloadActionCellContent> action = list->actionCellForRow(0);
  EXPECT_EQ(action->statusDict, CLGame::unknownStatusDict());
  EXPECT_TRUE(action->showProgressIndicator);
}

// ---------------------------------------------------------------- overall progress

TEST_F(DownloadTablesTest, AFinishedDownloadCountsAsCompleteUntilTheListIsEmpty) {
  auto done = row("1001", State::Downloading, true);
  auto half = row("1002", State::Downloading, true);
  done->expected = half->expected = 4000;
  done->received = 4000;
  half->received = 2000;
  // Nothing before the monitor has taken its first snapshots.
  EXPECT_EQ(list->globalProgressCell().percentComplete, 0);
  EXPECT_EQ(list->globalProgressCell().progressInWords, "");
  tick();
  EXPECT_EQ(list->globalProgressCell().percentComplete, 0.75);
  EXPECT_EQ(list->globalProgressCell().progressInWords, "2 downloads remaining...");

  done->post(CLDownloadFinish);
  ASSERT_EQ(list->count(), 1u);
  tick();
  EXPECT_EQ(list->globalProgressCell().percentComplete, 0.75);
  EXPECT_EQ(list->globalProgressCell().progressInWords, "1 download remaining...");

  half->post(CLDownloadFinish);
  tick();
  EXPECT_EQ(list->globalProgressCell().percentComplete, 0);
  EXPECT_EQ(list->globalProgressCell().progressInWords, "");
}

TEST_F(DownloadTablesTest, EveryRowCountsAsRemainingFailedAndPausedIncluded) {
  auto downloading = row("1001", State::Downloading, true);
  downloading->expected = 1000;
  row("1002", State::Paused, true);
  row("1003", State::Failed, true);
  tick();
  EXPECT_EQ(list->globalProgressCell().progressInWords, "3 downloads remaining...");
}

// ---------------------------------------------------------------- row menu

TEST_F(DownloadTablesTest, RowMenuByTagForTheSelectedRow) {
  row("1001", State::Downloading, true);
  row("1002", State::Paused, true);
  row("1003", State::Failed, true);
  row("1004", State::Queued);
  row("1005", State::Verifying, true);
  row("1006", State::NoRecord);
  using Item = std::pair<bool, std::optional<std::string>>;
  struct Case {
    int selected;
    Item toggle, retry, other;
  };
  const Item hidden{false, std::nullopt};
  const Item shown{true, std::nullopt};
  const Case cases[] = {
      {-1, hidden, hidden, hidden},  // no selection hides every item
      {6, hidden, hidden, hidden},   // nor does a row outside the list
      {0, {true, "Pause"}, hidden, shown},
      {1, {true, "Resume"}, hidden, shown},
      {2, hidden, shown, shown},  // a failed row can be retried, not paused
      {3, hidden, hidden, shown},
      {4, hidden, hidden, shown},
      {5, hidden, hidden, shown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    table->selected = c.selected;
    auto item = [&](int tag) {
      CLDownloadMenuItemState s = list->validateMenuItem(tag);
      return Item{s.valid, s.title};
    };
    EXPECT_EQ(item(CLDownloadController::kMenuTagToggle), c.toggle);
    EXPECT_EQ(item(CLDownloadController::kMenuTagRetry), c.retry);
    EXPECT_EQ(item(2), c.other);
    EXPECT_EQ(item(9), c.other);
  }
}

// ---------------------------------------------------------------- the ring

TEST_F(DownloadTablesTest, TheRingTurnsTwelveTimesASecondOnlyWhileARowVerifies) {
  auto job = row("1001", State::Downloading, true);
  const size_t monitorOnly = clock->pendingCount();
  EXPECT_EQ(list->actionColumnAnimationInterval(), 0);

  list->setTableViewIsInWindow(true);
  list->setTableViewIsInWindow(true);  // a running timer is kept
  EXPECT_EQ(clock->pendingCount(), monitorOnly + 1);
  EXPECT_EQ(list->actionColumnAnimationInterval(), 1.0);
  clock->advance(1.0);
  EXPECT_EQ(list->actionColumnAnimationInterval(), 1.0);
  EXPECT_TRUE(table->columnRedraws.empty());
  EXPECT_EQ(list->progressIndicatorValue(), 0);

  job->state = State::Verifying;
  clock->advance(1.0);
  EXPECT_EQ(list->actionColumnAnimationInterval(), CLDownloadController::kActionColumnFastInterval);
  EXPECT_EQ(clock->pendingCount(), monitorOnly + 1);
  EXPECT_DOUBLE_EQ(list->progressIndicatorValue(), 1.0 / 12);
  EXPECT_EQ(table->columnRedraws, std::vector<std::string>{kCLColumnAction});
  // Twelve quick ticks make one turn, back at the start.
  for (int i = 0; i < 11; ++i) clock->advance(1.0 / 12);
  EXPECT_EQ(list->progressIndicatorValue(), 0);
  EXPECT_EQ(table->columnRedraws.size(), 12u);
  EXPECT_EQ(list->actionCellForRow(0)->progressIndicatorValue, 0);
  clock->advance(1.0 / 12);
  EXPECT_DOUBLE_EQ(list->actionCellForRow(0)->progressIndicatorValue, 1.0 / 12);

  job->state = State::Failed;
  clock->advance(1.0 / 12);
  EXPECT_EQ(list->actionColumnAnimationInterval(), 1.0);
  EXPECT_EQ(table->columnRedraws.size(), 13u);

  list->setTableViewIsInWindow(false);
  EXPECT_EQ(list->actionColumnAnimationInterval(), 0);
  EXPECT_EQ(clock->pendingCount(), monitorOnly);
  job->state = State::Verifying;
  clock->advance(2.0);
  EXPECT_EQ(table->columnRedraws.size(), 13u);
}

// ---------------------------------------------------------------- box shots

class DownloadTablesStoreTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    CLImageDownloader::forgetFailures();
    list = std::make_shared<TestDownloadList>();
    list->setTableView(table);
  }
  void TearDown() override {
    list.reset();
    StoreClientTest::TearDown();
  }
  FakeJobRef rowWithBoxshot(const std::string& productID, const std::string& boxshot) {
    auto job = std::make_shared<FakeJob>(productID, false, log);
    job->state = State::Downloading;
    job->record = makeGame(productID, "Game " + productID, "", boxshot);
    list->addRow(job);
    return job;
  }

  std::vector<std::string> log;
  std::shared_ptr<FakeTableView> table = std::make_shared<FakeTableView>();
  std::shared_ptr<TestDownloadList> list;
};

TEST_F(DownloadTablesStoreTest, BoxShotFromTheImagesFolderOrFetchedWhileAPlaceholderShows) {
  using Source = CLImageCellContent::Source;
  const std::string images = *CLConfigurationManager::defaultManager()->imageCacheDirectory();
  std::filesystem::create_directories(images);
  std::ofstream(images + "/there.png") << "png";
  rowWithBoxshot("1001", "1001.png");
  rowWithBoxshot("1002", "there.png");
  rowWithBoxshot("1003", "");
  rowWithBoxshot("1004", "../there.png");

  std::optional<CLImageCellContent> cell = list->imageCellForRow(0);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->source, Source::Placeholder);
  EXPECT_EQ(cell->name, "1001.png");
  ASSERT_TRUE(cell->placeholder);
  EXPECT_EQ(cell->placeholder->name(), "tbl_boxshot_missing");
  EXPECT_EQ(list->imageCellForRow(1)->source, Source::File);
  EXPECT_EQ(list->imageCellForRow(1)->name, images + "/there.png");
  for (int row : {2, 3}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(list->imageCellForRow(row)->source, Source::BundleImage);
    EXPECT_EQ(list->imageCellForRow(row)->name, "tbl_boxshot_missing");
  }
  EXPECT_FALSE(list->imageCellForRow(4));

  // The Downloads table is redrawn once the file has arrived, and shows it then.
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return table->redraws > 0; }));
  cell = list->imageCellForRow(0);
  EXPECT_EQ(cell->source, Source::File);
  EXPECT_EQ(cell->name, images + "/1001.png");
}

}  // namespace
