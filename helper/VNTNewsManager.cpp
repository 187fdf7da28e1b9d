#include "helper/VNTNewsManager.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "helper/VNTRequest.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/StoreSettings.h"
#include "platform/UserDefaults.h"

namespace {

// The feed as values; nothing when it nests deeper than kVNTNewsFeedMaxDepth.
// The walk recurses once per level, so the bound is what keeps a hostile feed
// from running the helper out of stack.
std::optional<platform::Value> fromJSON(const nlohmann::json& j, size_t depth) {
  if (depth > kVNTNewsFeedMaxDepth) return std::nullopt;
  switch (j.type()) {
    case nlohmann::json::value_t::boolean:
      return platform::Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return platform::Value(j.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      uint64_t u = j.get<uint64_t>();
      if (u <= static_cast<uint64_t>(INT64_MAX)) return platform::Value(static_cast<int64_t>(u));
      return platform::Value(static_cast<double>(u));
    }
    case nlohmann::json::value_t::number_float:
      return platform::Value(j.get<double>());
    case nlohmann::json::value_t::string:
      return platform::Value(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      platform::Array a;
      for (const auto& e : j) {
        if (e.is_null()) continue;
        std::optional<platform::Value> v = fromJSON(e, depth + 1);
        if (!v) return std::nullopt;
        a.push_back(std::move(*v));
      }
      return platform::Value(std::move(a));
    }
    case nlohmann::json::value_t::object: {
      platform::Dictionary d;
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.value().is_null()) continue;
        std::optional<platform::Value> v = fromJSON(it.value(), depth + 1);
        if (!v) return std::nullopt;
        d.set(it.key(), std::move(*v));
      }
      return platform::Value(std::move(d));
    }
    default:
      return platform::Value();
  }
}

// The interval a preference asks for, its default when absent, never below the minimum.
double intervalFrom(const platform::UserDefaults& d, const char* key, double fallback) {
  platform::Value v = d.objectForKey(key);
  double seconds = v.isNull() ? fallback : v.toDouble();
  if (!(seconds >= VNTNewsManager::kMinimumInterval)) seconds = VNTNewsManager::kMinimumInterval;
  return seconds;
}

}  // namespace

std::optional<int64_t> VNTItemID(const platform::Value& v) {
  if (v.isInteger()) return v.toInt();
  if (v.isReal()) {
    double d = v.toDouble();
    if (std::isfinite(d) && d == std::floor(d) && d >= -9.2e18 && d <= 9.2e18) return static_cast<int64_t>(d);
    return std::nullopt;
  }
  if (const std::string* s = v.string()) {
    int64_t out = 0;
    const char* first = s->data();
    const char* last = s->data() + s->size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    if (ec != std::errc() || ptr != last || first == last) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

int compareStringInt(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

std::optional<platform::Array> VNTParseNewsFeed(const platform::Data& body) {
  if (!g_utf8_validate(reinterpret_cast<const char*>(body.data()), static_cast<gssize>(body.size()), nullptr))
    return std::nullopt;
  nlohmann::json j = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  if (!j.is_object() && !j.is_array()) return std::nullopt;
  // One object stands for an array of one. The document is only ever moved:
  // copying it would recurse as deep as it nests.
  nlohmann::json list = nlohmann::json::array();
  if (j.is_object())
    list.push_back(std::move(j));
  else
    list = std::move(j);
  std::optional<platform::Value> value = fromJSON(list, 1);
  if (!value) {
    CLLog("News feed refused: it nests deeper than %@ levels", kVNTNewsFeedMaxDepth);
    return std::nullopt;
  }
  platform::Array out;
  for (const platform::Value& e : *value->array())
    if (e.isDictionary()) out.push_back(e);
  return out;
}

VNTNewsManager::VNTNewsManager(platform::UserDefaults& helperDefaults, Outlets outlets)
    : defaults_(helperDefaults), outlets_(outlets) {}

VNTNewsManager::~VNTNewsManager() { stop(); }

void VNTNewsManager::start() {
  CL_ASSERT_MAIN_THREAD();
  stop();
  running_ = true;
  platform::Value stored = defaults_.objectForKey(kVNTOldestNewsItemKey);
  oldest_ = VNTItemID(stored).value_or(1);
  items_.clear();
  const double check = intervalFrom(defaults_, kVNTNewsCheckIntervalKey, kDefaultCheckInterval);
  getNewsData();
  mNewsCheckTimer_ = platform::timers().schedule(check, true, [this] { getNewsData(); });
  const double display = intervalFrom(defaults_, kVNTNewsDisplayIntervalKey, kDefaultDisplayInterval);
  mNewsDisplayTimer_ = platform::timers().schedule(display, true, [this] { isItTimeForNews(); });
}

void VNTNewsManager::stop() {
  if (mNewsCheckTimer_) platform::timers().cancel(mNewsCheckTimer_);
  if (mNewsDisplayTimer_) platform::timers().cancel(mNewsDisplayTimer_);
  mNewsCheckTimer_ = mNewsDisplayTimer_ = 0;
  feedRequest_.reset();
  items_.clear();
  running_ = false;
}

bool VNTNewsManager::newsDisabled() const {
  return outlets_.disableCheckBox && outlets_.disableCheckBox->isTicked();
}

bool VNTNewsManager::isCheckingFeed() const { return feedRequest_ && feedRequest_->isRunning(); }

void VNTNewsManager::getNewsData() {
  if (newsDisabled()) return;
  // A check still waiting for its answer is not doubled.
  if (isCheckingFeed()) return;
  feedRequest_ = VNTRequest::get(platform::storeHTTPBase() + "/api_clientapp/promofeed.json",
                                 [this](const std::optional<platform::Data>& body) {
                                   if (!body || !running_) return;
                                   if (auto items = VNTParseNewsFeed(*body)) findNewNewsItems(*items);
                                 });
}

void VNTNewsManager::findNewNewsItems(const platform::Array& items) {
  bool full = false;
  for (const platform::Value& v : items) {
    const platform::Dictionary* object = v.dictionary();
    if (!object) continue;
    VNTNewsItem copy;
    for (const char* key : {kVNTFeedID, kVNTNewsID}) {
      const platform::Value* idValue = object->find(key);
      if (!idValue) continue;
      int64_t id = VNTItemID(*idValue).value_or(0);
      if (compareStringInt(id, oldest_) <= 0 || items_.count(id)) continue;
      if (items_.size() >= kMaxWaitingItems) {
        full = true;
        continue;
      }
      // An item with both IDs is one item: both entries share it, so it is
      // shown once and both go when it is closed.
      if (!copy) copy = std::make_shared<platform::Dictionary>(*object);
      items_[id] = copy;
    }
  }
  if (full) CLLog("VNTNewsManager: more than %d news items are waiting; the rest wait for a later check",
                  static_cast<int>(kMaxWaitingItems));
}

bool VNTNewsManager::inFirstRunQuiet() const {
  platform::Value first = defaults_.objectForKey("First Run Date");
  const platform::Date* date = first.date();
  if (!date) return false;
  return platform::timers().now().timeIntervalSince(*date) < kFirstRunQuietSeconds;
}

void VNTNewsManager::isItTimeForNews() {
  if (outlets_.newsWindowController && outlets_.newsWindowController->isVisible()) return;
  if (outlets_.promotionWindowController && outlets_.promotionWindowController->isVisible()) return;
  // One answer of the desktop stands for both: a full-screen application in
  // front hides the panels and owns the display.
  menuBarHidden_ = outlets_.screen && outlets_.screen->fullScreenApplicationActive();
  if (menuBarHidden_) return;
  if (inFirstRunQuiet()) return;
  if (newsDisabled()) return;
  if (!outlets_.screen || outlets_.screen->readIdleTime() <= 9) return;
  if (items_.empty()) return;
  showNewsItem(items_.begin()->second);
}

void VNTNewsManager::showNewsItem(const VNTNewsItem& item) {
  VNTNewsWindow* target = nullptr;
  if (item->contains(kVNTNewsID))
    target = outlets_.newsWindowController;
  else if (item->contains(kVNTFeedID))
    target = outlets_.promotionWindowController;
  if (!target) return;
  target->loadContent(item);
  target->showNewsItem();
}

void VNTNewsManager::updateNewsPrefs() {
  std::vector<VNTNewsItem> ended;
  for (const auto& [id, item] : items_)
    if (item->contains(kVNTNewsItemDisplayEnd) &&
        std::find(ended.begin(), ended.end(), item) == ended.end())
      ended.push_back(item);
  if (ended.empty()) return;
  for (const VNTNewsItem& item : ended) {
    // The item's larger ID, so neither of its entries is taken again.
    int64_t id = 0;
    bool any = false;
    for (const char* key : {kVNTFeedID, kVNTNewsID}) {
      const platform::Value* v = item->find(key);
      if (!v) continue;
      int64_t one = VNTItemID(*v).value_or(0);
      id = any ? std::max(id, one) : one;
      any = true;
    }
    for (auto it = items_.begin(); it != items_.end();)
      it = it->second == item ? items_.erase(it) : std::next(it);
    oldest_ = id;
  }
  defaults_.setInteger(oldest_, kVNTOldestNewsItemKey);
  defaults_.synchronize();
}
