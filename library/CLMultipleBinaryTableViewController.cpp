#include "library/CLMultipleBinaryTableViewController.h"

#include <algorithm>
#include <filesystem>

#include "core/CLAlertManager.h"
#include "core/CLCommon.h"
#include "core/CLConfigurationManager.h"
#include "core/CLXMLRPCParser.h"
#include "library/CLAlertsTable.h"
#include "library/CLApplicationRegistry.h"
#include "library/CLInstallUtilities.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/SafePath.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kPowerPCTitle = "PowerPC Not Supported";
constexpr const char* kPowerPCMessage =
    "This game requires a PowerPC processor and cannot be played on your Mac (which has an Intel processor).";
constexpr const char* kFailedToLaunchTitle = "Game Failed To Launch (MultiBin)";
constexpr const char* kFailedToLaunchMessage =
    "A problem occurred when trying to start the game. Please verify that the game is still on your Mac's hard disk.";
constexpr const char* kNotFoundTitle = "Game Not Found (MultiBin)";
constexpr const char* kNotFoundMessage =
    "The game you selected could not be found on your Mac's hard disk. Please verify that the game is properly "
    "installed. If necessary, use the Reinstall button to re-install the main game.";

std::string entryText(const Dictionary& entry, std::string_view key) { return entry.get(key).toString(); }

const platform::ActionTable<CLMultipleBinaryTableViewController>& chooserActions() {
  using C = CLMultipleBinaryTableViewController;
  static const platform::ActionTable<C> table("CLMultipleBinaryTableViewController",
                                              {
                                                  {"onDoubleClick:", &C::onDoubleClick},
                                                  {"onActionStatusDefault:", &C::onActionStatusDefault},
                                                  {"onActionPlay:", &C::onActionPlay},
                                                  {"onActionRevealInFinder:", &C::onActionRevealInFinder},
                                                  {"onMultipleBinaryWindowClose:", &C::onMultipleBinaryWindowClose},
                                              });
  return table;
}

}  // namespace

std::string CLMultipleBinaryTableViewController::description() const { return "CLMultipleBinaryTableViewController"; }

// ---- The entries shown ----

void CLMultipleBinaryTableViewController::setMultipleBinaryArray(const Array& entries, const CLGameRef& game) {
  std::lock_guard lock(mItemsLock);
  _items = entries;
  mProductDict = game;
}

Array CLMultipleBinaryTableViewController::items() const {
  std::lock_guard lock(mItemsLock);
  return _items;
}

CLGameRef CLMultipleBinaryTableViewController::productDict() const {
  std::lock_guard lock(mItemsLock);
  return mProductDict;
}

// ---- The sheet ----

double CLMultipleBinaryTableViewController::getContentHeightForRowCount(size_t count) const {
  auto window = multipleBinaryWindow();
  if (!window) return 0;
  const double rows = static_cast<double>(count);
  return window->tableHeaderHeight() + rows * window->tableRowHeight() + rows * window->tableIntercellSpacingHeight();
}

void CLMultipleBinaryTableViewController::displayMultiBinSheetWithArray(const Array& entries, const CLGameRef& game) {
  CL_ASSERT_MAIN_THREAD();
  auto window = multipleBinaryWindow();
  if (window) {
    const size_t rows = std::min(entries.size(), kMaximumRowsShown);
    window->setContentSize(window->contentWidth(), getContentHeightForRowCount(rows) + kSheetHeightBesideTable);
    window->setTitle(game ? game->title() : "");
  }
  setMultipleBinaryArray(entries, game);
  if (auto table = tableView()) table->reloadData();
  if (!window) {
    CLLog("%@: there is no sheet to show the applications of %@", description(), game ? game->title() : "");
    return;
  }
  if (!window->beginSheet())
    CLLog("%@: the applications of %@ are not shown: the main window carries another sheet", description(),
          game ? game->title() : "");
}

// ---- Table data source and delegate ----

int CLMultipleBinaryTableViewController::numberOfRowsInTableView() const {
  std::lock_guard lock(mItemsLock);
  return static_cast<int>(_items.size());
}

std::optional<std::string> CLMultipleBinaryTableViewController::objectValueForTableColumn(const std::string& identifier,
                                                                                         int row) const {
  std::lock_guard lock(mItemsLock);
  if (identifier != kCLColumnTitle || row < 0 || static_cast<size_t>(row) >= _items.size()) return std::nullopt;
  const Dictionary* entry = _items[static_cast<size_t>(row)].dictionary();
  if (!entry) return std::nullopt;
  return entryText(*entry, CLMultiAppTitle);
}

std::optional<std::string> CLMultipleBinaryTableViewController::imageFileForRow(int row) const {
  std::string icon;
  {
    std::lock_guard lock(mItemsLock);
    if (row < 0 || static_cast<size_t>(row) >= _items.size()) return std::nullopt;
    if (const Dictionary* entry = _items[static_cast<size_t>(row)].dictionary()) icon = entryText(*entry, CLMultiAppIcon);
  }
  // The icon's name comes from the list file: it names a file of the image
  // folder and nothing else.
  if (!platform::isSafeFileNameComponent(icon)) return std::nullopt;
  auto folder = CLConfigurationManager::defaultManager()->imageCacheDirectory();
  if (!folder) return std::nullopt;
  const std::string path = *folder + "/" + icon;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

std::optional<CLActionCellContent> CLMultipleBinaryTableViewController::actionCellForRow(int row) const {
  if (row < 0 || row >= numberOfRowsInTableView()) return std::nullopt;
  CLActionCellContent cell;
  cell.statusDict = &CLGame::gameReadyStatusDict();
  cell.showProgressIndicator = false;
  const bool dynamic =
      platform::UserDefaults::standardUserDefaults().boolForKey(CLDefaultTableController::kDynamicActionButtonsKey);
  cell.hidden = dynamic && row != mMouseOverRow;
  return cell;
}

void CLMultipleBinaryTableViewController::didClickTableColumn(const std::string&) {
  if (auto table = tableView()) table->deselectAll();
}

// ---- Launching ----

std::optional<std::pair<size_t, Dictionary>> CLMultipleBinaryTableViewController::selectedEntry() const {
  auto table = tableView();
  if (!table) return std::nullopt;
  const int row = table->selectedRow();
  std::lock_guard lock(mItemsLock);
  if (row < 0 || static_cast<size_t>(row) >= _items.size()) return std::nullopt;
  const Dictionary* entry = _items[static_cast<size_t>(row)].dictionary();
  if (!entry) return std::nullopt;
  return std::make_pair(static_cast<size_t>(row), *entry);
}

void CLMultipleBinaryTableViewController::playMultipleBinaryWithProductDict(const CLGameRef& game) {
  CL_ASSERT(game && game == productDict());
  auto selected = selectedEntry();
  if (!selected) return;
  const auto& [row, entry] = *selected;
  const std::string title = entryText(entry, CLMultiAppTitle);
  const std::string path = entryText(entry, CLMultiAppPath);
  CLLog("Play function called for multibin game: %@", title);

  if (game->cpuReq() == "ppc" && !IsRosettaAvailable()) {
    CLQueuePlainAlertWithKeys(kPowerPCTitle, kPowerPCMessage);
  } else if (CLInstallUtilities::isApplicationAtPath(path)) {
    if (CLInstallUtilities::launchApplication(path))
      CLLogGameLaunch(*game, &entry);
    else
      CLQueuePlainAlertWithKeys(kFailedToLaunchTitle, kFailedToLaunchMessage);
  } else {
    bool launched = false;
    std::error_code ec;
    // Only an application that is gone is looked for elsewhere; whatever now
    // stands at its path is left to the user.
    const std::string bundleID = entryText(entry, CLMultiAppBundleID);
    if (!fs::exists(path, ec) && !bundleID.empty()) {
      auto found = CLApplicationRegistry::absolutePathForAppBundleWithIdentifier(bundleID);
      if (found && CLInstallUtilities::isApplicationAtPath(*found)) {
        if (CLInstallUtilities::launchApplication(*found)) {
          storeRepairedPath(row, entry, *found);
          CLLog("Play function repaired path for: %@", title);
          CLLogGameLaunch(*game, &entry);
          launched = true;
        } else {
          CLQueuePlainAlertWithKeys(kFailedToLaunchTitle, kFailedToLaunchMessage);
        }
      }
    }
    if (!launched) CLQueuePlainAlertWithKeys(kNotFoundTitle, kNotFoundMessage);
  }
  CLLog("Play function complete");
}

void CLMultipleBinaryTableViewController::storeRepairedPath(size_t row, const Dictionary& entry,
                                                            const std::string& path) {
  CLGameRef game;
  {
    std::lock_guard lock(mItemsLock);
    if (row < _items.size())
      if (Dictionary* shown = _items[row].dictionary()) shown->set(std::string(CLMultiAppPath), Value(path));
    game = mProductDict;
  }
  bool written = false;
  {
    std::lock_guard recordLock(game->recordLock());
    Array entries = game->multipleBinaryArray();
    // The record's entry as it was shown; the first equal one when there are twins.
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Value& v) {
      const Dictionary* d = v.dictionary();
      return d && *d == entry;
    });
    if (it != entries.end()) {
      it->dictionary()->set(std::string(CLMultiAppPath), Value(path));
      game->setMultipleBinaryArray(entries);
      written = true;
    }
  }
  if (!written) {
    CLLog("%@: %@ no longer lists the application %@; its new place is not kept", description(), game->title(),
          entryText(entry, CLMultiAppTitle));
    return;
  }
  if (auto list = profileController())
    list->saveProfile();
  else
    CLLog("%@: there is no purchases list to save the new place of %@", description(),
          entryText(entry, CLMultiAppTitle));
}

// ---- Actions ----

bool CLMultipleBinaryTableViewController::respondsToAction(std::string_view name) const {
  return chooserActions().responds(name);
}

bool CLMultipleBinaryTableViewController::performAction(std::string_view name, const Value& sender) {
  return chooserActions().perform(*this, name, sender);
}

void CLMultipleBinaryTableViewController::onDoubleClick(const Value& sender) {
  auto table = tableView();
  if (table && table->selectedRow() == table->clickedRow()) onActionPlay(sender);
}

void CLMultipleBinaryTableViewController::onActionStatusDefault(const Value& sender) { onActionPlay(sender); }

void CLMultipleBinaryTableViewController::onActionPlay(const Value&) {
  if (CLGameRef game = productDict()) playMultipleBinaryWithProductDict(game);
}

void CLMultipleBinaryTableViewController::onActionRevealInFinder(const Value&) {
  std::lock_guard lock(mItemsLock);
  auto selected = selectedEntry();
  if (!selected || !mProductDict) return;
  auto list = profileController();
  if (!list) {
    CLLog("%@: there is no purchases list to show %@", description(), entryText(selected->second, CLMultiAppTitle));
    return;
  }
  // The lists show a record's application in its folder; this entry's is
  // shown as the application of a copy of the record that points at it.
  CLGameRef shown = mProductDict->copy();
  shown->setAppPath(entryText(selected->second, CLMultiAppPath));
  list->revealInFinderWithProductDict(shown);
}

void CLMultipleBinaryTableViewController::onMultipleBinaryWindowClose(const Value&) {
  if (auto window = multipleBinaryWindow()) window->endSheet();
  // Alerts queued while the sheet was up waited for it.
  if (auto alerts = CLAlertManager::existingManager()) alerts->showQueuedAlertSheet();
}

bool CLMultipleBinaryTableViewController::validateMenuItem(int) const { return true; }
