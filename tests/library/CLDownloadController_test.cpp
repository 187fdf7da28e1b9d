// The downloads list: its monitor tick by tick on a manual clock with jobs
// whose states and byte counts are set by hand and a free-space reading the
// test chooses; the user's commands and their alerts; the download
// notifications; termination; and one demo downloaded from the local store
// with real jobs.
#include "library/CLDownloadController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "core/CLAlertManager.h"
#include "core/CLGlobals.h"
#include "core/CLUIControllerHook.h"
#include "core/NSFileManagerExtensions.h"
#include "downloader/CLDownloadCell2.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "tests/fixtures/store/StoreDownloadJob.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/library/DownloadListTestSupport.h"

namespace fs = std::filesystem;
using listtest::DownloadListStoreTest;
using listtest::DownloadListTest;
using listtest::FakeJob;
using listtest::FakeJobRef;
using listtest::FakeTableView;
using listtest::kGiB;
using listtest::kPlenty;
using listtest::makeGame;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

using Alert = listtest::DownloadListAlert;
using State = FakeJob::State;

const char* const kLowDiskSpaceText =
    "Your Mac's startup disk is running low on free space and automatic downloads have been suspended.\n\nPlease use "
    "the Finder or this app's Preferences to reclaim space on your startup disk before resuming your downloads. "
    "After reclaiming disk space, you can Resume by going to My Games - Downloads.";

// ---------------------------------------------------------------- the monitor

TEST_F(DownloadListTest, TheMonitorPausesBelowOneGiBAndStartsAboveIt) {
  struct Case {
    uint64_t bytes;
    std::vector<std::string> commands;  // of the first tick
    bool alert;
  };
  const Case cases[] = {
      {kGiB, {}, false},                                   // exactly 1 GiB: neither
      {kGiB - 1, {"pause 1001", "pause 1003"}, true},      // every downloading row, one alert
      {kGiB + 1, {"start 1002"}, false},                    // the queued row starts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    makeList();
    auto downloading = row("1001", State::Downloading, true);
    auto queued = row("1002", State::Queued);
    auto second = row("1003", State::Downloading, true);
    freeBytes = c.bytes;

    tick();
    EXPECT_EQ(CLDownloadController::downloadBytesFree(), c.bytes);
    EXPECT_EQ(takeLog(), c.commands);
    std::vector<Alert> alerts = newAlerts();
    ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
    if (c.alert) {
      EXPECT_EQ(alerts[0].title, "Low Disk Space");
      EXPECT_EQ(alerts[0].message, kLowDiskSpaceText);
      EXPECT_EQ(alerts[0].defButton, "OK");
      EXPECT_FALSE(alerts[0].altButton);
      EXPECT_TRUE(alerts[0].critical);
      EXPECT_FALSE(alerts[0].hasDelegate);
      EXPECT_FALSE(alerts[0].prefsKey);
    }
    // The next tick finds nothing downloading to pause, and no second alert.
    tick();
    EXPECT_TRUE(newAlerts().empty());
    if (c.alert) {
      EXPECT_TRUE(takeLog().empty());
    }
    EXPECT_EQ(downloading->state, c.alert ? State::Paused : State::Downloading);
    EXPECT_EQ(queued->state, c.bytes > kGiB ? State::Downloading : State::Queued);
  }
}

TEST_F(DownloadListTest, ThreeQueuedRowsStartInOrderAndTheFourthWhenASlotIsFree) {
  // How one of the three started rows leaves its slot; a pause keeps it.
  struct Case {
    const char* name;
    std::function<void(const std::vector<FakeJobRef>&)> free;
    bool fourthStarts;
  };
  const Case cases[] = {
      {"finished", [](const auto& jobs) { jobs[1]->post(CLDownloadFinish); }, true},
      {"removed by the user",
       [this](const auto&) {
         table->selected = 1;
         list->removeSelected();
       },
       true},
      {"removed by another list", [this](const auto& jobs) { list->removeWithProductDict(jobs[1]->record); },
       true},
      {"retried",
       [this](const auto& jobs) {
         jobs[1]->state = State::Failed;
         table->selected = 1;
         list->retrySelected();
       },
       true},
      {"paused",
       [this](const auto&) {
         table->selected = 1;
         list->toggleSelected();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeList();
    std::vector<FakeJobRef> jobs;
    for (const char* id : {"1", "2", "3", "4"}) jobs.push_back(row(id, State::Queued));

    tick();
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"start 1", "start 2", "start 3"}));
    EXPECT_EQ(active(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(jobs[3]->state, State::Queued);
    EXPECT_GT(table->reloads, 0);
    EXPECT_GT(globalTable->reloads, 0);

    c.free(jobs);
    takeLog();
    tick();
    tick();
    EXPECT_EQ(jobs[3]->state, c.fourthStarts ? State::Downloading : State::Queued);
    EXPECT_EQ(takeLog(), c.fourthStarts ? std::vector<std::string>{"start 4"} : std::vector<std::string>{});
  }
}

TEST_F(DownloadListTest, FailedRowsKeepTheirSlotsUntilOneIsRetried) {
  std::vector<FakeJobRef> failed;
  for (const char* id : {"1", "2", "3"}) failed.push_back(row(id, State::Queued));
  auto queued = row("4", State::Queued);
  tick();
  table->selected = 0;
  for (size_t i = 0; i < failed.size(); ++i) {
    failed[i]->state = State::Failed;
    failed[i]->post(CLDownloadFail, "The URL could not be resolved.");
  }
  std::vector<Alert> alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_EQ(alerts[0].title, "Game 1 Failed To Download");
  EXPECT_EQ(alerts[0].message,
            "A problem occurred while downloading the game. The URL could not be resolved.\n\nTo try again, go to the "
            "\"Downloads\" list and select Retry. If the problem persists, Cancel the download and contact Customer "
            "Support.");
  EXPECT_EQ(alerts[0].defButton, "OK");
  EXPECT_EQ(table->deselects, 3);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(active(), (std::vector<std::string>{"1", "2", "3"}));

  takeLog();
  for (int i = 0; i < 4; ++i) tick();
  EXPECT_EQ(queued->state, State::Queued);

  table->selected = 2;
  list->retrySelected();
  tick();
  EXPECT_EQ(queued->state, State::Downloading);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"killForRetry 3", "game 3", "start 4"}));
}

TEST_F(DownloadListTest, ARowResumedOutsideTheActiveSetRunsBesideTheThree) {
  // As the launch resume leaves a fourth paused row: outside the active set.
  for (const char* id : {"1", "2", "3"}) row(id, State::Downloading, true);
  auto fourth = row("4", State::Paused);
  tick();
  table->selected = 3;
  list->toggleSelected();
  EXPECT_EQ(fourth->state, State::Downloading);
  EXPECT_EQ(active(), (std::vector<std::string>{"1", "2", "3"}));
  tick();
  EXPECT_EQ(takeLog(), std::vector<std::string>{"resume 4"});
}

TEST_F(DownloadListTest, AFailedReadingIsNotAFullDisk) {
  auto downloading = row("1001", State::Downloading, true);
  freeBytes = 5 * kGiB;
  tick();
  EXPECT_EQ(CLDownloadController::downloadBytesFree(), 5 * kGiB);
  // A slot is free and the last reading had room: only the reading is missing.
  auto queued = row("1002", State::Queued);

  platform::LogCapture logged;
  const char* failedLine = "The free space of the home volume could not be read";
  freeBytes = std::nullopt;
  for (int i = 0; i < 3; ++i) tick();
  // Nothing is paused, nothing starts, no alert; the last value stands.
  EXPECT_EQ(downloading->state, State::Downloading);
  EXPECT_EQ(queued->state, State::Queued);
  EXPECT_TRUE(newAlerts().empty());
  EXPECT_EQ(CLDownloadController::downloadBytesFree(), 5 * kGiB);
  EXPECT_EQ(logged.count(failedLine), 1u);
  // The snapshots are still kept up to date.
  EXPECT_EQ(snapshots().size(), 2u);

  // A good reading applies the rules again; the next run of failures logs again.
  freeBytes = kGiB - 1;
  tick();
  EXPECT_EQ(downloading->state, State::Paused);
  EXPECT_EQ(newAlertTitles(), std::vector<std::string>{"Low Disk Space"});
  freeBytes = std::nullopt;
  tick();
  EXPECT_EQ(logged.count(failedLine), 2u);
  EXPECT_EQ(CLDownloadController::downloadBytesFree(), kGiB - 1);
}

TEST_F(DownloadListTest, TheDefaultReadingIsTheHomeVolume) {
  list->setFreeSpaceReading(nullptr);
  tick();
  auto home = NSFileManagerExtensions::readVolumeAvailableCapacityAtPath(platform::homeDirectory());
  ASSERT_TRUE(home);
  // Other programs write to the same disk meanwhile.
  EXPECT_NEAR(static_cast<double>(CLDownloadController::downloadBytesFree()), static_cast<double>(*home), 1e9);
  EXPECT_GT(CLDownloadController::downloadBytesFree(), 0u);
}

TEST_F(DownloadListTest, SnapshotsFollowTheRowsAndOnlyTheUsersRemovalDropsOneAtOnce) {
  auto first = row("1001", State::Downloading, true);
  first->estimate = 300;
  first->received = 100;
  auto second = row("1002", State::Downloading, true);
  second->expected = 800;
  second->estimate = 500;
  second->received = 200;
  tick();
  using Counts = std::map<std::string, std::pair<int64_t, int64_t>>;
  EXPECT_EQ(snapshots(), (Counts{{"1001", {300, 100}}, {"1002", {800, 200}}}));
  second->received = 800;
  tick();
  EXPECT_EQ(snapshots(), (Counts{{"1001", {300, 100}}, {"1002", {800, 800}}}));

  table->selected = 0;
  list->removeSelected();
  EXPECT_EQ(takeLog(), std::vector<std::string>{"kill 1001"});
  EXPECT_EQ(rows(), std::vector<std::string>{"1002"});
  EXPECT_EQ(active(), std::vector<std::string>{"1002"});
  EXPECT_EQ(snapshots(), (Counts{{"1002", {800, 800}}}));

  list->removeWithProductDict(second->record);
  EXPECT_EQ(takeLog(), std::vector<std::string>{"kill 1002"});
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(active().empty());
  EXPECT_EQ(snapshots(), (Counts{{"1002", {800, 800}}}));
  // The first tick that finds the list empty drops them all.
  tick();
  EXPECT_TRUE(snapshots().empty());

  // A record the list does not hold, and the user's removal without a selection.
  row("1003", State::Downloading, true);
  list->removeWithProductDict(makeGame("1003", "Another record"));
  table->selected = -1;
  list->removeSelected();
  table->selected = 5;
  list->removeSelected();
  EXPECT_EQ(rows(), std::vector<std::string>{"1003"});
  EXPECT_TRUE(takeLog().empty());
}

// ---------------------------------------------------------------- the user's commands

TEST_F(DownloadListTest, ResumingNeedsTheRemainingBytesAndOneGiBFree) {
  struct Case {
    State state;
    uint64_t remaining;
    uint64_t free;
    std::vector<std::string> commands;
    std::optional<std::string> gigabytes;  // named by the shortage alert
  };
  const Case cases[] = {
      {State::Paused, 524288000, 1598029824, {"resume 1001"}, std::nullopt},
      {State::Paused, 524288000, 1598029823, {}, "1.60"},
      {State::Paused, 0, kGiB, {"resume 1001"}, std::nullopt},
      {State::Paused, 0, kGiB - 1, {}, "1.07"},
      {State::Failed, 524288000, 1598029823, {}, "1.60"},
      {State::Failed, 0, kPlenty, {"resume 1001"}, std::nullopt},
      {State::Downloading, 0, kPlenty, {"pause 1001"}, std::nullopt},
      {State::Queued, 0, kPlenty, {}, std::nullopt},
      {State::Verifying, 0, kPlenty, {}, std::nullopt},
      {State::NoRecord, 0, kPlenty, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.state) << " " << c.remaining << " " << c.free);
    makeList();
    // Other rows take the slots, so the queued row is not started by the tick.
    auto job = row("1001", c.state, c.state != State::Queued);
    for (const char* other : {"1000", "999", "998"}) row(other, State::Verifying, true);
    job->remaining = c.remaining;
    // The free space the toggle reads is the monitor's last reading.
    freeBytes = c.free;
    tick();
    takeLog();
    newAlerts();
    int reloads = table->reloads;
    table->selected = 0;

    list->onActionToggle(Value());
    EXPECT_EQ(takeLog(), c.commands);
    EXPECT_EQ(table->reloads, reloads + 1);
    std::vector<Alert> alerts = newAlerts();
    ASSERT_EQ(alerts.size(), c.gigabytes ? 1u : 0u);
    if (c.gigabytes) {
      EXPECT_EQ(alerts[0].title, "Not Enough Disk Space To Resume");
      EXPECT_EQ(alerts[0].message,
                "Your Mac's startup disk is running low on free space. Please make sure there's at least " +
                    *c.gigabytes +
                    " GB of available space on your startup disk before resuming this download.");
      EXPECT_TRUE(alerts[0].critical);
      EXPECT_EQ(alerts[0].defButton, "OK");
    }
  }
  // Nothing selected: nothing happens.
  table->selected = -1;
  list->toggleSelected();
  EXPECT_TRUE(takeLog().empty());
}

TEST_F(DownloadListTest, RetryPutsAJobOfTheSameKindAtTheFailedRowsPlace) {
  struct Case {
    int selected;
    std::vector<std::string> commands;
    std::vector<std::string> rowsAfter;
  };
  const Case cases[] = {
      {0, {"killForRetry 1001", "game 1001"}, {"1001", "1002", "1003"}},
      {1, {"killForRetry 1002", "demo 1002"}, {"1001", "1002", "1003"}},
      {2, {}, {"1001", "1002", "1003"}},  // not failed: left alone
      {-1, {}, {"1001", "1002", "1003"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    makeList();
    auto game = row("1001", State::Failed, true);
    auto demo = row("1002", State::Failed, true, true);
    auto queued = row("1003", State::Downloading, true);
    game->received = 7;
    tick();
    takeLog();
    std::vector<CLDownloadJobRef> before = list->copyItems();
    int reloads = table->reloads;

    table->selected = c.selected;
    list->performAction("onActionRetry:", Value());
    EXPECT_EQ(takeLog(), c.commands);
    EXPECT_EQ(rows(), c.rowsAfter);
    std::vector<CLDownloadJobRef> after = list->copyItems();
    if (c.commands.empty()) {
      EXPECT_EQ(after, before);
      continue;
    }
    size_t at = static_cast<size_t>(c.selected);
    ASSERT_EQ(maker->made.size(), 1u);
    EXPECT_EQ(after[at], maker->made[0]);
    EXPECT_EQ(after[at]->isDemo(), c.selected == 1);
    // The old job has left the active set; the new one enters it when it starts.
    EXPECT_EQ(active().size(), 2u);
    EXPECT_FALSE(list->copyActiveDownloads()[0] == maker->made[0]);
    EXPECT_GT(table->reloads, reloads);
    // Its snapshot is the old one.
    maker->made[0]->received = 9;
    tick();
    EXPECT_EQ(snapshots().size(), 3u);
  }
}

TEST_F(DownloadListTest, TheDefaultActionDependsOnTheRowsState) {
  struct Case {
    State state;
    std::vector<std::string> commands;
    std::vector<std::string> alerts;
  };
  const Case cases[] = {
      {State::Queued, {}, {"Queued For Download"}},
      {State::Downloading, {"pause 1001"}, {}},
      {State::Paused, {"resume 1001"}, {}},
      {State::Failed, {}, {"Download Failed"}},
      {State::NoRecord, {}, {"The Download Server May Not Be Available"}},
      {State::Verifying, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    makeList();
    tick();  // a reading with plenty of room
    row("1001", c.state, true);
    table->selected = 0;
    EXPECT_TRUE(list->respondsToAction("onActionStatusDefault:"));
    list->performAction("onActionStatusDefault:", Value());
    EXPECT_EQ(takeLog(), c.commands);
    std::vector<Alert> alerts = newAlerts();
    std::vector<std::string> titles;
    for (const Alert& a : alerts) titles.push_back(a.title);
    EXPECT_EQ(titles, c.alerts);
    if (c.state == State::Queued) {
      EXPECT_EQ(alerts[0].message, "This game will be downloaded as soon as a free slot becomes available.");
    }
    if (c.state == State::NoRecord) {
      EXPECT_EQ(alerts[0].message,
                "If you see a download marked \"Unknown\" for a long period of time, Cancel it and try downloading "
                "the file again.");
    }
    if (c.state == State::Failed) {
      EXPECT_EQ(alerts[0].selector, "onRetryAlertResponse:");
      EXPECT_TRUE(alerts[0].hasDelegate);
    }
  }
}

TEST_F(DownloadListTest, TheRetryQuestionSelectsTheRecordsRowAndItsAnswerActsOnThatRow) {
  struct Case {
    int button;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {1, {"killForRetry 1002", "game 1002"}},
      {0, {"kill 1002"}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    makeList();
    row("1001", State::Downloading, true);
    FakeJobRef failed = row("1002", State::Failed, true);
    row("1003", State::NoRecord);
    table->selected = 0;

    EXPECT_TRUE(list->retryWithProductDict(failed->record));
    EXPECT_EQ(table->selected, 1);
    std::vector<Alert> alerts = newAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Download Failed");
    EXPECT_EQ(alerts[0].message,
              "A problem occurred while downloading the game. Would you like to Retry the download? If the problem "
              "persists, Cancel the download and contact Customer Support.");
    EXPECT_EQ(alerts[0].defButton, "Retry");
    EXPECT_EQ(alerts[0].altButton, std::optional<std::string>("Cancel Download"));
    EXPECT_EQ(alerts[0].othButton, std::optional<std::string>("Close"));
    EXPECT_FALSE(alerts[0].critical);
    EXPECT_EQ(alerts[0].selector, "onRetryAlertResponse:");

    list->performAction(alerts[0].selector, Array{c.button, alerts[0].arg});
    EXPECT_EQ(takeLog(), c.commands);
    EXPECT_EQ(list->count(), c.button == 0 ? 2u : 3u);
  }
}

// The answer comes while other rows come and go: it acts on the row the
// question was about, wherever that row now is, and on nothing once it left.
TEST_F(DownloadListTest, AnAnswerActsOnTheRowItsQuestionWasAboutWhileThatRowIsListed) {
  struct Case {
    const char* name;
    const char* question;
    int button;
    bool questionedRowLeaves;
    std::vector<std::string> commands;
    std::vector<std::string> rowsAfter;
  };
  const Case cases[] = {
      {"Cancel Download", "onActionStatusDefault:", 0, false, {"kill 1002"}, {"1003"}},
      {"Retry", "onActionStatusDefault:", 1, false, {"killForRetry 1002", "game 1002"}, {"1002", "1003"}},
      {"Remove", "onActionCancel:", 1, false, {"kill 1002"}, {"1003"}},
      {"Cancel Download after the row left", "onActionStatusDefault:", 0, true, {}, {"1003"}},
      {"Remove after the row left", "onActionCancel:", 1, true, {}, {"1003"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeList();
    FakeJobRef above = row("1001", State::Downloading, true);
    FakeJobRef questioned = row("1002", State::Failed, true);
    row("1003", State::Downloading, true);
    table->selected = 1;
    list->performAction(c.question, Value());
    std::vector<Alert> alerts = newAlerts();
    ASSERT_EQ(alerts.size(), 1u);

    // The row above finishes, so the selected index now shows 1003.
    above->post(CLDownloadFinish);
    if (c.questionedRowLeaves) list->removeWithProductDict(questioned->record);
    ASSERT_EQ(table->selected, 1);
    takeLog();

    // The alert queue answers with the argument the question was asked with.
    list->performAction(alerts[0].selector, Array{c.button, alerts[0].arg});
    EXPECT_EQ(takeLog(), c.commands);
    EXPECT_EQ(rows(), c.rowsAfter);
  }
}

TEST_F(DownloadListTest, AFailedDemoIsRetriedOnlyThroughTheRowOfItsOwnRecord) {
  std::shared_ptr<listtest::TestList> demos = ListTest::makeList("Demos.plist");
  CLGameRef demo = makeGame("1001", "Demo", CLStatusDownloadFail.data());
  demos->setItems({demo});
  viewOf(demos).selected = 0;

  // The full game of the same product: first waiting for its details, then
  // with its own record. Neither is the demo's download.
  FakeJobRef game = row("1001", State::NoRecord);
  row("1002", State::Failed);
  for (bool gameHasRecord : {false, true}) {
    SCOPED_TRACE(gameHasRecord ? "the game's job has its record" : "the game's job waits for its details");
    if (gameHasRecord) {
      game->record = makeGame("1001", "Game");
      game->state = State::Failed;
    }
    table->selected = 1;
    demos->onActionDownloadFailed(Value());
    std::vector<Alert> alerts = newAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Download Failed");
    EXPECT_EQ(alerts[0].defButton, "OK");
    EXPECT_FALSE(alerts[0].altButton);
    EXPECT_EQ(table->selected, 1);
  }

  // The demo's own row is selected and questioned.
  FakeJobRef own = row("1001", State::Failed, false, true);
  own->record = demo;
  demos->onActionDownloadFailed(Value());
  std::vector<Alert> alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].defButton, "Retry");
  EXPECT_EQ(table->selected, 2);
}

TEST_F(DownloadListTest, TheCancelQuestionRemovesOnlyOnRemoveAndCanBeSilenced) {
  row("1001", State::Downloading, true);
  row("1002", State::Paused, true);
  table->selected = 0;
  list->performAction("onActionCancel:", Value());
  std::vector<Alert> alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Are you sure?");
  EXPECT_EQ(alerts[0].message, "This will cancel and remove the game from Downloads.");
  EXPECT_EQ(alerts[0].defButton, "Remove");
  EXPECT_EQ(alerts[0].altButton, std::optional<std::string>("Cancel"));
  EXPECT_FALSE(alerts[0].othButton);
  EXPECT_EQ(alerts[0].prefsKey, std::optional<std::string>(RemindRemoveItem));
  EXPECT_EQ(alerts[0].selector, "onActionCancelAlertResponse:");

  list->performAction("onActionCancelAlertResponse:", Array{0, alerts[0].arg});
  list->performAction("onActionCancelAlertResponse:", Array{-1, alerts[0].arg});
  EXPECT_EQ(list->count(), 2u);
  list->performAction("onActionCancelAlertResponse:", Array{1, alerts[0].arg});
  EXPECT_EQ(rows(), std::vector<std::string>{"1002"});

  // Silenced, the question is answered "Remove" without being shown.
  platform::UserDefaults::standardUserDefaults().setBool(true, RemindRemoveItem);
  table->selected = 0;
  list->onActionCancel(Value());
  EXPECT_TRUE(newAlerts().empty());
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return list->count() == 0; }, 5));
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"kill 1001", "kill 1002"}));
}

TEST_F(DownloadListTest, AddingAReadyGameAgainMakesAJobOfItsKind) {
  CLGameRef game = makeGame("1001", "Game", CLStatusGameReady.data());
  CLGameRef demo = makeGame("1002", "Demo", CLStatusDemoReady.data());
  list->downloadWithProductDict(game);
  list->downloadWithProductDict(demo);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"dict 1001 game", "dict 1002 demo"}));
  EXPECT_EQ(game->status(), "");
  EXPECT_EQ(demo->status(), "");
  EXPECT_EQ(rows(), (std::vector<std::string>{"1001", "1002"}));
  EXPECT_EQ(table->reloads, 2);
  EXPECT_EQ(globalTable->reloads, 2);
  ASSERT_EQ(maker->made.size(), 2u);
  EXPECT_EQ(maker->made[0]->record, game);
  // Queued, they start with the next tick.
  for (const auto& job : maker->made) job->state = State::Queued;
  tick();
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"start 1001", "start 1002"}));

  CLGameRef notReady = makeGame("1003", "Game", CLStatusDownloadStart.data());
  EXPECT_DEATH(list->downloadWithProductDict(notReady), "isReady");
}

// ---------------------------------------------------------------- notifications

TEST_F(DownloadListTest, AQueuedRowOnALowDiskGetsTheReminder) {
  struct Case {
    uint64_t free;
    int active;
    bool silenced;
    bool reminder;
  };
  const Case cases[] = {
      {kGiB - 1, 0, false, true},
      {kGiB - 1, 2, false, true},
      {kGiB - 1, 3, false, false},  // it would not start anyway
      {kGiB, 0, false, false},
      {kGiB - 1, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.free << " " << c.active << " " << c.silenced);
    makeList();
    platform::UserDefaults::standardUserDefaults().setBool(c.silenced, RemindDownloadLowDiskSpace);
    for (int i = 0; i < c.active; ++i) row("90" + std::to_string(i), State::Paused, true);
    freeBytes = c.free;
    tick();
    newAlerts();
    auto job = row("1001", State::Queued);
    job->post(CLDownloadInitialized);
    std::vector<Alert> alerts = newAlerts();
    ASSERT_EQ(alerts.size(), c.reminder ? 1u : 0u);
    if (!c.reminder) continue;
    EXPECT_EQ(alerts[0].title, "Low Disk Space");
    EXPECT_EQ(alerts[0].message,
              "Your game has been Queued for Download. However, your Mac's startup disk is running low on free space "
              "and automatic downloads have been suspended. Please reclaim space on your startup disk and then your "
              "download will start.");
    EXPECT_EQ(alerts[0].prefsKey, std::optional<std::string>(RemindDownloadLowDiskSpace));
    EXPECT_FALSE(alerts[0].critical);
  }
}

TEST_F(DownloadListTest, FinishedAndDestroyedJobsLeaveAndVerifyingOnesRedraw) {
  auto finishing = row("1001", State::Verifying, true);
  auto unknown = row("1002", State::NoRecord);
  auto other = row("1003", State::Downloading, true);

  int reloads = table->reloads;
  other->post(CLDownloadVerify);
  EXPECT_EQ(table->reloads, reloads + 1);
  EXPECT_EQ(globalTable->reloads, reloads + 1);

  finishing->post(CLDownloadFinish);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1002", "1003"}));
  EXPECT_EQ(active(), std::vector<std::string>{"1003"});
  unknown->post(CLDownloadDestroy);
  EXPECT_EQ(rows(), std::vector<std::string>{"1003"});

  // A job of no row changes nothing.
  std::vector<std::string> stray;
  auto strayJob = std::make_shared<FakeJob>("2000", false, stray);
  strayJob->state = State::NoRecord;
  strayJob->post(CLDownloadDestroy);
  strayJob->record = makeGame("2000", "Stray");
  strayJob->post(CLDownloadFinish);
  EXPECT_EQ(rows(), std::vector<std::string>{"1003"});

  // A destroyed job always lacks its record.
  EXPECT_DEATH(other->post(CLDownloadDestroy), "productDict");
}

TEST_F(DownloadListTest, TerminationPausesEveryRowAndEmptiesTheList) {
  auto downloading = row("1001", State::Downloading, true);
  auto paused = row("1002", State::Paused, true);
  auto queued = row("1003", State::Queued);
  ASSERT_TRUE(list->timerRunning());
  platform::NotificationCenter::defaultCenter().post(NSApplicationWillTerminateNotification);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"pause 1001", "pause 1002", "pause 1003"}));
  EXPECT_EQ(downloading->state, State::Paused);
  EXPECT_EQ(list->count(), 0u);
  EXPECT_TRUE(active().empty());
  EXPECT_FALSE(list->timerRunning());
  int before = readings;
  tick();
  EXPECT_EQ(readings, before);
}

// ---------------------------------------------------------------- queries and registration

TEST_F(DownloadListTest, AnswersWhatTheRestOfTheClientAsks) {
  EXPECT_FALSE(list->isDownloadInProgress());
  auto verifying = row("1001", State::Verifying, true);
  auto unknown = row("1002", State::NoRecord);
  EXPECT_EQ(list->count(), 2u);
  EXPECT_TRUE(list->isDownloadVerifying());
  EXPECT_FALSE(list->isDownloadInProgress());
  auto downloading = row("1003", State::Downloading, true);
  EXPECT_TRUE(list->isDownloadInProgress());

  EXPECT_TRUE(list->containsGameWithProductID("1002"));
  EXPECT_FALSE(list->containsGameWithProductID("100"));
  EXPECT_TRUE(list->containsGameWithProductID("1001", unknown.get()));
  EXPECT_FALSE(list->containsGameWithProductID("1002", unknown.get()));
  EXPECT_EQ(list->titleForProductID("1003"), std::optional<std::string>("Game 1003"));
  EXPECT_EQ(list->titleForProductID("1002"), std::optional<std::string>(""));
  EXPECT_EQ(list->titleForProductID("9"), std::nullopt);

  // Rows without a record are left out of the report.
  Array report = list->itemsAsPrunedDictionaries();
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0].dictionary()->get("title").toString(), "Game 1001");
  for (const Value& d : report)
    for (const auto& [key, value] : *d.dictionary()) EXPECT_FALSE(value.isNull()) << key;

  list->pauseAllDownloads();
  // Every row is told; only the downloading one pauses.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"pause 1001", "pause 1002", "pause 1003"}));
  EXPECT_EQ(downloading->state, State::Paused);
  EXPECT_EQ(verifying->state, State::Verifying);
}

TEST_F(DownloadListTest, TheLayoutsListIsTheSharedOneAndTheRecordsStatusRowsSeeIt) {
  EXPECT_EQ(CLDownloadController::sharedController(), list);
  EXPECT_EQ(CLDownloadControllerInterface::sharedController(), list);
  row("1001", State::Failed, true);
  EXPECT_TRUE(CLDownloadListHook::listContainsProductID("1001"));
  EXPECT_FALSE(CLDownloadListHook::listContainsProductID("1002"));
  EXPECT_EQ(list->getTableDownloadView(), table);

  // A list the layout has not woken is not the shared one.
  auto unwoken = std::make_shared<CLDownloadController>();
  EXPECT_EQ(CLDownloadController::sharedController(), list);
  list.reset();
  EXPECT_DEATH(CLDownloadController::sharedController(), "list != nullptr");
  EXPECT_FALSE(unwoken->retryWithProductDict(makeGame("1001", "Game", CLStatusDownloadFail.data())));
}

// ---------------------------------------------------------------- real jobs

TEST_F(DownloadListStoreTest, ADemoIsDownloadedAgainThroughTheList) {
  std::vector<std::string> heard;
  platform::NotificationCenter::defaultCenter().addObserver(this, "", [&](const platform::Notification& n) {
    if (n.name.rfind("CLDownload", 0) == 0 && n.object.objectAs<CLDownloadCell2>()) heard.push_back(n.name);
  });
  list = std::make_shared<CLDownloadController>();
  auto table = std::make_shared<FakeTableView>();
  list->setTableView(table);
  list->setFreeSpaceReading([] { return std::optional<uint64_t>(kPlenty); });
  list->awakeFromNib();

  CLGameRef demo = makeGame("1001", "Harbour Lights", CLStatusDemoReady.data());
  list->downloadWithProductDict(demo);
  ASSERT_EQ(list->count(), 1u);
  CLDownloadJobRef job = list->copyItems()[0];
  EXPECT_TRUE(std::dynamic_pointer_cast<CLDownloadCell2>(job));
  EXPECT_TRUE(job->isDemo());

  bool sawDownloading = false;
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [&] {
        sawDownloading = sawDownloading || list->isDownloadInProgress();
        return list->count() == 0;
      },
      30));
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  EXPECT_TRUE(sawDownloading);
  EXPECT_EQ(heard, (std::vector<std::string>{CLDownloadInitialized, CLDownloadStart, CLDownloadVerify,
                                             CLDownloadFinish}));
  EXPECT_TRUE(demo->isDownloadFinish());
  std::string path = *CLConfigurationManager::defaultManager()->demosDownloadDirectory() + "/HarbourLightsDemo.dmg";
  EXPECT_EQ(demo->downloadPath(), path);
  EXPECT_EQ(fs::file_size(path), teststore::kCatalogueDownloadBytes);
  EXPECT_TRUE(list->copyActiveDownloads().empty());
  EXPECT_GT(table->reloads, 1);
  for (const auto& a : alertManager->queuedAlerts())
    if (!alertsBefore.count(a.get())) ADD_FAILURE() << a->mTitle << ": " << a->mMsg;
  // The finished product's snapshot stays until a tick finds the list empty.
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return list->copyGlobalProgressItems().empty(); }, 5));
}

}  // namespace
