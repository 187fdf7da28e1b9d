// What the downloads list's tests share: jobs whose states and byte counts the
// test sets, a maker that makes them and logs what it made, the list with its
// row changes open to the test, and a fixture with a manual clock, both
// tables, the alert queue and a free-space reading the test chooses.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/CLAlertManager.h"
#include "core/CLCategorySourceHook.h"
#include "core/CLGlobals.h"
#include "core/CLXMLRPCParser.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLDownloadController.h"
#include "platform/NotificationCenter.h"
#include "platform/Timers.h"
#include "tests/fixtures/store/StoreDownloadJob.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/library/ListTestSupport.h"

namespace listtest {

using platform::Dictionary;
using platform::Value;

constexpr uint64_t kGiB = 1073741824;
constexpr uint64_t kPlenty = 50 * kGiB;

// A job whose state the test sets. Its commands change the state the way the
// real job's status ends up, and are written to the test's log as
// "<command> <product ID>".
class FakeJob : public platform::Object, public CLDownloadJob {
 public:
  enum class State { NoRecord, Queued, Downloading, Paused, Verifying, Failed, Killed };

  FakeJob(std::string productID, bool isDemo, std::vector<std::string>& log)
      : mProductID(std::move(productID)), mIsDemo(isDemo), mLog(log) {}

  void startDownload() override {
    mLog.push_back("start " + mProductID);
    if (state == State::Queued || state == State::Paused || state == State::Failed) state = State::Downloading;
  }
  void pauseDownload() override {
    mLog.push_back("pause " + mProductID);
    if (state == State::Downloading) state = State::Paused;
  }
  void resumeDownload() override {
    mLog.push_back("resume " + mProductID);
    if (state == State::Paused || state == State::Failed) state = State::Downloading;
  }
  void killDownload() override {
    mLog.push_back("kill " + mProductID);
    state = State::Killed;
  }
  void killDownloadForRetry() override {
    mLog.push_back("killForRetry " + mProductID);
    state = State::Killed;
  }

  const CLGameRef& productDict() const override { return record; }
  const std::string& productID() const override { return mProductID; }
  bool isDemo() const override { return mIsDemo; }
  std::string title() const override { return record ? record->title() : std::string(); }
  Dictionary statusDict() const override { return status; }
  bool isDownloadInitialized() const override { return is(State::Queued); }
  bool isDownloadStart() const override { return is(State::Downloading); }
  bool isDownloadStop() const override { return is(State::Paused); }
  bool isDownloadVerify() const override { return is(State::Verifying); }
  bool isDownloadFail() const override { return is(State::Failed); }
  int64_t expectedBytes() const override { return expected; }
  uint64_t receivedBytes() const override { return received; }
  int64_t expectedBytesEstimate() const override { return expected > 0 ? expected : estimate; }
  uint64_t remainingBytes() const override { return remaining; }
  double percentComplete() const override { return percent; }
  double calculateDownloadSpeed() const override { return speed; }
  bool isConnecting() const override { return connecting; }

  // Posts a download notification as the real job does: itself as object,
  // the record, the kind and an error text.
  void post(const char* name, const std::optional<std::string>& error = std::nullopt) {
    Dictionary info;
    if (record) {
      info.set(CLProductDict, Value(record));
      info.set(CLIsDemo, Value(mIsDemo));
      if (error) info.set(CLError, Value(*error));
    }
    platform::NotificationCenter::defaultCenter().post(name, Value(shared_from_this()), std::move(info));
  }

  State state = State::Queued;
  CLGameRef record;
  int64_t expected = 0;
  int64_t estimate = 0;
  uint64_t received = 0;
  uint64_t remaining = 0;
  double percent = 0;
  double speed = 0;
  bool connecting = false;
  Dictionary status;

 private:
  bool is(State s) const { return record && state == s; }

  std::string mProductID;
  bool mIsDemo;
  std::vector<std::string>& mLog;
};

using FakeJobRef = std::shared_ptr<FakeJob>;

// Makes fake jobs and writes what it made to the log: "dict <id> game|demo",
// "saved <id> game|demo", "game <id>", "game <id> @<My Games position>",
// "demo <id>". Jobs for a new record are queued; jobs by product ID wait for
// their record.
class FakeMaker : public CLDownloadJobMaker {
 public:
  explicit FakeMaker(std::vector<std::string>& log) : mLog(log) {}

  CLDownloadJobRef initWithProductDict(const CLGameRef& game, bool isDemo) override {
    mLog.push_back("dict " + game->productID() + (isDemo ? " demo" : " game"));
    auto job = make(game->productID(), isDemo);
    job->record = game;
    return job;
  }
  // A saved record's job is paused or queued as its record says, and starts
  // at once when asked to.
  CLDownloadJobRef initWithSavedProductDict(const CLGameRef& game, bool isDemo, bool resumeIfPossible) override {
    mLog.push_back("saved " + game->productID() + (isDemo ? " demo" : " game"));
    auto job = make(game->productID(), isDemo);
    job->record = game;
    job->state = game->isDownloadInitialized() ? FakeJob::State::Queued : FakeJob::State::Paused;
    if (resumeIfPossible) job->startDownload();
    return job;
  }
  CLDownloadJobRef initWithGameProductID(const std::string& productID) override {
    mLog.push_back("game " + productID);
    return make(productID, false);
  }
  CLDownloadJobRef initWithGameProductID(const std::string& productID, int64_t metaIndex) override {
    mLog.push_back("game " + productID + " @" + std::to_string(metaIndex));
    return make(productID, false);
  }
  CLDownloadJobRef initWithProductID(const std::string& productID) override {
    mLog.push_back("demo " + productID);
    return make(productID, true);
  }

  std::vector<FakeJobRef> made;

 private:
  FakeJobRef make(const std::string& productID, bool isDemo) {
    auto job = std::make_shared<FakeJob>(productID, isDemo, mLog);
    job->state = FakeJob::State::NoRecord;
    made.push_back(job);
    return job;
  }
  std::vector<std::string>& mLog;
};

// The list with its row changes open to the test, so rows in any state (and
// rows outside the active set, as the launch resume leaves them) can be set up.
class TestDownloadList : public CLDownloadController {
 public:
  void addRow(const CLDownloadJobRef& job, bool active = false) {
    std::lock_guard lock(_itemsLock);
    appendRow(job);
    if (active) mActiveDownloads.push_back(job);
  }
  bool timerRunning() const { return mDownloadCellTimer != 0; }
};

// The sidebar, recording the fly-ins.
class FlyInRecorder : public CLCategorySourceHook {
 public:
  void onShowDownloads(const Value&) override {}
  void animateBoxshotWithName(const std::optional<std::string>& name) override { flyIns.push_back(name); }
  void showGlobalProgress(bool show) override { globalProgressShown.push_back(show); }
  std::vector<std::optional<std::string>> flyIns;
  std::vector<bool> globalProgressShown;
};

struct DownloadListAlert {
  std::string title, message, defButton;
  std::optional<std::string> altButton, othButton;
  bool critical = false;
  std::optional<std::string> prefsKey;
  std::string selector;
  bool hasDelegate = false;
  // What the delegate is answered with after the button code.
  Value arg;
};

class DownloadListTest : public listtest::ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    clock = std::make_shared<platform::ManualTimerSource>();
    platform::setTimerSource(clock);
    alertManager = std::make_shared<CLAlertManager>();
    alertManager->awakeFromNib();
    for (const auto& a : alertManager->queuedAlerts()) alertsBefore.insert(a.get());
    makeList();
  }
  void TearDown() override {
    testsupport::drainMainLoop();
    // Timers on the manual clock go with the list before the clock goes.
    list.reset();
    alertManager.reset();
    platform::setTimerSource(nullptr);
    CLDownloadController::setDownloadBytesFree(0);
    ListTest::TearDown();
  }

  // A fresh list as the layout makes it: both tables, the maker, the reading.
  void makeList() {
    list.reset();
    log.clear();
    maker = std::make_shared<FakeMaker>(log);
    table = std::make_shared<FakeTableView>();
    globalTable = std::make_shared<FakeTableView>();
    list = std::make_shared<TestDownloadList>();
    list->setTableView(table);
    list->setGlobalTableView(globalTable);
    list->setJobMaker(maker);
    list->setFreeSpaceReading([this]() -> std::optional<uint64_t> {
      ++readings;
      return freeBytes;
    });
    list->awakeFromNib();
  }

  // A row in a state, with a record unless it has none yet.
  FakeJobRef row(const std::string& productID, FakeJob::State state, bool active = false, bool isDemo = false) {
    auto job = std::make_shared<FakeJob>(productID, isDemo, log);
    job->state = state;
    if (state != FakeJob::State::NoRecord) job->record = makeGame(productID, "Game " + productID);
    list->addRow(job, active);
    return job;
  }
  void tick() { clock->advance(CLDownloadController::kMonitorInterval); }
  // The log since the last call.
  std::vector<std::string> takeLog() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }

  std::vector<DownloadListAlert> newAlerts() {
    std::vector<DownloadListAlert> out;
    for (const auto& a : alertManager->queuedAlerts()) {
      if (alertsBefore.count(a.get())) continue;
      out.push_back({a->mTitle, a->mMsg, a->mDefButton, a->mAltButton, a->mOthButton, a->mIsCritical, a->mPrefsKey,
                     a->mSelector, a->mDelegate != nullptr, a->mArg});
      alertsBefore.insert(a.get());
    }
    return out;
  }
  std::vector<std::string> newAlertTitles() {
    std::vector<std::string> out;
    for (const DownloadListAlert& a : newAlerts()) out.push_back(a.title);
    return out;
  }
  std::vector<std::string> productIDs(const std::vector<CLDownloadJobRef>& jobs) const {
    std::vector<std::string> out;
    for (const auto& j : jobs) out.push_back(j->productID());
    return out;
  }
  std::vector<std::string> rows() const { return productIDs(list->copyItems()); }
  std::vector<std::string> active() const { return productIDs(list->copyActiveDownloads()); }
  std::map<std::string, std::pair<int64_t, int64_t>> snapshots() const {
    std::map<std::string, std::pair<int64_t, int64_t>> out;
    for (const auto& p : list->copyGlobalProgressItems()) out[p.productID()] = {p.expectedBytes(), p.receivedBytes()};
    return out;
  }

  std::shared_ptr<platform::ManualTimerSource> clock;
  std::shared_ptr<CLAlertManager> alertManager;
  std::set<const CLAlertManagerContextInfo*> alertsBefore;
  std::vector<std::string> log;
  std::shared_ptr<FakeMaker> maker;
  std::shared_ptr<FakeTableView> table, globalTable;
  std::shared_ptr<TestDownloadList> list;
  std::optional<uint64_t> freeBytes = kPlenty;
  int readings = 0;
};

// The local store with the catalogue's downloads, the client online and
// talking to it, timers a hundred times faster, and an alert queue. The test
// makes its list.
class DownloadListStoreTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    std::string error;
    ASSERT_TRUE(store.start(&error)) << error;
    storeEnvironment = store.exportClientEnvironment();
    teststore::addCatalogueDownloads(store);
    gOnline = true;
    CLSetUserAgentString("VarnholtApp/2.4.50 (dGVzdA==)");
    platform::setTimerSource(platform::makeMainLoopTimerSource(0.01));
    alertManager = std::make_shared<CLAlertManager>();
    alertManager->awakeFromNib();
    // Alerts other tests left waiting for a window come to this queue.
    for (const auto& a : alertManager->queuedAlerts()) alertsBefore.insert(a.get());
  }
  void TearDown() override {
    list.reset();
    EXPECT_TRUE(testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; }, 10));
    alertManager.reset();
    platform::setTimerSource(nullptr);
    gOnline = false;
    store.stop();
    CLDownloadController::setDownloadBytesFree(0);
    ListTest::TearDown();
  }

  teststore::StoreServer store{teststore::StoreServer::Options{VH_TEST_STORE_CATALOGUE, ""}};
  testsupport::ScopedEnvironment storeEnvironment;
  std::shared_ptr<CLAlertManager> alertManager;
  std::set<const CLAlertManagerContextInfo*> alertsBefore;
  std::shared_ptr<CLDownloadController> list;
};

}  // namespace listtest
