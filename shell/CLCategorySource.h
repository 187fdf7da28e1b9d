// The sidebar controller. It owns the sidebar's tree of categories (CLCategory.h),
// built from the bundle's "Categories.plist" and rebuilt whenever the store's
// amendments to it arrive; it keeps the tables' selection in step with the pages
// the store web view loads; and it asks the store for those amendments each time
// the sidebar is built online and every hour.
//
// The description is an array of groups; a group is an array of entries, each a
// dictionary of strings. A group's first entry makes its parent and, at the same
// time, the header row of its list; every later entry is one child. CatURL
// values in the shipped file are written "{https}/..." or "{http}/..." and take
// the store's addresses, which are settings, when the file is read.
//
// The tables are reached through CLSidebarTableInterface. Everything here runs
// on the main thread; the parent list has a recursive lock, taken by every read
// of it, and each child table's list has its own, always taken after it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CLCategorySourceHook.h"
#include "core/CLDispatchTimer.h"
#include "core/CLXMLRPCParser.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"
#include "shell/CLCategory.h"
#include "shell/CLCategorySourceViews.h"
#include "shell/CLSidebarTableInterface.h"

// Message types of the sidebar's descriptions: the shipped one, and the store's
// amendments (the reply of "vnt_rpc.getCatOverrides").
inline constexpr int32_t kCLMsgTypeSidebarDescription = 1019;
inline constexpr int32_t kCLMsgTypeCategoryOverrides = 1020;

class CLDownloadControllerInterface;
class CLSuperProfileInterface;
class CLUIControllerHook;

// Asks the sidebar for the box-shot fly-in. No object; the userInfo holds the
// box shot's name ("" for none) and the pointer's place in the main window at
// the moment of the request, as "{x, y}".
inline constexpr const char* CLAnimateBoxshot = "CLAnimateBoxshot";
inline constexpr const char* CLBoxshotName = "CLBoxshotName";
inline constexpr const char* CLMouseLocation = "CLMouseLocation";

// The three tables of the sidebar as the controller numbers them.
inline constexpr int kCLSidebarParentTable = 0;

// How one row of a sidebar table is drawn: what the table's cell shows for it.
struct CLSidebarRowLook {
  std::string name;
  // The icon's base name (parents only; "<icon>_0", "_1", "_2" are its states).
  std::string icon;
  // The header row of a child table: the larger font and the taller row.
  bool header = false;
  double fontSize = 10;
  bool indentText = false;
  bool enabled = true;
  uint32_t badge = 0;
  bool badgeInCorner = false;
  bool operator==(const CLSidebarRowLook&) const = default;
};

// Where a page belongs in the tree: a parent and one of its children, a parent
// alone, or nowhere (both kCLNotFound).
struct CLCategoryURLMatch {
  uint32_t parent = kCLNotFound;
  uint32_t child = kCLNotFound;
  bool operator==(const CLCategoryURLMatch&) const = default;
};

class CLCategorySource : public platform::Object, public CLXMLRPCParserDelegate, public CLCategorySourceHook {
 public:
  // The sidebar controller with its hourly check for the store's amendments
  // running (the first one an hour from now).
  static std::shared_ptr<CLCategorySource> create();
  CLCategorySource();  // use create()
  ~CLCategorySource() override;

  // ---- the tree ----

  // A fresh copy of the shipped description, its CatURL values pointing at the
  // store. Nothing, with "Categories.plist not loaded: <path>" in the log, when
  // the file is missing, unreadable or holds no group.
  static std::optional<platform::Array> readShippedDescription();
  // The CatURL text of the shipped file made into an address: "{https}" and
  // "{http}" at its start become the store's two bases.
  static std::string expandStoreURL(const std::string& url);

  // Replaces the tree with one built from `description`, keeping the current
  // parent and each parent's chosen child (by name). An empty description
  // leaves the tree as it is ("categories list invalid").
  void rebuildParentsAndChildren(const platform::Array& description);

  // The lock of the parent list; hold it while reading items().
  std::recursive_mutex& itemsLock() const { return _itemsLock; }
  const std::vector<CLCategoryRef>& items() const { return _items; }
  // The index of the current parent, kCLNotFound before the first build.
  uint32_t selectedParentIndex() const { return mSelectedParentIndex; }
  void setSelectedParentIndex(uint32_t index) { mSelectedParentIndex = index; }
  // The current parent; none when the index names no parent.
  CLCategoryRef selectedParent() const;

  // The nodes holding the roles of the current tree; none for a role no entry
  // carries.
  CLCategoryRef catParentMyGames() const { return mCatParentMyGames.lock(); }
  CLCategoryRef catChildHome() const { return mCatChildHome.lock(); }
  CLCategoryRef catChildPurchases() const { return mCatChildPurchases.lock(); }
  CLCategoryRef catChildDemos() const { return mCatChildDemos.lock(); }
  CLCategoryRef catChildDownloads() const { return mCatChildDownloads.lock(); }
  CLCategoryRef catChildForum() const { return mCatChildForum.lock(); }
  CLCategoryRef catChildStoreHelp() const { return mCatChildStoreHelp.lock(); }
  CLCategoryRef catChildPreferences() const { return mCatChildPreferences.lock(); }

  // ---- the tables ----

  void setParentTableView(std::shared_ptr<CLSidebarTableInterface> table) { mParentTableView = std::move(table); }
  // The first and the second child table.
  void setChildTableViews(std::shared_ptr<CLSidebarTableInterface> first,
                          std::shared_ptr<CLSidebarTableInterface> second);
  CLSidebarTableInterface* parentTableView() const { return mParentTableView.get(); }
  CLSidebarTableInterface* childTableView(int table) const;
  // 1 while the first child table is the one on screen, else 2.
  int childTableOnScreen() const { return mChildTable1Active ? 1 : 2; }
  void setChildTable1Active(bool active) { mChildTable1Active = active; }
  // The rows a child table (1 or 2) shows: the children of one parent, taken
  // under that table's lock; empty when it shows none or that parent is gone.
  std::vector<CLCategoryRef> childItems(int table) const;
  // Gives a child table the children of `parent` (none: no rows) and reloads it.
  void fillChildTable(int table, const CLCategoryRef& parent);

  // ---- following the web view ----

  // "https..." and "http..." lose that scheme name, so both addresses of a page
  // compare alike; any other text stays as it is.
  static std::optional<std::string> stripHTTP(const std::optional<std::string>& url);
  // A page as the sidebar compares it: lower case, any "?xapievent=" query cut
  // off, the scheme name stripped. Nothing for pages that leave the selection
  // alone (none, empty, "about:blank", the web-page protocol, the media viewer).
  static std::optional<std::string> normalisedPageURL(std::string_view url);
  // Where the normalised page belongs: the later parent and child win; a page
  // only under parents' addresses belongs to the topmost of them. `home` is the
  // Home child, which a page matches only exactly.
  static CLCategoryURLMatch matchCategoryURL(const std::vector<CLCategoryRef>& parents, const CLCategory* home,
                                             std::string_view page);
  // Selects the rows of the page the store web view started to load, without
  // running the tables' actions, animating or changing the main view.
  void updateWithURL(const std::string& url);

  // ---- the store's amendments ----

  // Asks the store for its amendments; nothing while offline.
  void checkForCategoryOverrides();
  // Applies the records in order to `description`. Records naming no group, a
  // place that is not in the group, or no known "Type" are passed over.
  static void modifyCategories(platform::Array& description, const platform::Array& overrides);
  bool hasOverrides() const { return mHasOverrides; }

  // ---- choosing rows (CLCategorySourceController.cpp) ----

  // The lists and the window the sidebar serves; not owned.
  void setUIController(const std::shared_ptr<CLUIControllerHook>& controller) { mUIController = controller; }
  void setProfileController(const std::shared_ptr<CLSuperProfileInterface>& list) { mProfileController = list; }
  void setDemoController(const std::shared_ptr<CLSuperProfileInterface>& list) { mDemoController = list; }
  void setDownloadController(const std::shared_ptr<CLDownloadControllerInterface>& list) {
    mDownloadController = list;
  }
  // The sidebar's views, for its look and its animations (held weakly); none
  // leaves both out.
  void setViews(const std::shared_ptr<CLSidebarViewsInterface>& views) { mViews = views; }
  std::shared_ptr<CLSidebarViewsInterface> views() const { return mViews.lock(); }
  // Told to stop its own animation whenever the sidebar stops its animations;
  // optional.
  void setGlobalProgressController(std::function<void()> stopAnimation) {
    mGlobalProgressController = std::move(stopAnimation);
  }

  // Builds the sidebar from the shipped description and selects a parent: the
  // DefaultCategory one online, My Games offline. YES when My Games is the
  // parent selected.
  bool createItemList(bool online);
  // The parent table's action (and the first selection of createItemList).
  void onParentSelected();
  // A child table's action (1 or 2; any other table does nothing).
  void onChildSelected(int table);
  // Selects the node and its parent without animation or a change of view.
  void switchSidebarSelectionsUsingChild(const CLCategoryRef& node);
  // Select a role's child and show its view; nothing when no entry has the role.
  void onShowDownloads(const platform::Value& sender) override;
  void onShowPreferences(const platform::Value& sender) override;
  void onShowVNTHelp(const platform::Value& sender) override;
  void onShowVNTForum(const platform::Value& sender) override;
  // A download or install notice: the badges are drawn again.
  void onDownloadOrReady();
  // Posts CLAnimateBoxshot with the name and the pointer's place.
  void animateBoxshotWithName(const std::optional<std::string>& name) override;
  // The fly-in a CLAnimateBoxshot notice asks for, and the My Games badge
  // raised by one whether or not an image flies.
  void onAnimateBoxshot(const platform::Notification& notice);
  // Slides the progress row in or out; nothing when it already is so.
  void showGlobalProgress(bool show) override;

  // ---- the look and the animations (CLCategorySourceAppearance.cpp) ----

  // The views' one-time set-up; later calls do nothing.
  void awakeFromNib();
  // The swap of the child tables: `incoming` (1 or 2) in, the other out.
  void animateTransition(int incoming, bool topDown);
  // Stops the swap, the fly-in and the progress row, in that order, and then
  // the progress controller's own animation.
  void stopAnimation();
  bool globalProgressVisible() const { return mGlobalProgressVisible; }
  uint32_t myGamesBadgeValue() const { return mMyGamesBadgeValue; }

  // ---- the tables' data (0 the parent table, 1 and 2 the child tables) ----
  int numberOfRows(int table) const;
  // What the row shows; nothing for a row outside the table's list.
  std::optional<CLSidebarRowLook> rowLook(int table, int row) const;
  int heightOfRow(int table, int row, int tableRowHeight) const;
  bool shouldSelectRow(int table, int row) const;

  // ---- replies ----

  bool didUpdateData(const platform::Array& data, int32_t type) override;
  bool didUpdateData(const platform::Array& data, int32_t type, const platform::Value& userInfo) override;

 private:
  void startOverrideTimer();
  void observeNotices();
  // A role's child: selected in the sidebar, then its view shown.
  void showRoleChild(const CLCategoryRef& child, int view, const std::optional<std::string>& url);
  CLSidebarRowLook parentRowLook(const CLCategory& parent, size_t row) const;
  CLSidebarRowLook childRowLook(const CLCategory& parent, const CLCategory& child, size_t row) const;
  void applyCategoryOverrides(const platform::Array& records);
  // The child table on screen gets the current parent's children and selects
  // its remembered child.
  void showSelectedParentOnScreen(bool selectRememberedChild);
  std::recursive_mutex& childLock(int table) const { return table == 1 ? _itemsChild1Lock : _itemsChild2Lock; }

  // The tree, guarded by its own lock.
  std::vector<CLCategoryRef> _items;
  mutable std::recursive_mutex _itemsLock;
  // The parents whose children the two child tables show (not owned).
  std::weak_ptr<CLCategory> _itemsChild1;
  std::weak_ptr<CLCategory> _itemsChild2;
  mutable std::recursive_mutex _itemsChild1Lock;
  mutable std::recursive_mutex _itemsChild2Lock;

  std::shared_ptr<CLSidebarTableInterface> mParentTableView;
  std::shared_ptr<CLSidebarTableInterface> mChildTableView1;
  std::shared_ptr<CLSidebarTableInterface> mChildTableView2;

  uint32_t mSelectedParentIndex = kCLNotFound;
  bool mChildTable1Active = true;

  std::weak_ptr<CLCategory> mCatParentMyGames;
  std::weak_ptr<CLCategory> mCatChildHome;
  std::weak_ptr<CLCategory> mCatChildPurchases;
  std::weak_ptr<CLCategory> mCatChildDemos;
  std::weak_ptr<CLCategory> mCatChildDownloads;
  std::weak_ptr<CLCategory> mCatChildForum;
  std::weak_ptr<CLCategory> mCatChildStoreHelp;
  std::weak_ptr<CLCategory> mCatChildPreferences;

  std::weak_ptr<CLUIControllerHook> mUIController;
  std::weak_ptr<CLSuperProfileInterface> mProfileController;
  std::weak_ptr<CLSuperProfileInterface> mDemoController;
  std::weak_ptr<CLDownloadControllerInterface> mDownloadController;
  std::weak_ptr<CLSidebarViewsInterface> mViews;
  std::function<void()> mGlobalProgressController;
  bool mAwoken = false;
  // Each animation's set-up and stopping runs under its own lock.
  std::mutex mViewAnimationLock;
  std::mutex mBoxshotAnimationLock;
  std::mutex mGlobalProgressAnimationLock;
  uint32_t mMyGamesBadgeValue = 0;
  bool mGlobalProgressVisible = false;
  platform::ObserverScope mNotices;

  bool mHasOverrides = false;
  CLDispatchTimerRef mGCDOverrideTimer;
};
