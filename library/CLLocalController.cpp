#include "library/CLLocalController.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "core/CLAlertManager.h"
#include "core/CLConfigurationManager.h"
#include "core/CLUserManager.h"
#include "library/CLAlertsTable.h"
#include "library/CLInstallUtilities.h"
#include "library/CLLibraryNotifications.h"
#include "library/CLLocalGameCheck.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/ui/LeftMouseDown.h"

namespace fs = std::filesystem;
using platform::Notification;
using platform::Value;

namespace {

constexpr const char* kBrowseTitle = "Add To My Games";
constexpr const char* kBrowseMessage = "Please select a new game to add...";
constexpr const char* kBrowsePrompt = "Select";


bool signedIn() {
  auto account = CLUserManager::sharedManager();
  return account && account->isLoggedIn();
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

}  // namespace

CLLocalController::CLLocalController() {
  if (auto folder = CLConfigurationManager::defaultManager()->localsPlistDirectory())
    mProfilePath = *folder + "/Locals.plist";
  mProfileVers = kProfileVersion;
  mTableViewDataType = "LocalTableViewDataType";
}

CLLocalController::~CLLocalController() = default;

void CLLocalController::setAddLocalGameWindow(std::shared_ptr<CLAddLocalGameView> sheet) {
  mAddLocalGameWindow = std::move(sheet);
  if (!mAddLocalGameWindow) return;
  // The sheet's controls reach the list only while it is there.
  std::weak_ptr<platform::Object> weak = weak_from_this();
  auto with = [weak](void (CLLocalController::*action)(const Value&)) {
    return [weak, action] {
      if (auto self = std::dynamic_pointer_cast<CLLocalController>(weak.lock())) ((*self).*action)(Value());
    };
  };
  CLAddLocalGameView::Actions actions;
  actions.ok = with(&CLLocalController::onActionAddLocalOK);
  actions.cancel = with(&CLLocalController::onActionAddLocalCancel);
  actions.browse = with(&CLLocalController::onActionAddLocalBrowse);
  actions.help = [weak](bool on) {
    if (auto self = std::dynamic_pointer_cast<CLLocalController>(weak.lock())) self->onHelp(on);
  };
  mAddLocalGameWindow->setActions(std::move(actions));
}

void CLLocalController::awakeFromNib() {
  CLSuperProfile::awakeFromNib();
  mHelpObservers.reset();
  mHelpObservers.add(NSLeftMouseDown, Value(), [this](const Notification& n) { shouldHideHelpWindow(n); });
}

// ---- Adding and removing ----

bool CLLocalController::isListedAnywhere(const std::string& appPath) const {
  if (containsGameWithAppPath(appPath)) return true;
  if (auto purchases = mProfileController.lock(); purchases && purchases->containsGameWithAppPath(appPath)) return true;
  if (auto demos = mDemoController.lock(); demos && demos->containsGameWithAppPath(appPath)) return true;
  return false;
}

CLGameRef CLLocalController::addLocalGame(const std::string& appPath, const std::optional<std::string>& title,
                                          const std::optional<std::string>& category, bool reportErrors) {
  const std::string givenTitle = title.value_or("");
  const CLLocalGameRefusal refusal =
      CLCheckLocalGame(appPath, storeAppTest(), [this](const std::string& p) { return isListedAnywhere(p); });
  if (refusal != CLLocalGameRefusal::None) {
    // Nobody adds a game without saying where it is, so that one is always explained.
    if (reportErrors || refusal == CLLocalGameRefusal::MissingPath) CLQueueLocalGameRefusal(refusal, givenTitle);
    return nullptr;
  }

  CLGameRef game = CLGame::initAsLocalWithAppPath(appPath, givenTitle, category.value_or(""));
  if (auto icon = CLInstallUtilities::cacheImageForGameAtPath(appPath, game->title())) game->setLocalGameIcon(*icon);
  {
    std::lock_guard lock(_itemsLock);
    _items.insert(_items.begin(), game);
  }
  game->setStatus(CLStatusGameReady);
  saveProfile();
  reloadTable();
  platform::NotificationCenter::defaultCenter().post(CLLocalGameAdded, selfValue());
  return game;
}

void CLLocalController::removeLocalGame(const CLGameRef& game, bool moveToTrash) {
  if (game && !game->localCloudLinkedProductID().empty()) {
    // Unlinked first, so the account game comes back with the next refresh.
    if (auto link = mPreOrderLinkController.lock())
      link->unlinkQuietlyWithLocalProductDict(game);
    else
      CLLog("%@: there is no link controller to unlink %@ before it is removed", className(), game->title());
  }
  CLSuperProfile::removeLocalGame(game, moveToTrash);
}

// ---- Links ----

bool CLLocalController::containsLinkedGameWithProductID(const std::string& productID) const {
  // An unlinked record's link is empty; no product is named by that.
  if (productID.empty()) return false;
  std::lock_guard lock(_itemsLock);
  return std::any_of(_items.begin(), _items.end(),
                     [&](const CLGameRef& g) { return g->localCloudLinkedProductID() == productID; });
}

void CLLocalController::auditCloudLinks() {
  auto purchases = mProfileController.lock();
  if (!purchases) return;
  bool changed = false;
  {
    std::lock_guard lock(_itemsLock);
    for (const CLGameRef& game : _items) {
      const std::string productID = game->localCloudLinkedProductID();
      if (productID.empty() || !purchases->containsGameWithProductID(productID)) continue;
      game->setLocalCloudLinkedProductID("");
      changed = true;
    }
  }
  if (!changed) return;
  saveProfile();
  reloadTable();
}

void CLLocalController::linkOrUnlinkWithProductDict(const CLGameRef& game) {
  if (!game || !signedIn()) return;
  if (auto link = mPreOrderLinkController.lock())
    link->linkOrUnlinkWithLocalProductDict(game);
  else
    CLLog("%@: there is no link controller for %@", className(), game->title());
}

void CLLocalController::onActionLink(const Value&) {
  std::lock_guard lock(_itemsLock);
  if (CLGameRef game = selectedItem()) linkOrUnlinkWithProductDict(game);
}

bool CLLocalController::validateLinkMenuItem(CLRowMenuItem&, const CLGameRef&) {
  auto preOrders = mPreOrderController.lock();
  return preOrders && preOrders->countItems() > 0;
}

// ---- Drops ----

bool CLLocalController::acceptDrop(const CLTableDrop& drop, int row, CLDropOperation operation) {
  if (drop.fileNames.empty()) return CLSuperProfile::acceptDrop(drop, row, operation);
  std::vector<std::string> items;
  bool anyFolder = false;
  for (const std::string& path : drop.fileNames) {
    if (CLInstallUtilities::isApplicationAtPath(path)) {
      items.push_back(path);
    } else if (isFolder(path)) {
      items.push_back(path);
      anyFolder = true;
    }
  }
  if (!anyFolder) return addDroppedApplications(items);
  // A folder may hold a whole disk: it is searched away from the window, and
  // the drop is taken for what the search will find.
  searchDroppedItems(std::move(items));
  return true;
}

bool CLLocalController::addDroppedApplications(const std::vector<std::string>& paths) {
  bool added = false;
  for (const std::string& path : paths)
    if (addLocalGame(path, std::nullopt, std::nullopt, false)) added = true;
  return added;
}

void CLLocalController::searchDroppedItems(std::vector<std::string> items) {
  ++mFolderSearches;
  CLInstallUtilities::StoreAppTest isStoreApp = storeAppTest();
  std::weak_ptr<platform::Object> weak = weak_from_this();
  std::thread([weak, items = std::move(items), isStoreApp] {
    std::vector<std::string> found;
    for (const std::string& item : items) {
      if (CLInstallUtilities::isApplicationAtPath(item))
        found.push_back(item);
      else
        CLInstallUtilities::locateGameAppInFolder(item, &found, isStoreApp);
    }
    platform::postToMain([weak, found = std::move(found)] {
      auto self = std::dynamic_pointer_cast<CLLocalController>(weak.lock());
      if (!self) return;
      self->addDroppedApplications(found);
      --self->mFolderSearches;
    });
  }).detach();
}

void CLLocalController::onDownloadInitialized(const Notification&) {}

// ---- The Add Your Own sheet ----

void CLLocalController::onActionAddLocalGame(const Value&) {
  CL_ASSERT_MAIN_THREAD();
  CLAddLocalGameView* sheet = mAddLocalGameWindow.get();
  if (!sheet || sheet->isSheetVisible()) return;
  sheet->setTitleField("");
  sheet->setGenreField("");
  sheet->setPathField("");
  sheet->setLinkBox(CLAddLocalLinkBox::CloudToLocal, {.visible = false, .ticked = false, .enabled = false});
  auto preOrders = mPreOrderController.lock();
  const bool canLink = signedIn() && preOrders && preOrders->countItems() > 0;
  sheet->setLinkBox(CLAddLocalLinkBox::LocalToCloud, {.visible = true, .ticked = false, .enabled = canLink});
  beginAddLocalGameSheet(nullptr);
}

void CLLocalController::addLocalGameWithCloudProductDict(const CLGameRef& accountGame) {
  CL_ASSERT_MAIN_THREAD();
  CLAddLocalGameView* sheet = mAddLocalGameWindow.get();
  if (!accountGame || !sheet || sheet->isSheetVisible()) return;
  sheet->setTitleField(accountGame->title());
  sheet->setGenreField(accountGame->categoryName());
  sheet->setPathField("");
  sheet->setLinkBox(CLAddLocalLinkBox::CloudToLocal, {.visible = true, .ticked = true, .enabled = false});
  sheet->setLinkBox(CLAddLocalLinkBox::LocalToCloud, {.visible = false, .ticked = false, .enabled = false});
  beginAddLocalGameSheet(accountGame);
}

void CLLocalController::beginAddLocalGameSheet(const CLGameRef& contextInfo) {
  if (!mAddLocalGameWindow->beginSheet()) {
    CLLog("%@: the Add Your Own sheet cannot be shown now", className());
    return;
  }
  mAddLocalContextInfo = contextInfo;
}

void CLLocalController::onActionAddLocalOK(const Value&) {
  hideHelpWindow();
  addLocalGameSheetDidEnd(kSheetOK, mAddLocalContextInfo);
}

void CLLocalController::onActionAddLocalCancel(const Value&) {
  hideHelpWindow();
  addLocalGameSheetDidEnd(kSheetCancel, mAddLocalContextInfo);
}

void CLLocalController::onActionAddLocalBrowse(const Value&) {
  CL_ASSERT_MAIN_THREAD();
  std::shared_ptr<CLAddLocalGameView> sheet = mAddLocalGameWindow;
  if (!sheet) return;
  CLLocatePanelOptions options;
  options.title = CLAlertsText(kBrowseTitle);
  options.message = CLAlertsText(kBrowseMessage);
  options.prompt = CLAlertsText(kBrowsePrompt);
  options.folder = CLLocatePanelApplicationsFolder();
  // An application is a folder here: the panel moves through folders and takes
  // only applications.
  options.acceptsPath = [](const std::string& path) { return CLInstallUtilities::isApplicationAtPath(path); };
  std::weak_ptr<CLAddLocalGameView> weakSheet = sheet;
  sheet->browsePanel().beginSheet(options, [weakSheet](int response, const std::string& path) {
    auto sheet = weakSheet.lock();
    if (!sheet || response != CLLocatePanelPresenter::kOK || path.empty()) return;
    sheet->setPathField(path);
    if (sheet->titleField().empty()) sheet->setTitleField(CLInstallUtilities::nameWithoutExtension(path));
  });
}

void CLLocalController::addLocalGameSheetDidEnd(int returnCode, const CLGameRef& contextInfo) {
  CL_ASSERT_MAIN_THREAD();
  CLAddLocalGameView* sheet = mAddLocalGameWindow.get();
  if (!sheet) return;
  const std::string title = sheet->titleField();
  const std::string genre = sheet->genreField();
  const std::string path = sheet->pathField();
  // Only one box is ever shown; a hidden box counts as unticked.
  const CLAddLocalLinkBoxState cloudToLocal = sheet->linkBox(CLAddLocalLinkBox::CloudToLocal);
  const CLAddLocalLinkBoxState localToCloud = sheet->linkBox(CLAddLocalLinkBox::LocalToCloud);
  sheet->endSheet();
  CLGameRef account = contextInfo;
  mAddLocalContextInfo.reset();

  if (returnCode == kSheetOK) {
    if (CLGameRef game = addLocalGame(path, title, genre, true)) {
      if (cloudToLocal.visible && cloudToLocal.ticked) {
        if (auto link = mPreOrderLinkController.lock()) link->linkQuietly(account, game);
      } else if (localToCloud.visible && localToCloud.ticked) {
        linkOrUnlinkWithProductDict(game);
      }
    }
  }
  if (auto alerts = CLAlertManager::existingManager()) alerts->showQueuedAlertSheet();
}

// ---- The help bubble ----

void CLLocalController::onHelp(bool buttonIsOn) {
  if (buttonIsOn)
    showHelpWindow(CLLocalizedString(kHelpText, "Help"));
  else
    hideHelpWindow();
}

void CLLocalController::showHelpWindow(const std::string& helpText) {
  if (mAddLocalGameWindow) mAddLocalGameWindow->showHelpWindow(helpText);
}

void CLLocalController::hideHelpWindow() {
  if (mAddLocalGameWindow) mAddLocalGameWindow->hideHelpWindow();
}

void CLLocalController::shouldHideHelpWindow(const Notification& notification) {
  if (!mAddLocalGameWindow || !mAddLocalGameWindow->isHelpWindowVisible()) return;
  if (mAddLocalGameWindow->isClickOnHelpButtonThatIsOn(notification.object)) return;
  hideHelpWindow();
}

void CLLocalController::positionHelpWindow() {
  if (mAddLocalGameWindow) mAddLocalGameWindow->positionHelpWindow();
}

void CLLocalController::updateHelpWindow() {
  if (mAddLocalGameWindow && mAddLocalGameWindow->isHelpWindowVisible()) positionHelpWindow();
}
