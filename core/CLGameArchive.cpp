// The game record's archive and its conversions from older saved dictionaries
// and from server records.
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/CLGame.h"
#include "core/NSDataEncryption.h"
#include "platform/Assert.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/SafePath.h"
#include "platform/Strings.h"

using platform::Dictionary;
using platform::Value;

namespace {

using Type = CLGame::PropertyType;

constexpr const char* kObjectVersionKey = "ObjectVersion";

bool isObjectValued(Type t) {
  return t == Type::String || t == Type::Array || t == Type::Dictionary || t == Type::Date;
}

// Unset flags and numbers read as NO and 0, so that "unset" and "NO" compare equal.
Value normalized(Type t, const Value& v) {
  if (!v.isNull()) return v;
  switch (t) {
    case Type::Flag: return Value(false);
    case Type::Integer32:
    case Type::Integer64: return Value(int64_t{0});
    case Type::Double: return Value(0.0);
    default: return v;
  }
}

// Text a list file can hold, in the value and everything inside it.
bool isStorableText(const Value& v) {
  if (const std::string* s = v.string()) return platform::isPropertyListText(*s);
  if (const platform::Array* a = v.array())
    return std::all_of(a->begin(), a->end(), [](const Value& item) { return isStorableText(item); });
  if (const Dictionary* d = v.dictionary())
    return std::all_of(d->begin(), d->end(), [](const auto& e) {
      return platform::isPropertyListText(e.first) && isStorableText(e.second);
    });
  return true;
}

std::string typeName(const Value& v) {
  switch (v.type()) {
    case Value::Type::Null: return "null";
    case Value::Type::Bool: return "boolean";
    case Value::Type::Integer:
    case Value::Type::Real: return "number";
    case Value::Type::String: return "string";
    case Value::Type::Date: return "date";
    case Value::Type::Data: return "data";
    case Value::Type::Array: return "array";
    case Value::Type::Dictionary: return "dictionary";
    case Value::Type::Object: return "object";
  }
  return "value";
}

// The first character lower-cased (a whole UTF-8 character, not a byte).
std::string lowerFirst(std::string_view s) {
  if (s.empty()) return "";
  const char* start = s.data();
  const char* next = g_utf8_find_next_char(start, start + s.size());
  size_t n = next ? static_cast<size_t>(next - start) : s.size();
  gchar* lower = g_utf8_strdown(start, static_cast<gssize>(n));
  std::string out = lower ? lower : std::string(s.substr(0, n));
  g_free(lower);
  out.append(s.substr(n));
  return out;
}

// "yyyy-MM-dd HH:mm:ss ZZZ", as "2009-03-14 15:09:26 +0100".
std::optional<platform::Date> parseSortableDate(const std::string& text) {
  int y, mo, d, h, mi, sec, consumed = 0;
  char sign;
  unsigned offset;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d %c%4u%n", &y, &mo, &d, &h, &mi, &sec, &sign, &offset,
                  &consumed) != 8)
    return std::nullopt;
  if (static_cast<size_t>(consumed) != text.size() || (sign != '+' && sign != '-')) return std::nullopt;
  if (offset % 100 > 59) return std::nullopt;
  auto utc = platform::Date::fromUTC(y, mo, d, h, mi, sec);
  if (!utc) return std::nullopt;
  long offsetSeconds = static_cast<long>(offset / 100) * 3600 + static_cast<long>(offset % 100) * 60;
  return platform::Date{utc->secondsSince1970 - (sign == '+' ? offsetSeconds : -offsetSeconds)};
}

std::mutex gAlertMutex;
CLGame::ConversionAlertHandler gAlertHandler;

}  // namespace

void CLGame::setConversionAlertHandler(ConversionAlertHandler handler) {
  std::lock_guard lock(gAlertMutex);
  gAlertHandler = std::move(handler);
}

// ---- Archive ----

platform::KeyedObject CLGame::encodeWithCoder() const {
  platform::KeyedObject out{"CLGame", {}};
  auto props = properties();
  for (size_t i = 0; i < props.size(); ++i) {
    if (!props[i].archived) continue;
    Value v = valueAt(i);
    if (!isObjectValued(props[i].type)) v = normalized(props[i].type, v);
    if (v.isNull()) continue;
    if (const platform::Array* a = v.array(); a && a->empty()) continue;
    if (const Dictionary* d = v.dictionary(); d && d->empty()) continue;
    out.fields.set(props[i].name, v);
  }
  out.fields.set(kObjectVersionKey, Value(int64_t{1}));
  return out;
}

std::optional<platform::Data> CLGame::archivedData() const {
  std::string error;
  auto data = platform::archiveKeyedObject(encodeWithCoder(), &error);
  if (!data) CLLog("CLGame could not archive %@: %@", productID(), error);
  return data;
}

std::shared_ptr<CLGame> CLGame::initWithCoder(const platform::KeyedObject& archive) {
  auto game = std::make_shared<CLGame>();
  auto props = properties();
  for (size_t i = 0; i < props.size(); ++i) {
    const Property& p = props[i];
    if (!p.archived) continue;
    const Value* stored = archive.fields.find(p.name);
    if (isObjectValued(p.type)) {
      if (!stored && p.keepWhenAbsentInArchive) continue;
      Value v = stored ? *stored : Value();
      if (i == kStatus) {
        // Disk input: a status that breaks the rules leaves none.
        if (const std::string* s = v.string(); s && !s->empty()) game->setStatusFromStoredValue(*s);
        continue;
      }
      auto coerced = coerce(p.type, v);
      if (!coerced) {
        CLLog("Archived key %@ of type %@ does not fit the game object and was left empty", p.name, typeName(v));
        coerced = Value();
      }
      game->setAt(i, std::move(*coerced));
    } else if (stored) {
      if (auto coerced = coerce(p.type, *stored)) game->setAt(i, std::move(*coerced));
      else CLLog("Archived key %@ of type %@ does not fit the game object", p.name, typeName(*stored));
    }
  }
  return game;
}

std::shared_ptr<CLGame> CLGame::gameWithArchivedData(const platform::Data& data) {
  std::string error;
  auto object = platform::unarchiveKeyedObject(data, "CLGame", &error);
  if (!object) {
    CLLog("Game archive refused: %@", error);
    return nullptr;
  }
  return initWithCoder(*object);
}

std::optional<platform::Data> CLGame::encryptedArchiveData() const {
  auto data = archivedData();
  if (!data) return std::nullopt;
  return NSDataEncryption::encryptDataWithKey(*data, NSDataEncryption::gameArchiveKey());
}

std::shared_ptr<CLGame> CLGame::gameWithEncryptedArchive(const std::string& fileURL) {
  gchar* path = g_filename_from_uri(fileURL.c_str(), nullptr, nullptr);
  if (!path) {
    CLLog("Game archive refused: %@ is not a file URL", fileURL);
    return nullptr;
  }
  std::string file = path;
  g_free(path);
  if (file.size() < 8 || file.compare(file.size() - 8, 8, ".vntgame") != 0) {
    CLLog("Game archive refused: %@ is not a game archive", file);
    return nullptr;
  }
  std::string error;
  auto bytes = platform::readFileBytes(file, &error);
  if (!bytes) {
    CLLog("Game archive refused: %@ cannot be read: %@", file, error);
    return nullptr;
  }
  auto plain = NSDataEncryption::decryptDataWithKey(*bytes, NSDataEncryption::gameArchiveKey());
  if (!plain) {
    CLLog("Game archive refused: %@ does not decipher", file);
    return nullptr;
  }
  return gameWithArchivedData(*plain);
}

// ---- Conversions ----

void CLGame::removeObsoleteKeys(Dictionary& dict) {
  static const char* const obsolete[] = {"PreOrder",        "CLDownloadResumeData", "CLExpectedBytes",
                                         "CLReceivedBytes", "CLLastPlayed",         "CLCDNCode",
                                         "CLDBMD5Path",     "CLDBMD5Resume",        "CLDBMD5MultiResponse",
                                         "CLDBMD5MultiRedirect", "CLDBMD5Secure"};
  for (const char* key : obsolete) dict.remove(key);
}

bool CLGame::renameCLKey(const std::string& key, const Value& value, std::string* property, Value* newValue) {
  if (key.size() < 2 || key.compare(0, 2, "CL") != 0) return false;
  static const std::pair<const char*, const char*> plain[] = {
      {"CLMD5Checksum", "md5Checksum"},
      {"CLAppBundleID", "bundleID"},
      {"CLAppFolderPath", "folderPath"},
      {"CLCloudLinkedProductID", "localCloudLinkedProductID"},
      {"CLSelfInstallerMountPoint", "mountPoint"},
  };
  for (const auto& [from, to] : plain) {
    if (key == from) {
      *property = to;
      *newValue = value;
      return true;
    }
  }
  if (key == "CLLastPlayedSortable") {
    *property = "lastPlayed";
    auto date = value.isString() ? parseSortableDate(*value.string()) : std::nullopt;
    *newValue = date ? Value(*date) : Value();
    return true;
  }
  if (key == "CLIsLocalGame" || key == "CLPurchasedDemo") {
    *property = key == "CLIsLocalGame" ? "isLocalGame" : "isPurchasedDemo";
    *newValue = Value(value.toBool());
    return true;
  }
  *property = lowerFirst(std::string_view(key).substr(2));
  *newValue = value;
  return true;
}

void CLGame::renameXMLRPCKey(const std::string& key, const Value& value, std::string* property, Value* newValue) {
  static const std::pair<const char*, const char*> flags[] = {
      {"MultiBin", "isMultipleBinary"}, {"SelfUpdating", "isSelfUpdating"}, {"IsPreOrder", "isPreOrder"},
      {"IsBackOrder", "isBackOrder"},   {"InstallReady", "isInstallReady"},
  };
  for (const auto& [from, to] : flags) {
    if (key == from) {
      *property = to;
      *newValue = Value(value.toBool());
      return;
    }
  }
  if (key == "DemoSize" || key == "FullSize") {
    *property = key == "DemoSize" ? "demoDownloadEstimate" : "fullDownloadEstimate";
    *newValue = Value(value.toInt());
    return;
  }
  *property = key == "CPUReq" ? "cpuReq" : lowerFirst(key);
  *newValue = value;
}

void CLGame::setValueForUndefinedKey(const Value& value, std::string_view key) {
  if (!mWasTMBMigration) {
    ConversionAlertHandler handler;
    {
      std::lock_guard lock(gAlertMutex);
      handler = gAlertHandler;
    }
    if (handler) {
      std::string message = platform::format(
          "A problem occurred during game object conversion. Please report the following to Customer "
          "Service:\n\nUnable to convert key %@ of type %@ to a property\n",
          std::string(key), typeName(value));
      handler("Object Conversion Error", message, CLLocalizedString("OK", "Alerts"));
    }
  }
  CLLog("Key %@ was discarded while converting to game object format v2", std::string(key));
}

std::shared_ptr<CLGame> CLGame::initWithSerializedDictionary(Dictionary& dict) {
  auto game = std::make_shared<CLGame>();
  removeObsoleteKeys(dict);
  if (dict.contains("OverallRating") || dict.contains("Rating")) game->mWasTMBMigration = true;
  for (const auto& [key, value] : Dictionary(dict)) {
    std::string property;
    Value v;
    if (!renameCLKey(key, value, &property, &v)) renameXMLRPCKey(key, value, &property, &v);
    auto index = propertyIndex(property);
    auto prop = index ? CLGame::property(property) : std::nullopt;
    auto coerced = prop ? coerce(prop->type, v) : std::nullopt;
    if (!coerced) {
      game->setValueForUndefinedKey(v, property);
      continue;
    }
    // A saved status that breaks the rules is refused (and logged) there.
    if (*index == kStatus) game->setStatusFromStoredValue(coerced->toString());
    else game->setAt(*index, std::move(*coerced));
  }
  return game;
}

std::shared_ptr<CLGame> CLGame::initWithXMLRPCDictionary(Dictionary& record) {
  auto game = std::make_shared<CLGame>();
  game->updateWithXMLRPCDictionary(record);
  return game;
}

void CLGame::updateWithXMLRPCDictionary(Dictionary& record) {
  removeObsoleteKeys(record);
  for (const auto& [key, value] : Dictionary(record)) {
    std::string property;
    Value v;
    renameXMLRPCKey(key, value, &property, &v);
    auto prop = CLGame::property(property);
    if (!prop) {
      CLLog("Key %@ was discarded while converting to game object format v2", key);
      continue;
    }
    // The store sets product fields only: what the client launches, deletes
    // or tracks is its own.
    if (prop->server == ServerAccess::Never) {
      CLLog("Key %@ from the store was not taken: the store does not set %@", key, property);
      continue;
    }
    if (prop->server == ServerAccess::FileNameOnly && !v.isNull() && !v.toString().empty() &&
        !platform::isSafeFileNameComponent(v.toString())) {
      CLLog("Key %@ from the store was not taken: %@ is not a file name", key, v.toString());
      continue;
    }
    if (!coerce(prop->type, v)) {
      CLLog("Key %@ of type %@ from the store does not fit %@ and was discarded", key, typeName(v), property);
      continue;
    }
    // The record ends up in a list file, which holds UTF-8 text only.
    if (!isStorableText(v)) {
      CLLog("Key %@ from the store was not taken: its text is not UTF-8", key);
      continue;
    }
    updateValue(v, property);
  }
}

bool CLGame::updateValue(const Value& value, std::string_view key) {
  auto prop = property(key);
  if (!prop) {
    setValueForUndefinedKey(value, key);
    return false;
  }
  auto coerced = coerce(prop->type, value);
  if (!coerced) {
    setValueForUndefinedKey(value, key);
    return false;
  }
  Value current = normalized(prop->type, *valueForKey(key));
  // Equal values, both empty included, leave the record and its observers alone.
  if (current == normalized(prop->type, *coerced)) return false;
  return setValueForKey(key, *coerced);
}

bool CLGame::updateValueForKey(std::string_view key, const CLGame& other) {
  auto v = other.valueForKey(key);
  return updateValue(v ? *v : Value(), key);
}

void CLGame::updateCloudGameWithCloudGame(const CLGame& cloudGame) {
  if (!isProductID(cloudGame.productID()))
    platform::assertionFailed("[self isProductID:[cloudGame productID]]", __func__, __FILE__, __LINE__);
  if (!isTaggedWithCloud() || !cloudGame.isTaggedWithCloud()) return;
  for (const char* key : {"title", "categoryName", "boxshot", "manualURL", "orderID", "appType", "isPreOrder",
                          "isBackOrder", "isInstallReady", "steamID"})
    updateValueForKey(key, cloudGame);
}
