#include "library/CLDemoController.h"

#include <algorithm>
#include <filesystem>

#include "core/CLAlertManager.h"
#include "core/CLConfigurationManager.h"
#include "core/CLUserManager.h"
#include "core/NSFileManagerExtensions.h"
#include "core/WebPageProtocol.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLAlertsTable.h"
#include "library/CLBuyNowTitle.h"
#include "library/CLLibraryNotifications.h"
#include "library/CLPurchaseAlerts.h"
#include "library/CLStoreWebView.h"
#include "library/NSWorkspaceEx.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/SafePath.h"
#include "platform/Strings.h"
#include "platform/Timers.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Notification;
using platform::Value;

namespace {

constexpr const char* kIsRunningTitle = "%@ Is Running";
constexpr const char* kIsRunningMessage =
    "The demo of %@ appears to be running on your Mac. Please quit the demo before trying again.";
constexpr const char* kHasMovedTitle = "%@ Has Moved";
constexpr const char* kHasMovedMessage =
    "%@ has been moved from Demos to Purchases. All demo restrictions have been removed from the game!";


// A plain alert whose title and message name the demo.
void queueAlertNaming(const char* title, const char* message, const std::string& name) {
  CLQueueAlertSheet(platform::format(CLAlertsText(title), name), platform::format(CLAlertsText(message), name),
                    CLAlertsText("OK"));
}

bool signedIn() {
  auto account = CLUserManager::sharedManager();
  return account && account->isLoggedIn();
}

}  // namespace

CLDemoController::CLDemoController() {
  if (auto folder = CLConfigurationManager::defaultManager()->demosPlistDirectory())
    mProfilePath = *folder + "/Demos.plist";
  mProfileVers = kProfileVersion;
  mTableViewDataType = "DemoTableViewDataType";
}

CLDemoController::~CLDemoController() = default;

// ---- Bought demos ----

bool CLDemoController::pushDemoToMyGamesWithProductID(const std::string& productID) {
  auto account = CLUserManager::sharedManager();
  if (!account || account->userID().value_or("").empty()) return false;
  auto purchases = profileController();
  if (!purchases) {
    CLLog("%@: there is no purchases list to move the demo of %@ into", className(), productID);
    return false;
  }

  CLGameRef demo;
  size_t index = 0;
  {
    std::lock_guard lock(_itemsLock);
    auto it = firstRecordWithProductID(productID);
    if (it == _items.end() || !(*it)->isDemoReady()) return false;
    const std::string bundleID = (*it)->bundleID();
    if (!bundleID.empty() && NSWorkspaceEx::isApplicationRunning(bundleID, false) > 0) {
      queueAlertNaming(kIsRunningTitle, kIsRunningMessage, (*it)->title());
      return false;
    }
    demo = *it;
    index = static_cast<size_t>(it - _items.begin());
    _items.erase(it);
  }

  // The purchases list takes its own lock; this list's is not held meanwhile,
  // so the two lists' locks are never held together.
  CLGameRef game = demo->copy();
  if (!purchases->insertDemoWithDict(game)) {
    // The demo stays a demo: back at its place, and the file still lists it.
    CLLog("%@: the purchases list did not take %@; it stays in the demos list", className(), demo->title());
    {
      std::lock_guard lock(_itemsLock);
      _items.insert(_items.begin() + static_cast<std::ptrdiff_t>(std::min(index, _items.size())), demo);
    }
    saveProfile();
    reloadTable();
    return false;
  }

  removeLeftoversOfMovedDemo(*demo);
  saveProfile();
  reloadTable();
  queueAlertNaming(kHasMovedTitle, kHasMovedMessage, demo->title());
  game->setIsPurchasedDemo(false);
  platform::NotificationCenter::defaultCenter().post(CLInstallFinish, selfValue(),
                                                     Dictionary{{CLProductDict, Value(game)}, {CLIsDemo, Value(false)}});
  return true;
}

void CLDemoController::removeLeftoversOfMovedDemo(const CLGame& demo) {
  auto config = CLConfigurationManager::defaultManager();
  const std::pair<std::string, std::optional<std::string>> leftovers[] = {
      {demo.folderPath(), config->demosInstallDirectory()},
      {demo.downloadPath(), config->demosDownloadDirectory()},
  };
  for (const auto& [path, root] : leftovers) {
    std::error_code ec;
    if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) continue;
    if (!root || !platform::isPathInside(path, *root)) {
      CLLog("Not deleting %@: it is outside the demos folders", path);
      continue;
    }
    NSFileManagerExtensions::safeRemoveItemAtPath(path, *root);
  }
}

bool CLDemoController::setPurchasedDemo(const std::string& productID, bool installReady) {
  {
    std::lock_guard lock(_itemsLock);
    auto it = firstRecordWithProductID(productID);
    if (it == _items.end() || !(*it)->isReady()) return false;
    (*it)->setIsPurchasedDemo(true);
    (*it)->setIsInstallReady(installReady);
  }
  saveProfile();
  reloadTable();
  return true;
}

void CLDemoController::installPurchasedDemo(const std::string& productID) {
  bool listed = false;
  {
    std::lock_guard lock(_itemsLock);
    listed = std::any_of(_items.begin(), _items.end(),
                         [&](const CLGameRef& g) { return g->isProductID(productID) && g->isPurchasedDemo(); });
  }
  if (!listed) return;
  auto ui = uiController();
  if (!signedIn()) {
    // The store's sign-in page calls back with the product once the user has
    // signed in, and the main window asks again.
    ui->switchMainView(0, std::nullopt, false);
    CLLoadInStoreWebView(*ui, [&](platform::PageLoader& view) {
      XAPIMakeRequestFromWebView(kXAPIActionLoginRequired, kXAPICallbackInstallPurchasedDemo, productID, view);
    });
    return;
  }
  // The store answers with the full game's download, which the downloads list takes over.
  CLLoadInStoreWebView(*ui,
                       [&](platform::PageLoader& view) { XAPIMakeDownloadPurchaseRequestFromWebView(productID, view); });
}

void CLDemoController::removePurchasedDemo(const std::string& productID) {
  {
    std::lock_guard lock(_itemsLock);
    auto it = firstRecordWithProductID(productID);
    if (it == _items.end() || !(*it)->isPurchasedDemo()) return;
    const CLGameRef demo = *it;
    deleteFiles(demo, false);
    _items.erase(std::find(_items.begin(), _items.end(), demo));
  }
  saveProfile();
  reloadTable();
  platform::NotificationCenter::defaultCenter().post(CLGameOrDemoAdded, selfValue());
}

void CLDemoController::whatsThisWithProductDict(const CLGameRef& game) {
  if (!game) return;
  std::lock_guard lock(game->recordLock());
  if (!game->isInstallReady()) CLQueueProcessingPurchaseAlert();
}

// ---- Prices ----

void CLDemoController::updatePricing() {
  if (askStoreAboutListedProducts("vnt_rpc.getProductPrices", kCLMsgTypeProductPrices))
    mLastPricingUpdateTime = platform::timers().now();
}

void CLDemoController::updatePricingFromGUI() {
  const int view = uiController()->currentView();
  if (view != 1 && view != 5) return;
  if (!isDueFromGUI(mLastPricingUpdateTime, kPricingFromGUIInterval)) return;
  updatePricing();
}

bool CLDemoController::didUpdateData(const Array& data, int32_t type) {
  if (type != kCLMsgTypeProductPrices) return CLSuperProfile::didUpdateData(data, type);
  priceReply(data);
  return true;
}

void CLDemoController::priceReply(const Array& data) {
  // The prices are read when the row menu opens and saved with the list's next
  // save; nothing is saved or redrawn here. Install workers read the list
  // meanwhile, so the walk holds its lock.
  std::lock_guard lock(_itemsLock);
  for (size_t i = 0; i < data.size(); ++i) {
    const Dictionary* record = data[i].dictionary();
    if (!record) continue;
    const Value* productID = replyValue(*record, "ProductID");
    const Value* regularPrice = replyValue(*record, "RegularPrice");
    const Value* salePrice = replyValue(*record, "SalePrice");
    if (!productID || !regularPrice || !salePrice) continue;
    auto it = firstRecordWithProductID(productID->toString());
    if (it == _items.end()) continue;
    (*it)->setRegularPrice(regularPrice->toString());
    (*it)->setSalePrice(salePrice->toString());
  }
}

// ---- Record actions ----

void CLDemoController::buyWithProductDict(const CLGameRef& game) {
  if (!game) return;
  if (auto url = CLStoreProductPageURL(game->productID(), "/?open-buynow")) {
    uiController()->switchMainView(0, *url, false);
  } else {
    CLLog("%@: no buy page for %@ (product ID \"%@\")", className(), game->title(), game->productID());
  }
}

void CLDemoController::playWithProductDict(const CLGameRef& game) {
  if (!game) return;
  if (game->isPurchasedDemo()) {
    if (game->isInstallReady())
      installPurchasedDemo(game->productID());
    else
      CLQueueProcessingPurchaseAlert();
    return;
  }
  CLSuperProfile::playWithProductDict(game);
}

// ---- Notifications ----

void CLDemoController::onDownloadInitialized(const Notification& notification) {
  if (notification.userInfo.get(CLIsDemo).toBool()) CLSuperProfile::onDownloadInitialized(notification);
}

void CLDemoController::onInstallFinish(const Notification& notification) {
  if (CLGameRef game = productDictOf(notification)) {
    std::lock_guard lock(_itemsLock);
    // A second notice for a demo that is ready already changes nothing.
    if (std::find(_items.begin(), _items.end(), game) != _items.end() && !game->isDemoReady()) {
      game->setStatus(CLStatusDemoReady);
      ++mBadgeReadyCount;
    }
  }
  CLSuperProfile::onInstallFinish(notification);
}

// ---- Row actions ----

void CLDemoController::onActionInstallPurchasedDemo(const Value&) {
  withSelectedRecord([this](const CLGameRef& game) { installPurchasedDemo(game->productID()); });
}

void CLDemoController::onActionWhatsThis(const Value&) {
  withSelectedRecord([this](const CLGameRef& game) { whatsThisWithProductDict(game); });
}

// ---- Row menu ----

bool CLDemoController::validateBuyMenuItem(CLRowMenuItem& item, const CLGameRef& game) {
  if (!game) return true;
  std::lock_guard lock(game->recordLock());
  item.title = CLBuyNowTitle(game->salePrice(), game->regularPrice());
  return true;
}
