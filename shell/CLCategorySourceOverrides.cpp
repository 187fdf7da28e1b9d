// The store's amendments to the sidebar: asked for each time the sidebar is
// built online and every hour, and applied to a fresh copy of the shipped
// description, so the amendments in effect are always exactly the latest reply's.
#include <string>

#include "platform/Log.h"
#include "platform/Timers.h"
#include "shell/CLCategorySource.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kOverridesMethod = "vnt_rpc.getCatOverrides";
constexpr const char* kOverrideGroup = "Category";
constexpr const char* kOverridePlace = "Subcategory";
constexpr const char* kOverrideType = "Type";

constexpr uint64_t kNanosecondsPerSecond = 1000000000ull;
constexpr uint64_t kOverrideInterval = 3600 * kNanosecondsPerSecond;
constexpr uint64_t kOverrideLeeway = 120 * kNanosecondsPerSecond;
// Each hourly firing waits this long before the store is asked.
constexpr double kOverrideDelaySeconds = 10;

}  // namespace

void CLCategorySource::startOverrideTimer() {
  std::weak_ptr<CLCategorySource> weak = std::static_pointer_cast<CLCategorySource>(shared_from_this());
  mGCDOverrideTimer = CLCreateDispatchTimer(kOverrideInterval, kOverrideLeeway, false, [weak] {
    platform::timers().schedule(kOverrideDelaySeconds, false, [weak] {
      if (auto source = weak.lock()) source->checkForCategoryOverrides();
    });
  });
}

void CLCategorySource::checkForCategoryOverrides() {
  Dictionary request{{CLServerNameKey, CLXMLRPCServerURL()}, {CLServerFunctionNameKey, kOverridesMethod}};
  CLXMLRPCParser::parserWithDictionary(request, std::static_pointer_cast<CLCategorySource>(shared_from_this()),
                                       kCLMsgTypeCategoryOverrides);
}

void CLCategorySource::modifyCategories(Array& description, const Array& overrides) {
  for (size_t r = 0; r < overrides.size(); ++r) {
    const Dictionary* record = overrides[r].dictionary();
    if (!record) continue;
    const std::string type = record->get(kOverrideType).toString();
    const int g = CLCategoryNumber(record->get(kOverrideGroup));
    const int i = CLCategoryNumber(record->get(kOverridePlace));
    Array* group = g >= 0 && static_cast<size_t>(g) < description.size() ? description[g].array() : nullptr;
    if (!group) {
      CLLog("Category amendment %u (%@ at %d, %d) passed over: there is no such group", r, type, g, i);
      continue;
    }
    // The place must hold an entry, or for an insertion be at most one past the
    // last; the server's numbers are checked, never trusted.
    const size_t length = group->size();
    const bool inserting = type == "Insert";
    if (type != "Override" && type != "Remove" && !inserting) {
      CLLog("Category amendment %u (%@ at %d, %d) passed over: no such amendment", r, type, g, i);
      continue;
    }
    if (i < 0 || static_cast<size_t>(i) > length || (!inserting && static_cast<size_t>(i) == length)) {
      CLLog("Category amendment %u (%@ at %d, %d) passed over: group %d has %u entries", r, type, g, i, g, length);
      continue;
    }
    if (type == "Override")
      (*group)[i] = *record;
    else if (inserting)
      group->insert(i, *record);
    else
      group->erase(i);
  }
}

void CLCategorySource::applyCategoryOverrides(const Array& records) {
  if (records.empty() && !mHasOverrides) return;
  std::optional<Array> description = readShippedDescription();
  if (!description) return;
  if (!records.empty()) {
    mHasOverrides = true;
    modifyCategories(*description, records);
  } else {
    // An empty reply withdraws the amendments shown so far.
    mHasOverrides = false;
  }

  std::lock_guard lock(_itemsLock);
  const size_t parentsBefore = _items.size();
  rebuildParentsAndChildren(*description);
  // Amendments keep the number of groups, but one that empties a group takes
  // its parent away: the parent table then has to count its rows again.
  if (mParentTableView && _items.size() != parentsBefore) {
    mParentTableView->reloadData();
    if (mSelectedParentIndex < _items.size())
      mParentTableView->selectRowForbiddingEmpty(static_cast<int>(mSelectedParentIndex));
  }
  showSelectedParentOnScreen(true);
}
