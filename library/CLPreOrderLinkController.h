// Links a hand-added game to one of the account's games in the pre-orders
// list, so that the hand-added game stands for it: the link sheet (a table of
// the account games as they were when it opened) for the user's choice, the
// unlink, and the quiet forms the Add Your Own sheet and the removal of a
// hand-added game use. The link is the hand-added record's
// localCloudLinkedProductID, saved with the hand-added list; after every link
// and unlink the pre-orders list is asked for a refresh, whose reply drops
// (or brings back) the linked account game.
//
// Made by the main window's layout, which connects the two lists, the sheet's
// table and its window. Main thread only.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "library/CLLocalControllerInterface.h"
#include "library/CLPreOrderControllerInterface.h"
#include "library/CLPreOrderLinkControllerInterface.h"
#include "library/CLPreOrderLinkView.h"
#include "library/CLTableViewInterface.h"
#include "platform/Value.h"

class CLPreOrderLinkController : public platform::Object, public CLPreOrderLinkControllerInterface {
 public:
  // The sheet shows at most this many rows; more scroll.
  static constexpr int kMaximumShownRows = 8;
  // What the sheet needs below its table (its buttons).
  static constexpr double kSheetHeightBelowTable = 41;
  static constexpr const char* kColumnImage = "image";
  static constexpr const char* kColumnTitle = "title";
  static constexpr const char* kCloudBadge = "tbl_cloud_badge";

  CLPreOrderLinkController();
  ~CLPreOrderLinkController() override;

  // ---- Outlets, connected by the layout; not owned. ----
  void setPreOrderController(const std::shared_ptr<CLPreOrderControllerInterface>& list) { mPreOrderController = list; }
  void setLocalController(const std::shared_ptr<CLLocalControllerInterface>& list) { mLocalController = list; }
  void setTableView(const std::shared_ptr<CLTableViewInterface>& table) { mTableView = table; }
  void setLinkWindow(const std::shared_ptr<CLPreOrderLinkView>& window) { mLinkWindow = window; }

  // ---- CLPreOrderLinkControllerInterface ----
  // An unlinked record: opens the link sheet (only while none is open); a
  // linked one: unlinks it, with the reminder alert "Unlink Complete".
  void linkOrUnlinkWithLocalProductDict(const CLGameRef& localGame) override;
  // Links without sheet or alert. Refused, silently, when either record is
  // missing, the account record has no product ID or carries a link, or a
  // hand-added game is linked to that product already.
  void linkQuietly(const CLGameRef& accountGame, const CLGameRef& localGame) override;
  // Clears a record's link, without an alert; nothing for an unlinked record.
  void unlinkQuietlyWithLocalProductDict(const CLGameRef& localGame) override;

  // ---- The sheet. ----
  // The table's header, and n rows with the space between them.
  double getContentHeightForRowCount(int rowCount) const;
  // The sheet's Link button: the selected account game becomes the link of
  // the hand-added record, with the reminder alert "Link Complete"; then the
  // sheet closes whether or not a row was selected.
  void onActionLink(const platform::Value& sender);
  // A double click links when it hit the selected row.
  void onDoubleClick(const platform::Value& sender);
  // Closes the sheet (its close button, and the end of every link), lets go
  // of the snapshot and the record, and lets the alert queue go on.
  void onLinkWindowClose(const platform::Value& sender);
  bool isLinkSheetOpen() const;
  // The hand-added record the open sheet links; nullptr while closed.
  CLGameRef localProductDict() const;

  // ---- The sheet's table: data source and delegate. ----
  int numberOfRowsInTableView() const;
  // The record's title in the "title" column; nothing in others and outside the rows.
  std::optional<std::string> objectValueForTableColumn(const std::string& identifier, int row) const;
  // The "image" column: the box shot's monochrome copy in the image folder,
  // with the cloud badge, when the box shot is one safe file name and the
  // copy is there; nothing otherwise.
  struct ImageCell {
    std::string path;
    std::string badge;
  };
  std::optional<ImageCell> imageCellForRow(int row) const;
  // The sheet never sorts: a header click only clears the selection.
  void didClickTableColumn(const std::string& identifier);

 private:
  // Saves the hand-added list, reloads its table when asked, and asks the
  // pre-orders list for a refresh.
  void linkChanged(bool reloadLocalTable);
  CLGameRef recordAtRow(int row) const;
  std::shared_ptr<CLLocalControllerInterface> localController() const { return mLocalController.lock(); }

  std::weak_ptr<CLPreOrderControllerInterface> mPreOrderController;
  std::weak_ptr<CLLocalControllerInterface> mLocalController;
  std::weak_ptr<CLTableViewInterface> mTableView;
  std::weak_ptr<CLPreOrderLinkView> mLinkWindow;

  // While the sheet is open: the pre-orders list's records as they were when
  // it opened, and the hand-added record being linked.
  mutable std::recursive_mutex _itemsLock;
  std::optional<std::vector<CLGameRef>> _items;
  CLGameRef mLocalProductDict;
};
