// The game record: one game or demo of the user's library, a store product or a
// game added from the disk. Every list, download and install works on records
// shared by reference.
//
// The record keeps its values in a property table: each property has a name, a
// type, whether it is archived, and whether a server record may set it. Values
// are read and written by key with explicit coercion, and every change of a
// property sends a change notice to the record's observers (an observer of
// "dummy" hears every change). Higher layers add properties of their own with
// CLGame::registerProperty before they make records.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/KeyedArchive.h"
#include "platform/Value.h"

// Status values. The text is also what archives store; none is the empty text.
inline constexpr std::string_view CLStatusPrimordial = "CLStatusPrimordial";
inline constexpr std::string_view CLStatusDownloadInitialized = "CLStatusDownloadInitialized";
inline constexpr std::string_view CLStatusDownloadHandshake = "CLStatusDownloadHandshake";
inline constexpr std::string_view CLStatusDownloadStart = "CLStatusDownloadStart";
inline constexpr std::string_view CLStatusDownloadStop = "CLStatusDownloadStop";
inline constexpr std::string_view CLStatusDownloadVerify = "CLStatusDownloadVerify";
inline constexpr std::string_view CLStatusDownloadFail = "CLStatusDownloadFail";
inline constexpr std::string_view CLStatusDownloadFinish = "CLStatusDownloadFinish";
inline constexpr std::string_view CLStatusDownloadKill = "CLStatusDownloadKill";
inline constexpr std::string_view CLStatusDownloadDestroy = "CLStatusDownloadDestroy";
inline constexpr std::string_view CLStatusInstallBegin = "CLStatusInstallBegin";
inline constexpr std::string_view CLStatusInstallFinish = "CLStatusInstallFinish";
inline constexpr std::string_view CLStatusInstallFail = "CLStatusInstallFail";
inline constexpr std::string_view CLStatusMissing = "CLStatusMissing";
inline constexpr std::string_view CLStatusDemoReady = "CLStatusDemoReady";
inline constexpr std::string_view CLStatusGameReady = "CLStatusGameReady";
inline constexpr std::string_view kCL_Val_Status_DownloadInitialized = CLStatusDownloadInitialized;
inline constexpr std::string_view kCL_Val_Status_DownloadDestroy = CLStatusDownloadDestroy;

// Keys of a status row.
inline constexpr std::string_view CLStatusDescription = "CLStatusDescription";
inline constexpr std::string_view CLStatusLabel = "CLStatusLabel";
inline constexpr std::string_view CLStatusImages = "CLStatusImages";
inline constexpr std::string_view CLStatusSelector = "CLStatusSelector";
inline constexpr std::string_view CLStatusSelector2 = "CLStatusSelector2";

// Keys of a multiple-application entry.
inline constexpr std::string_view CLMultiAppTitle = "CLMultiAppTitle";
inline constexpr std::string_view CLMultiAppPath = "CLMultiAppPath";
inline constexpr std::string_view CLMultiAppBundleID = "CLMultiAppBundleID";
inline constexpr std::string_view CLMultiAppIcon = "CLMultiAppIcon";

class CLGame : public platform::Object {
 public:
  enum class PropertyType {
    Integer32,   // plain 32-bit integer ("dummy")
    String,      // empty text is "none"
    Integer64,   // 64-bit integer, 0 when unset
    Flag,        // boolean
    Number,      // optional integer: none until set
    Double,      // real number, 0 when unset
    Array,       // array of values
    Dictionary,  // dictionary of values
    Date,        // optional date
  };

  // Who a server record may set a property for.
  enum class ServerAccess {
    Never,          // paths, status and the client's own bookkeeping
    Allowed,        // product fields the store sends
    FileNameOnly,   // accepted only as one safe file-name component
  };

  struct Property {
    std::string name;
    PropertyType type = PropertyType::String;
    bool archived = true;
    // Reading an archive without this key keeps the value the record was made
    // with instead of clearing it (GUID, tag positions).
    bool keepWhenAbsentInArchive = false;
    ServerAccess server = ServerAccess::Never;
  };

  // Indexes of the built-in properties, in declaration order.
  enum Key : size_t {
    kDummy, kGUID, kProductID, kTitle, kInstallDir, kSearchBundleID, kAppType, kSteamID, kBoxshot,
    kDemoDownloadEstimate, kFullDownloadEstimate, kVersionInt, kVersionString, kIsSelfUpdating,
    kIsMultipleBinary, kCategoryName, kCpuReq, kManualURL, kOrderID, kPublisherID, kRegularPrice,
    kSalePrice, kIsAccountGame, kIsPreOrder, kIsBackOrder, kIsInstallReady, kStatus, kStatusDescription,
    kAppPath, kFolderPath, kDownloadPath, kBundleID, kMd5Checksum, kMountPoint, kIsLocalGame,
    kLocalGameIcon, kLocalCloudLinkedProductID, kMultipleBinaryArray, kUpdateVersionInt,
    kUpdateVersionString, kIsPurchasedDemo, kLastPlayed, kMetaIndex,
    // The game manager's per-tag positions (tag to position number).
    kCategoryTags,
    kBuiltInPropertyCount
  };

  // The property table, in declaration order (built-in ones first, then the
  // registered ones in the order they were registered).
  static std::vector<Property> properties();
  static std::vector<std::string> allPropertyKeys();
  static std::string propertyName(size_t index);
  // The index of a property, or nothing for a name the record does not have.
  static std::optional<size_t> propertyIndex(std::string_view name);
  static std::optional<Property> property(std::string_view name);
  // Adds a property; registering a name again answers the existing index.
  static size_t registerProperty(Property p);

  // A fresh record: every field empty, no status, a new GUID.
  CLGame();
  ~CLGame() override;
  CLGame(const CLGame&) = delete;
  CLGame& operator=(const CLGame&) = delete;

  // Creators. A game added by hand from the disk; the path must not be empty.
  static std::shared_ptr<CLGame> initAsLocalWithAppPath(const std::string& appPath, const std::string& title,
                                                        const std::string& category);
  static std::shared_ptr<CLGame> initWithProductID(const std::string& productID, const std::string& title, bool isDemo,
                                                   const std::string& appType, const std::string& boxshot,
                                                   const std::string& cpuReq);
  // From a web-page protocol header dictionary (header names upper-cased).
  static std::shared_ptr<CLGame> initWithResponseHeadersDictionary(const platform::Dictionary& headers);

  // Every property key with its value; empty object values are null.
  platform::Dictionary gameAsDictionary() const;
  // A new record with the same values (GUID and status included).
  std::shared_ptr<CLGame> copy() const;

  std::string description() const override;

  // ---- Key access. ----
  // The value stored under a key, or nothing for a name the record lacks.
  // Empty strings, unset numbers and dates answer the null value.
  std::optional<platform::Value> valueForKey(std::string_view key) const;
  // Coerces the value to the property's type and stores it: strings from text
  // or numbers, flags by the platform's boolean reading, integers by the leading
  // digits, dates only from dates, arrays only from arrays; null clears. The
  // status goes through the checked status setter and a value that breaks its
  // rules is refused with a log line. Answers NO (and changes nothing) for an
  // unknown key or a value that cannot be coerced.
  bool setValueForKey(std::string_view key, const platform::Value& value);
  // The coercion alone: nothing when the value does not fit the type.
  static std::optional<platform::Value> coerce(PropertyType type, const platform::Value& value);

  // ---- Change notices. ----
  // Called after the change, on the thread that made it, outside the record's
  // locks. Observers of "dummy" (or of "") hear every property's change.
  //
  // The thread rule: records change on any thread (the install and download
  // flows change them on worker threads), and each notice comes on the thread
  // that made its change, never moved. An observer that touches the toolkit
  // (a table row, a cell, a label) hands its work to the main thread with
  // platform::postToMain and reads the record there; no toolkit call is ever
  // made from a notice itself.
  using ChangeHandler = std::function<void(CLGame& game, const std::string& key, const platform::Value& oldValue,
                                           const platform::Value& newValue)>;
  uint64_t addObserver(std::string key, ChangeHandler handler);
  void removeObserver(uint64_t token);

  // ---- Accessors of the built-in properties. ----
  int32_t dummy() const { return static_cast<int32_t>(integerAt(kDummy)); }
  void setDummy(int32_t v) { setAt(kDummy, platform::Value(v)); }
  std::string GUID() const { return stringAt(kGUID); }
  void setGUID(const std::string& v) { setAt(kGUID, stringValue(v)); }
  std::string productID() const { return stringAt(kProductID); }
  void setProductID(const std::string& v) { setAt(kProductID, stringValue(v)); }
  std::string title() const { return stringAt(kTitle); }
  void setTitle(const std::string& v) { setAt(kTitle, stringValue(v)); }
  std::string installDir() const { return stringAt(kInstallDir); }
  void setInstallDir(const std::string& v) { setAt(kInstallDir, stringValue(v)); }
  std::string searchBundleID() const { return stringAt(kSearchBundleID); }
  std::string appType() const { return stringAt(kAppType); }
  void setAppType(const std::string& v) { setAt(kAppType, stringValue(v)); }
  std::string steamID() const { return stringAt(kSteamID); }
  std::string boxshot() const { return stringAt(kBoxshot); }
  void setBoxshot(const std::string& v) { setAt(kBoxshot, stringValue(v)); }
  int64_t demoDownloadEstimate() const { return integerAt(kDemoDownloadEstimate); }
  int64_t fullDownloadEstimate() const { return integerAt(kFullDownloadEstimate); }
  std::string versionInt() const { return stringAt(kVersionInt); }
  void setVersionInt(const std::string& v) { setAt(kVersionInt, stringValue(v)); }
  std::string versionString() const { return stringAt(kVersionString); }
  void setVersionString(const std::string& v) { setAt(kVersionString, stringValue(v)); }
  bool isSelfUpdating() const { return flagAt(kIsSelfUpdating); }
  bool isMultipleBinary() const { return flagAt(kIsMultipleBinary); }
  std::string categoryName() const { return stringAt(kCategoryName); }
  void setCategoryName(const std::string& v) { setAt(kCategoryName, stringValue(v)); }
  std::string cpuReq() const { return stringAt(kCpuReq); }
  void setCpuReq(const std::string& v) { setAt(kCpuReq, stringValue(v)); }
  std::string manualURL() const { return stringAt(kManualURL); }
  std::string orderID() const { return stringAt(kOrderID); }
  std::string publisherID() const { return stringAt(kPublisherID); }
  std::string regularPrice() const { return stringAt(kRegularPrice); }
  void setRegularPrice(const std::string& v) { setAt(kRegularPrice, stringValue(v)); }
  std::string salePrice() const { return stringAt(kSalePrice); }
  void setSalePrice(const std::string& v) { setAt(kSalePrice, stringValue(v)); }
  bool isAccountGame() const { return flagAt(kIsAccountGame); }
  void setIsAccountGame(bool v) { setAt(kIsAccountGame, platform::Value(v)); }
  bool isPreOrder() const { return flagAt(kIsPreOrder); }
  bool isBackOrder() const { return flagAt(kIsBackOrder); }
  bool isInstallReady() const { return flagAt(kIsInstallReady); }
  void setIsInstallReady(bool v) { setAt(kIsInstallReady, platform::Value(v)); }
  std::string status() const { return stringAt(kStatus); }
  std::string statusDescription() const { return stringAt(kStatusDescription); }
  void setStatusDescription(const std::string& v) { setAt(kStatusDescription, stringValue(v)); }
  std::string appPath() const { return stringAt(kAppPath); }
  void setAppPath(const std::string& v) { setAt(kAppPath, stringValue(v)); }
  std::string folderPath() const { return stringAt(kFolderPath); }
  void setFolderPath(const std::string& v) { setAt(kFolderPath, stringValue(v)); }
  std::string downloadPath() const { return stringAt(kDownloadPath); }
  void setDownloadPath(const std::string& v) { setAt(kDownloadPath, stringValue(v)); }
  std::string bundleID() const { return stringAt(kBundleID); }
  void setBundleID(const std::string& v) { setAt(kBundleID, stringValue(v)); }
  std::string md5Checksum() const { return stringAt(kMd5Checksum); }
  void setMd5Checksum(const std::string& v) { setAt(kMd5Checksum, stringValue(v)); }
  std::string mountPoint() const { return stringAt(kMountPoint); }
  void setMountPoint(const std::string& v) { setAt(kMountPoint, stringValue(v)); }
  bool isLocalGame() const { return flagAt(kIsLocalGame); }
  void setIsLocalGame(bool v) { setAt(kIsLocalGame, platform::Value(v)); }
  std::string localGameIcon() const { return stringAt(kLocalGameIcon); }
  void setLocalGameIcon(const std::string& v) { setAt(kLocalGameIcon, stringValue(v)); }
  std::string localCloudLinkedProductID() const { return stringAt(kLocalCloudLinkedProductID); }
  void setLocalCloudLinkedProductID(const std::string& v) { setAt(kLocalCloudLinkedProductID, stringValue(v)); }
  platform::Array multipleBinaryArray() const;
  void setMultipleBinaryArray(const platform::Array& v) { setAt(kMultipleBinaryArray, platform::Value(v)); }
  std::string updateVersionInt() const { return stringAt(kUpdateVersionInt); }
  void setUpdateVersionInt(const std::string& v) { setAt(kUpdateVersionInt, stringValue(v)); }
  std::string updateVersionString() const { return stringAt(kUpdateVersionString); }
  void setUpdateVersionString(const std::string& v) { setAt(kUpdateVersionString, stringValue(v)); }
  bool isPurchasedDemo() const { return flagAt(kIsPurchasedDemo); }
  void setIsPurchasedDemo(bool v) { setAt(kIsPurchasedDemo, platform::Value(v)); }
  std::optional<platform::Date> lastPlayed() const;
  void setLastPlayed(std::optional<platform::Date> v);
  std::optional<int64_t> metaIndex() const;
  void setMetaIndex(std::optional<int64_t> v);

  // ---- Status. ----
  // The only way to set a status. A value that breaks the rules (no "CLStatus"
  // prefix; queued or destroyed from another status than none; the current
  // status again, except CLStatusPrimordial) is a programming error of the
  // caller and stops the program.
  void setStatus(std::string_view newStatus);
  // The same rules for values read from files and records: a value that breaks
  // them is refused with a log line and the status stays as it was.
  bool setStatusFromStoredValue(std::string_view newStatus);
  // Clears the status without checks and without a change notice.
  void removeStatus();
  // The assertion text of the rule a change would break, or nothing.
  static std::optional<std::string> statusRuleViolation(std::string_view current, std::string_view newStatus);

  // ---- Status rows. ----
  // Builds every row once; the shell calls it when the main window starts. A
  // second call does nothing. Every image the rows name must be in the bundle.
  static void loadStatusImages();
  // One row: description (default table), label ("MyGames" table), images and
  // the two action names (empty: absent).
  static platform::Dictionary buildStatusDict(const std::string& description, const std::string& label,
                                              const std::string& buttonImageBase, unsigned menuCode,
                                              const std::optional<std::string>& selector,
                                              const std::optional<std::string>& selector2);
  static const platform::Dictionary& gameReadyStatusDict();
  static const platform::Dictionary& unknownStatusDict();
  static const platform::Dictionary& downloadingStatusDict();
  // The record's row by the rule order; also sets statusDescription.
  const platform::Dictionary& statusDict();

  // ---- Predicates. ----
  bool isStatusNil() const { return status().empty(); }
  bool isStatusPrimordial() const { return isStatus(CLStatusPrimordial); }
  bool isDownloadInitialized() const { return isStatus(CLStatusDownloadInitialized); }
  bool isDownloadHandshake() const { return isStatus(CLStatusDownloadHandshake); }
  bool isDownloadStart() const { return isStatus(CLStatusDownloadStart); }
  bool isDownloadStop() const { return isStatus(CLStatusDownloadStop); }
  bool isDownloadVerify() const { return isStatus(CLStatusDownloadVerify); }
  bool isDownloadFinish() const { return isStatus(CLStatusDownloadFinish); }
  bool isDownloadFail() const { return isStatus(CLStatusDownloadFail); }
  bool isInstallBegin() const { return isStatus(CLStatusInstallBegin); }
  bool isInstalling() const;
  bool isInstallFail() const { return isStatus(CLStatusInstallFail); }
  bool isReady() const;
  bool isDemoReady() const { return isStatus(CLStatusDemoReady); }
  bool isGameReady() const { return isStatus(CLStatusGameReady); }
  bool isMissing() const { return isStatus(CLStatusMissing); }
  bool isProductID(std::string_view productID) const;
  bool isSelfInstaller() const;
  bool isSelfInstallerReadyForInstall() const { return isSelfInstaller() && isDownloadFinish(); }
  bool isSelfInstallerReadyForFind() const { return isSelfInstaller() && isInstallBegin(); }
  bool isSelfInstalledGame() const;
  bool isNoDownloadAppType() const;
  bool isNoDownloadSteamAppType() const { return appType() == "S"; }
  bool isNoDownloadOriginAppType() const { return appType() == "O"; }
  bool isMultipleBinaryWithAppTypeA() const { return appType() == "A" && isMultipleBinary(); }
  bool isAccountGameReadyForInstall() const { return isAccountGame() && isInstallReady(); }
  bool isAccountGameNotReadyForInstall() const { return isAccountGame() && !isInstallReady(); }
  bool hasManual() const;
  bool isUpdateAvailable() const { return !updateVersionInt().empty(); }
  bool hasRemovableDownload() const;

  // ---- Other operations. ----
  void changeSelfInstallerAppType();
  std::string price() const;
  std::string lastPlayedAsString() const;
  // The path of the record's icon: the hand-added game's icon or the box shot
  // in the image folder, else the bundle image "VNT". Names are taken as one
  // file-name component only.
  std::string iconImagePath(const std::string& imageFolder) const;
  // The same in the configuration manager's image folder.
  std::string iconImagePath() const;
  // Storing a single record on its own: nothing is stored yet.
  void encryptAndArchive() {}
  void removeArchive() {}

  // ---- Record lock. ----
  // Held for a record-level action as a whole (playing a game, taking an
  // account update), so two such actions on one record never interleave. It is
  // recursive and apart from the value lock, which guards each single read and
  // write on its own. Lock order: My Games' list, then an owner list, then a
  // record; whoever holds an owner list's lock never takes My Games'. Code on
  // the main thread may save a list while it holds a record (playing saves the
  // last-played date); worker threads never wait for a list while they hold one.
  std::recursive_mutex& recordLock() const { return recordMutex_; }

  // ---- Category tags of the second-generation game manager. ----
  // The tags are the keys of the position dictionary "categoryTags" (tag to
  // position number); a tag added here has no position yet (-1) until the
  // manager numbers its view.
  void addTag(const std::string& tag);
  void removeTag(const std::string& tag);
  bool isTaggedWith(std::string_view tag) const;
  bool isTaggedWithCloud() const { return isTaggedWith("cloud"); }

  // ---- Comparators: -1 ascending, 0 same, 1 descending. ----
  int metaIndexComparator(const CLGame& other) const;
  int titleComparator(const CLGame& other) const;
  int inverseTitleComparator(const CLGame& other) const { return other.titleComparator(*this); }
  int categoryComparator(const CLGame& other) const;
  int inverseCategoryComparator(const CLGame& other) const { return other.categoryComparator(*this); }
  int lastPlayedComparator(const CLGame& other) const;
  int inverseLastPlayedComparator(const CLGame& other) const { return other.lastPlayedComparator(*this); }
  int statusComparator(const CLGame& other) const;
  int inverseStatusComparator(const CLGame& other) const { return other.statusComparator(*this); }

  // Case-insensitive comparison of two texts, as the comparators use it.
  static int caseInsensitiveCompare(const std::string& a, const std::string& b);

  // ---- Archive. ----
  // The record as a keyed object of class "CLGame": every archived property
  // under its name (empty values left out), then "ObjectVersion" 1.
  platform::KeyedObject encodeWithCoder() const;
  std::optional<platform::Data> archivedData() const;
  // A record from an archived object. A stored status that breaks the status
  // rules is left out (status none) with a log line; keys that name no
  // property are ignored.
  static std::shared_ptr<CLGame> initWithCoder(const platform::KeyedObject& archive);
  // A record from a keyed archive's bytes; nothing (and a log line) when they do
  // not hold a CLGame.
  static std::shared_ptr<CLGame> gameWithArchivedData(const platform::Data& data);
  // A single-game archive: a file URL ending ".vntgame" holding an enciphered
  // archive; nothing (and a log line) otherwise.
  static std::shared_ptr<CLGame> gameWithEncryptedArchive(const std::string& fileURL);
  // What gameWithEncryptedArchive reads; no flow writes such files yet.
  std::optional<platform::Data> encryptedArchiveData() const;

  // ---- Conversions. ----
  // Removes the keys of older versions that no longer mean anything.
  static void removeObsoleteKeys(platform::Dictionary& dict);
  // A "CL" key of a version-1 dictionary as a property and value; NO for a key
  // that does not begin with "CL".
  static bool renameCLKey(const std::string& key, const platform::Value& value, std::string* property,
                          platform::Value* newValue);
  // A server key as a property and value.
  static void renameXMLRPCKey(const std::string& key, const platform::Value& value, std::string* property,
                              platform::Value* newValue);
  // From a version-1 saved dictionary (changed in place: obsolete keys go).
  static std::shared_ptr<CLGame> initWithSerializedDictionary(platform::Dictionary& dict);
  // From a server record (changed in place: obsolete keys go).
  static std::shared_ptr<CLGame> initWithXMLRPCDictionary(platform::Dictionary& record);
  // Refreshes the product fields a server record may set, only where they
  // differ. Paths, status and other keys the store does not own are not taken,
  // and unknown keys are logged; neither raises an alert.
  void updateWithXMLRPCDictionary(platform::Dictionary& record);
  // Sets the key only when the value differs; answers whether it changed.
  bool updateValue(const platform::Value& value, std::string_view key);
  bool updateValueForKey(std::string_view key, const CLGame& other);
  // Takes the account fields of a fresh record of the same product.
  void updateCloudGameWithCloudGame(const CLGame& cloudGame);
  // A key that names no property (or a value that does not fit it): logged, and
  // unless the record came from the older sibling product's lists, the user is
  // told through the conversion alert.
  void setValueForUndefinedKey(const platform::Value& value, std::string_view key);

  // Shows the conversion alert (title, message, button) application-modally.
  // Without a handler the alert is only logged.
  using ConversionAlertHandler =
      std::function<void(const std::string& title, const std::string& message, const std::string& button)>;
  static void setConversionAlertHandler(ConversionAlertHandler handler);

 protected:
  // Typed reads and writes by index, for subclasses and the conversions.
  platform::Value valueAt(size_t index) const;
  std::string stringAt(size_t index) const;
  int64_t integerAt(size_t index) const;
  bool flagAt(size_t index) const;
  // Stores an already-coerced value and sends the change notice.
  void setAt(size_t index, platform::Value value);
  static platform::Value stringValue(const std::string& s) { return s.empty() ? platform::Value() : platform::Value(s); }

 private:
  bool isStatus(std::string_view s) const { return status() == s; }
  bool applyStatus(std::string_view newStatus, bool fromCaller);
  void notifyChange(const std::string& key, const platform::Value& oldValue, const platform::Value& newValue);

  struct ObserverEntry {
    uint64_t token;
    std::string key;
    std::shared_ptr<ChangeHandler> handler;
  };

  mutable std::recursive_mutex recordMutex_;
  mutable std::mutex mutex_;  // guards values_: every property read and write is atomic
  std::vector<platform::Value> values_;
  mutable std::mutex observerMutex_;
  std::vector<ObserverEntry> observers_;
  uint64_t nextToken_ = 1;
  // Set by the version-1 conversion for the older sibling product's records: it
  // silences the conversion alert. Neither a property nor archived.
  std::atomic<bool> mWasTMBMigration{false};
};

using CLGameRef = std::shared_ptr<CLGame>;
