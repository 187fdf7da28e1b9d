// The news settings that the client and the helper share: whether the helper
// shows store news while the user is idle, and in which corner of the screen.
//
// Both programs keep them in one persistent user-defaults domain, VH_SHARED_DOMAIN,
// always read and written whole so that neither loses the other's keys, and tell
// each other of a change of the news switch with a distributed notification
// (a D-Bus signal on the session bus). This is the client's side: the object of
// the preferences window whose two properties the window's controls are bound to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DistributedNotificationCenter.h"
#include "platform/Value.h"

namespace platform {
class UserDefaults;
}

// Keys of the shared domain.
inline constexpr const char* VNTHelperNewsDisabled2 = "VNTHelperNewsDisabled2";
inline constexpr const char* VNTHelperNewsDisabledDate = "VNTHelperNewsDisabledDate";
inline constexpr const char* VNTHelperNewsScreenCorner = "VNTHelperNewsScreenCorner";
// The notifications between the programs; their object is "1" for news off, "0" for on.
inline constexpr const char* kVNTClientNewsToggle = "VNT.Client.News.Toggle";
inline constexpr const char* kVNTHelperNewsToggle = "VNT.Helper.News.Toggle";

class CLSharedPreferences : public platform::Object {
 public:
  // Reads the shared domain and starts listening to the helper's toggle.
  // `defaults` null: the standard user defaults.
  explicit CLSharedPreferences(platform::UserDefaults* defaults = nullptr);
  ~CLSharedPreferences() override;
  CLSharedPreferences(const CLSharedPreferences&) = delete;
  CLSharedPreferences& operator=(const CLSharedPreferences&) = delete;

  // Plain reads and writes of the properties: bound controls hear of the change,
  // nothing is written or posted.
  bool helperNews() const { return helperNews_; }
  void setHelperNews(bool on);
  int64_t helperScreenCorner() const { return helperScreenCorner_; }
  void setHelperScreenCorner(int64_t corner);

  // The write path of the window's controls: sets the property, writes the
  // shared domain and, for the news switch, tells the helper once it is on disk.
  // Answers whether the domain was written.
  bool setValueForKey(const platform::Value& value, std::string_view key);

  // The helper switched news on or off: follow it without writing or posting.
  void onVNTHelperNewsToggleWithNotification(const platform::Notification& n);

  // Called with the property's name after every change (the controls' binding).
  using ChangeHandler = std::function<void(const std::string& key)>;
  void addChangeHandler(ChangeHandler handler) { changeHandlers_.push_back(std::move(handler)); }

 private:
  platform::UserDefaults& defaults() const;
  void changed(const std::string& key);

  platform::UserDefaults* defaults_;
  bool helperNews_ = true;
  int64_t helperScreenCorner_ = 0;
  platform::DistributedNotificationCenter::Token observation_ = 0;
  std::vector<ChangeHandler> changeHandlers_;
};
