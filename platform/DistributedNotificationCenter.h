// Notifications between programs of the user's session: the client and the helper
// tell each other about requests and settings through them. Each one travels as a
// D-Bus signal on the session bus, so every program that observes its name hears
// it, the posting program included.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/Value.h"

namespace platform {

class DistributedNotificationCenter {
 public:
  using Token = uint64_t;
  using Handler = std::function<void(const Notification&)>;

  // The signal every distributed notification travels as.
  static constexpr const char* kObjectPath = "/com/varnholt/DistributedNotification";
  static constexpr const char* kInterface = "com.varnholt.DistributedNotification";
  static constexpr const char* kMember = "Posted";

  static DistributedNotificationCenter& defaultCenter();

  // Sends at once; safe from any thread. `object` is a string or null (only text
  // crosses programs); `userInfo` travels as an XML property list. Without a
  // session bus the notification is dropped with a log line.
  void post(const std::string& name, const Value& object = Value(), const Dictionary& userInfo = {});

  // Handlers run on the main thread. `name` empty: every name.
  Token addObserver(std::string name, Handler handler);
  void removeObserver(Token token);

 private:
  DistributedNotificationCenter() = default;
  void* connection(bool logFailure);
  void ensureSubscribed();
  void deliver(const Notification& n);
  static void onSignal(void* conn, const char* sender, const char* path, const char* iface, const char* member,
                       void* params, void* self);

  struct Entry {
    Token token;
    std::string name;
    Handler handler;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  Token next_ = 1;
  unsigned subscription_ = 0;
};

}  // namespace platform
