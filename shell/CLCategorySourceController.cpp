// The sidebar as the user works it: the first selection after a build, the
// choice of a parent or a child, the selections other parts of the client ask
// for, the badges, and what the three tables show.
//
// Rows chosen in code never run a table's action; only the user's clicks call
// onParentSelected and onChildSelected. A view outside 0 to 8 (an entry of the
// store's amendments may carry one) is never shown.
#include <algorithm>
#include <cmath>

#include "core/CLAlertManager.h"
#include "core/CLGlobals.h"
#include "core/CLUIControllerHook.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLDownloadControllerInterface.h"
#include "library/CLLibraryNotifications.h"
#include "library/CLSuperProfileInterface.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"
#include "shell/CLCategorySource.h"
#include "shell/CLPreferences.h"
#include "shell/CLUIController.h"

using platform::Value;

namespace {

constexpr double kHeaderFontSize = 14;
constexpr double kRowFontSize = 10;

// The index of a node in a list, or kCLNotFound.
uint32_t indexIn(const std::vector<CLCategoryRef>& list, const CLCategoryRef& node) {
  if (!node) return kCLNotFound;
  auto it = std::find(list.begin(), list.end(), node);
  return it == list.end() ? kCLNotFound : static_cast<uint32_t>(it - list.begin());
}

bool isShownView(int view) { return view >= 0 && view <= kCatViewLast; }

std::optional<std::string> urlOf(const CLCategory& node) {
  if (node.URL().empty()) return std::nullopt;
  return node.URL();
}

// Store rows are drawn disabled while the client is offline (and stay choosable).
bool drawnEnabled(const CLCategory& node) { return gOnline || !node.isOnline(); }

}  // namespace

void CLCategorySource::observeNotices() {
  // The download notices come on the downloads' threads; the badges are redrawn
  // on the main thread.
  std::weak_ptr<CLCategorySource> weak = std::static_pointer_cast<CLCategorySource>(shared_from_this());
  auto redraw = [weak](const platform::Notification&) {
    platform::postToMain([weak] {
      if (auto source = weak.lock()) source->onDownloadOrReady();
    });
  };
  for (const char* name : {CLDownloadInitialized, CLDownloadStart, CLDownloadStop, CLDownloadKill, CLDownloadVerify,
                           CLDownloadFinish, CLDownloadFail, CLDownloadDestroy, CLInstallFinish})
    mNotices.add(name, Value(), redraw);
  mNotices.add(CLAnimateBoxshot, Value(), [weak](const platform::Notification& n) {
    if (platform::isMainThread()) {
      if (auto source = weak.lock()) source->onAnimateBoxshot(n);
      return;
    }
    platform::postToMain([weak, n] {
      if (auto source = weak.lock()) source->onAnimateBoxshot(n);
    });
  });
}

// ---------------------------------------------------------------- building

bool CLCategorySource::createItemList(bool online) {
  if (std::optional<platform::Array> description = readShippedDescription())
    didUpdateData(*description, kCLMsgTypeSidebarDescription);

  std::lock_guard lock(_itemsLock);
  const uint32_t parents = static_cast<uint32_t>(_items.size());
  const uint32_t myGames = indexIn(_items, catParentMyGames());
  uint32_t row = kCLNotFound;
  if (online) {
    const int64_t chosen = platform::UserDefaults::standardUserDefaults().integerForKey(DefaultCategory);
    if (chosen >= 0 && chosen < parents) {
      row = static_cast<uint32_t>(chosen);
    } else if (parents > 0) {
      CLLog("DefaultCategory %d names no sidebar group; the first is shown", chosen);
      row = 0;
    }
  } else {
    row = myGames != kCLNotFound ? myGames : (parents > 0 ? 0 : kCLNotFound);
  }
  if (row != kCLNotFound && mParentTableView) {
    mParentTableView->selectRow(static_cast<int>(row));
    onParentSelected();
  }
  if (online) checkForCategoryOverrides();
  return row != kCLNotFound && row == myGames;
}

// ---------------------------------------------------------------- choosing

void CLCategorySource::onParentSelected() {
  std::lock_guard lock(_itemsLock);
  if (!mParentTableView) return;
  const int selected = mParentTableView->selectedRow();
  if (selected < 0 || static_cast<size_t>(selected) >= _items.size()) return;
  const uint32_t row = static_cast<uint32_t>(selected);
  if (row == mSelectedParentIndex) return;
  const CLCategoryRef parent = _items[row];

  stopAnimation();
  // The table off screen takes the new parent's children and shows its
  // remembered child.
  const int incoming = mChildTable1Active ? 2 : 1;
  fillChildTable(incoming, parent);
  if (CLSidebarTableInterface* view = childTableView(incoming)) {
    if (parent->selectedChildIndex() < parent->children()->size()) {
      view->selectRow(static_cast<int>(parent->selectedChildIndex()));
    } else {
      view->clearSelection();
    }
  }
  onChildSelected(incoming);

  // A parent above the current one brings its list in from above (the first
  // choice, from no parent, too).
  animateTransition(incoming, mSelectedParentIndex > row);
  mChildTable1Active = !mChildTable1Active;
  mSelectedParentIndex = row;

  if (parent == catParentMyGames()) {
    mMyGamesBadgeValue = 0;
    mParentTableView->reloadData();
  }
}

void CLCategorySource::onChildSelected(int table) {
  if (table != 1 && table != 2) return;
  CLSidebarTableInterface* view = childTableView(table);
  if (!view) return;
  std::lock_guard lock(childLock(table));
  const CLCategoryRef parent = (table == 1 ? _itemsChild1 : _itemsChild2).lock();
  if (!parent) return;
  const std::vector<CLCategoryRef>& children = *parent->children();
  const int selected = view->selectedRow();
  if (selected < 0 || static_cast<size_t>(selected) >= children.size()) return;
  const CLCategoryRef& child = children[static_cast<size_t>(selected)];
  std::shared_ptr<CLUIControllerHook> ui = mUIController.lock();
  if (!ui) ui = CLUIControllerHook::sharedController();

  if (!isShownView(child->viewNum())) {
    CLLog("Sidebar entry %@ has the view %d, which is not shown", child->name(), child->viewNum());
    return;
  }
  if (child->notImplemented()) {
    CLQueueAlertSheet(CLLocalizedString("Not Implemented"),
                      CLLocalizedString("Sorry but this feature has not yet been implemented."),
                      CLLocalizedString("OK", "Alerts"));
    ui->switchMainView(child->viewNum(), std::string("about:blank"), true);
    return;
  }
  ui->switchMainView(child->viewNum(), urlOf(*child), true);
  parent->setSelectedChildIndex(static_cast<uint32_t>(selected));

  // Choosing Purchases or Demos under My Games clears that list's ready count,
  // also when a parent choice brings the remembered child back.
  if (parent != catParentMyGames()) return;
  const uint32_t row = static_cast<uint32_t>(selected);
  for (auto [role, list] : {std::pair{catChildPurchases(), mProfileController.lock()},
                            std::pair{catChildDemos(), mDemoController.lock()}}) {
    if (list && row == indexIn(children, role)) {
      list->resetBadgeReadyCount();
      view->reloadData();
    }
  }
}

void CLCategorySource::switchSidebarSelectionsUsingChild(const CLCategoryRef& node) {
  std::lock_guard lock(_itemsLock);
  if (!node) return;
  const CLCategoryRef parent = node->parent();
  const uint32_t parentIndex = indexIn(_items, parent);
  if (parentIndex == kCLNotFound) return;
  const uint32_t childIndex = parent->indexOfChild(node.get());
  if (childIndex == kCLNotFound) return;
  if (mParentTableView) mParentTableView->selectRowForbiddingEmpty(static_cast<int>(parentIndex));
  parent->setSelectedChildIndex(childIndex);
  mSelectedParentIndex = parentIndex;
  const int table = childTableOnScreen();
  fillChildTable(table, parent);
  std::lock_guard childListLock(childLock(table));
  if (CLSidebarTableInterface* view = childTableView(table)) view->selectRowForbiddingEmpty(static_cast<int>(childIndex));
}

void CLCategorySource::showRoleChild(const CLCategoryRef& child, int view, const std::optional<std::string>& url) {
  switchSidebarSelectionsUsingChild(child);
  std::shared_ptr<CLUIControllerHook> ui = mUIController.lock();
  if (!ui) ui = CLUIControllerHook::sharedController();
  if (isShownView(view)) ui->switchMainView(view, url, false);
}

void CLCategorySource::onShowDownloads(const Value&) {
  CLCategoryRef child = catChildDownloads();
  if (!child) return;
  if (mMyGamesBadgeValue != 0) {
    mMyGamesBadgeValue = 0;
    if (mParentTableView) mParentTableView->reloadData();
  }
  showRoleChild(child, child->viewNum(), std::nullopt);
}

void CLCategorySource::onShowPreferences(const platform::Value&) {
  if (CLCategoryRef child = catChildPreferences()) showRoleChild(child, child->viewNum(), std::nullopt);
}

void CLCategorySource::onShowVNTHelp(const platform::Value&) {
  if (CLCategoryRef child = catChildStoreHelp()) showRoleChild(child, 0, child->URL());
}

void CLCategorySource::onShowVNTForum(const platform::Value&) {
  if (CLCategoryRef child = catChildForum()) showRoleChild(child, 0, child->URL());
}

// ---------------------------------------------------------------- badges

void CLCategorySource::onDownloadOrReady() {
  if (mParentTableView) mParentTableView->reloadData();
  std::lock_guard lock(_itemsLock);
  CLCategoryRef myGames = catParentMyGames();
  if (myGames && selectedParent() == myGames)
    if (CLSidebarTableInterface* view = childTableView(childTableOnScreen())) view->reloadData();
}

// ---------------------------------------------------------------- table data

int CLCategorySource::numberOfRows(int table) const {
  if (table == kCLSidebarParentTable) {
    std::lock_guard lock(_itemsLock);
    return static_cast<int>(_items.size());
  }
  if (table == 1 || table == 2) return static_cast<int>(childItems(table).size());
  return 0;
}

CLSidebarRowLook CLCategorySource::parentRowLook(const CLCategory& parent, size_t) const {
  CLSidebarRowLook look;
  look.name = " ";
  look.icon = parent.icon();
  look.enabled = drawnEnabled(parent);
  if (&parent == catParentMyGames().get()) {
    look.badge = mMyGamesBadgeValue;
    look.badgeInCorner = true;
  }
  return look;
}

CLSidebarRowLook CLCategorySource::childRowLook(const CLCategory& parent, const CLCategory& child, size_t row) const {
  CLSidebarRowLook look;
  look.name = child.name();
  look.header = row == 0;
  look.fontSize = row == 0 ? kHeaderFontSize : kRowFontSize;
  look.indentText = child.indent();
  look.enabled = drawnEnabled(child);
  if (&parent != catParentMyGames().get()) return look;
  const std::vector<CLCategoryRef>& children = *parent.children();
  if (row == indexIn(children, catChildPurchases())) {
    if (auto list = mProfileController.lock()) look.badge = list->badgeReadyCount();
  } else if (row == indexIn(children, catChildDemos())) {
    if (auto list = mDemoController.lock()) look.badge = list->badgeReadyCount();
  } else if (row == indexIn(children, catChildDownloads())) {
    if (auto list = mDownloadController.lock()) look.badge = static_cast<uint32_t>(list->count());
  }
  return look;
}

std::optional<CLSidebarRowLook> CLCategorySource::rowLook(int table, int row) const {
  if (row < 0) return std::nullopt;
  const size_t r = static_cast<size_t>(row);
  if (table == kCLSidebarParentTable) {
    std::lock_guard lock(_itemsLock);
    if (r >= _items.size()) return std::nullopt;
    return parentRowLook(*_items[r], r);
  }
  if (table != 1 && table != 2) return std::nullopt;
  std::lock_guard lock(childLock(table));
  const CLCategoryRef parent = (table == 1 ? _itemsChild1 : _itemsChild2).lock();
  if (!parent || r >= parent->children()->size()) return std::nullopt;
  return childRowLook(*parent, *(*parent->children())[r], r);
}

int CLCategorySource::heightOfRow(int table, int row, int tableRowHeight) const {
  if (table != kCLSidebarParentTable && row == 0) return static_cast<int>(std::floor(tableRowHeight * 1.5));
  return tableRowHeight;
}

bool CLCategorySource::shouldSelectRow(int table, int row) const {
  return table == kCLSidebarParentTable || row != 0;
}

// ---------------------------------------------------------------- the window's call

bool CLUIController::createSidebarItemList(bool online) {
  if (!mCategorySource) {
    skipped("CLCategorySource", "createItemList");
    return false;
  }
  return mCategorySource->createItemList(online);
}
