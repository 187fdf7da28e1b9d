#include "core/CLGame.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>

#include "core/CLConfigurationManager.h"
#include "core/CLDownloadListHook.h"
#include "core/CLGameManagerHook.h"
#include "core/NSDateFormatterMorvalen.h"
#include "core/NSStringExtensions.h"
#include "platform/Assert.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/SafePath.h"
#include "platform/Strings.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

using Type = CLGame::PropertyType;
using Server = CLGame::ServerAccess;

// The built-in properties, in declaration order; CLGame::Key indexes this list.
std::vector<CLGame::Property> builtInProperties() {
  auto p = [](const char* name, Type type, Server server = Server::Never) {
    return CLGame::Property{name, type, true, false, server};
  };
  std::vector<CLGame::Property> v = {
      {"dummy", Type::Integer32, false, false, Server::Never},
      {"GUID", Type::String, true, true, Server::Never},
      p("productID", Type::String, Server::Allowed),
      p("title", Type::String, Server::Allowed),
      p("installDir", Type::String, Server::FileNameOnly),
      p("searchBundleID", Type::String),
      p("appType", Type::String, Server::Allowed),
      p("steamID", Type::String, Server::Allowed),
      p("boxshot", Type::String, Server::FileNameOnly),
      p("demoDownloadEstimate", Type::Integer64, Server::Allowed),
      p("fullDownloadEstimate", Type::Integer64, Server::Allowed),
      p("versionInt", Type::String, Server::Allowed),
      p("versionString", Type::String, Server::Allowed),
      p("isSelfUpdating", Type::Flag, Server::Allowed),
      p("isMultipleBinary", Type::Flag, Server::Allowed),
      p("categoryName", Type::String, Server::Allowed),
      p("cpuReq", Type::String, Server::Allowed),
      p("manualURL", Type::String, Server::Allowed),
      p("orderID", Type::String, Server::Allowed),
      p("publisherID", Type::String, Server::Allowed),
      p("regularPrice", Type::String, Server::Allowed),
      p("salePrice", Type::String, Server::Allowed),
      p("isAccountGame", Type::Flag, Server::Allowed),
      p("isPreOrder", Type::Flag, Server::Allowed),
      p("isBackOrder", Type::Flag, Server::Allowed),
      p("isInstallReady", Type::Flag, Server::Allowed),
      p("status", Type::String),
      p("statusDescription", Type::String),
      p("appPath", Type::String),
      p("folderPath", Type::String),
      p("downloadPath", Type::String),
      p("bundleID", Type::String),
      p("md5Checksum", Type::String),
      p("mountPoint", Type::String),
      p("isLocalGame", Type::Flag),
      p("localGameIcon", Type::String),
      p("localCloudLinkedProductID", Type::String),
      p("multipleBinaryArray", Type::Array),
      p("updateVersionInt", Type::String),
      p("updateVersionString", Type::String),
      p("isPurchasedDemo", Type::Flag),
      p("lastPlayed", Type::Date),
      p("metaIndex", Type::Number),
      // The manager's per-tag positions; the tags are its keys.
      {"categoryTags", Type::Dictionary, true, true, Server::Never},
  };
  CL_ASSERT(v.size() == CLGame::kBuiltInPropertyCount);
  return v;
}

struct PropertyRegistry {
  std::mutex mutex;
  std::vector<CLGame::Property> list = builtInProperties();
};

PropertyRegistry& registry() {
  static PropertyRegistry r;
  return r;
}

// One lock per status text, shared by every record in that status, so a status
// change is checked and made as one step against other changes from the same
// status. Records without status share the lock of the empty text.
std::recursive_mutex& statusLock(const std::string& status) {
  static std::mutex mapMutex;
  static std::map<std::string, std::unique_ptr<std::recursive_mutex>> locks;
  std::lock_guard guard(mapMutex);
  auto& slot = locks[status];
  if (!slot) slot = std::make_unique<std::recursive_mutex>();
  return *slot;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string pathExtension(const std::string& path) {
  std::string last = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  auto dot = last.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return "";
  return last.substr(dot + 1);
}

std::string lastPathComponentWithoutExtension(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto slash = path.find_last_of('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  auto dot = last.find_last_of('.');
  if (dot != std::string::npos && dot != 0) last.resize(dot);
  return last;
}

bool isSafeFileName(const std::string& name) { return platform::isSafeFileNameComponent(name); }

const platform::Date& referenceDate2000() {
  // 2000-01-01 00:00:00 +0000, shared by both date comparators.
  static const platform::Date d{946684800.0};
  return d;
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

// ---- Property table ----

std::vector<CLGame::Property> CLGame::properties() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.list;
}

std::string CLGame::propertyName(size_t index) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return index < r.list.size() ? r.list[index].name : std::string();
}

std::vector<std::string> CLGame::allPropertyKeys() {
  std::vector<std::string> keys;
  for (const auto& p : properties()) keys.push_back(p.name);
  return keys;
}

std::optional<size_t> CLGame::propertyIndex(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (size_t i = 0; i < r.list.size(); ++i)
    if (r.list[i].name == name) return i;
  return std::nullopt;
}

std::optional<CLGame::Property> CLGame::property(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& p : r.list)
    if (p.name == name) return p;
  return std::nullopt;
}

size_t CLGame::registerProperty(Property p) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (size_t i = 0; i < r.list.size(); ++i)
    if (r.list[i].name == p.name) return i;
  r.list.push_back(std::move(p));
  return r.list.size() - 1;
}

std::optional<Value> CLGame::coerce(PropertyType type, const Value& v) {
  if (v.isNull()) return Value();
  switch (type) {
    case Type::String:
      if (v.isString()) return v.string()->empty() ? Value() : v;
      if (v.isBool()) return Value(v.toBool() ? "1" : "0");
      if (v.isNumber()) return Value(v.toString());
      return std::nullopt;
    case Type::Flag:
      if (v.isNumber() || v.isString()) return Value(v.toBool());
      return std::nullopt;
    case Type::Integer32:
      if (v.isNumber() || v.isString()) return Value(static_cast<int64_t>(static_cast<int32_t>(v.toInt())));
      return std::nullopt;
    case Type::Integer64:
    case Type::Number:
      if (v.isNumber() || v.isString()) return Value(v.toInt());
      return std::nullopt;
    case Type::Double:
      if (v.isNumber() || v.isString()) return Value(v.toDouble());
      return std::nullopt;
    case Type::Date:
      if (v.isDate()) return v;
      return std::nullopt;
    case Type::Array:
      if (v.isArray()) return v;
      return std::nullopt;
    case Type::Dictionary:
      if (v.isDictionary()) return v;
      return std::nullopt;
  }
  return std::nullopt;
}

// ---- Life ----

CLGame::CLGame() {
  gchar* uuid = g_uuid_string_random();
  std::string guid = uuid;
  g_free(uuid);
  for (auto& c : guid) c = static_cast<char>(g_ascii_toupper(c));
  values_.resize(kBuiltInPropertyCount);
  values_[kGUID] = Value(guid);
}

CLGame::~CLGame() = default;

std::shared_ptr<CLGame> CLGame::initAsLocalWithAppPath(const std::string& appPath, const std::string& title,
                                                      const std::string& category) {
  if (appPath.empty()) platform::assertionFailed("[aAppPath length]", __func__, __FILE__, __LINE__);
  auto game = std::make_shared<CLGame>();
  game->setAppPath(appPath);
  game->setTitle(title.empty() ? lastPathComponentWithoutExtension(appPath) : title);
  game->setCategoryName(category.empty() ? CLLocalizedString("General") : category);
  game->setIsLocalGame(true);
  game->setBundleID(platform::Bundle(appPath).bundleIdentifier());
  game->addTag("all");
  game->addTag("local");
  return game;
}

std::shared_ptr<CLGame> CLGame::initWithProductID(const std::string& productID, const std::string& title, bool isDemo,
                                                 const std::string& appType, const std::string& boxshot,
                                                 const std::string& cpuReq) {
  auto game = std::make_shared<CLGame>();
  game->setProductID(productID);
  game->setTitle(title);
  game->setAppType(appType);
  game->setBoxshot(boxshot);
  game->setCpuReq(cpuReq);
  game->addTag("all");
  game->addTag(isDemo ? "demo" : "purchase");
  return game;
}

std::shared_ptr<CLGame> CLGame::initWithResponseHeadersDictionary(const Dictionary& headers) {
  // A record's text ends up in a list file, which holds UTF-8 text only: a
  // header that is not UTF-8 text is not taken.
  auto header = [&headers](const char* name) {
    std::string value = headers.get(name).toString();
    if (platform::isPropertyListText(value)) return value;
    CLLog("Header %@ is not UTF-8 text and was not taken", name);
    return std::string();
  };
  auto game = std::make_shared<CLGame>();
  game->setProductID(header("X-VNTCLIENT-PID"));
  // A title that is not strict Base64 of UTF-8 text is not taken.
  NSStringExtensions::Base64TextError titleError = NSStringExtensions::Base64TextError::NotBase64;
  auto title = NSStringExtensions::stringWithBase64String(header("X-VNTCLIENT-TITLE64"), &titleError);
  if (title ? !platform::isPropertyListText(*title) : titleError == NSStringExtensions::Base64TextError::NotUTF8) {
    CLLog("Header %@ is not UTF-8 text and was not taken", "X-VNTCLIENT-TITLE64");
    title.reset();
  }
  if (title && !title->empty()) game->setTitle(*title);
  game->addTag("all");
  game->addTag(header("X-VNTCLIENT-TYPE") == "demo" ? "demo" : "purchase");
  game->setAppType(header("X-VNTCLIENT-APPTYPE"));
  std::string boxshot = header("X-VNTCLIENT-BOXSHOT");
  if (isSafeFileName(boxshot)) game->setBoxshot(boxshot);
  game->setCpuReq(header("X-VNTCLIENT-CPUREQ"));
  return game;
}

Dictionary CLGame::gameAsDictionary() const {
  Dictionary d;
  auto props = properties();
  for (size_t i = 0; i < props.size(); ++i) {
    Value v = valueAt(i);
    const auto t = props[i].type;
    if (v.isNull()) {
      if (t == Type::Flag) v = Value(false);
      else if (t == Type::Integer32 || t == Type::Integer64) v = Value(int64_t{0});
      else if (t == Type::Double) v = Value(0.0);
    }
    d.set(props[i].name, v);
  }
  return d;
}

std::shared_ptr<CLGame> CLGame::copy() const {
  Dictionary d = gameAsDictionary();
  auto game = std::make_shared<CLGame>();
  for (const auto& [key, value] : d) {
    if (key == "status") {
      // The copy is fresh, so its status is still none and any stored status is
      // accepted by the checked setter.
      if (value.isString()) game->setStatusFromStoredValue(*value.string());
      continue;
    }
    game->setValueForKey(key, value);
  }
  return game;
}

std::string CLGame::description() const {
  return platform::format("<CLGame %@ \"%@\" %@>", productID(), title(), status());
}

// ---- Key access ----

Value CLGame::valueAt(size_t index) const {
  std::lock_guard lock(mutex_);
  return index < values_.size() ? values_[index] : Value();
}

std::string CLGame::stringAt(size_t index) const {
  std::lock_guard lock(mutex_);
  if (index < values_.size())
    if (const std::string* s = values_[index].string()) return *s;
  return "";
}

int64_t CLGame::integerAt(size_t index) const {
  std::lock_guard lock(mutex_);
  return index < values_.size() ? values_[index].toInt() : 0;
}

bool CLGame::flagAt(size_t index) const {
  std::lock_guard lock(mutex_);
  return index < values_.size() && values_[index].toBool();
}

void CLGame::setAt(size_t index, Value value) {
  Value old;
  {
    std::lock_guard lock(mutex_);
    if (index >= values_.size()) values_.resize(index + 1);
    old = std::move(values_[index]);
    values_[index] = value;
  }
  notifyChange(propertyName(index), old, value);
}

std::optional<Value> CLGame::valueForKey(std::string_view key) const {
  auto index = propertyIndex(key);
  if (!index) return std::nullopt;
  return valueAt(*index);
}

bool CLGame::setValueForKey(std::string_view key, const Value& value) {
  auto index = propertyIndex(key);
  if (!index) return false;
  auto prop = property(key);
  auto coerced = coerce(prop->type, value);
  if (!coerced) return false;
  if (*index == kStatus) return setStatusFromStoredValue(coerced->toString());
  setAt(*index, std::move(*coerced));
  return true;
}

platform::Array CLGame::multipleBinaryArray() const {
  Value v = valueAt(kMultipleBinaryArray);
  return v.isArray() ? *v.array() : Array();
}

std::optional<platform::Date> CLGame::lastPlayed() const {
  Value v = valueAt(kLastPlayed);
  if (const platform::Date* d = v.date()) return *d;
  return std::nullopt;
}

void CLGame::setLastPlayed(std::optional<platform::Date> v) { setAt(kLastPlayed, v ? Value(*v) : Value()); }

std::optional<int64_t> CLGame::metaIndex() const {
  Value v = valueAt(kMetaIndex);
  if (v.isNull()) return std::nullopt;
  return v.toInt();
}

void CLGame::setMetaIndex(std::optional<int64_t> v) { setAt(kMetaIndex, v ? Value(*v) : Value()); }

// ---- Change notices ----

uint64_t CLGame::addObserver(std::string key, ChangeHandler handler) {
  std::lock_guard lock(observerMutex_);
  uint64_t token = nextToken_++;
  observers_.push_back({token, std::move(key), std::make_shared<ChangeHandler>(std::move(handler))});
  return token;
}

void CLGame::removeObserver(uint64_t token) {
  std::lock_guard lock(observerMutex_);
  std::erase_if(observers_, [&](const ObserverEntry& e) { return e.token == token; });
}

void CLGame::notifyChange(const std::string& key, const Value& oldValue, const Value& newValue) {
  std::vector<std::shared_ptr<ChangeHandler>> handlers;
  {
    std::lock_guard lock(observerMutex_);
    for (const auto& e : observers_)
      if (e.key == key || e.key == "dummy" || e.key.empty()) handlers.push_back(e.handler);
  }
  for (const auto& h : handlers) (*h)(*this, key, oldValue, newValue);
  // A record that the game manager holds would be stored on its own here; the
  // store is empty for now (encryptAndArchive).
  if (CLGameManagerHook::managerContainsGame(*this)) encryptAndArchive();
}

// ---- Status ----

std::optional<std::string> CLGame::statusRuleViolation(std::string_view current, std::string_view newStatus) {
  if (newStatus.empty()) return std::nullopt;
  if (!startsWith(newStatus, "CLStatus")) return "[newStatus hasPrefix:@\"CLStatus\"]";
  if ((newStatus == CLStatusDownloadInitialized || newStatus == CLStatusDownloadDestroy) && !current.empty())
    return "status == nil";
  if (newStatus != CLStatusPrimordial && current == newStatus) return "[status isEqualToString:newStatus] == NO";
  return std::nullopt;
}

void CLGame::setStatus(std::string_view newStatus) { applyStatus(newStatus, true); }

bool CLGame::setStatusFromStoredValue(std::string_view newStatus) { return applyStatus(newStatus, false); }

bool CLGame::applyStatus(std::string_view newStatus, bool fromCaller) {
  std::string old;
  for (;;) {
    old = status();
    std::lock_guard lock(statusLock(old));
    // Another thread may have changed the status while this one waited for the
    // lock of the old value; start again with the new one.
    if (status() != old) continue;
    // The same value again changes nothing (none twice, Primordial twice).
    if (old == newStatus && (newStatus.empty() || newStatus == CLStatusPrimordial)) return true;
    if (auto violation = statusRuleViolation(old, newStatus)) {
      if (fromCaller) platform::assertionFailed(violation->c_str(), "setStatus", __FILE__, __LINE__);
      CLLog("CLGame refused status %@ over %@ for %@: %@", std::string(newStatus), old, productID(), *violation);
      return false;
    }
    std::lock_guard values(mutex_);
    values_[kStatus] = stringValue(std::string(newStatus));
    break;
  }
  notifyChange("status", stringValue(old), stringValue(std::string(newStatus)));
  return true;
}

void CLGame::removeStatus() {
  for (;;) {
    std::string old = status();
    std::lock_guard lock(statusLock(old));
    if (status() != old) continue;
    std::lock_guard values(mutex_);
    values_[kStatus] = Value();
    return;
  }
}

// ---- Status rows ----

namespace {

enum Row {
  kRowQueued, kRowDownloading, kRowPaused, kRowValidating, kRowFailedNotListed, kRowFailedListed,
  kRowFinishInstall, kRowLaunchInstaller, kRowInstalling, kRowInstallFailed, kRowMissing, kRowUpdate,
  kRowReadyLocal, kRowReadyLinked, kRowDemoReady, kRowReady, kRowPreOrdered, kRowReadyForInstall, kRowOnHold,
  kRowSteam, kRowOrigin, kRowPurchased, kRowUnknown, kRowDownloads, kRowCount
};

struct RowSpec {
  const char* description;
  const char* label;
  const char* image;
  unsigned menuCode;
  const char* selector;   // nullptr: absent
  const char* selector2;  // nullptr: absent
};

// Built in this order; the queued row first.
const RowSpec kRowSpecs[kRowCount] = {
    {"Queued", "Queued", "tbl_status_clock", 0, "onActionSwitchToDownloads:", "whatsThisForGame:"},
    {"Downloading", "Pause", "tbl_status_pause", 0, "onActionSwitchToDownloads:", "pauseDownloadForGame:"},
    {"Paused", "Resume", "tbl_status_arrow_down", 0, "onActionSwitchToDownloads:", "resumeDownloadForGame:"},
    {"Validating File", "Validating", "tbl_status_arrow_down", 0, "onActionSwitchToDownloads:", "whatsThisForGame:"},
    {"Download Failed", "Download Failed", "tbl_status_red_alert", 0, "onActionDownloadFailed:", "retryDownloadForGame:"},
    {"Download Failed", "Retry", "tbl_status_red_alert", 0, "onActionDownloadFailed:", "retryDownloadForGame:"},
    {"Finish Install", "Finish Install", "tbl_status_arrow_down", 0, "onActionInstallFromDMG:", "finishInstallForGame:"},
    {"Launch Installer", "Launch Installer", "tbl_status_arrow_down", 0, "onActionPlay:", "playGame:"},
    {"Installing", "Installing", "tbl_status_arrow_down", 0, "", "whatsThisForGame:"},
    {"Install Failed", "Install Failed", "tbl_status_red_alert", 0, "onActionInstallFailed:", "whatsThisForGame:"},
    {"Missing", "Missing", "tbl_status_red_unknown", 0, "onActionMissing:", "findMissingGame:"},
    {"Update Available", "Update", "tbl_status_circle_arrows", 0, "onActionUpdate:", "updateGame:"},
    {"Ready", "Play", "tbl_status_checkmark_local", 0, "onActionPlay:", "playGame:"},
    {"Ready", "Play", "tbl_status_checkmark_links", 0, "onActionPlay:", "playGame:"},
    {"Demo Ready", "Buy Now", "tbl_status_greenbuy", 1, "onActionBuy:", "buyGame:"},
    {"Ready", "Play", "tbl_status_checkmark", 0, "onActionPlay:", "playGame:"},
    {"Pre-Ordered", "Pre-Ordered", "tbl_status_cloud", 0, "onActionWhatsThis:", "whatsThisForGame:"},
    {"Ready For Install", "Install", "tbl_status_cloud_arrow", 0, "onActionInstall:", "installGame:"},
    {"On Hold", "On Hold", "tbl_status_cloud", 0, "onActionWhatsThis:", "whatsThisForGame:"},
    // Steam and Origin games are started through their client by the play
    // action, which tells them by their kind letters.
    {"Play on Steam", "Play on Steam", "tbl_status_steam", 0, "onActionPlay:", "playGame:"},
    {"Play on Origin", "Play on Origin", "tbl_status_origin", 0, "onActionPlay:", "playGame:"},
    {"Purchased", "Apply Purchase", "tbl_status_circle_arrows", 0, "onActionInstallPurchasedDemo:",
     "applyPurchaseForGame:"},
    {"Unknown", "Unknown", "tbl_status_red_unknown", 0, nullptr, nullptr},
    {"Downloading", "Downloads", "tbl_status_arrow_down", 2, nullptr, nullptr},
};

struct StatusRows {
  // Set once the rows are built; workers read the rows after that without a lock.
  std::atomic<bool> loaded{false};
  std::vector<std::string> menuImages;  // the five menu images, kept from the first row built
  Dictionary rows[kRowCount];
};

StatusRows& statusRows() {
  static StatusRows r;
  return r;
}

const Dictionary& namedRow(Row row, const char* assertion) {
  StatusRows& r = statusRows();
  if (!r.loaded) platform::assertionFailed(assertion, __func__, __FILE__, __LINE__);
  return r.rows[row];
}

}  // namespace

Dictionary CLGame::buildStatusDict(const std::string& description, const std::string& label,
                                   const std::string& buttonImageBase, unsigned menuCode,
                                   const std::optional<std::string>& selector,
                                   const std::optional<std::string>& selector2) {
  StatusRows& r = statusRows();
  if (r.menuImages.empty())
    r.menuImages = {"tbl_status_menu_buy_0", "tbl_status_menu_buy_1", "tbl_status_menu_normal_0",
                    "tbl_status_menu_normal_1", "tbl_status_menu_normal_2"};
  std::vector<std::string> names = {buttonImageBase + "_0", buttonImageBase + "_1"};
  if (menuCode == 1) {
    names.push_back(r.menuImages[0]);
    names.push_back(r.menuImages[1]);
  } else if (menuCode == 2) {
    names.push_back(r.menuImages[4]);
    names.push_back(r.menuImages[4]);
  } else {
    names.push_back(r.menuImages[2]);
    names.push_back(r.menuImages[3]);
  }
  // Images are named by resource name; the cells load them. Every one must be
  // among the bundle's resources, or the package is broken.
  Array imageArr;
  const platform::Bundle& bundle = platform::Bundle::mainBundle();
  for (const auto& n : names)
    if (!bundle.pathForImageResource(n).empty()) imageArr.push_back(Value(n));
  if (imageArr.size() != 4) {
    CLLog("Status row %@ misses images among %@", description, bundle.resourcePath());
    platform::assertionFailed("[imageArr count] == 4", __func__, __FILE__, __LINE__);
  }
  Dictionary row;
  row.set(std::string(CLStatusDescription), Value(CLLocalizedString(description)));
  row.set(std::string(CLStatusLabel), Value(CLLocalizedString(label, "MyGames")));
  row.set(std::string(CLStatusImages), Value(std::move(imageArr)));
  if (selector) row.set(std::string(CLStatusSelector), Value(*selector));
  if (selector2) row.set(std::string(CLStatusSelector2), Value(*selector2));
  return row;
}

void CLGame::loadStatusImages() {
  CL_ASSERT_MAIN_THREAD();
  StatusRows& r = statusRows();
  if (r.loaded) return;
  for (int i = 0; i < kRowCount; ++i) {
    const RowSpec& s = kRowSpecs[i];
    r.rows[i] = buildStatusDict(s.description, s.label, s.image, s.menuCode,
                                s.selector ? std::optional<std::string>(s.selector) : std::nullopt,
                                s.selector2 ? std::optional<std::string>(s.selector2) : std::nullopt);
  }
  r.loaded = true;
}

const Dictionary& CLGame::gameReadyStatusDict() { return namedRow(kRowReady, "sStatusGameReadyDict"); }
const Dictionary& CLGame::unknownStatusDict() { return namedRow(kRowUnknown, "sStatusUnknownDict"); }
const Dictionary& CLGame::downloadingStatusDict() { return namedRow(kRowDownloads, "sStatusDownloadingDict"); }

const Dictionary& CLGame::statusDict() {
  Row row = kRowUnknown;
  bool askDownloadList = false;
  bool logUnknown = false;
  for (;;) {
    std::string s = status();
    std::lock_guard lock(statusLock(s));
    if (status() != s) continue;
    if (s == CLStatusDownloadInitialized || s == CLStatusDownloadHandshake) row = kRowQueued;
    else if (s == CLStatusDownloadStart) row = kRowDownloading;
    else if (s == CLStatusDownloadStop) row = kRowPaused;
    else if (s == CLStatusDownloadVerify) row = kRowValidating;
    else if (s == CLStatusDownloadFail) askDownloadList = true;
    else if (s == CLStatusDownloadFinish && !isSelfInstaller()) row = kRowFinishInstall;
    else if (isSelfInstallerReadyForInstall() || isSelfInstallerReadyForFind()) row = kRowLaunchInstaller;
    else if (isInstalling()) row = kRowInstalling;
    else if (s == CLStatusInstallFail) row = kRowInstallFailed;
    else if (s == CLStatusMissing) row = kRowMissing;
    else if (!updateVersionInt().empty()) row = kRowUpdate;
    else if (isLocalGame()) row = localCloudLinkedProductID().empty() ? kRowReadyLocal : kRowReadyLinked;
    else if (s == CLStatusDemoReady) {
      if (isPurchasedDemo()) row = isInstallReady() ? kRowPurchased : kRowOnHold;
      else row = kRowDemoReady;
    } else if (s == CLStatusGameReady) row = kRowReady;
    else if (isBackOrder()) row = kRowOnHold;
    else if (isAccountGame()) {
      if (isPreOrder()) row = kRowPreOrdered;
      else if (isNoDownloadAppType()) {
        const std::string type = appType();
        // A product without a download that is neither a Steam nor an Origin
        // game ("H") has nothing to offer; it shows as unknown without a log line.
        row = type == "S" ? kRowSteam : (type == "O" ? kRowOrigin : kRowUnknown);
      } else row = kRowReadyForInstall;
    } else {
      logUnknown = true;
    }
    break;
  }
  // The downloads list is asked outside the status lock: its own lock must never
  // be taken while a status lock is held.
  if (askDownloadList)
    row = CLDownloadListHook::listContainsProductID(productID()) ? kRowFailedListed : kRowFailedNotListed;
  if (logUnknown) CLLog("CLGame stutus is unknown. title = %@ PID = %@", title(), productID());
  const Dictionary& retVal = namedRow(row, "retVal");
  setStatusDescription(retVal.get(CLStatusDescription).toString());
  return retVal;
}

// ---- Predicates ----

bool CLGame::isInstalling() const {
  std::string s = status();
  return s == CLStatusInstallBegin || s == CLStatusInstallFinish;
}

bool CLGame::isReady() const {
  std::string s = status();
  return s == CLStatusDemoReady || s == CLStatusGameReady;
}

bool CLGame::isProductID(std::string_view productID) const {
  std::string mine = this->productID();
  return !mine.empty() && mine == productID;
}

bool CLGame::isSelfInstaller() const {
  std::string t = appType();
  return t == "I" || t == "J";
}

bool CLGame::isSelfInstalledGame() const {
  std::string t = appType();
  return t == "II" || t == "JJ";
}

bool CLGame::isNoDownloadAppType() const {
  std::string t = appType();
  return t == "H" || t == "O" || t == "S";
}

bool CLGame::hasManual() const {
  std::string ext = pathExtension(manualURL());
  return ext == "pdf" || ext == "htm" || ext == "html";
}

bool CLGame::hasRemovableDownload() const {
  if (!isReady()) return false;
  std::string path = downloadPath();
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

// ---- Other operations ----

void CLGame::changeSelfInstallerAppType() {
  std::string t = appType();
  if (t == "I") setAppType("II");
  else if (t == "J") setAppType("JJ");
}

std::string CLGame::price() const {
  std::string sale = salePrice();
  return !sale.empty() && sale != "0" ? sale : regularPrice();
}

std::string CLGame::lastPlayedAsString() const {
  auto d = lastPlayed();
  return d ? NSDateFormatterMorvalen::sharedLastPlayedDateFormatter().stringFromDate(*d) : "";
}

std::string CLGame::iconImagePath(const std::string& imageFolder) const {
  std::string name = isLocalGame() ? localGameIcon() : boxshot();
  if (isSafeFileName(name) && !imageFolder.empty()) {
    std::string path = imageFolder + "/" + name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
      // A file that cannot be read is as good as missing.
      if (FILE* f = fopen(path.c_str(), "rb")) {
        fclose(f);
        return path;
      }
    }
  }
  return platform::Bundle::mainBundle().pathForImageResource("VNT");
}

std::string CLGame::iconImagePath() const {
  return iconImagePath(CLConfigurationManager::defaultManager()->imageCacheDirectory().value_or(""));
}

// ---- Tags ----

void CLGame::addTag(const std::string& tag) {
  Value v = valueAt(kCategoryTags);
  Dictionary d = v.isDictionary() ? *v.dictionary() : Dictionary();
  if (d.contains(tag)) return;
  d.set(tag, Value(int64_t{-1}));
  setAt(kCategoryTags, Value(std::move(d)));
}

void CLGame::removeTag(const std::string& tag) {
  Value v = valueAt(kCategoryTags);
  if (!v.isDictionary() || !v.dictionary()->contains(tag)) return;
  Dictionary d = *v.dictionary();
  d.remove(tag);
  setAt(kCategoryTags, Value(std::move(d)));
}

bool CLGame::isTaggedWith(std::string_view tag) const {
  Value v = valueAt(kCategoryTags);
  return v.isDictionary() && v.dictionary()->contains(tag);
}

// ---- Comparators ----

int CLGame::caseInsensitiveCompare(const std::string& a, const std::string& b) {
  gchar* fa = g_utf8_casefold(a.c_str(), static_cast<gssize>(a.size()));
  gchar* fb = g_utf8_casefold(b.c_str(), static_cast<gssize>(b.size()));
  int r = sign(std::strcmp(fa, fb));
  g_free(fa);
  g_free(fb);
  return r;
}

int CLGame::metaIndexComparator(const CLGame& other) const {
  auto a = metaIndex();
  auto b = other.metaIndex();
  // A record without a position compares as the same as any other.
  if (!a || !b) return 0;
  return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

int CLGame::titleComparator(const CLGame& other) const { return caseInsensitiveCompare(title(), other.title()); }

int CLGame::categoryComparator(const CLGame& other) const {
  return caseInsensitiveCompare(categoryName(), other.categoryName());
}

int CLGame::lastPlayedComparator(const CLGame& other) const {
  platform::Date a = lastPlayed().value_or(referenceDate2000());
  platform::Date b = other.lastPlayed().value_or(referenceDate2000());
  return a < b ? -1 : (a > b ? 1 : 0);
}

int CLGame::statusComparator(const CLGame& other) const {
  return sign(statusDescription().compare(other.statusDescription()));
}
