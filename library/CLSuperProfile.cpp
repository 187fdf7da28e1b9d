#include "library/CLSuperProfile.h"

#include <algorithm>
#include <functional>

#include "downloader/CLDownloadCell2.h"
#include "library/CLLibraryNotifications.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/Timers.h"

using platform::Array;
using platform::Dictionary;
using platform::Notification;
using platform::Value;

namespace {

// The views whose lists show versions: My Games, the short My Games,
// purchases and demos.
bool viewShowsVersions(int view) { return view == 1 || view == 2 || view == 3 || view == 5; }

}  // namespace

CLSuperProfile::CLSuperProfile() {
  auto observe = [this](const char* name, void (CLSuperProfile::*handler)(const Notification&)) {
    mLibraryObservers.add(name, Value(), [this, handler](const Notification& n) { (this->*handler)(n); });
  };
  observe(CLDownloadInitialized, &CLSuperProfile::onDownloadInitialized);
  for (const char* name : {CLDownloadStart, CLDownloadStop, CLDownloadVerify, CLDownloadFail, CLDownloadPathChanged,
                           CLInstallFail})
    observe(name, &CLSuperProfile::onDownloadSaveProfile);
  observe(CLDownloadKill, &CLSuperProfile::onDownloadKill);
  observe(CLDownloadFinish, &CLSuperProfile::onDownloadFinish);
  observe(CLInstallFinish, &CLSuperProfile::onInstallFinish);
}

// Replies still on their way hold the list as their delegate, so a list never
// goes away while its version request runs; the observers go with the scope.
CLSuperProfile::~CLSuperProfile() = default;

std::shared_ptr<CLDownloadControllerInterface> CLSuperProfile::downloadController() const {
  if (auto connected = mDownloadController.lock()) return connected;
  return CLDownloadControllerInterface::sharedController();
}

std::shared_ptr<CLUIControllerHook> CLSuperProfile::uiController() const {
  if (auto connected = mUIController.lock()) return connected;
  return CLUIControllerHook::sharedController();
}

CLGameRef CLSuperProfile::productDictOf(const Notification& notification) {
  return notification.userInfo.get(CLProductDict).objectAs<CLGame>();
}

Value CLSuperProfile::selfValue() { return Value(weak_from_this().lock()); }

std::vector<CLGameRef>::iterator CLSuperProfile::firstRecordWithProductID(const std::string& productID) {
  return std::find_if(_items.begin(), _items.end(), [&](const CLGameRef& g) { return g->isProductID(productID); });
}

const Value* CLSuperProfile::replyValue(const Dictionary& record, const char* key) {
  const Value* v = record.find(key);
  return v && !v->isNull() ? v : nullptr;
}

// ---- Set-up ----

void CLSuperProfile::awakeFromNib() {
  CLDefaultTableController::awakeFromNib();
  if (checkForBadInstalls()) saveProfile();
}

// ---- Lookups ----

bool CLSuperProfile::containsReadyGameWithProductID(const std::string& productID) const {
  std::lock_guard lock(_itemsLock);
  auto it = std::find_if(_items.begin(), _items.end(), [&](const CLGameRef& g) { return g->isProductID(productID); });
  return it != _items.end() && (*it)->isReady();
}

bool CLSuperProfile::containsGameWithAppPath(const std::string& appPath) const {
  // Records without an application match no path, the empty one included.
  if (appPath.empty()) return false;
  std::lock_guard lock(_itemsLock);
  return std::any_of(_items.begin(), _items.end(), [&](const CLGameRef& g) { return g->appPath() == appPath; });
}

// ---- Notification handlers ----

void CLSuperProfile::onDownloadInitialized(const Notification& notification) {
  CLGameRef game = productDictOf(notification);
  if (!game) return;
  {
    std::lock_guard lock(_itemsLock);
    // The downloads list refuses a product that is already listed, but the
    // record's product ID is the store's answer: a second record for a listed
    // product is left out rather than listed twice.
    const std::string productID = game->productID();
    if (containsGameWithProductID(productID)) {
      CLLog("%@ already lists product %@; the new download's record %@ is not added", className(), productID,
            game->title());
      return;
    }
    _items.insert(_items.begin(), game);
  }
  saveProfile();
  reloadTable();
  platform::NotificationCenter::defaultCenter().post(CLGameOrDemoAdded, selfValue());
}

void CLSuperProfile::onDownloadSaveProfile(const Notification& notification) {
  changeHeldRecord(notification, [](std::vector<CLGameRef>::iterator) {});
}

void CLSuperProfile::onDownloadKill(const Notification& notification) {
  changeHeldRecord(notification, [this](std::vector<CLGameRef>::iterator it) { _items.erase(it); });
}

void CLSuperProfile::onInstallFinish(const Notification& notification) {
  changeHeldRecord(notification, [](std::vector<CLGameRef>::iterator it) {
    const CLGameRef& game = *it;
    const std::string pending = game->updateVersionInt();
    if (pending.empty()) return;
    game->setVersionInt(pending);
    game->setVersionString(game->updateVersionString());
    game->setUpdateVersionInt("");
    game->setUpdateVersionString("");
  });
}

void CLSuperProfile::changeHeldRecord(const Notification& notification,
                                      const std::function<void(std::vector<CLGameRef>::iterator)>& change) {
  CLGameRef game = productDictOf(notification);
  if (!game) return;
  {
    std::lock_guard lock(_itemsLock);
    auto it = std::find(_items.begin(), _items.end(), game);
    if (it == _items.end()) return;
    change(it);
  }
  saveProfile();
  reloadTable();
}

// ---- Version check ----

bool CLSuperProfile::askStoreAboutListedProducts(const char* method, int32_t type) {
  std::string productIDs;
  {
    std::lock_guard lock(_itemsLock);
    for (const CLGameRef& game : _items) {
      const std::string productID = game->productID();
      if (productID.empty()) continue;
      if (!productIDs.empty()) productIDs += ",";
      productIDs += productID;
    }
  }
  if (productIDs.empty()) return false;
  auto delegate = std::dynamic_pointer_cast<CLSuperProfile>(weak_from_this().lock());
  CL_ASSERT(delegate);
  CLXMLRPCParser::parserWithDictionary(Dictionary{{CLServerNameKey, CLXMLRPCServerURL()},
                                                  {CLServerFunctionNameKey, method},
                                                  {CLFunctionParameterNameKey, Array{productIDs}}},
                                       delegate, type);
  return true;
}

bool CLSuperProfile::isDueFromGUI(const std::optional<platform::Date>& lastRequest, double interval) {
  return !lastRequest || platform::timers().now().timeIntervalSince(*lastRequest) > interval;
}

void CLSuperProfile::updateSoftware() {
  if (askStoreAboutListedProducts("vnt_rpc.getProductVersions", kCLMsgTypeProductVersions))
    mLastSoftwareUpdateTime = platform::timers().now();
}

void CLSuperProfile::updateSoftwareFromGUI() {
  if (!viewShowsVersions(uiController()->currentView())) return;
  if (!isDueFromGUI(mLastSoftwareUpdateTime, kSoftwareUpdateFromGUIInterval)) return;
  updateSoftware();
}

bool CLSuperProfile::didUpdateData(const Array& data, int32_t type) {
  if (type == kCLMsgTypeProductVersions)
    versionReply(data);
  else
    CLXMLRPCUndefinedCallbackCode(*this, type);
  return true;
}

void CLSuperProfile::versionReply(const Array& data) {
  mUpdateCount = 0;
  {
    // Install workers read the list while the reply is walked.
    std::lock_guard lock(_itemsLock);
    for (size_t i = 0; i < data.size(); ++i) {
      const Dictionary* record = data[i].dictionary();
      if (!record) continue;
      if (record->get("SelfUpdating").toBool()) continue;
      const Value* productID = replyValue(*record, "ProductID");
      const Value* versionInt = replyValue(*record, "VersionInt");
      const Value* versionString = replyValue(*record, "VersionString");
      if (!productID || !versionInt || !versionString) continue;
      auto it = firstRecordWithProductID(productID->toString());
      if (it == _items.end()) continue;
      const CLGameRef& game = *it;
      // Versions are whole numbers: "12" is newer than "9".
      if (!game->isReady() ||
          platform::stringIntegerValue(game->versionInt()) >= platform::stringIntegerValue(versionInt->toString()))
        continue;
      game->setUpdateVersionInt(versionInt->toString());
      game->setUpdateVersionString(versionString->toString());
      ++mUpdateCount;
    }
  }
  if (mUpdateCount == 0) return;
  saveProfile();
  reloadTable();
  platform::NotificationCenter::defaultCenter().post(CLUpdatesAvailable);
}

// ---- Filled in by their own flows ----

CLGameRef CLSuperProfile::addLocalGame(const std::string&, const std::optional<std::string>&,
                                       const std::optional<std::string>&, bool) {
  return nullptr;
}
