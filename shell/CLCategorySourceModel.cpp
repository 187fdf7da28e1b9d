// The sidebar's tree: reading the shipped description, building the tree with
// its roles and remembered selections, the child tables' lists, and the replies
// that build or amend it.
#include <string>

#include "platform/Assert.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/StoreSettings.h"
#include "shell/CLCategorySource.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kDescriptionName = "Categories";
constexpr const char* kDescriptionExtension = "plist";

// The shipped file is ours and follows the description's rules; the store's
// amendments may not. A fault is logged and the entry built as it is: a view
// outside 0 to 8 is one the main window ignores, a role outside the known ones
// is none.
void logEntryFaults(const Dictionary& entry, size_t group, size_t index) {
  std::string name = entry.get(kCatName).toString();
  std::string viewText = entry.get(kCatView).toString();
  if (viewText.empty()) {
    if (index > 0) CLLog("Sidebar entry %u of group %u (%@) has no view", index, group, name);
  } else {
    int view = CLCategoryNumber(Value(viewText));
    if (view < 0 || view > kCatViewLast || std::to_string(view) != viewText)
      CLLog("Sidebar entry %u of group %u (%@) has the view %@, which is none of 0 to 8", index, group, name, viewText);
  }
  std::string flagText = entry.get(kCatFlag).toString();
  if (flagText.empty()) return;
  int flag = CLCategoryNumber(Value(flagText));
  if (index == 0 && flag != kCatFlagParentMyGames)
    CLLog("Sidebar entry 0 of group %u (%@) has the role %@; a group's first entry takes only 1", group, name,
          flagText);
  else if (!CLCategoryFlagIsValid(flag) || std::to_string(flag) != flagText)
    CLLog("Sidebar entry %u of group %u (%@) has the role %@, which is none of 1 to 9 and 99", index, group, name,
          flagText);
}

}  // namespace

std::shared_ptr<CLCategorySource> CLCategorySource::create() {
  auto source = std::make_shared<CLCategorySource>();
  source->startOverrideTimer();
  source->observeNotices();
  return source;
}

CLCategorySource::CLCategorySource() = default;

CLCategorySource::~CLCategorySource() {
  mNotices.reset();
  CLCancelDispatchTimer(mGCDOverrideTimer);
  CLXMLRPCParser::removeDelegateFromAllParsers(this);
}

// ---------------------------------------------------------------- the shipped description

std::string CLCategorySource::expandStoreURL(const std::string& url) {
  constexpr std::string_view kHTTPS = "{https}";
  constexpr std::string_view kHTTP = "{http}";
  if (url.starts_with(kHTTPS)) return platform::storeHTTPSBase() + url.substr(kHTTPS.size());
  if (url.starts_with(kHTTP)) return platform::storeHTTPBase() + url.substr(kHTTP.size());
  return url;
}

std::optional<Array> CLCategorySource::readShippedDescription() {
  const platform::Bundle& bundle = platform::Bundle::mainBundle();
  std::string path = bundle.pathForResource(kDescriptionName, kDescriptionExtension);
  std::optional<Value> root;
  if (!path.empty()) root = platform::readPropertyListFile(path);
  Array* groups = root ? root->array() : nullptr;
  if (!groups || groups->empty()) {
    CLLog("Categories.plist not loaded: %@",
          path.empty() ? bundle.resourcePath() + "/" + kDescriptionName + "." + kDescriptionExtension : path);
    return std::nullopt;
  }
  for (Value& group : *groups) {
    if (Array* entries = group.array()) {
      for (Value& entry : *entries) {
        Dictionary* d = entry.dictionary();
        if (!d) continue;
        if (const Value* url = d->find(kCatURL); url && url->string()) d->set(kCatURL, expandStoreURL(*url->string()));
      }
    }
  }
  return std::move(*groups);
}

// ---------------------------------------------------------------- building the tree

void CLCategorySource::rebuildParentsAndChildren(const Array& description) {
  if (description.empty()) {
    CLLog("categories list invalid");
    return;
  }
  std::lock_guard lock(_itemsLock);

  std::optional<uint32_t> rememberedIndex;
  std::vector<std::string> rememberedNames;
  if (!_items.empty()) {
    rememberedIndex = mSelectedParentIndex;
    for (const CLCategoryRef& parent : _items) rememberedNames.push_back(parent->selectedChildName());
  }

  _items.clear();
  for (auto* role : {&mCatParentMyGames, &mCatChildHome, &mCatChildPurchases, &mCatChildDemos, &mCatChildDownloads,
                     &mCatChildForum, &mCatChildStoreHelp, &mCatChildPreferences})
    role->reset();

  for (size_t g = 0; g < description.size(); ++g) {
    const Array* group = description[g].array();
    // A group the store's amendments emptied has no entry to make its parent
    // from: it makes none, and the parents after it move up.
    if (!group || group->empty()) {
      if (!group) CLLog("Sidebar group %u is not a list of entries; it makes no parent", g);
      continue;
    }
    const Dictionary* first = (*group)[0].dictionary();
    if (!first) {
      CLLog("Sidebar group %u does not begin with an entry; it makes no parent", g);
      continue;
    }

    CLCategoryRef parent = CLCategory::initAsParentWithDictionary(*first);
    _items.push_back(parent);
    if (parent->flag() == kCatFlagParentMyGames) mCatParentMyGames = parent;

    for (size_t i = 0; i < group->size(); ++i) {
      const Dictionary* entry = (*group)[i].dictionary();
      if (!entry) {
        CLLog("Sidebar entry %u of group %u is not an entry; it is passed over", i, g);
        continue;
      }
      logEntryFaults(*entry, g, i);
      CLCategoryRef child;
      if (i == 0) {
        // The header row: the group's name, without the parent's page and icon.
        Dictionary header = *entry;
        header.remove(kCatURL);
        header.remove(kCatIcon);
        child = CLCategory::initAsChildWithDictionary(header);
      } else {
        child = CLCategory::initAsChildWithDictionary(*entry);
      }
      child->setParent(parent);
      parent->addChild(child);
      switch (child->flag()) {
        case kCatFlagChildHome: mCatChildHome = child; break;
        case kCatFlagChildPurchases: mCatChildPurchases = child; break;
        case kCatFlagChildDemos: mCatChildDemos = child; break;
        case kCatFlagChildDownloads: mCatChildDownloads = child; break;
        case kCatFlagChildForum: mCatChildForum = child; break;
        case kCatFlagChildStoreHelp: mCatChildStoreHelp = child; break;
        case kCatFlagChildPreferences: mCatChildPreferences = child; break;
        case kCatFlagNotImplemented: child->setNotImplemented(true); break;
        default: break;
      }
    }

    // The choice is remembered by name, so a child the store's amendments move
    // within its group stays chosen. A group with only its header row has no
    // child to choose.
    size_t index = _items.size() - 1;
    if (index >= rememberedNames.size() || !parent->selectChildByName(rememberedNames[index]))
      parent->setSelectedChildIndex(parent->children()->size() > 1 ? 1 : kCLNotFound);
  }

  if (rememberedIndex && *rememberedIndex < _items.size())
    mSelectedParentIndex = *rememberedIndex;
  else
    mSelectedParentIndex = _items.empty() ? kCLNotFound : 0;
}

CLCategoryRef CLCategorySource::selectedParent() const {
  std::lock_guard lock(_itemsLock);
  return mSelectedParentIndex < _items.size() ? _items[mSelectedParentIndex] : nullptr;
}

// ---------------------------------------------------------------- the tables

void CLCategorySource::setChildTableViews(std::shared_ptr<CLSidebarTableInterface> first,
                                          std::shared_ptr<CLSidebarTableInterface> second) {
  mChildTableView1 = std::move(first);
  mChildTableView2 = std::move(second);
}

CLSidebarTableInterface* CLCategorySource::childTableView(int table) const {
  CL_ASSERT(table == 1 || table == 2);
  return table == 1 ? mChildTableView1.get() : mChildTableView2.get();
}

std::vector<CLCategoryRef> CLCategorySource::childItems(int table) const {
  CL_ASSERT(table == 1 || table == 2);
  std::lock_guard lock(childLock(table));
  CLCategoryRef parent = (table == 1 ? _itemsChild1 : _itemsChild2).lock();
  return parent ? *parent->children() : std::vector<CLCategoryRef>{};
}

void CLCategorySource::fillChildTable(int table, const CLCategoryRef& parent) {
  CL_ASSERT(table == 1 || table == 2);
  CL_ASSERT(!parent || parent->isParent());
  std::lock_guard lock(childLock(table));
  (table == 1 ? _itemsChild1 : _itemsChild2) = parent;
  if (CLSidebarTableInterface* view = childTableView(table)) view->reloadData();
}

void CLCategorySource::showSelectedParentOnScreen(bool selectRememberedChild) {
  std::lock_guard lock(_itemsLock);
  CLCategoryRef parent = selectedParent();
  const int table = childTableOnScreen();
  fillChildTable(table, parent);
  CLSidebarTableInterface* view = childTableView(table);
  if (!selectRememberedChild || !view) return;
  std::lock_guard childListLock(childLock(table));
  if (parent && parent->selectedChildIndex() < parent->children()->size()) {
    view->selectRow(static_cast<int>(parent->selectedChildIndex()));
  } else {
    view->clearSelection();
  }
}

// ---------------------------------------------------------------- replies

bool CLCategorySource::didUpdateData(const Array& data, int32_t type) {
  switch (type) {
    case kCLMsgTypeSidebarDescription:
      rebuildParentsAndChildren(data);
      if (auto views = mViews.lock()) {
        std::lock_guard lock(_itemsLock);
        views->placeParentTableFadeOut(static_cast<uint32_t>(_items.size()));
      }
      if (mParentTableView) mParentTableView->reloadData();
      showSelectedParentOnScreen(false);
      break;
    case kCLMsgTypeCategoryOverrides:
      applyCategoryOverrides(data);
      break;
    default:
      CLXMLRPCUndefinedCallbackCode(*this, type);
      break;
  }
  return true;
}

bool CLCategorySource::didUpdateData(const Array&, int32_t type, const Value&) {
  CLXMLRPCUndefinedCallbackCode(*this, type);
  return true;
}
