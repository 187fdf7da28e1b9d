// The base of every game list (purchases, demos, hand-added games, pre-orders
// and account games, My Games): it owns the list's records, keeps them in the
// list's profile file, answers its table as data source and delegate (the row
// values and what each cell shows per row, as plain data), sorts on a header
// click, reorders on a drop, mirrors column moves of the other lists' tables,
// turns the action column's progress ring, and offers the row actions and the
// row menu on the table's selected row.
//
// The records are shared with the download jobs, the install workers and My
// Games. `_items` is guarded by the list's lock (`_itemsLock`, recursive: an
// action performed under it may save the list, which takes it again); install
// workers take it as well.
//
// Profile files: an XML property list whose root array holds one keyed archive
// of a CLGame per record, in list order, and then the version string "2". A
// file of version "1" (the records as dictionaries) is converted and copied
// once to Previous/1. A file that does not load whole (not a property list,
// another version, elements that do not make records, unreadable) is kept: the
// next save renames it to "<name>.unreadable-<date>" before it writes the list.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CLGame.h"
#include "core/NSImageEx.h"
#include "library/CLDefaultTableControllerInterface.h"
#include "library/CLMouseOverTableController.h"
#include "library/CLRowMenu.h"
#include "platform/Actions.h"
#include "platform/NotificationCenter.h"
#include "platform/Timers.h"

// Column identifiers of the list tables.
inline constexpr const char* kCLColumnImage = "image";
inline constexpr const char* kCLColumnTitle = "title";
inline constexpr const char* kCLColumnLast = "last";
inline constexpr const char* kCLColumnGenre = "genre";
inline constexpr const char* kCLColumnAction = "action";

// What the "image" column's cell shows for one row.
struct CLImageCellContent {
  enum class Source {
    File,         // `name` is the full path of an image file in the images folder
    BundleImage,  // `name` is the name of an image of the application bundle
    Placeholder,  // the box shot `name` is being fetched; `placeholder` is what to show meanwhile
  };
  Source source = Source::BundleImage;
  std::string name;
  NSImageEx::ImageRef placeholder;
  // The bundle image drawn over the box shot, or "" for none.
  std::string badge;

  // The placeholder for the box shot `name`, whose download this starts; the
  // table is redrawn when the file has arrived.
  static CLImageCellContent boxshotBeingFetched(const std::string& name,
                                                const std::weak_ptr<CLTableViewInterface>& table);
};

// What the shared "action" cell shows for one row.
struct CLActionCellContent {
  // The status row drawn (one of the record rows, which live for the process).
  const platform::Dictionary* statusDict = nullptr;
  bool showProgressIndicator = false;
  bool segment0Enabled = true;
  bool segment1Enabled = true;
  // Only the status description, as plain text.
  bool hidden = false;
  // The record is not playable: the description is dimmed.
  bool inCloud = false;
  // The ring's phase, shared by every row of the column: 0 <= value < 1.
  double progressIndicatorValue = 0;
};

// Where a drop lands: on a row (the two records change places) or above it
// (the dragged record moves there).
enum class CLDropOperation { On, Above };

// Rows dragged out of a list, under the list's own drag type.
struct CLTableDrag {
  std::string type;
  std::vector<int64_t> rowIndexes;
};

// What a drop offers: the types on the drag, the dragged rows (under a list's
// own type) and file names.
struct CLTableDrop {
  std::vector<std::string> types;
  std::vector<int64_t> rowIndexes;
  std::vector<std::string> fileNames;
  bool offers(std::string_view type) const;
};

class CLDefaultTableController : public CLMouseOverTableController, public virtual CLDefaultTableControllerInterface {
 public:
  // The preference that shows the action cell's buttons on the row under the mouse only.
  static constexpr const char* kDynamicActionButtonsKey = "DynamicActionButtons";
  // The version the profile files are written in.
  static constexpr const char* kProfileVersion = "2";
  // The image cell's set-up, made by the table binding.
  static constexpr int kImageCellDrawSize = 50;
  static constexpr const char* kImageCellMask = "tbl_icon_mask";

  // Observes column moves of every table. A list sets its profile path, drag
  // type (and, where it differs, its version) in its own constructor.
  CLDefaultTableController();
  ~CLDefaultTableController() override;

  // ---- The records. ----
  std::vector<CLGameRef> copyItems() const override;
  platform::Array itemsAsPrunedDictionaries() const override;
  size_t countItems() const override;
  bool containsProductDict(const CLGame& game) const override;
  bool containsGameWithProductID(const std::string& productID) const override;
  std::optional<std::string> titleForProductID(const std::string& productID) const;
  // The record shown in that row, or nullptr outside the list.
  CLGameRef itemAtRow(int row) const;
  std::shared_ptr<CLTableViewInterface> tableView() const override { return CLMouseOverTableController::tableView(); }

  // ---- Set-up. ----
  // After the outlets are connected (the table binding has set up the table's
  // drag types, double click and image cell by then): loads the profile file
  // and reloads the table. A list without a drag type is a programming error.
  virtual void awakeFromNib();

  // ---- Profile file. ----
  // Replaces the records with the file's content (under the lock throughout).
  virtual void loadProfile();
  // Writes the records: archived under the lock, written outside it, atomically.
  // Failures are logged and leave the old file as it was.
  void saveProfile() override;
  const std::string& profilePath() const { return mProfilePath; }

  // ---- Table data source and delegate. ----
  int numberOfRowsInTableView() const;
  // Takes the table's selected row (-2 for none or outside the list).
  void tableViewSelectionDidChange();
  int lastSelectedRow() const { return mSelectedRow; }
  // YES when the selection is still the one last reported.
  bool allowCellInput() const;
  // The text of the "title", "last" and "genre" columns; nothing for other
  // columns and rows outside the list.
  std::optional<std::string> objectValueForTableColumn(const std::string& identifier, int row) const;
  // The "image" column; asking may start the box shot's download.
  std::optional<CLImageCellContent> imageCellForRow(int row) const;
  // Whether the "title", "last" and "genre" cells are enabled (playable) or dimmed.
  std::optional<bool> textCellEnabledForRow(int row) const;
  std::optional<CLActionCellContent> actionCellForRow(int row) const;
  // A header click: sorts by the four sortable columns (a second click on the
  // same column reverses it), then saves and reloads.
  virtual void didClickTableColumn(const std::string& identifier);
  // A drag of rows out of this table; only the first row moves on a drop.
  CLTableDrag writeRowsWithIndexes(std::vector<int64_t> rows) const;
  // A drop on this table: NO when it does not carry this list's rows.
  virtual bool acceptDrop(const CLTableDrop& drop, int row, CLDropOperation operation);
  const std::string& tableViewDataType() const { return mTableViewDataType; }

  // ---- Action column. ----
  // The table entered (YES) or left (NO) its window: starts or stops the timer.
  void setTableViewIsInWindow(bool inWindow);
  // One tick of the ring's timer.
  void animateActionColumn();
  double progressIndicatorValue() const { return mProgressIndicatorStep / 12.0; }
  // The running timer's interval, 0 while none runs.
  double actionColumnAnimationInterval() const { return mActionColumnAnimationInterval; }

  static bool isPlayable(const CLGame& game);

  // ---- Row actions, on the table's selected row. ----
  // Actions by name, as status rows and menu items store them ("onActionPlay:").
  // A list with actions of its own answers them from its own table first and
  // then asks this class:
  //     return ownActions().performIfResponds(*this, name, sender) ||
  //            CLDefaultTableController::performAction(name, sender);
  // A name nobody answers is logged.
  bool respondsToAction(std::string_view name) const override;
  bool performAction(std::string_view name, const platform::Value& sender) override;
  // Performs the action while holding the list's lock (the table's buttons
  // and menu items send theirs this way).
  bool sendAction(std::string_view name, const platform::Value& sender);
  static const platform::ActionTable<CLDefaultTableController>& defaultActions();

  // The selected row's status action ("CLStatusSelector" of its status row),
  // performed under the lock; nothing without a row or a name.
  void onActionStatusDefault(const platform::Value& sender);
  // The "Download Failed" alert's answer: whatever it is, the removal follows.
  void onRetryAlertResponse(const platform::Value& response);
  // A failed download: the downloads list asks whether to retry it when it
  // still has the row, else the alert explains it.
  void onActionDownloadFailed(const platform::Value& sender);
  void onActionInstallFailed(const platform::Value& sender);
  // Shows the downloads view, with this list as sender.
  void onActionSwitchToDownloads(const platform::Value& sender);
  // What the lists do for their kinds of record; nothing here.
  virtual void onActionMissing(const platform::Value&) {}
  virtual void onDoubleClick(const platform::Value&) {}
  virtual void onActionPlay(const platform::Value&) {}
  virtual void onActionInstall(const platform::Value&) {}
  virtual void onActionWhatsThis(const platform::Value&) {}
  virtual void onActionManual(const platform::Value&) {}
  virtual void onActionDetails(const platform::Value&) {}
  virtual void onActionBuy(const platform::Value&) {}
  virtual void onActionUpdate(const platform::Value&) {}
  virtual void onActionReinstall(const platform::Value&) {}
  virtual void onActionReinstallFromDMG(const platform::Value&) {}
  virtual void onActionInstallFromDMG(const platform::Value&) {}
  virtual void onActionRemove(const platform::Value&) {}
  virtual void onActionRemoveDMG(const platform::Value&) {}
  virtual void onActionRevealInFinder(const platform::Value&) {}
  virtual void onActionInstallPurchasedDemo(const platform::Value&) {}
  virtual void onActionLink(const platform::Value&) {}
  virtual void onActionFind(const platform::Value&) {}

  // ---- Row menu. ----
  bool validateBuyMenuItem(CLRowMenuItem&, const CLGameRef&) override { return false; }
  bool validateLinkMenuItem(CLRowMenuItem&, const CLGameRef&) override { return false; }
  bool validateFindMenuItem(CLRowMenuItem&, const CLGameRef&) override { return false; }
  // The menu opens: the flags for the selected row, and which separators to
  // put back in. None without a selected row inside the list. A list may
  // leave separators out for its own kinds of record.
  virtual CLRowMenuState menuNeedsUpdate();
  // Whether the item is shown (and enabled); may retitle it. Relies on
  // menuNeedsUpdate having run for the same selection.
  bool validateMenuItem(CLRowMenuItem& item);
  const CLRowMenuFlags& rowMenuFlags() const { return mRowMenu.flags; }

  // For log lines: the profile file's path, or the drag type of a list without one.
  std::string description() const override;

 protected:
  void reloadTable() const;
  // The record of the table's selected row, or nullptr.
  CLGameRef selectedItem() const;
  // Runs `action` on the selected record, under the list's lock; nothing
  // without a table or a selected row inside the list.
  void withSelectedRecord(const std::function<void(const CLGameRef&)>& action);
  // The table's double click plays: the clicked row is the selected one and
  // the click was on its image or title.
  bool isPlayingDoubleClick() const;
  // The explanation for a record whose application could not be found again.
  static void queueGameMissingAlert();

  mutable std::recursive_mutex _itemsLock;
  std::vector<CLGameRef> _items;
  std::string mProfilePath;
  std::string mProfileVers = kProfileVersion;
  std::string mTableViewDataType;
  std::string mLastClickedColumn;
  bool mSortTitleAscending = true;
  bool mSortLastPlayedAscending = true;
  bool mSortGenreAscending = true;
  bool mSortActionAscending = true;
  int mSelectedRow = -2;
  // The row-menu flags since the menu last opened.
  CLRowMenuState mRowMenu;

 private:
  void onColumnDidMove(const platform::Notification& notification);
  void scheduleActionColumnTimer(double interval);
  void cancelActionColumnTimer();
  // A load that did not take the whole file: logged, and the file is kept
  // aside before the next save.
  void loadedPartly(const std::string& reason);
  bool setAsideUnreadFile();

  platform::ObserverScope mObservers;
  platform::TimerId mActionColumnAnimationTimer = 0;
  double mActionColumnAnimationInterval = 0;
  int mProgressIndicatorStep = 0;
  std::atomic<bool> mKeepFileBeforeSave{false};
};
