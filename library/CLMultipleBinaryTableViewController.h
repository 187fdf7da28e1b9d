// The chooser of a game with several applications: a sheet on the main window
// that lists the game's applications, each with its icon, title and a Play
// button, from which the user launches one or shows it in its folder.
//
// The controller is plain C++ and runs headless: it holds the entries shown
// and their record, answers the table as data source (the text, the icon file
// and the action cell's state per row), sizes and shows the sheet through
// CLMultipleBinaryWindowInterface, and launches the selected entry. A moved
// application is found again by its bundle identifier, written back into the
// record's entries and saved with the purchases list. Launches from here do
// not change the record's last-played date or status, and the sheet stays up
// until the user closes it. CLMultipleBinarySheet is the sheet's GTK side.
//
// The entries are values: the controller shows copies of the record's
// entries, and a repaired path is written back into the record under its lock.
// Everything runs on the main thread.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/CLGame.h"
#include "library/CLDefaultTableController.h"
#include "library/CLMouseOverTableController.h"
#include "library/CLMultipleBinaryTableViewControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "platform/Actions.h"
#include "platform/Value.h"

// The sheet window and its table's measures, as the chooser sizes and shows it.
class CLMultipleBinaryWindowInterface {
 public:
  virtual ~CLMultipleBinaryWindowInterface() = default;
  // The width of the window's content now.
  virtual double contentWidth() = 0;
  virtual void setContentSize(double width, double height) = 0;
  virtual void setTitle(const std::string& title) = 0;
  // Shows the window as a sheet on the main window; NO while that window
  // carries another sheet.
  virtual bool beginSheet() = 0;
  // Ends the sheet and orders the window out.
  virtual void endSheet() = 0;
  // The table's header height (0 when it shows no header), its row height and
  // the vertical space between two rows.
  virtual double tableHeaderHeight() = 0;
  virtual double tableRowHeight() = 0;
  virtual double tableIntercellSpacingHeight() = 0;
};

class CLMultipleBinaryTableViewController : public CLMouseOverTableController,
                                            public CLMultipleBinaryTableViewControllerInterface {
 public:
  // The sheet shows at most this many rows; more entries scroll.
  static constexpr size_t kMaximumRowsShown = 8;
  // The sheet's height beyond its table: the bar with the close button.
  static constexpr double kSheetHeightBesideTable = 41;

  CLMultipleBinaryTableViewController() = default;

  // ---- Outlets, connected by the layout; not owned. ----
  void setMultipleBinaryWindow(const std::shared_ptr<CLMultipleBinaryWindowInterface>& window) {
    mMultipleBinaryWindow = window;
  }
  std::shared_ptr<CLMultipleBinaryWindowInterface> multipleBinaryWindow() const {
    return mMultipleBinaryWindow.lock();
  }
  // The purchases list, which saves a repaired entry and reveals applications.
  void setProfileController(const std::shared_ptr<CLProfileControllerInterface>& list) { mProfileController = list; }
  std::shared_ptr<CLProfileControllerInterface> profileController() const { return mProfileController.lock(); }

  // ---- The entries shown. ----
  // Replaces the entries and their record.
  void setMultipleBinaryArray(const platform::Array& entries, const CLGameRef& game);
  platform::Array items() const;
  CLGameRef productDict() const;

  // ---- The sheet. ----
  // The table's height for that many rows: its header, the rows and the space
  // under each.
  double getContentHeightForRowCount(size_t count) const;
  // Sizes the sheet for the entries (at most kMaximumRowsShown rows), titles
  // it with the record's title, fills the table and shows the sheet.
  void displayMultiBinSheetWithArray(const platform::Array& entries, const CLGameRef& game) override;

  // ---- Table data source and delegate. ----
  int numberOfRowsInTableView() const;
  // "title": the entry's title; nothing for other columns and other rows.
  std::optional<std::string> objectValueForTableColumn(const std::string& identifier, int row) const;
  // The entry's icon in the image folder, when the file is there.
  std::optional<std::string> imageFileForRow(int row) const;
  // The plain ready row ("Play"), without the ring; with the preference
  // "DynamicActionButtons" only on the row under the mouse.
  std::optional<CLActionCellContent> actionCellForRow(int row) const;
  // A click on a column header deselects every row.
  void didClickTableColumn(const std::string& identifier);

  // ---- Launching. ----
  // Launches the selected entry of the record shown (any other record is a
  // programming error); nothing without a selected row.
  void playMultipleBinaryWithProductDict(const CLGameRef& game);

  // ---- Actions, performed by name. ----
  bool respondsToAction(std::string_view name) const override;
  bool performAction(std::string_view name, const platform::Value& sender) override;
  // Plays when the click hit the selected row.
  void onDoubleClick(const platform::Value& sender);
  // The action cell's button.
  void onActionStatusDefault(const platform::Value& sender);
  void onActionPlay(const platform::Value& sender);
  // Shows the selected entry's application in its folder.
  void onActionRevealInFinder(const platform::Value& sender);
  // The sheet's close button: the sheet goes and the next queued alert shows.
  void onMultipleBinaryWindowClose(const platform::Value& sender);
  // Every item of the sheet's menu is shown and enabled.
  bool validateMenuItem(int tag) const;

  std::string description() const override;

 private:
  // The entry of the table's selected row, and the row; nothing without one.
  std::optional<std::pair<size_t, platform::Dictionary>> selectedEntry() const;
  // The entry found again at `path`: shown here, written back into the
  // record, and the purchases list saved.
  void storeRepairedPath(size_t row, const platform::Dictionary& entry, const std::string& path);

  std::weak_ptr<CLMultipleBinaryWindowInterface> mMultipleBinaryWindow;
  std::weak_ptr<CLProfileControllerInterface> mProfileController;
  // Guards _items and mProductDict.
  mutable std::recursive_mutex mItemsLock;
  platform::Array _items;
  CLGameRef mProductDict;
};
