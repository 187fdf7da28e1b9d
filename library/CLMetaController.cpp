#include "library/CLMetaController.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "downloader/CLDownloadCell2.h"
#include "library/CLLibraryNotifications.h"
#include "platform/MainThread.h"

using platform::Notification;
using platform::Value;

// Lock order. This list takes its own lock first and an owner's inside it.
// An owner's own action may post a notice that makes this list rebuild while
// the owner still holds its lock (a status change inside its row action, say),
// which takes the two the other way round. That cannot deadlock: this list's
// lock is only ever taken on the main thread (notices from other threads are
// handed over to it first), so no other thread can hold it while it waits for
// an owner's lock; and the workers that take an owner's lock hold it only for
// a short read and wait for nothing under it.

namespace {

template <class List>
std::vector<CLGameRef> snapshotOf(const std::shared_ptr<List>& list) {
  return list ? list->copyItems() : std::vector<CLGameRef>{};
}

// One list asked for the selected record, and what it is sent when it owns it.
template <class List, class Send>
struct Route {
  std::shared_ptr<List> list;
  Send send;
};
template <class List, class Send>
Route<List, Send> ask(std::shared_ptr<List> list, Send send) {
  return {std::move(list), std::move(send)};
}

using MenuHook = bool (CLDefaultTableControllerInterface::*)(CLRowMenuItem&, const CLGameRef&);

// A row-menu question the owner of the record answers; NO without an owner.
// With `holdRecord` the record's lock is held while the owner answers; it is
// taken after the owner's lock was let go, never inside it.
template <class List>
bool ownerAnswers(const std::shared_ptr<List>& list, MenuHook hook, CLRowMenuItem& item, const CLGameRef& game,
                  bool holdRecord = false) {
  if (!game || !list || !list->containsProductDict(*game)) return false;
  CLDefaultTableControllerInterface& owner = *list;
  std::unique_lock<std::recursive_mutex> recordLock;
  if (holdRecord) recordLock = std::unique_lock(game->recordLock());
  return (owner.*hook)(item, game);
}

}  // namespace

CLMetaController::CLMetaController() {
  mTableViewDataType = kCLMetaTableViewDataType;
  for (const char* name : {CLDownloadStart, CLDownloadVerify, CLDownloadFinish, CLDownloadFail, CLInstallBegin,
                           CLInstallFinish, CLInstallFail, CLPreOrdersUpdated})
    mNotices.add(name, Value(), [this](const Notification& n) { onGenericNotification(n); });
  mNotices.add(CLDownloadKill, Value(), [this](const Notification& n) { onDownloadKill(n); });
}

CLMetaController::~CLMetaController() = default;

std::shared_ptr<CLUIControllerHook> CLMetaController::uiController() const {
  if (auto connected = mUIController.lock()) return connected;
  return CLUIControllerHook::sharedController();
}

// ---- Files ----

void CLMetaController::saveProfile() {
  if (mHoldSaves) return;
  std::lock_guard lock(_itemsLock);
  if (auto list = profileController()) list->saveProfile();
  if (auto list = demoController()) list->saveProfile();
  if (auto list = preOrderController()) list->saveProfile();
  if (auto list = localController()) list->saveProfile();
}

// ---- The merged list ----

void CLMetaController::rebuildItemsList() {
  {
    std::lock_guard lock(_itemsLock);
    _items.clear();
    const std::vector<CLGameRef> purchases = snapshotOf(profileController());
    const std::vector<CLGameRef> demos = snapshotOf(demoController());
    const std::vector<CLGameRef> preOrders = snapshotOf(preOrderController());
    const std::vector<CLGameRef> locals = snapshotOf(localController());
    for (const std::vector<CLGameRef>* owned : {&purchases, &demos, &locals})
      _items.insert(_items.end(), owned->begin(), owned->end());

    // Records never placed go in front, the last of them at the very top.
    int64_t place = kUnplacedOwnedBase;
    for (const CLGameRef& game : _items)
      if (!game->metaIndex()) game->setMetaIndex(place--);

    // An account game is listed only when no record listed so far has its
    // product: a purchase stands for its own account record. New ones go last.
    place = kUnplacedAccountBase;
    for (const CLGameRef& game : preOrders) {
      if (containsGameWithProductID(game->productID())) continue;
      _items.push_back(game);
      if (!game->metaIndex()) game->setMetaIndex(place++);
    }

    // Stable, so records with equal places (the short list renumbers only what
    // it shows) keep the merged order.
    std::stable_sort(_items.begin(), _items.end(),
                     [](const CLGameRef& a, const CLGameRef& b) { return a->metaIndexComparator(*b) < 0; });
    // Numbered before anything is hidden, so hidden records keep their places.
    renumberItems();
    purgeItems();
    if (!uiController()->isCloudGamesToggleOn()) removeRecordsOf(preOrders);
    saveProfile();
  }
  reloadTable();
}

void CLMetaController::toggleCloudGames() { rebuildItemsList(); }

void CLMetaController::renumberItems() {
  std::lock_guard lock(_itemsLock);
  for (size_t i = 0; i < _items.size(); ++i) _items[i]->setMetaIndex(static_cast<int64_t>(i));
}

void CLMetaController::removeRecordsOf(const std::vector<CLGameRef>& objects) {
  std::unordered_set<const CLGame*> gone;
  for (const CLGameRef& game : objects) gone.insert(game.get());
  std::lock_guard lock(_itemsLock);
  std::erase_if(_items, [&](const CLGameRef& game) { return gone.count(game.get()) != 0; });
}

void CLMetaController::didClickTableColumn(const std::string& identifier) {
  std::lock_guard lock(_itemsLock);
  mHoldSaves = true;
  CLDefaultTableController::didClickTableColumn(identifier);
  mHoldSaves = false;
  renumberItems();
  saveProfile();
}

bool CLMetaController::acceptDrop(const CLTableDrop& drop, int row, CLDropOperation operation) {
  std::lock_guard lock(_itemsLock);
  mHoldSaves = true;
  const bool accepted = CLDefaultTableController::acceptDrop(drop, row, operation);
  mHoldSaves = false;
  // A refused drop moved nothing, so the saved places stay as they are.
  if (accepted) {
    renumberItems();
    saveProfile();
  }
  return accepted;
}

// ---- Notices ----

void CLMetaController::onMainThread(std::function<void(CLMetaController&)> work) {
  if (platform::isMainThread()) {
    work(*this);
    return;
  }
  std::weak_ptr<platform::Object> weak = weak_from_this();
  platform::postToMain([weak, work = std::move(work)] {
    if (auto self = weak.lock()) work(static_cast<CLMetaController&>(*self));
  });
}

void CLMetaController::onGenericNotification(const Notification& /*notification*/) {
  onMainThread([](CLMetaController& self) { self.rebuildItemsList(); });
}

void CLMetaController::onDownloadKill(const Notification& notification) {
  CLGameRef killed = notification.userInfo.get(CLProductDict).objectAs<CLGame>();
  if (!killed) return;
  onMainThread([killed](CLMetaController& self) {
    // The owner drops the record as well; the next rebuild shows the truth, so
    // nothing is saved here.
    self.removeRecordsOf({killed});
    self.reloadTable();
  });
}

// ---- Row actions ----

void CLMetaController::onDoubleClick(const Value& sender) {
  std::lock_guard lock(_itemsLock);
  if (isPlayingDoubleClick()) onActionPlay(sender);
}

// Sends the selected record to the first of the routes' lists that holds that
// very object; a record none of them holds gets nothing. With `rebuild` the
// list is rebuilt afterwards, owner or not. NO without a selected row.
template <class... Routes>
bool CLMetaController::forwardToOwner(bool rebuild, const Routes&... routes) {
  std::lock_guard lock(_itemsLock);
  CLGameRef game = selectedItem();
  if (!game) return false;
  bool sent = false;
  auto tryRoute = [&](const auto& route) {
    if (sent || !route.list || !route.list->containsProductDict(*game)) return;
    sent = true;
    route.send(*route.list, game);
  };
  (tryRoute(routes), ...);
  if (rebuild) rebuildItemsList();
  return true;
}

namespace {

constexpr bool kRebuild = true;
constexpr bool kKeep = false;

auto sending(CLMetaController::RecordAction action) {
  return [action](CLSuperProfileInterface& list, const CLGameRef& g) { (list.*action)(g); };
}
}  // namespace

void CLMetaController::toPurchasesOrDemos(bool rebuild, RecordAction action) {
  forwardToOwner(rebuild, ask(profileController(), sending(action)), ask(demoController(), sending(action)));
}

void CLMetaController::toLibraryLists(bool rebuild, RecordAction action) {
  forwardToOwner(rebuild, ask(profileController(), sending(action)), ask(demoController(), sending(action)),
                 ask(localController(), sending(action)));
}

void CLMetaController::onActionPlay(const Value&) {
  // An account game is played by nobody here: it has to be installed first.
  toLibraryLists(kKeep, &CLSuperProfileInterface::playWithProductDict);
}

void CLMetaController::onActionInstall(const Value&) {
  auto install = [](CLPreOrderControllerInterface& list, const CLGameRef& g) { list.installWithProductDict(g); };
  if (!forwardToOwner(kKeep, ask(preOrderController(), install))) return;
  if (auto table = tableView()) table->deselectAll();
}

void CLMetaController::onActionManual(const Value&) {
  auto manual = [](auto& list, const CLGameRef& g) { list.showManualWithProductDict(g); };
  forwardToOwner(kKeep, ask(profileController(), manual), ask(demoController(), manual),
                 ask(preOrderController(), manual));
}

void CLMetaController::onActionDetails(const Value&) {
  auto details = [](auto& list, const CLGameRef& g) { list.viewWithProductDict(g); };
  forwardToOwner(kKeep, ask(profileController(), details), ask(demoController(), details),
                 ask(preOrderController(), details));
}

void CLMetaController::onActionBuy(const Value&) {
  toPurchasesOrDemos(kKeep, &CLSuperProfileInterface::buyWithProductDict);
}

// An update and a reinstall are one message: the owner sees which one the record needs.
void CLMetaController::onActionUpdate(const Value&) {
  toPurchasesOrDemos(kRebuild, &CLSuperProfileInterface::reinstallOrUpdateWithProductDict);
}

void CLMetaController::onActionReinstall(const Value&) {
  toPurchasesOrDemos(kRebuild, &CLSuperProfileInterface::reinstallOrUpdateWithProductDict);
}

void CLMetaController::onActionReinstallFromDMG(const Value&) {
  toPurchasesOrDemos(kRebuild, &CLSuperProfileInterface::reinstallFromDMGWithProductDict);
}

void CLMetaController::onActionInstallFromDMG(const Value&) {
  toPurchasesOrDemos(kRebuild, &CLSuperProfileInterface::installFromDMGWithProductDict);
}

void CLMetaController::onActionRemove(const Value&) {
  toLibraryLists(kRebuild, &CLSuperProfileInterface::removeWithProductDict);
}

void CLMetaController::onActionRemoveDMG(const Value&) {
  toPurchasesOrDemos(kRebuild, &CLSuperProfileInterface::removeDMGWithProductDict);
}

void CLMetaController::onActionMissing(const Value&) {
  bool found = false;
  auto find = [&found](CLSuperProfileInterface& list, const CLGameRef& g) {
    found = list.findMissingProductDict(g, true);
  };
  forwardToOwner(kKeep, ask(profileController(), find), ask(demoController(), find),
                 ask(localController(), find));
  if (found) {
    rebuildItemsList();
    return;
  }
  queueGameMissingAlert();
}

void CLMetaController::onActionRevealInFinder(const Value&) {
  toLibraryLists(kKeep, &CLSuperProfileInterface::revealInFinderWithProductDict);
}

void CLMetaController::onActionInstallPurchasedDemo(const Value&) {
  auto install = [](CLDemoControllerInterface& list, const CLGameRef& g) { list.installPurchasedDemo(g->productID()); };
  forwardToOwner(kKeep, ask(demoController(), install));
}

void CLMetaController::onActionLink(const Value&) {
  auto link = [](CLLocalControllerInterface& list, const CLGameRef& g) { list.linkOrUnlinkWithProductDict(g); };
  forwardToOwner(kKeep, ask(localController(), link));
}

void CLMetaController::onActionFind(const Value&) {
  auto find = [](CLPreOrderControllerInterface& list, const CLGameRef& g) { list.findWithProductDict(g); };
  forwardToOwner(kKeep, ask(preOrderController(), find));
}

void CLMetaController::onActionWhatsThis(const Value&) {
  auto whatsThis = [](auto& list, const CLGameRef& g) { list.whatsThisWithProductDict(g); };
  forwardToOwner(kKeep, ask(preOrderController(), whatsThis), ask(demoController(), whatsThis));
}

// ---- Row menu ----

CLRowMenuState CLMetaController::menuNeedsUpdate() {
  std::lock_guard lock(_itemsLock);
  CLRowMenuState state = CLDefaultTableController::menuNeedsUpdate();
  CLGameRef game = selectedItem();
  if (game && game->isAccountGame()) {
    state.separator1 = false;
    state.separator2 = false;
    mRowMenu = state;
  }
  return state;
}

bool CLMetaController::validateBuyMenuItem(CLRowMenuItem& item, const CLGameRef& game) {
  // The demos list reads the record's price for the title; the record stays
  // as it is while it does.
  return ownerAnswers(demoController(), &CLDefaultTableControllerInterface::validateBuyMenuItem, item, game, true);
}

bool CLMetaController::validateLinkMenuItem(CLRowMenuItem& item, const CLGameRef& game) {
  return ownerAnswers(localController(), &CLDefaultTableControllerInterface::validateLinkMenuItem, item, game);
}

bool CLMetaController::validateFindMenuItem(CLRowMenuItem& item, const CLGameRef& game) {
  return ownerAnswers(preOrderController(), &CLDefaultTableControllerInterface::validateFindMenuItem, item,
                      game);
}

// ---- The short list ----

void CLMiniMetaController::purgeItems() {
  std::vector<CLGameRef> hidden = snapshotOf(demoController());
  const std::vector<CLGameRef> locals = snapshotOf(localController());
  hidden.insert(hidden.end(), locals.begin(), locals.end());
  removeRecordsOf(hidden);
}
