#include "library/CLPreOrderController.h"

#include <algorithm>

#include "core/CLConfigurationManager.h"
#include "core/CLUserManager.h"
#include "core/WebPageProtocol.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLLibraryNotifications.h"
#include "library/CLPurchaseAlerts.h"
#include "library/CLStoreWebView.h"
#include "platform/Assert.h"
#include "platform/Log.h"

using platform::Array;
using platform::Dictionary;
using platform::Notification;
using platform::Value;

namespace {

// The signed-in account's user ID, or nothing while signed out.
std::optional<std::string> signedInUserID() {
  auto account = CLUserManager::sharedManager();
  if (!account || !account->isLoggedIn()) return std::nullopt;
  return account->userID();
}

// The product ID of a reply record ("" when it has none).
std::string productIDOf(const Dictionary& record) { return record.get("ProductID").toString(); }

// The views that show account games: My Games, the short My Games and this list.
bool viewShowsAccountGames(int view) { return view == 1 || view == 2 || view == 4; }

}  // namespace

CLPreOrderController::CLPreOrderController() {
  if (auto folder = CLConfigurationManager::defaultManager()->preOrdersPlistDirectory())
    mProfilePath = *folder + "/PreOrders.plist";
  mProfileVers = kProfileVersion;
  mTableViewDataType = "PreOrdersTableViewDataType";

  auto observe = [this](const char* name, void (CLPreOrderController::*handler)(const Notification&)) {
    mPreOrderObservers.add(name, Value(), [this, handler](const Notification& n) { (this->*handler)(n); });
  };
  observe(CLUserLogin, &CLPreOrderController::onUserLogin);
  observe(CLUserLogout, &CLPreOrderController::onUserLogout);
  observe(CLDownloadInitialized, &CLPreOrderController::onDownloadInitialized);
  observe(CLDownloadKill, &CLPreOrderController::onDownloadKilled);
  observe(CLGameRemoved, &CLPreOrderController::onDownloadKilled);
}

// Replies still on their way hold the list as their delegate; the observers go
// with their scope.
CLPreOrderController::~CLPreOrderController() = default;

std::shared_ptr<CLUIControllerHook> CLPreOrderController::uiController() const {
  if (auto connected = mUIController.lock()) return connected;
  return CLUIControllerHook::sharedController();
}

std::shared_ptr<CLDownloadControllerInterface> CLPreOrderController::downloadController() const {
  if (auto connected = mDownloadController.lock()) return connected;
  return CLDownloadControllerInterface::sharedController();
}

Value CLPreOrderController::selfValue() { return Value(weak_from_this().lock()); }

// ---- Profile file ----

void CLPreOrderController::loadProfile() {
  if (!signedInUserID()) return;
  CLDefaultTableController::loadProfile();
  mProfileLoaded = true;
}

void CLPreOrderController::saveProfile() {
  // The file holds the records of the account that wrote it. While nobody is
  // signed in, or before this account's sign-in read it, the list does not
  // stand for the file, and writing it would lose records it never showed.
  if (!mProfileLoaded || !signedInUserID()) return;
  CLDefaultTableController::saveProfile();
}

// ---- Account purchases ----

void CLPreOrderController::updatePreOrders() {
  std::optional<std::string> userID = signedInUserID();
  if (!userID) return;
  auto delegate = std::dynamic_pointer_cast<CLPreOrderController>(weak_from_this().lock());
  CL_ASSERT(delegate);
  // The user ID travels with the call, so the reply is taken only for the
  // account that is still signed in when it arrives.
  CLXMLRPCParser::parserWithDictionary(Dictionary{{CLServerNameKey, CLXMLRPCServerURL()},
                                                  {CLServerFunctionNameKey, "vnt_rpc.getAccountPurchases"},
                                                  {CLFunctionParameterNameKey, Array{*userID}}},
                                       delegate, kCLMsgTypeAccountPurchases, Value(*userID));
  mLastPreOrdersUpdateTime = platform::timers().now();
}

void CLPreOrderController::updatePreOrdersFromGUI() {
  if (!viewShowsAccountGames(uiController()->currentView())) return;
  if (mLastPreOrdersUpdateTime &&
      platform::timers().now().timeIntervalSince(*mLastPreOrdersUpdateTime) <= kPreOrdersFromGUIInterval)
    return;
  updatePreOrders();
}

bool CLPreOrderController::didUpdateData(const Array& data, int32_t type, const Value& userInfo) {
  if (type == kCLMsgTypeAccountPurchases && userInfo.toString() != signedInUserID().value_or("")) {
    CLLog("%@: the purchases of account %@ arrived after it signed out; they are not taken", className(),
          userInfo.toString());
    return true;
  }
  return didUpdateData(data, type);
}

bool CLPreOrderController::didUpdateData(const Array& data, int32_t type) {
  if (type == kCLMsgTypeAccountPurchases)
    accountPurchasesReply(data);
  else
    CLXMLRPCUndefinedCallbackCode(*this, type);
  return true;
}

void CLPreOrderController::accountPurchasesReply(const Array& data) {
  // An error answer is not the account's purchases: the list, the side array
  // and the file stay as they were.
  if (const Dictionary* first = data.empty() ? nullptr : data[0].dictionary();
      first && CLCheckServerResult(*first, std::nullopt, "", std::nullopt)) {
    CLLog("%@: the store did not answer the account's purchases: %@", className(), first->get("message").toString());
    return;
  }

  // The records the walk works on, in reply order. A record without a product
  // ID names nothing that could be shown or installed.
  std::vector<Dictionary> reply;
  for (const Value& item : data) {
    const Dictionary* record = item.dictionary();
    if (!record) continue;
    if (productIDOf(*record).empty()) {
      CLLog("%@: an account purchase without a product ID is left out", className());
      continue;
    }
    reply.push_back(*record);
  }

  auto purchases = mProfileController.lock();
  auto demos = mDemoController.lock();
  auto locals = mLocalController.lock();
  bool changed = false;
  bool notify = false;

  // 1. Purchased games go to the side array; products a hand-added game stands
  // for are dropped. The purchases list is asked before the side array's lock
  // is taken: its own lock is taken before that one when it checks ownership.
  std::vector<bool> purchased(reply.size(), false);
  for (size_t i = 0; i < reply.size(); ++i)
    purchased[i] = purchases && purchases->containsGameWithProductID(productIDOf(reply[i]));
  {
    std::lock_guard lock(_itemsInProfileLock);
    if (locals) locals->auditCloudLinks();
    _itemsInProfile.clear();
    for (size_t i = reply.size(); i-- > 0;) {
      if (purchased[i]) {
        _itemsInProfile.push_back(reply[i]);
      } else if (!locals || !locals->containsLinkedGameWithProductID(productIDOf(reply[i]))) {
        continue;
      }
      reply.erase(reply.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  // 2. A bought game whose ready demo the demos list holds becomes a bought demo.
  if (demos) {
    for (size_t i = reply.size(); i-- > 0;) {
      const std::string productID = productIDOf(reply[i]);
      if (reply[i].get("IsPreOrder").toBool() || !demos->containsReadyGameWithProductID(productID)) continue;
      if (!demos->setPurchasedDemo(productID, reply[i].get("InstallReady").toBool())) continue;
      reply.erase(reply.begin() + static_cast<std::ptrdiff_t>(i));
      notify = true;
    }
  }

  {
    std::lock_guard lock(_itemsLock);
    // 3. Listed records take their reply record; those without one are gone.
    for (size_t r = _items.size(); r-- > 0;) {
      const CLGameRef game = _items[r];
      auto match = std::find_if(reply.rbegin(), reply.rend(),
                                [&](const Dictionary& entry) { return game->isProductID(productIDOf(entry)); });
      if (match == reply.rend()) {
        _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(r));
      } else {
        std::lock_guard recordLock(game->recordLock());
        game->updateWithXMLRPCDictionary(*match);
        game->setIsAccountGame(true);
        reply.erase(std::next(match).base());
      }
      changed = true;
    }
    // 4. The rest are new account records, at the end.
    for (Dictionary& entry : reply) {
      CLGameRef game = CLGame::initWithXMLRPCDictionary(entry);
      game->setIsAccountGame(true);
      _items.push_back(game);
      changed = true;
    }
  }

  // 5. and 6.
  if (changed) {
    saveProfile();
    reloadTable();
    notify = true;
  }
  if (notify) platform::NotificationCenter::defaultCenter().post(CLPreOrdersUpdated, selfValue());
}

bool CLPreOrderController::isProfileListPopulated() const {
  std::lock_guard lock(_itemsInProfileLock);
  return !_itemsInProfile.empty();
}

bool CLPreOrderController::containsProfiledGameWithProductID(const std::string& productID) const {
  std::lock_guard lock(_itemsInProfileLock);
  return std::any_of(_itemsInProfile.begin(), _itemsInProfile.end(),
                     [&](const Dictionary& record) { return productIDOf(record) == productID; });
}

// ---- Record actions ----

void CLPreOrderController::installWithProductDict(const CLGameRef& game) {
  if (!game) return;
  if (!signedInUserID()) {
    // After the sign-in the store calls back with the product, and the main
    // window signs the user in and asks this list again.
    auto ui = uiController();
    ui->switchMainView(0, std::nullopt, false);
    const std::string productID = game->productID();
    CLLoadInStoreWebView(*ui, [&](platform::PageLoader& view) {
      XAPIMakeRequestFromWebView(kXAPIActionLoginRequired, kXAPICallbackInstallPreOrderedGame, productID, view);
    });
    return;
  }
  auto downloads = downloadController();
  if (!downloads) {
    CLLog("%@: there is no downloads list to download %@ from the account", className(), game->title());
    return;
  }
  std::lock_guard lock(game->recordLock());
  downloads->downloadFromAccount(game);
}

void CLPreOrderController::installWithProductID(const std::string& productID) {
  if (!signedInUserID()) return;
  std::lock_guard lock(_itemsLock);
  auto it = std::find_if(_items.begin(), _items.end(), [&](const CLGameRef& g) { return g->isProductID(productID); });
  if (it != _items.end()) installWithProductDict(*it);
}

void CLPreOrderController::findWithProductDict(const CLGameRef& game) {
  if (!game) return;
  if (auto locals = mLocalController.lock())
    locals->addLocalGameWithCloudProductDict(game);
  else
    CLLog("%@: there is no hand-added games list to add %@ to", className(), game->title());
}

void CLPreOrderController::showManualWithProductDict(const CLGameRef& game) {
  if (!game) return;
  std::lock_guard lock(game->recordLock());
  uiController()->showManualWindowForURLString(game->manualURL());
}

void CLPreOrderController::viewWithProductDict(const CLGameRef& game) {
  if (!game) return;
  std::lock_guard lock(game->recordLock());
  if (auto url = CLStoreProductPageURL(game->productID()))
    uiController()->switchMainView(0, *url, false);
  else
    CLLog("%@: no product page for %@ (product ID \"%@\")", className(), game->title(), game->productID());
}

void CLPreOrderController::whatsThisWithProductDict(const CLGameRef& game) {
  if (!game) return;
  std::lock_guard lock(game->recordLock());
  if (game->isBackOrder())
    CLQueueProcessingPurchaseAlert();
  else if (game->isAccountGameNotReadyForInstall())
    CLQueuePreOrderNotReleasedAlert();
}

// ---- Notifications ----

void CLPreOrderController::onUserLogin(const Notification&) {
  loadProfile();
  updatePreOrders();
  reloadTable();
}

void CLPreOrderController::onUserLogout(const Notification&) {
  // The file stays: the next sign-in shows its records until the reply arrives.
  mProfileLoaded = false;
  {
    std::lock_guard lock(_itemsLock);
    _items.clear();
  }
  {
    std::lock_guard lock(_itemsInProfileLock);
    _itemsInProfile.clear();
  }
  reloadTable();
  platform::NotificationCenter::defaultCenter().post(CLPreOrdersUpdated, selfValue());
}

void CLPreOrderController::onDownloadInitialized(const Notification& notification) {
  CLGameRef download = notification.userInfo.get(CLProductDict).objectAs<CLGame>();
  if (!download) return;
  std::string productID;
  {
    std::lock_guard lock(download->recordLock());
    productID = download->productID();
  }
  {
    std::lock_guard lock(_itemsLock);
    auto it = std::find_if(_items.begin(), _items.end(), [&](const CLGameRef& g) { return g->isProductID(productID); });
    if (it == _items.end()) return;
    _items.erase(it);
  }
  saveProfile();
  reloadTable();
}

void CLPreOrderController::onDownloadKilled(const Notification& notification) {
  if (!notification.userInfo.get(CLIsDemo).toBool()) updatePreOrders();
}

// ---- Row actions ----

void CLPreOrderController::onActionInstall(const Value&) {
  withSelectedRecord([this](const CLGameRef& game) {
    installWithProductDict(game);
    if (auto table = tableView()) table->deselectAll();
  });
}

void CLPreOrderController::onActionFind(const Value&) {
  withSelectedRecord([this](const CLGameRef& game) { findWithProductDict(game); });
}

void CLPreOrderController::onActionDetails(const Value&) {
  withSelectedRecord([this](const CLGameRef& game) { viewWithProductDict(game); });
}

void CLPreOrderController::onActionManual(const Value&) {
  withSelectedRecord([this](const CLGameRef& game) { showManualWithProductDict(game); });
}

void CLPreOrderController::onActionPlay(const Value&) {
  withSelectedRecord([this](const CLGameRef& game) {
    const bool steam = game->isNoDownloadSteamAppType();
    if (!game->isAccountGame() || (!steam && !game->isNoDownloadOriginAppType())) return;
    auto launcher = mSteamDownloader.lock();
    if (!launcher) {
      CLLog("%@: there is no launcher to play %@ through its client", className(), game->title());
      return;
    }
    if (steam)
      launcher->launchOrDownloadSteam(game);
    else
      launcher->launchOrDownloadOrigin(game);
  });
}

// ---- Row menu ----

bool CLPreOrderController::validateFindMenuItem(CLRowMenuItem&, const CLGameRef& game) {
  if (!game) return false;
  auto locals = mLocalController.lock();
  return locals && !locals->containsLinkedGameWithProductID(game->productID());
}
