// Store news while the user is idle: the helper polls the store's promotion
// feed, keeps the items it has not shown yet, and, when nothing full-screen is
// going on and the user has left the machine alone for a while, shows the one
// with the smallest ID in a small window in a corner of the screen. News and
// promotion IDs share one sequence; the ID of the last item closed is kept
// across starts, and no item at or below it is taken again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Timers.h"
#include "platform/Value.h"

namespace platform {
class UserDefaults;
}
class VNTRequest;

// Keys of a feed item.
inline constexpr const char* kVNTNewsID = "NewsID";
inline constexpr const char* kVNTFeedID = "FeedID";
inline constexpr const char* kVNTTitle = "Title";
inline constexpr const char* kVNTBody = "Body";
inline constexpr const char* kVNTImage = "Image";
inline constexpr const char* kVNTLaunchURL = "LaunchURL";
inline constexpr const char* kVNTDestination = "Destination";
inline constexpr const char* kVNTLocationURL = "LocationURL";
inline constexpr const char* kVNTProductID = "ProductID";
// Set to "yes" in an item once its window was closed.
inline constexpr const char* kVNTNewsItemDisplayEnd = "News Item Display End";

// Keys of the helper's preferences.
inline constexpr const char* kVNTOldestNewsItemKey = "Oldest News Item";
inline constexpr const char* kVNTNewsCheckIntervalKey = "News Check Interval";
inline constexpr const char* kVNTNewsDisplayIntervalKey = "News Display Interval";

using VNTNewsItem = std::shared_ptr<platform::Dictionary>;

// An item ID as a 64-bit integer, from an integral number or decimal text;
// nothing for anything else.
std::optional<int64_t> VNTItemID(const platform::Value& v);
// -1, 0 or 1 as `a` is below, equal to or above `b`.
int compareStringInt(int64_t a, int64_t b);

// How deep arrays and objects may nest in the feed, its outer array counted.
inline constexpr size_t kVNTNewsFeedMaxDepth = 64;

// The feed's reply: an array of items, or one item as an array of one; nothing
// for anything else (not JSON, not UTF-8, another kind of value, nesting deeper
// than kVNTNewsFeedMaxDepth). Members that are not objects are passed over.
std::optional<platform::Array> VNTParseNewsFeed(const platform::Data& body);

// One of the two windows as the manager sees it.
class VNTNewsWindow {
 public:
  virtual ~VNTNewsWindow() = default;
  // On screen, or about to be (its picture still loading).
  virtual bool isVisible() const = 0;
  virtual void loadContent(const VNTNewsItem& item) = 0;
  virtual void showNewsItem() = 0;
};

// The check box that switches news off (ticked = off).
class VNTNewsCheckBox {
 public:
  virtual ~VNTNewsCheckBox() = default;
  virtual bool isTicked() const = 0;
  // Changes the box without running its action.
  virtual void setTicked(bool ticked) = 0;
};

// What the display check asks of the desktop.
class VNTScreenState {
 public:
  virtual ~VNTScreenState() = default;
  // Time without input in units of 2^30 ns (about 1.07 s); 0 when unknown.
  virtual uint64_t readIdleTime() = 0;
  // A full-screen application is in front (it hides the panels and owns the
  // display).
  virtual bool fullScreenApplicationActive() = 0;
};

class VNTNewsManager {
 public:
  static constexpr double kDefaultCheckInterval = 10800;
  static constexpr double kDefaultDisplayInterval = 900;
  // Shorter intervals from the preferences are raised to this.
  static constexpr double kMinimumInterval = 60;
  static constexpr double kFirstRunQuietSeconds = 604800;
  // Items beyond this many waiting are not taken.
  static constexpr size_t kMaxWaitingItems = 1000;

  // The outlets; each must outlive the manager.
  struct Outlets {
    VNTNewsWindow* newsWindowController = nullptr;
    VNTNewsWindow* promotionWindowController = nullptr;
    VNTNewsCheckBox* disableCheckBox = nullptr;
    VNTScreenState* screen = nullptr;
  };

  VNTNewsManager(platform::UserDefaults& helperDefaults, Outlets outlets);
  ~VNTNewsManager();
  VNTNewsManager(const VNTNewsManager&) = delete;
  VNTNewsManager& operator=(const VNTNewsManager&) = delete;

  void start();
  void stop();

  void findNewNewsItems(const platform::Array& items);
  void showNewsItem(const VNTNewsItem& item);
  void isItTimeForNews();
  void updateNewsPrefs();
  void getNewsData();

  bool menuBarHidden() const { return menuBarHidden_; }
  int64_t mOldestNewsItemID() const { return oldest_; }
  // The waiting items by ID, smallest first.
  const std::map<int64_t, VNTNewsItem>& mNewsItems() const { return items_; }
  bool isRunning() const { return running_; }
  // A feed check waits for the store's answer.
  bool isCheckingFeed() const;

 private:
  bool newsDisabled() const;
  bool inFirstRunQuiet() const;

  platform::UserDefaults& defaults_;
  Outlets outlets_;
  platform::TimerId mNewsCheckTimer_ = 0;
  platform::TimerId mNewsDisplayTimer_ = 0;
  std::map<int64_t, VNTNewsItem> items_;
  bool menuBarHidden_ = false;
  int64_t oldest_ = 1;
  bool running_ = false;
  std::shared_ptr<VNTRequest> feedRequest_;
};
