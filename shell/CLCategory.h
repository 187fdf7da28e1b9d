// One node of the sidebar's tree: a parent (an icon in the narrow column, with
// its list of children) or a child (a row of that list). The tree is built from
// the description "Categories.plist" in the bundle, which the store may amend
// (CLCategorySource.h); each entry there is a dictionary of strings.
//
// Parents own their children; a child's parent is a back reference. Nodes are
// read and changed on the main thread, under the sidebar's parent-list lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"

// What an index search answers when it finds nothing: the largest signed 32-bit
// value, compared with indexes as an unsigned number.
inline constexpr uint32_t kCLNotFound = 2147483647u;

// Keys of a sidebar entry.
inline constexpr const char* kCatName = "CatName";
inline constexpr const char* kCatIcon = "CatIcon";
inline constexpr const char* kCatIndent = "CatIndent";
inline constexpr const char* kCatURL = "CatURL";
inline constexpr const char* kCatOnline = "CatOnline";
inline constexpr const char* kCatView = "CatView";
inline constexpr const char* kCatFlag = "CatFlag";
inline constexpr const char* kCatAltMatch = "CatAltMatch";

// The string table that holds the entries' names.
inline constexpr const char* kCatNameTable = "Sidebar";

// Special roles of an entry (CatFlag). 7 is accepted and has none.
inline constexpr int kCatFlagNone = 0;
inline constexpr int kCatFlagParentMyGames = 1;
inline constexpr int kCatFlagChildHome = 2;
inline constexpr int kCatFlagChildPurchases = 3;
inline constexpr int kCatFlagChildDemos = 4;
inline constexpr int kCatFlagChildDownloads = 5;
inline constexpr int kCatFlagChildForum = 6;
inline constexpr int kCatFlagChildStoreHelp = 8;
inline constexpr int kCatFlagChildPreferences = 9;
inline constexpr int kCatFlagNotImplemented = 99;

// An entry without a main view (CatView absent or empty). Valid views are the
// main window's 0 (the store web view) to 8 (preferences).
inline constexpr int kCatViewNone = -1;
inline constexpr int kCatViewLast = 8;

// Whether a CatFlag value is one of the roles above (7 included, 0 not).
bool CLCategoryFlagIsValid(int flag);

// A number of the sidebar's texts (an entry's CatView and CatFlag, an
// amendment's place), read as the platform's intValue: the leading decimal
// number held to the 32-bit range, 0 when there is none.
int CLCategoryNumber(const platform::Value& value);

class CLCategory;
using CLCategoryRef = std::shared_ptr<CLCategory>;

class CLCategory {
 public:
  // An empty node: no view, no role, nothing selected.
  CLCategory();

  // A node with the entry's fields. The name is the entry's CatName looked up in
  // the "Sidebar" table; CatAltMatch is not read here. A CatURL that is not an
  // http or https address and a CatIcon that is not a plain image name are left
  // out, with a log line: server entries reach the web view and the image loader.
  static CLCategoryRef initWithDictionary(const platform::Dictionary& entry);
  // The same, named " " and with an empty list of children.
  static CLCategoryRef initAsParentWithDictionary(const platform::Dictionary& entry);
  // The same, with CatAltMatch when the entry has a non-empty one.
  static CLCategoryRef initAsChildWithDictionary(const platform::Dictionary& entry);

  // The list operations, on parents only (a call on a child is a programming error).
  void addChild(const CLCategoryRef& node);
  void insertChild(const CLCategoryRef& node, uint32_t index);
  // That node's index among the children, or kCLNotFound.
  uint32_t indexOfChild(const CLCategory* node) const;
  // The name of the child last chosen; "" when the selected index names none.
  std::string selectedChildName() const;
  // Selects the first child after the header row (index 0 is never matched)
  // whose name is exactly `name`; answers whether one was found. Nothing
  // changes when none is.
  bool selectChildByName(const std::string& name);

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& icon() const { return icon_; }
  void setIcon(std::string icon) { icon_ = std::move(icon); }
  bool indent() const { return indent_; }
  void setIndent(bool indent) { indent_ = indent; }
  const std::string& URL() const { return URL_; }
  void setURL(std::string url) { URL_ = std::move(url); }
  bool isOnline() const { return isOnline_; }
  void setIsOnline(bool online) { isOnline_ = online; }
  int viewNum() const { return viewNum_; }
  void setViewNum(int view) { viewNum_ = view; }
  const std::string& altMatch() const { return altMatch_; }
  void setAltMatch(std::string prefix) { altMatch_ = std::move(prefix); }
  int flag() const { return flag_; }
  void setFlag(int flag) { flag_ = flag; }
  CLCategoryRef parent() const { return parent_.lock(); }
  void setParent(const CLCategoryRef& parent) { parent_ = parent; }
  // Present on parents only; index 0 is the header row.
  const std::optional<std::vector<CLCategoryRef>>& children() const { return children_; }
  bool isParent() const { return children_.has_value(); }
  uint32_t selectedChildIndex() const { return selectedChildIndex_; }
  void setSelectedChildIndex(uint32_t index) { selectedChildIndex_ = index; }
  bool notImplemented() const { return notImplemented_; }
  void setNotImplemented(bool notImplemented) { notImplemented_ = notImplemented; }

 private:
  std::string name_;
  std::string icon_;
  bool indent_ = false;
  std::string URL_;
  bool isOnline_ = false;
  int viewNum_ = kCatViewNone;
  std::string altMatch_;
  int flag_ = kCatFlagNone;
  std::weak_ptr<CLCategory> parent_;
  std::optional<std::vector<CLCategoryRef>> children_;
  uint32_t selectedChildIndex_ = kCLNotFound;
  bool notImplemented_ = false;
};
