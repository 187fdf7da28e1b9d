// Taking over the games and demos of the maker's older store product. Its
// saved list (an array of dictionaries) names every game it installed; those
// still installed and still on the disk are asked about at the store in one
// request, whose reply becomes ready records of this list pointing at the
// older product's installation. The records keep pointing into the older
// product's folders, outside the client's own, so removing such a game later
// leaves those files where they are.
//
// The older file is input from the disk like any other: a file that is not
// there or does not read asks nothing, and entries or values of the wrong kind
// are skipped with a log line. Main thread only.
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/CLGame.h"
#include "library/CLInstallUtilities.h"
#include "library/CLSuperProfile.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// Keys of the older product's saved list.
constexpr const char* kOlderStatusKey = "CLGameStatus";
constexpr const char* kOlderAppPathKey = "CLAppPathkey";
constexpr const char* kOlderAppFolderKey = "CLAppFolderkey";
constexpr const char* kOlderMultipleFlagKey = "MultipleBinaryFlag";
constexpr const char* kOlderMultipleArrayKey = "kMultipleBinaryArray";
constexpr const char* kOlderBinaryAppPathKey = "kBinaryAppPath";
constexpr const char* kOlderProductIDKey = "ProductID";
constexpr const char* kOlderAddedToMyGamesKey = "AddedToMyGames";
constexpr const char* kOlderDraggedGameKey = "DraggedGame";
constexpr const char* kOlderTitleKey = "Title";
constexpr const char* kOlderCategoryKey = "categoryName";
constexpr const char* kOlderDownloadPathKey = "CLAppDownloadPathkey";
constexpr const char* kOlderDemoDownloadPathKey = "JPDemoGamePath";
constexpr const char* kOlderInstallerTypeKey = "DDLAppType";

constexpr const char* kOlderInstalled = "CLStatusInstalled";
constexpr const char* kOlderMultiple = "MULTIPLE";

// The request's userInfo key for the older entries asked about, in file order.
constexpr const char* kTMBProductDictArrayKey = "CLTMBProductDictArray";

bool existsOnDisk(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// One entry of the older list, read with the types the older product wrote.
// A value of another type counts as absent and is logged.
class OlderEntry {
 public:
  OlderEntry(const Dictionary& entry, std::string where) : entry_(entry), where_(std::move(where)) {}

  std::optional<std::string> text(const char* key) const {
    const Value* v = present(key);
    if (!v) return std::nullopt;
    if (const std::string* s = v->string()) return *s;
    wrongType(key, "a text");
    return std::nullopt;
  }
  bool flag(const char* key) const {
    const Value* v = present(key);
    if (!v) return false;
    if (v->isBool()) return v->toBool();
    wrongType(key, "a boolean");
    return false;
  }
  const Array* array(const char* key) const {
    const Value* v = present(key);
    if (!v) return nullptr;
    if (const Array* a = v->array()) return a;
    wrongType(key, "an array");
    return nullptr;
  }

  // The application the entry stands for: for a game with several
  // applications the first of them, else its application path.
  std::optional<std::string> applicationToTest() const {
    if (text(kOlderAppPathKey) == kOlderMultiple && flag(kOlderMultipleFlagKey)) {
      const Array* apps = array(kOlderMultipleArrayKey);
      if (apps && !apps->empty()) {
        const Dictionary* first = (*apps)[0].dictionary();
        if (!first) {
          CLLog("%@: the first application of %@ is not a dictionary", where_, std::string(kOlderMultipleArrayKey));
          return std::nullopt;
        }
        return OlderEntry(*first, where_ + " (first application)").text(kOlderBinaryAppPathKey);
      }
    }
    return text(kOlderAppPathKey);
  }

 private:
  const Value* present(const char* key) const {
    const Value* v = entry_.find(key);
    return v && !v->isNull() ? v : nullptr;
  }
  void wrongType(const char* key, const char* wanted) const {
    CLLog("%@: %@ is not %s; it is taken as absent", where_, std::string(key), wanted);
  }

  const Dictionary& entry_;
  std::string where_;
};

std::string entryPlace(const std::string& list, size_t index) {
  return list + " entry " + std::to_string(index);
}

// The older list's entries; nothing, with a log line, when the file is not
// there, does not read as a property list or holds no array.
std::optional<Array> readOlderList(const std::string& path, const std::string& className) {
  if (!existsOnDisk(path)) {
    CLLog("%@: there is no older list at %@; nothing is migrated from it", className, path);
    return std::nullopt;
  }
  std::string error;
  std::optional<Value> root = platform::readPropertyListFile(path, &error);
  if (!root) {
    CLLog("%@: the older list %@ cannot be read (%@); nothing is migrated from it", className, path, error);
    return std::nullopt;
  }
  if (const Array* entries = root->array()) return *entries;
  CLLog("%@: the older list %@ does not hold a list of games; nothing is migrated from it", className, path);
  return std::nullopt;
}

}  // namespace

bool CLSuperProfile::migrateTMB(const std::string& path,
                                const std::shared_ptr<CLSuperProfileInterface>& alternateController) {
  std::optional<Array> entries = readOlderList(path, className());
  if (!entries) return false;

  // The products asked about, as a set: "12" is asked even after "112".
  std::set<std::string> asked;
  std::string productIDs;
  Array askedEntries;
  for (size_t i = 0; i < entries->size(); ++i) {
    const std::string where = className() + ": " + entryPlace(path, i);
    const Dictionary* dict = (*entries)[i].dictionary();
    if (!dict) {
      CLLog("%@ is not a dictionary; it is skipped", where);
      continue;
    }
    const OlderEntry entry(*dict, where);
    if (entry.text(kOlderStatusKey) != kOlderInstalled) continue;
    const std::optional<std::string> folder = entry.text(kOlderAppFolderKey);
    if (!folder || folder->empty() || !existsOnDisk(*folder)) continue;
    const std::optional<std::string> app = entry.applicationToTest();
    if (!app || app->empty() || !CLInstallUtilities::isApplicationAtPath(*app)) continue;

    const std::string productID = entry.text(kOlderProductIDKey).value_or("");
    if (!productID.empty() && !containsGameWithProductID(productID) &&
        !(alternateController && alternateController->containsGameWithProductID(productID))) {
      if (asked.insert(productID).second) {
        if (!productIDs.empty()) productIDs += ",";
        productIDs += productID;
        askedEntries.push_back(*dict);
      }
      continue;
    }
    // A game the user added by hand to the older product: only the hand-added
    // list takes it.
    if (entry.text(kOlderAddedToMyGamesKey) == "" && entry.text(kOlderDraggedGameKey) == "YES")
      addLocalGame(entry.text(kOlderAppPathKey).value_or(""), entry.text(kOlderTitleKey),
                   entry.text(kOlderCategoryKey), false);
  }

  const Value userInfo(Dictionary{{kTMBProductDictArrayKey, askedEntries}, {kCLMigrationControllerKey, className()}});
  return CLXMLRPCParser::parserWithDictionary(Dictionary{{CLServerNameKey, CLXMLRPCServerURL()},
                                                         {CLServerFunctionNameKey, "vnt_rpc.getMultiProductDetails"},
                                                         {CLFunctionParameterNameKey, Array{productIDs}}},
                                              uiController(), kCLMsgTypeMultiProductDetails, userInfo) != nullptr;
}

bool CLSuperProfile::didUpdateData(const Array& data, int32_t type, const Value& userInfo) {
  if (type != kCLMsgTypeMultiProductDetails) {
    CLXMLRPCUndefinedCallbackCode(*this, type);
    return true;
  }
  const Dictionary* info = userInfo.dictionary();
  const Array* olderEntries = info ? info->get(kTMBProductDictArrayKey).array() : nullptr;
  const bool demos = isDemosList();

  for (size_t i = 0; i < data.size(); ++i) {
    const Dictionary* reply = data[i].dictionary();
    if (!reply || !olderEntries) continue;
    Dictionary record = *reply;
    CLGameRef game = CLGame::initWithXMLRPCDictionary(record);
    const std::string productID = game->productID();
    if (productID.empty()) continue;
    for (size_t j = 0; j < olderEntries->size(); ++j) {
      const Dictionary* dict = (*olderEntries)[j].dictionary();
      if (!dict) continue;
      const OlderEntry entry(*dict, className() + ": migrated entry " + std::to_string(j));
      if (entry.text(kOlderProductIDKey) != productID) continue;
      // The product may have come into the list while the store answered, or
      // the store may answer for it twice: one record per product.
      if (containsGameWithProductID(productID)) {
        CLLog("%@ already lists product %@; the older product's copy of %@ is not added", className(), productID,
              game->title());
        break;
      }

      const std::string appPath = entry.text(kOlderAppPathKey).value_or("");
      const std::optional<std::string> folder = entry.text(kOlderAppFolderKey);
      if (appPath == kOlderMultiple && entry.array(kOlderMultipleArrayKey) && folder) {
        game->setMultipleBinaryArray(CLInstallUtilities::locateMultipleBinariesInFolder(*folder, storeAppTest()));
      } else {
        game->setAppPath(appPath);
        game->setBundleID(platform::Bundle::bundleIdentifierOfBundle(appPath).value_or(""));
      }
      game->setFolderPath(folder.value_or(""));
      game->setDownloadPath(entry.text(demos ? kOlderDemoDownloadPathKey : kOlderDownloadPathKey).value_or(""));
      game->setStatus(demos ? CLStatusDemoReady : CLStatusGameReady);
      ++mBadgeReadyCount;
      if (game->isSelfInstaller() && entry.text(kOlderInstallerTypeKey) == "D") game->changeSelfInstallerAppType();

      std::lock_guard lock(_itemsLock);
      _items.push_back(game);
      std::stable_sort(_items.begin(), _items.end(),
                       [](const CLGameRef& a, const CLGameRef& b) { return a->titleComparator(*b) < 0; });
    }
  }
  saveProfile();
  reloadTable();
  return true;
}
