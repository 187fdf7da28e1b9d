// My Games over four owner lists that keep real profile files in a temporary
// home: the merged order and its places, new records, account games standing
// in for nothing already listed, the cloud filter, the short list, sorting and
// dropping, every row action handed to the owning list, the missing record's
// alert, killed downloads, the notices that rebuild, and the row menu.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "core/CLAlertManager.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLLibraryNotifications.h"
#include "library/CLMetaController.h"
#include "platform/MainThread.h"
#include "tests/library/ListFakes.h"
#include "tests/library/ListTestSupport.h"

using listtest::FakeDemoList;
using listtest::FakeLocalList;
using listtest::FakePreOrderList;
using listtest::FakeProfileList;
using listtest::FakeTableView;
using listtest::makeGame;
using platform::Value;

namespace {

// Whether a thread other than the caller could take the lock right now.
bool heldElsewhere(std::recursive_mutex& lock) {
  std::atomic<bool> taken{false};
  std::thread other([&] {
    if (lock.try_lock()) {
      taken = true;
      lock.unlock();
    }
  });
  other.join();
  return !taken;
}

// An owner list whose saves are written down in one journal shared by all
// owners, and whose row-menu hooks answer YES and are recorded.
template <class Base>
class OwnerList : public Base {
 public:
  OwnerList(std::string name, std::string path, std::vector<std::string>* journal)
      : Base(std::move(path)), name(std::move(name)), journal(journal) {}
  void saveProfile() override {
    journal->push_back(name);
    Base::saveProfile();
  }
  bool validateBuyMenuItem(CLRowMenuItem& item, const CLGameRef& g) override { return hook("buy", item, g); }
  bool validateLinkMenuItem(CLRowMenuItem& item, const CLGameRef& g) override { return hook("link", item, g); }
  bool validateFindMenuItem(CLRowMenuItem& item, const CLGameRef& g) override { return hook("find", item, g); }

  std::string name;
  std::vector<std::string>* journal;
  // "buy 1001 (record held)" and so on.
  std::vector<std::string> hooks;

 private:
  bool hook(const char* which, CLRowMenuItem& item, const CLGameRef& g) {
    hooks.push_back(std::string(which) + " " + g->productID() +
                    (heldElsewhere(g->recordLock()) ? " (record held)" : ""));
    item.title = name;
    return true;
  }
};

// My Games with its records settable, its lock reachable and its rebuilds
// counted (every rebuild purges exactly once).
template <class Meta>
class TestMeta : public Meta {
 public:
  void purgeItems() override {
    ++rebuilds;
    rebuiltOnMainThread = platform::isMainThread();
    Meta::purgeItems();
  }
  void setItems(std::vector<CLGameRef> items) {
    std::lock_guard lock(this->_itemsLock);
    this->_items = std::move(items);
  }
  std::recursive_mutex& itemsLock() { return this->_itemsLock; }
  int rebuilds = 0;
  bool rebuiltOnMainThread = false;
};

class FakeUIController : public CLUIControllerHook {
 public:
  int currentView() const override { return 1; }
  void switchMainView(int, const std::optional<std::string>&, bool) override {}
  platform::PageLoader* defaultWebView() const override { return nullptr; }
  void showManualWindowForURLString(const std::string&) override {}
  void hidePartialDownloadConversionWindow() override {}
  bool isCloudGamesToggleOn() const override { return cloud; }
  bool cloud = true;
};

CLGameRef accountGame(const std::string& productID, const std::string& title, const char* status = "") {
  CLGameRef g = makeGame(productID, title, status);
  g->setIsAccountGame(true);
  return g;
}

class MetaTest : public listtest::ListTest {
 protected:
  using Meta = TestMeta<CLMetaController>;
  using MiniMeta = TestMeta<CLMiniMetaController>;

  void SetUp() override {
    ListTest::SetUp();
    purchases = std::make_shared<OwnerList<FakeProfileList>>("purchases", profilePath("Games.plist"), &journal);
    demos = std::make_shared<OwnerList<FakeDemoList>>("demos", profilePath("Demos.plist"), &journal);
    preOrders = std::make_shared<OwnerList<FakePreOrderList>>("pre-orders", profilePath("PreOrders.plist"), &journal);
    locals = std::make_shared<OwnerList<FakeLocalList>>("hand-added", profilePath("LocalGames.plist"), &journal);
    ui = std::make_shared<FakeUIController>();
    meta = make<Meta>();
    for (const auto& a : CLAlertManager::panelManager()->queuedAlerts()) alertsBefore_.insert(a.get());
  }

  // A My Games list with its table and every outlet connected, as the layout
  // connects them.
  template <class M>
  std::shared_ptr<M> make() {
    auto m = std::make_shared<M>();
    auto view = std::make_shared<FakeTableView>();
    views.push_back(view);
    m->setTableView(view);
    m->setProfileController(purchases);
    m->setDemoController(demos);
    m->setPreOrderController(preOrders);
    m->setLocalController(locals);
    m->setUIController(ui);
    return m;
  }
  static FakeTableView& table(const CLDefaultTableController& list) {
    return *std::static_pointer_cast<FakeTableView>(list.tableView());
  }

  // Purchases A, B; demos C; hand-added D; pre-orders E.
  void example() {
    a = makeGame("1001", "A", CLStatusGameReady.data());
    b = makeGame("1002", "B", CLStatusGameReady.data());
    c = makeGame("2001", "C", CLStatusDemoReady.data());
    d = makeGame("3001", "D", CLStatusGameReady.data());
    e = accountGame("4001", "E");
    purchases->setItems({a, b});
    demos->setItems({c});
    locals->setItems({d});
    preOrders->setItems({e});
  }

  static std::vector<int64_t> places(const CLDefaultTableController& list) {
    std::vector<int64_t> out;
    for (const CLGameRef& g : list.copyItems()) out.push_back(g->metaIndex().value_or(-1));
    return out;
  }
  // Each record's place as its owner's file holds it, by title.
  static std::map<std::string, int64_t> savedPlaces(const std::string& path) {
    std::map<std::string, int64_t> out;
    auto root = platform::readPropertyListFile(path);
    if (!root || !root->array()) return out;
    for (const Value& v : *root->array())
      if (const platform::Data* data = v.data()) {
        CLGameRef g = CLGame::gameWithArchivedData(*data);
        out[g->title()] = g->metaIndex().value_or(-1);
      }
    return out;
  }
  std::vector<std::string> newAlertTitles() {
    std::vector<std::string> titles;
    for (const auto& alert : CLAlertManager::panelManager()->queuedAlerts())
      if (alertsBefore_.insert(alert.get()).second) titles.push_back(alert->mTitle);
    return titles;
  }

  std::vector<std::string> journal;
  std::shared_ptr<OwnerList<FakeProfileList>> purchases;
  std::shared_ptr<OwnerList<FakeDemoList>> demos;
  std::shared_ptr<OwnerList<FakePreOrderList>> preOrders;
  std::shared_ptr<OwnerList<FakeLocalList>> locals;
  std::shared_ptr<FakeUIController> ui;
  std::shared_ptr<Meta> meta;
  CLGameRef a, b, c, d, e;
  std::set<const CLAlertManagerContextInfo*> alertsBefore_;
};

using Titles = std::vector<std::string>;
using Places = std::vector<int64_t>;
const std::vector<std::string> kAllOwnersInOrder{"purchases", "demos", "pre-orders", "hand-added"};

TEST_F(MetaTest, NothingPlacedYetListsHandAddedDemosPurchasesThenAccountGames) {
  example();
  const int reloads = table(*meta).reloads;
  meta->rebuildItemsList();

  EXPECT_EQ(titles(*meta), (Titles{"D", "C", "B", "A", "E"}));
  EXPECT_EQ(places(*meta), (Places{0, 1, 2, 3, 4}));
  // The very records of the owners, not copies.
  EXPECT_EQ(meta->itemAtRow(3), a);
  EXPECT_EQ(journal, kAllOwnersInOrder);
  EXPECT_EQ(table(*meta).reloads, reloads + 1);
  // The places live in the owners' files; My Games has none of its own.
  EXPECT_EQ(savedPlaces(profilePath("Games.plist")), (std::map<std::string, int64_t>{{"A", 3}, {"B", 2}}));
  EXPECT_EQ(savedPlaces(profilePath("Demos.plist")), (std::map<std::string, int64_t>{{"C", 1}}));
  EXPECT_EQ(savedPlaces(profilePath("LocalGames.plist")), (std::map<std::string, int64_t>{{"D", 0}}));
  EXPECT_EQ(savedPlaces(profilePath("PreOrders.plist")), (std::map<std::string, int64_t>{{"E", 4}}));
  EXPECT_TRUE(meta->profilePath().empty());
  EXPECT_EQ(meta->tableViewDataType(), "MetaTableViewDataType");

  // A layout that connected no owner gets an empty list.
  auto lonely = std::make_shared<CLMetaController>();
  lonely->rebuildItemsList();
  EXPECT_EQ(lonely->countItems(), 0u);
}

TEST_F(MetaTest, NewRecordsComeOutOnTopAndNewAccountGamesAtTheBottom) {
  example();
  meta->rebuildItemsList();
  // The user's order since: A moved to the top.
  ASSERT_TRUE(meta->acceptDrop(CLTableDrop{{"MetaTableViewDataType"}, {3}, {}}, 0, CLDropOperation::Above));
  ASSERT_EQ(titles(*meta), (Titles{"A", "D", "C", "B", "E"}));

  CLGameRef f = makeGame("1003", "F", CLStatusGameReady.data());
  CLGameRef g = makeGame("3002", "G", CLStatusGameReady.data());
  CLGameRef h = accountGame("4002", "H");
  purchases->setItems({f, a, b});
  locals->setItems({d, g});
  preOrders->setItems({h, e});
  meta->rebuildItemsList();

  // The last new owned record comes out on top; the placed ones keep their order.
  EXPECT_EQ(titles(*meta), (Titles{"G", "F", "A", "D", "C", "B", "E", "H"}));
  EXPECT_EQ(places(*meta), (Places{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(MetaTest, AnAccountGameIsListedOnlyWhenNothingListedHasItsProduct) {
  a = makeGame("1001", "A purchase", CLStatusGameReady.data());
  c = makeGame("2001", "C demo", CLStatusDemoReady.data());
  CLGameRef ofPurchase = accountGame("1001", "account of A");
  CLGameRef ofDemo = accountGame("2001", "account of C");
  CLGameRef first = accountGame("5001", "first of 5001");
  CLGameRef second = accountGame("5001", "second of 5001");
  CLGameRef other = accountGame("5002", "5002");
  purchases->setItems({a});
  demos->setItems({c});
  preOrders->setItems({ofPurchase, first, ofDemo, second, other});
  meta->rebuildItemsList();

  EXPECT_EQ(titles(*meta), (Titles{"C demo", "A purchase", "first of 5001", "5002"}));
  EXPECT_EQ(places(*meta), (Places{0, 1, 2, 3}));
  // Records left out are not given a place.
  for (const CLGameRef& skipped : {ofPurchase, ofDemo, second}) {
    SCOPED_TRACE(skipped->title());
    EXPECT_FALSE(skipped->metaIndex());
  }
}

TEST_F(MetaTest, HiddenAccountGamesKeepTheirPlacesAndComeBackThere) {
  example();
  meta->rebuildItemsList();
  ASSERT_TRUE(meta->acceptDrop(CLTableDrop{{"MetaTableViewDataType"}, {4}, {}}, 2, CLDropOperation::Above));
  ASSERT_EQ(titles(*meta), (Titles{"D", "C", "E", "B", "A"}));

  ui->cloud = false;
  meta->toggleCloudGames();
  EXPECT_EQ(titles(*meta), (Titles{"D", "C", "B", "A"}));
  EXPECT_EQ(places(*meta), (Places{0, 1, 3, 4}));
  EXPECT_EQ(e->metaIndex(), 2);
  EXPECT_EQ(savedPlaces(profilePath("PreOrders.plist")), (std::map<std::string, int64_t>{{"E", 2}}));

  ui->cloud = true;
  meta->toggleCloudGames();
  EXPECT_EQ(titles(*meta), (Titles{"D", "C", "E", "B", "A"}));
  EXPECT_EQ(places(*meta), (Places{0, 1, 2, 3, 4}));
}

TEST_F(MetaTest, TheShortListNumbersOnlyWhatItShows) {
  example();
  auto mini = make<MiniMeta>();
  mini->rebuildItemsList();
  // Purchases and account games only, placed in the full order.
  EXPECT_EQ(titles(*mini), (Titles{"B", "A", "E"}));
  EXPECT_EQ(places(*mini), (Places{2, 3, 4}));
  EXPECT_EQ((Places{*d->metaIndex(), *c->metaIndex()}), (Places{0, 1}));

  mini->didClickTableColumn(kCLColumnTitle);
  EXPECT_EQ(titles(*mini), (Titles{"A", "B", "E"}));
  EXPECT_EQ(places(*mini), (Places{0, 1, 2}));
  // The hidden records keep theirs, so places meet: D and A are both 0, C and
  // B both 1. Equal places keep the merged order: purchases, demos, hand-added.
  EXPECT_EQ((Places{*d->metaIndex(), *c->metaIndex()}), (Places{0, 1}));
  meta->rebuildItemsList();
  EXPECT_EQ(titles(*meta), (Titles{"A", "D", "B", "C", "E"}));
  EXPECT_EQ(places(*meta), (Places{0, 1, 2, 3, 4}));
}

TEST_F(MetaTest, SortingAndDroppingRenumberAndSaveEveryOwnerOnce) {
  example();
  meta->rebuildItemsList();

  journal.clear();
  meta->didClickTableColumn(kCLColumnTitle);
  EXPECT_EQ(titles(*meta), (Titles{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(places(*meta), (Places{0, 1, 2, 3, 4}));
  EXPECT_EQ(journal, kAllOwnersInOrder);
  EXPECT_EQ(table(*meta).indicators[kCLColumnTitle], "tbl_sort_ascending");
  EXPECT_EQ(savedPlaces(profilePath("Games.plist")), (std::map<std::string, int64_t>{{"A", 0}, {"B", 1}}));

  journal.clear();
  EXPECT_TRUE(meta->acceptDrop(CLTableDrop{{"MetaTableViewDataType"}, {4}, {}}, 0, CLDropOperation::Above));
  EXPECT_EQ(titles(*meta), (Titles{"E", "A", "B", "C", "D"}));
  EXPECT_EQ(places(*meta), (Places{0, 1, 2, 3, 4}));
  EXPECT_EQ(journal, kAllOwnersInOrder);

  // Drops that are refused change no place and save nothing.
  journal.clear();
  EXPECT_FALSE(meta->acceptDrop(CLTableDrop{{"OtherTableViewDataType"}, {0}, {}}, 3, CLDropOperation::Above));
  EXPECT_FALSE(meta->acceptDrop(CLTableDrop{{"MetaTableViewDataType"}, {0}, {}}, 9, CLDropOperation::Above));
  EXPECT_EQ(titles(*meta), (Titles{"E", "A", "B", "C", "D"}));
  EXPECT_TRUE(journal.empty());
}

TEST_F(MetaTest, RowActionsGoToTheFirstAskedListHoldingTheRecord) {
  // The lists each action asks, in order, the message the owner gets and
  // whether the list is rebuilt afterwards.
  struct Action {
    const char* name;
    std::vector<std::string> asked;
    const char* message;
    bool rebuild;
  } actions[] = {
      {"onActionPlay:", {"purchases", "demos", "hand-added"}, "playWithProductDict", false},
      {"onActionInstall:", {"pre-orders"}, "installWithProductDict", false},
      {"onActionManual:", {"purchases", "demos", "pre-orders"}, "showManualWithProductDict", false},
      {"onActionDetails:", {"purchases", "demos", "pre-orders"}, "viewWithProductDict", false},
      {"onActionBuy:", {"purchases", "demos"}, "buyWithProductDict", false},
      {"onActionUpdate:", {"purchases", "demos"}, "reinstallOrUpdateWithProductDict", true},
      {"onActionReinstall:", {"purchases", "demos"}, "reinstallOrUpdateWithProductDict", true},
      {"onActionReinstallFromDMG:", {"purchases", "demos"}, "reinstallFromDMGWithProductDict", true},
      {"onActionInstallFromDMG:", {"purchases", "demos"}, "installFromDMGWithProductDict", true},
      {"onActionRemove:", {"purchases", "demos", "hand-added"}, "removeWithProductDict", true},
      {"onActionRemoveDMG:", {"purchases", "demos"}, "removeDMGWithProductDict", true},
      {"onActionRevealInFinder:", {"purchases", "demos", "hand-added"}, "revealInFinderWithProductDict", false},
      {"onActionInstallPurchasedDemo:", {"demos"}, "installPurchasedDemo", false},
      {"onActionLink:", {"hand-added"}, "linkOrUnlinkWithProductDict", false},
      {"onActionFind:", {"pre-orders"}, "findWithProductDict", false},
      {"onActionWhatsThis:", {"pre-orders", "demos"}, "whatsThisWithProductDict", false},
  };
  // The selected record, by the lists that hold it; "held by all" is one
  // object in every list, "held by none" a row whose owner has let it go.
  struct Selection {
    const char* name;
    std::vector<std::string> holders;
    int row;
  } selections[] = {
      {"purchase", {"purchases"}, 0},  {"demo", {"demos"}, 1},
      {"hand-added", {"hand-added"}, 2}, {"account game", {"pre-orders"}, 3},
      {"held by all", {"pre-orders", "demos", "hand-added", "purchases"}, 4},
      {"held by none", {}, 5},       {"no row", {}, -1},
      {"row outside the list", {}, 6},
  };
  const char* ids[] = {"1001", "2001", "3001", "4001", "9001", "9002"};

  for (const Action& action : actions) {
    for (const Selection& selection : selections) {
      SCOPED_TRACE(std::string(action.name) + " on " + selection.name);
      std::vector<CLGameRef> rows;
      for (const char* id : ids) rows.push_back(makeGame(id, std::string("title ") + id));
      std::map<std::string, std::vector<CLGameRef>> held;
      for (int i = 0; i < 5; ++i)
        for (const std::string& holder : selections[i].holders) held[holder].push_back(rows[i]);
      purchases->setItems(held["purchases"]);
      demos->setItems(held["demos"]);
      locals->setItems(held["hand-added"]);
      preOrders->setItems(held["pre-orders"]);
      purchases->calls.clear();
      demos->calls.clear();
      locals->calls.clear();
      preOrders->calls.clear();
      meta->setItems(rows);
      meta->rebuilds = 0;
      table(*meta).selected = selection.row;
      const int deselects = table(*meta).deselects;

      EXPECT_TRUE(meta->sendAction(action.name, Value()));

      const bool validRow = selection.row >= 0 && selection.row < 6;
      std::string owner;
      for (const std::string& list : action.asked)
        if (owner.empty() && std::count(selection.holders.begin(), selection.holders.end(), list)) owner = list;
      const std::map<std::string, std::vector<std::string>> calls{{"purchases", purchases->calls},
                                                                  {"demos", demos->calls},
                                                                  {"hand-added", locals->calls},
                                                                  {"pre-orders", preOrders->calls}};
      for (const auto& [list, made] : calls) {
        SCOPED_TRACE(list);
        std::vector<std::string> expected;
        if (list == owner) expected.push_back(std::string(action.message) + " " + ids[selection.row]);
        EXPECT_EQ(made, expected);
      }
      EXPECT_EQ(meta->rebuilds, action.rebuild && validRow ? 1 : 0);
      const bool install = std::string(action.name) == "onActionInstall:";
      EXPECT_EQ(table(*meta).deselects - deselects, install && validRow ? 1 : 0);
    }
  }
}

TEST_F(MetaTest, AnOwnersActionRunsUnderMyGamesLock) {
  class ProbingPurchases : public FakeProfileList {
   public:
    using FakeProfileList::FakeProfileList;
    void playWithProductDict(const CLGameRef&) override { myGamesLockHeld = heldElsewhere(*myGamesLock); }
    std::recursive_mutex* myGamesLock = nullptr;
    bool myGamesLockHeld = false;
  };
  auto probing = std::make_shared<ProbingPurchases>(profilePath("Games.plist"));
  probing->myGamesLock = &meta->itemsLock();
  probing->setItems({makeGame("1001", "A", CLStatusGameReady.data())});
  meta->setProfileController(probing);
  meta->rebuildItemsList();
  table(*meta).selected = 0;
  meta->onActionPlay(Value());
  EXPECT_TRUE(probing->myGamesLockHeld);
}

TEST_F(MetaTest, AMissingRecordIsFoundAgainByItsOwnerOrExplained) {
  struct Case {
    const char* name;
    int row;  // 0: the purchase, 1: the account game
    bool found;
    bool alert;
  } cases[] = {
      {"found again", 0, true, false},
      {"not found", 0, false, true},
      {"owned by none of the three lists", 1, true, true},
      {"no row", -1, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    purchases->setItems({makeGame("1001", "A", CLStatusMissing.data())});
    preOrders->setItems({accountGame("4001", "E")});
    meta->rebuildItemsList();
    purchases->answer = k.found;
    purchases->calls.clear();
    meta->rebuilds = 0;
    table(*meta).selected = k.row;
    meta->sendAction("onActionMissing:", Value());

    EXPECT_EQ(purchases->calls, k.row == 0 ? Titles{"findMissingProductDict 1001"} : Titles{});
    EXPECT_EQ(meta->rebuilds, k.alert ? 0 : 1);
    EXPECT_EQ(newAlertTitles(), k.alert ? Titles{"Game Missing"} : Titles{});
  }
}

TEST_F(MetaTest, ADoubleClickOnTheImageOrTitlePlays) {
  struct Case {
    const char* column;
    int selected, clicked;
    bool plays;
  } cases[] = {
      {kCLColumnImage, 0, 0, true},   {kCLColumnTitle, 0, 0, true},  {kCLColumnGenre, 0, 0, false},
      {kCLColumnAction, 0, 0, false}, {kCLColumnTitle, 0, 1, false}, {kCLColumnTitle, -1, -1, false},
  };
  purchases->setItems({makeGame("1001", "A", CLStatusGameReady.data()), makeGame("1002", "B")});
  meta->rebuildItemsList();
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.column) + " " + std::to_string(k.selected) + "/" + std::to_string(k.clicked));
    purchases->calls.clear();
    table(*meta).selected = k.selected;
    table(*meta).clicked = k.clicked;
    table(*meta).clickedColumnId = k.column;
    meta->sendAction("onDoubleClick:", Value());
    EXPECT_EQ(purchases->calls.size(), k.plays ? 1u : 0u);
  }
}

TEST_F(MetaTest, AKilledDownloadLeavesAtOnceWithoutASave) {
  example();
  meta->rebuildItemsList();
  journal.clear();
  meta->rebuilds = 0;
  const int reloads = table(*meta).reloads;

  platform::NotificationCenter::defaultCenter().post(CLDownloadKill, Value(),
                                                     platform::Dictionary{{CLProductDict, Value(b)}});
  EXPECT_EQ(titles(*meta), (Titles{"D", "C", "A", "E"}));
  EXPECT_EQ(table(*meta).reloads, reloads + 1);
  EXPECT_EQ(meta->rebuilds, 0);
  EXPECT_TRUE(journal.empty());

  // The next rebuild shows what the owners hold.
  meta->rebuildItemsList();
  EXPECT_EQ(titles(*meta), (Titles{"D", "C", "B", "A", "E"}));
}

TEST_F(MetaTest, DownloadInstallAndPreOrderNoticesRebuildOnTheMainThread) {
  example();
  auto mini = make<MiniMeta>();
  struct Case {
    const char* name;
    bool rebuilds;
  } cases[] = {
      {CLDownloadStart, true},       {CLDownloadVerify, true},    {CLDownloadFinish, true},
      {CLDownloadFail, true},        {CLInstallBegin, true},      {CLInstallFinish, true},
      {CLInstallFail, true},         {CLPreOrdersUpdated, true},  {CLDownloadInitialized, false},
      {CLDownloadStop, false},       {CLGameOrDemoAdded, false},  {CLLocalGameRemoved, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    meta->rebuilds = mini->rebuilds = 0;
    platform::NotificationCenter::defaultCenter().post(k.name, Value(demos));
    // Both lists rebuild, shown or not.
    EXPECT_EQ(meta->rebuilds, k.rebuilds ? 1 : 0);
    EXPECT_EQ(mini->rebuilds, k.rebuilds ? 1 : 0);
  }
  EXPECT_EQ(titles(*meta), (Titles{"D", "C", "B", "A", "E"}));

  // A notice from another thread is handed over to the main thread.
  meta->rebuilds = 0;
  std::thread([] { platform::NotificationCenter::defaultCenter().post(CLInstallFinish); }).join();
  EXPECT_EQ(meta->rebuilds, 0);
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return meta->rebuilds == 1; }));
  EXPECT_TRUE(meta->rebuiltOnMainThread);
}

TEST_F(MetaTest, RowMenuLeavesSeparatorsOutForAccountGamesAndAsksTheOwners) {
  // A downloaded record offers Details and Install from Disk Image: both
  // groups, so the first separator.
  CLGameRef owned = makeGame("1001", "owned", CLStatusDownloadFinish.data());
  CLGameRef account = accountGame("4001", "account", CLStatusDownloadFinish.data());
  ASSERT_TRUE(CLRowMenuStateForGame(*account, false).separator1);
  purchases->setItems({owned});
  preOrders->setItems({account});
  meta->rebuildItemsList();
  ASSERT_EQ(titles(*meta), (Titles{"owned", "account"}));

  table(*meta).selected = 0;
  EXPECT_TRUE(meta->menuNeedsUpdate().separator1);
  table(*meta).selected = 1;
  CLRowMenuState state = meta->menuNeedsUpdate();
  EXPECT_FALSE(state.separator1);
  EXPECT_FALSE(state.separator2);
  EXPECT_TRUE(state.flags.mShowInstallFromDMGMenuItem);

  // Each hook is answered by one list, when it holds the record.
  CLGameRef demo = makeGame("2001", "demo", CLStatusDemoReady.data());
  CLGameRef local = makeGame("3001", "local", CLStatusGameReady.data());
  demos->setItems({demo});
  locals->setItems({local});
  using Hook = bool (CLMetaController::*)(CLRowMenuItem&, const CLGameRef&);
  struct Case {
    const char* name;
    Hook hook;
    CLGameRef answeredFor;
    std::vector<std::string>* hooks;
    const char* recorded;
  } cases[] = {
      {"buy", &CLMetaController::validateBuyMenuItem, demo, &demos->hooks, "buy 2001 (record held)"},
      {"link", &CLMetaController::validateLinkMenuItem, local, &locals->hooks, "link 3001"},
      {"find", &CLMetaController::validateFindMenuItem, account, &preOrders->hooks, "find 4001"},
  };
  for (const Case& k : cases) {
    for (const CLGameRef& record : {owned, demo, local, account}) {
      SCOPED_TRACE(std::string(k.name) + " for " + record->title());
      for (auto* hooks : {&purchases->hooks, &demos->hooks, &locals->hooks, &preOrders->hooks}) hooks->clear();
      CLRowMenuItem item{0, "before"};
      const bool answered = record == k.answeredFor;
      EXPECT_EQ(((*meta).*(k.hook))(item, record), answered);
      EXPECT_EQ(*k.hooks, answered ? Titles{k.recorded} : Titles{});
      EXPECT_EQ(purchases->hooks.size() + demos->hooks.size() + locals->hooks.size() + preOrders->hooks.size(),
                answered ? 1u : 0u);
    }
  }
}

}  // namespace
