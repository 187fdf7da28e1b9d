// The news rules: the feed, the table of waiting items and its IDs, the display
// check, the oldest shown ID across starts, the requests' time-out and the
// reports, against the local store.
#include "helper/VNTNewsManager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "helper/ExternalNotificationFile.h"
#include "helper/HelperSettings.h"
#include "helper/VNTDesktopState.h"
#include "helper/VNTHelperWindowController.h"
#include "helper/VNTPromoWindowController.h"
#include "helper/VNTRequest.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/support/TestSupport.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

Data bytes(const std::string& s) { return Data(s.begin(), s.end()); }

struct FakeWindow : VNTNewsWindow {
  bool visible = false;
  std::vector<VNTNewsItem> shown;
  VNTNewsItem current;
  bool isVisible() const override { return visible; }
  void loadContent(const VNTNewsItem& item) override { current = item; }
  void showNewsItem() override { shown.push_back(current); }
  // What closing the window does to the item.
  void close(VNTNewsManager& m) {
    current->set(kVNTNewsItemDisplayEnd, Value("yes"));
    current.reset();
    m.updateNewsPrefs();
  }
};

struct FakeBox : VNTNewsCheckBox {
  bool ticked = false;
  bool isTicked() const override { return ticked; }
  void setTicked(bool t) override { ticked = t; }
};

struct FakeScreen : VNTScreenState {
  uint64_t idle = 100;
  bool full = false;
  uint64_t readIdleTime() override { return idle; }
  bool fullScreenApplicationActive() override { return full; }
};

int64_t idOf(const VNTNewsItem& item) {
  const Value& v = item->contains(kVNTFeedID) ? item->get(kVNTFeedID) : item->get(kVNTNewsID);
  return VNTItemID(v).value_or(-1);
}

class VNTNewsTest : public testsupport::TempHomeTest {
 public:
  void SetUp() override {
    TempHomeTest::SetUp();
    setTimerSource(clock_);
    ASSERT_TRUE(store_.start());
    env_.emplace(store_.exportClientEnvironment());
    defaults_ = std::make_unique<UserDefaults>(VH_HELPER_ID, tempPath("prefs", true));
    // Installed long ago: the first week's quiet is over.
    defaults_->setObject(Value(Date{0}), "First Run Date");
  }
  void TearDown() override {
    manager_.reset();
    testsupport::drainMainLoop();
    env_.reset();
    store_.stop();
    setTimerSource(nullptr);
    TempHomeTest::TearDown();
  }
  VNTNewsManager& manager() {
    if (!manager_)
      manager_ = std::make_unique<VNTNewsManager>(*defaults_, VNTNewsManager::Outlets{&news_, &promo_, &box_, &screen_});
    return *manager_;
  }
  void setFeed(Value feed) {
    Dictionary root = store_.catalogue().root();
    root.set("PromoFeed", std::move(feed));
    store_.catalogue().set(root);
  }
  size_t requestsTo(const std::string& path) {
    size_t n = 0;
    for (const auto& r : store_.requests()) n += r.path == path;
    return n;
  }
  std::vector<std::string> reports() {
    std::vector<std::string> out;
    for (const auto& r : store_.requests())
      if (r.path == "/api_clientapp/xhelper.php") out.push_back(r.query);
    return out;
  }
  // Starts the manager and waits for its first feed to be taken.
  void startAndTakeFeed() {
    size_t before = requestsTo(kFeedPath);
    manager().start();
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !manager().isCheckingFeed(); }));
    testsupport::drainMainLoop();
    EXPECT_EQ(requestsTo(kFeedPath), before + 1);
  }
  std::vector<int64_t> waitingIDs() {
    std::vector<int64_t> ids;
    for (const auto& [id, item] : manager().mNewsItems()) ids.push_back(id);
    return ids;
  }

  static constexpr const char* kFeedPath = "/api_clientapp/promofeed.json";
  std::shared_ptr<ManualTimerSource> clock_ = std::make_shared<ManualTimerSource>(Date{1.7e9});
  teststore::StoreServer store_;
  std::optional<testsupport::ScopedEnvironment> env_;
  std::unique_ptr<UserDefaults> defaults_;
  FakeWindow news_, promo_;
  FakeBox box_;
  FakeScreen screen_;
  std::unique_ptr<VNTNewsManager> manager_;
};

TEST(VNTNewsFeed, ParsesAnArrayOrOneObjectAndNothingElse) {
  struct Case {
    const char* body;
    std::optional<size_t> items;
  } cases[] = {
      {R"([{"NewsID": 5}, {"FeedID": "7"}])", 2},
      {R"({"NewsID": 5, "Title": "One"})", 1},
      {R"([{"NewsID": 5}, 3, "text", null, [1]])", 1},
      {"[]", 0},
      {"42", std::nullopt},
      {R"("text")", std::nullopt},
      {"<html>not json</html>", std::nullopt},
      {"[{\"NewsID\": 5", std::nullopt},
      {"", std::nullopt},
      {"[{\"Body\": \"\xff\xfe\"}]", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto parsed = VNTParseNewsFeed(bytes(c.body));
    ASSERT_EQ(parsed.has_value(), c.items.has_value());
    if (parsed) {
      EXPECT_EQ(parsed->size(), *c.items);
    }
  }
  auto one = VNTParseNewsFeed(bytes(R"({"NewsID": "41", "Title": "Sale", "Nested": {"a": [1, "b"]}, "Gone": null})"));
  ASSERT_TRUE(one);
  const Dictionary* d = (*one)[0].dictionary();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->get("NewsID"), Value("41"));
  EXPECT_EQ(d->get("Title"), Value("Sale"));
  EXPECT_FALSE(d->contains("Gone"));
  EXPECT_EQ(d->get("Nested"), Value(Dictionary{{"a", Value(Array{Value(1), Value("b")})}}));
}

TEST(VNTNewsFeed, NestingIsBoundedAndADeeperFeedRefused) {
  // An item whose "x" holds `levels` arrays, one in the other.
  auto feed = [](size_t levels) {
    return "[{\"NewsID\": 5, \"x\": " + std::string(levels, '[') + std::string(levels, ']') + "}]";
  };
  const size_t atLimit = kVNTNewsFeedMaxDepth - 2;  // the outer array and the item count too
  auto parsed = VNTParseNewsFeed(bytes(feed(atLimit)));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->size(), 1u);
  for (size_t levels : {atLimit + 1, size_t{1'000'000}}) {
    SCOPED_TRACE(levels);
    LogCapture logs;
    EXPECT_FALSE(VNTParseNewsFeed(bytes(feed(levels))));
    EXPECT_TRUE(logs.contains("News feed refused: it nests deeper than 64 levels"));
  }
  // One item standing alone counts as the array of one it stands for.
  for (size_t levels : {atLimit + 1, size_t{1'000'000}}) {
    SCOPED_TRACE(levels);
    std::string alone = feed(levels).substr(1);
    alone.pop_back();
    EXPECT_FALSE(VNTParseNewsFeed(bytes(alone)));
  }
}

TEST(VNTNewsFeed, IDsAreIntegersFromNumbersOrDecimalText) {
  struct Case {
    Value v;
    std::optional<int64_t> id;
  } cases[] = {
      {Value(5), 5},
      {Value("5"), 5},
      {Value("10"), 10},
      {Value(7.0), 7},
      {Value("9223372036854775807"), INT64_MAX},
      {Value(7.5), std::nullopt},
      {Value("5x"), std::nullopt},
      {Value(" 5"), std::nullopt},
      {Value(""), std::nullopt},
      {Value("99999999999999999999"), std::nullopt},
      {Value(true), std::nullopt},
      {Value(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v.description());
    EXPECT_EQ(VNTItemID(c.v), c.id);
  }
  EXPECT_EQ(compareStringInt(9, 10), -1);
  EXPECT_EQ(compareStringInt(10, 10), 0);
  EXPECT_EQ(compareStringInt(INT64_MAX, INT64_MAX - 1), 1);
}

TEST(VNTNewsFeed, IdleTimeCountsUnitsOfTwoToTheThirtyNanoseconds) {
  // About 10.7 s without input is the first idle time above 9.
  EXPECT_EQ(VNTIdleUnitsFromMilliseconds(0), 0u);
  EXPECT_EQ(VNTIdleUnitsFromMilliseconds(1073), 0u);
  EXPECT_EQ(VNTIdleUnitsFromMilliseconds(1074), 1u);
  EXPECT_EQ(VNTIdleUnitsFromMilliseconds(10737), 9u);
  EXPECT_EQ(VNTIdleUnitsFromMilliseconds(10738), 10u);
}

TEST_F(VNTNewsTest, TakesOnlyNewIDsOnceEachUnderItsNumber) {
  struct Case {
    const char* name;
    Array feed;
    std::vector<int64_t> waiting;
  } cases[] = {
      {"ID 1 is never taken while the oldest is 1",
       Array{Value(Dictionary{{"NewsID", Value(1)}}), Value(Dictionary{{"FeedID", Value("1")}})},
       {}},
      {"5 and 7", Array{Value(Dictionary{{"NewsID", Value(7)}}), Value(Dictionary{{"FeedID", Value(5)}})}, {5, 7}},
      {"text or number: one key per ID",
       Array{Value(Dictionary{{"NewsID", Value(5)}}), Value(Dictionary{{"NewsID", Value("5")}})},
       {5}},
      {"10 after 9, as text", Array{Value(Dictionary{{"NewsID", Value("10")}}), Value(Dictionary{{"NewsID", Value("9")}})},
       {9, 10}},
      {"unreadable and missing IDs", Array{Value(Dictionary{{"NewsID", Value("x")}}), Value(Dictionary{{"Title", Value("t")}})},
       {}},
      {"both IDs: one item under each", Array{Value(Dictionary{{"NewsID", Value(8)}, {"FeedID", Value(6)}})}, {6, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manager_.reset();
    manager().start();
    manager().findNewNewsItems(c.feed);
    EXPECT_EQ(waitingIDs(), c.waiting);
  }
  // The two entries of an item with both IDs are one item.
  const auto& items = manager().mNewsItems();
  EXPECT_EQ(items.at(6), items.at(8));
}

TEST_F(VNTNewsTest, AnItemWithBothIDsIsShownOnceAndBothEntriesGo) {
  manager().start();
  manager().findNewNewsItems(Array{Value(Dictionary{{"NewsID", Value(8)}, {"FeedID", Value(6)}}),
                                   Value(Dictionary{{"FeedID", Value(9)}})});
  manager().isItTimeForNews();
  // It counts as news.
  ASSERT_EQ(news_.shown.size(), 1u);
  EXPECT_TRUE(promo_.shown.empty());
  news_.close(manager());
  EXPECT_EQ(manager().mOldestNewsItemID(), 8);
  EXPECT_EQ(waitingIDs(), (std::vector<int64_t>{9}));
  manager().isItTimeForNews();
  EXPECT_EQ(news_.shown.size(), 1u);
  ASSERT_EQ(promo_.shown.size(), 1u);
  EXPECT_EQ(idOf(promo_.shown[0]), 9);
}

TEST_F(VNTNewsTest, WaitingItemsAreCapped) {
  manager().start();
  Array feed;
  for (int i = 0; i < 1100; ++i) feed.push_back(Value(Dictionary{{"NewsID", Value(2 + i)}}));
  manager().findNewNewsItems(feed);
  EXPECT_EQ(manager().mNewsItems().size(), VNTNewsManager::kMaxWaitingItems);
}

TEST_F(VNTNewsTest, DisplayConditionsInOrder) {
  struct Case {
    const char* name;
    std::function<void(VNTNewsTest&)> set;
    bool shows;
  } cases[] = {
      {"all clear", [](VNTNewsTest&) {}, true},
      {"news window visible", [](VNTNewsTest& t) { t.news_.visible = true; }, false},
      {"promotion window visible", [](VNTNewsTest& t) { t.promo_.visible = true; }, false},
      {"full-screen application", [](VNTNewsTest& t) { t.screen_.full = true; }, false},
      {"first run six days ago",
       [](VNTNewsTest& t) { t.defaults_->setObject(Value(Date{1.7e9 - 6 * 86400}), "First Run Date"); }, false},
      {"first run eight days ago",
       [](VNTNewsTest& t) { t.defaults_->setObject(Value(Date{1.7e9 - 8 * 86400}), "First Run Date"); }, true},
      {"no first run date", [](VNTNewsTest& t) { t.defaults_->removeObjectForKey("First Run Date"); }, true},
      {"news switched off", [](VNTNewsTest& t) { t.box_.ticked = true; }, false},
      {"user typing (idle 9)", [](VNTNewsTest& t) { t.screen_.idle = 9; }, false},
      {"idle 10", [](VNTNewsTest& t) { t.screen_.idle = 10; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    news_ = FakeWindow{};
    promo_ = FakeWindow{};
    box_.ticked = false;
    screen_ = FakeScreen{};
    defaults_->setObject(Value(Date{0}), "First Run Date");
    manager_.reset();
    manager().start();
    manager().findNewNewsItems(Array{Value(Dictionary{{"NewsID", Value(5)}})});
    c.set(*this);
    manager().isItTimeForNews();
    EXPECT_EQ(news_.shown.size(), c.shows ? 1u : 0u);
    EXPECT_EQ(manager().menuBarHidden(), screen_.full);
  }
  // An empty table shows nothing.
  news_ = FakeWindow{};
  manager_.reset();
  manager().start();
  manager().isItTimeForNews();
  EXPECT_TRUE(news_.shown.empty());
}

TEST_F(VNTNewsTest, ShowsSmallestFirstAndKeepsTheOldestIDAcrossStarts) {
  setFeed(Value(Array{Value(Dictionary{{"NewsID", Value("7")}, {"Title", Value("Seven")}}),
                      Value(Dictionary{{"FeedID", Value(5)}, {"Image", Value("/boxshots/none.png")}})}));
  startAndTakeFeed();
  EXPECT_EQ(waitingIDs(), (std::vector<int64_t>{5, 7}));

  clock_->advance(VNTNewsManager::kDefaultDisplayInterval);
  ASSERT_EQ(promo_.shown.size(), 1u);
  EXPECT_EQ(idOf(promo_.shown[0]), 5);
  promo_.visible = true;
  clock_->advance(VNTNewsManager::kDefaultDisplayInterval);
  EXPECT_TRUE(news_.shown.empty());  // one item at a time
  promo_.visible = false;
  promo_.close(manager());
  EXPECT_EQ(manager().mOldestNewsItemID(), 5);
  EXPECT_EQ(UserDefaults(VH_HELPER_ID, defaults_->folder()).integerForKey(kVNTOldestNewsItemKey), 5);

  clock_->advance(VNTNewsManager::kDefaultDisplayInterval);
  ASSERT_EQ(news_.shown.size(), 1u);
  EXPECT_EQ(news_.shown[0]->get("Title"), Value("Seven"));
  news_.close(manager());

  // A new start reads the oldest ID from disk and takes neither again.
  manager_.reset();
  defaults_ = std::make_unique<UserDefaults>(VH_HELPER_ID, defaults_->folder());
  startAndTakeFeed();
  EXPECT_EQ(manager().mOldestNewsItemID(), 7);
  EXPECT_TRUE(manager().mNewsItems().empty());
}

TEST_F(VNTNewsTest, NoFeedRequestWhileNewsIsOffAndIntervalsHaveAFloor) {
  setFeed(Value(Dictionary{{"NewsID", Value(5)}}));
  defaults_->setInteger(0, kVNTNewsCheckIntervalKey);
  defaults_->setInteger(-5, kVNTNewsDisplayIntervalKey);
  box_.ticked = true;
  manager().start();
  clock_->advance(3 * VNTNewsManager::kMinimumInterval);
  testsupport::runMainLoopUntil([] { return false; }, 0.3);
  EXPECT_EQ(requestsTo(kFeedPath), 0u);

  // Switched on again: the next check (60 s later, not at once) fetches, and
  // the one after that display check shows it.
  box_.ticked = false;
  clock_->advance(VNTNewsManager::kMinimumInterval - 1);
  testsupport::runMainLoopUntil([] { return false; }, 0.2);
  EXPECT_EQ(requestsTo(kFeedPath), 0u);
  clock_->advance(1);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !manager().mNewsItems().empty(); }));
  clock_->advance(VNTNewsManager::kMinimumInterval);
  EXPECT_EQ(news_.shown.size(), 1u);
}

TEST_F(VNTNewsTest, FeedsThatAreNotJSONChangeNothing) {
  setFeed(Value("<html>maintenance</html>"));
  startAndTakeFeed();
  EXPECT_TRUE(manager().mNewsItems().empty());
  // The next check tries again.
  setFeed(Value(Dictionary{{"NewsID", Value(3)}}));
  clock_->advance(VNTNewsManager::kDefaultCheckInterval);
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return waitingIDs() == std::vector<int64_t>{3}; }));
}

TEST_F(VNTNewsTest, RequestsEndAfterThirtySecondsAndCapTheirBody) {
  store_.switches().set(teststore::kSwitchSlowMilliseconds, 5000);
  std::optional<std::optional<Data>> answer;
  auto slow = VNTRequest::get(store_.httpBase() + kFeedPath, [&](const std::optional<Data>& b) { answer = b; });
  // The store holds its answer back for 5 s; the helper's clock runs 30 s meanwhile.
  testsupport::runMainLoopUntil([] { return false; }, 0.1);
  clock_->advance(VNTRequest::kTimeoutSeconds - 1);
  testsupport::drainMainLoop();
  EXPECT_FALSE(answer);
  clock_->advance(1);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return answer.has_value(); }, 2));
  EXPECT_FALSE(*answer);
  store_.switches().set(teststore::kSwitchSlowMilliseconds, 0);

  setFeed(Value(Array{Value(Dictionary{{"NewsID", Value(5)}, {"Body", Value(std::string(300, 'x'))}})}));
  struct Case {
    size_t cap;
    bool ok;
  } cases[] = {{100, false}, {1000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cap);
    answer.reset();
    auto r = VNTRequest::get(store_.httpBase() + kFeedPath, [&](const std::optional<Data>& b) { answer = b; }, c.cap);
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->has_value(), c.ok);
  }
  // A request cancelled while its answer is on the way stays silent (its
  // owner may be gone).
  bool heard = false;
  auto gone = VNTRequest::get("not a url", [&](const std::optional<Data>&) { heard = true; });
  EXPECT_TRUE(gone->isRunning());
  gone->cancel();
  testsupport::drainMainLoop();
  EXPECT_FALSE(heard);

  // Only web addresses are fetched.
  for (const char* url : {"file:///dev/zero", "ftp://127.0.0.1/x", "http://", "not a url"}) {
    SCOPED_TRACE(url);
    answer.reset();
    auto r = VNTRequest::get(url, [&](const std::optional<Data>& b) { answer = b; });
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return answer.has_value(); }, 2));
    EXPECT_FALSE(*answer);
  }
}

TEST_F(VNTNewsTest, ClosingReportsDisabledBeforeClosedAndForgetsTheItem) {
  manager().start();
  manager().findNewNewsItems(Array{Value(Dictionary{{"NewsID", Value(5)}})});
  VNTHelperWindowController controller;
  controller.setNewsManager(&manager());
  controller.setDisableCheckBox(&box_);
  // The reports go one after another even when the store is slow to answer.
  store_.switches().set(teststore::kSwitchSlowMilliseconds, 200);
  box_.ticked = true;
  controller.setMCurrentNewsItem(manager().mNewsItems().at(5));
  controller.clickCancel();
  EXPECT_FALSE(controller.mCurrentNewsItem());
  EXPECT_EQ(manager().mOldestNewsItemID(), 5);
  EXPECT_TRUE(manager().mNewsItems().empty());
  box_.ticked = false;
  controller.setMCurrentNewsItem(std::make_shared<Dictionary>(Dictionary{{"NewsID", Value(6)}}));
  controller.clickCancel();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return reports().size() == 3; }));
  EXPECT_EQ(reports(), (std::vector<std::string>{"disabled", "closed", "closed"}));

  // The news window's OK reports nothing and opens only web links.
  std::vector<std::string> opened;
  Workspace::setURLOpenerForTesting([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  for (const char* link : {"https://store.test/sale", "file:///etc/passwd"}) {
    controller.setMCurrentNewsItem(std::make_shared<Dictionary>(Dictionary{{"NewsID", Value(7)}, {"LaunchURL", Value(link)}}));
    controller.clickOK();
  }
  Workspace::setURLOpenerForTesting(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://store.test/sale"}));
  testsupport::runMainLoopUntil([] { return false; }, 0.5);
  EXPECT_EQ(reports().size(), 3u);
}

TEST_F(VNTNewsTest, PromotionActionHandsTheStorePathToTheClientOrTheLinkToTheBrowser) {
  VNTPromoWindowController controller;
  controller.setDisableCheckBox(&box_);
  std::vector<std::string> opened;
  Workspace::setURLOpenerForTesting([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  box_.ticked = true;
  controller.setMCurrentNewsItem(std::make_shared<Dictionary>(Dictionary{
      {"FeedID", Value(42)}, {"Destination", Value("vntapp")}, {"LocationURL", Value("/product/123")}, {"ProductID", Value("123")}}));
  controller.clickOK();
  box_.ticked = false;
  controller.setMCurrentNewsItem(std::make_shared<Dictionary>(
      Dictionary{{"FeedID", Value(43)}, {"Destination", Value("vntapp")}, {"LocationURL", Value("/sale")}}));
  controller.clickOK();
  controller.setMCurrentNewsItem(std::make_shared<Dictionary>(
      Dictionary{{"FeedID", Value(44)}, {"Destination", Value("web")}, {"LocationURL", Value("http://store.test/p")}}));
  controller.clickOK();
  controller.setMCurrentNewsItem(std::make_shared<Dictionary>(
      Dictionary{{"FeedID", Value(45)}, {"Destination", Value("web")}, {"LocationURL", Value("javascript:alert(1)")}}));
  controller.clickOK();
  Workspace::setURLOpenerForTesting(nullptr);

  EXPECT_EQ(opened, (std::vector<std::string>{"http://store.test/p"}));
  std::vector<Dictionary> requests;
  for (const auto& e : fs::directory_iterator(clientNotificationsFolder())) {
    EXPECT_EQ(e.path().filename().string().rfind("locationurl.", 0), 0u) << e.path();
    auto text = readPropertyListFile(e.path().string());
    ASSERT_TRUE(text && text->dictionary());
    requests.push_back(*text->dictionary());
  }
  std::sort(requests.begin(), requests.end(),
            [](const Dictionary& a, const Dictionary& b) { return a.keys() < b.keys(); });
  EXPECT_EQ(requests, (std::vector<Dictionary>{Dictionary{{"-1", Value("/sale")}},
                                               Dictionary{{"123", Value("/product/123")}}}));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return reports().size() == 5; }));
  EXPECT_EQ(reports(), (std::vector<std::string>{"disabled", "clicked", "clicked", "clicked", "clicked"}));
}

TEST(VNTNewsPlacement, CornerTableOnTheMainScreen) {
  const VNTRect screen{0, 0, 1280, 1024};
  struct Case {
    const char* name;
    int64_t corner;
    VNTRect visible;
    int menuBar;
    int x, y;
  } cases[] = {
      {"top right (0)", 0, screen, 0, 1280 - 300 - 10, 22 + 10},
      {"top right (any other value)", 7, screen, 0, 1280 - 300 - 10, 22 + 10},
      {"bottom right", 1, screen, 0, 1280 - 300 - 10, 1024 - 10 - 100},
      {"bottom left", 2, screen, 0, 10, 1024 - 10 - 100},
      {"top left", 3, screen, 0, 10, 32},
      {"menu bar height given", 3, screen, 30, 10, 40},
      // A panel at the bottom (40) and one on the left (50).
      {"bottom right above a bottom panel", 1, VNTRect{0, 0, 1280, 984}, 0, 970, 984 - 10 - 100},
      {"bottom left right of a left panel", 2, VNTRect{50, 0, 1230, 1024}, 0, 60, 914},
      {"top right beside a left panel uses the screen width", 0, VNTRect{50, 0, 1230, 1024}, 0, 970, 32},
      {"top right with a right panel uses the visible width", 0, VNTRect{0, 0, 1200, 1024}, 0, 890, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VNTRect f = VNTNewsWindowFrame(c.corner, screen, c.visible, 300, 100, c.menuBar);
    EXPECT_EQ(f, (VNTRect{c.x, c.y, 300, 100}));
  }
  // A main screen that does not start at the origin.
  EXPECT_EQ(VNTNewsWindowFrame(1, VNTRect{1920, 100, 1280, 1024}, VNTRect{1920, 100, 1280, 1024}, 300, 100),
            (VNTRect{1920 + 970, 100 + 914, 300, 100}));
}

}  // namespace
