#include "shell/CLCategory.h"

#include <climits>

#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/SafePath.h"
#include "platform/Strings.h"
#include "platform/URL.h"

namespace {

std::string entryText(const platform::Dictionary& entry, const char* key) { return entry.get(key).toString(); }

// `absent` for a missing or empty value.
int entryNumber(const platform::Dictionary& entry, const char* key, int absent) {
  const platform::Value& value = entry.get(key);
  if (value.toString().empty()) return absent;
  return CLCategoryNumber(value);
}

}  // namespace

int CLCategoryNumber(const platform::Value& value) {
  int64_t n = value.toInt();
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

bool CLCategoryFlagIsValid(int flag) { return (flag >= 1 && flag <= 9) || flag == kCatFlagNotImplemented; }

CLCategory::CLCategory() = default;

CLCategoryRef CLCategory::initWithDictionary(const platform::Dictionary& entry) {
  auto node = std::make_shared<CLCategory>();
  std::string key = entryText(entry, kCatName);
  node->name_ = key.empty() ? std::string() : CLLocalizedString(key, kCatNameTable);

  // The name goes to the bundle's image loader with state suffixes; anything
  // but one plain file name could reach outside the bundle's images.
  std::string icon = entryText(entry, kCatIcon);
  if (!icon.empty() && !platform::isSafeFileNameComponent(icon))
    CLLog("Sidebar entry %@: the icon name %@ was not taken", key, icon);
  else
    node->icon_ = icon;

  node->indent_ = entryText(entry, kCatIndent) == "1";

  // The page opens in the main web view, which offers the store's script
  // bridge: only web addresses are taken.
  std::string url = entryText(entry, kCatURL);
  if (!url.empty()) {
    auto parsed = platform::URL::parse(url);
    if (parsed && parsed->isHTTPOrHTTPS())
      node->URL_ = url;
    else
      CLLog("Sidebar entry %@: the page %@ was not taken", key, url);
  }

  node->isOnline_ = entryText(entry, kCatOnline) == "1";
  node->viewNum_ = entryNumber(entry, kCatView, kCatViewNone);
  node->flag_ = entryNumber(entry, kCatFlag, kCatFlagNone);
  return node;
}

CLCategoryRef CLCategory::initAsParentWithDictionary(const platform::Dictionary& entry) {
  CLCategoryRef node = initWithDictionary(entry);
  node->name_ = " ";
  node->children_.emplace();
  return node;
}

CLCategoryRef CLCategory::initAsChildWithDictionary(const platform::Dictionary& entry) {
  CLCategoryRef node = initWithDictionary(entry);
  if (std::string alt = entryText(entry, kCatAltMatch); !alt.empty()) node->altMatch_ = alt;
  return node;
}

void CLCategory::addChild(const CLCategoryRef& node) {
  CL_ASSERT(children_);
  children_->push_back(node);
}

void CLCategory::insertChild(const CLCategoryRef& node, uint32_t index) {
  CL_ASSERT(children_);
  CL_ASSERT(index <= children_->size());
  children_->insert(children_->begin() + index, node);
}

uint32_t CLCategory::indexOfChild(const CLCategory* node) const {
  CL_ASSERT(children_);
  for (size_t i = 0; i < children_->size(); ++i)
    if ((*children_)[i].get() == node) return static_cast<uint32_t>(i);
  return kCLNotFound;
}

std::string CLCategory::selectedChildName() const {
  CL_ASSERT(children_);
  // A group holding only its header row has no child selected.
  if (selectedChildIndex_ >= children_->size()) return "";
  return (*children_)[selectedChildIndex_]->name();
}

bool CLCategory::selectChildByName(const std::string& name) {
  CL_ASSERT(children_);
  for (size_t i = 1; i < children_->size(); ++i) {
    if ((*children_)[i]->name() == name) {
      selectedChildIndex_ = static_cast<uint32_t>(i);
      return true;
    }
  }
  return false;
}
