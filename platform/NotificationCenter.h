// The process-wide notification centre: named notifications with an object and a
// userInfo dictionary, delivered synchronously on the posting thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Value.h"

namespace platform {

struct Notification {
  std::string name;
  Value object;
  Dictionary userInfo;
};

class NotificationCenter {
 public:
  using Token = uint64_t;
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // `name` empty: every name. `object` null: from any sender; otherwise only
  // notifications whose object is that very object (or an equal plain value).
  Token addObserver(const void* observer, std::string name, Value object, Handler handler);
  Token addObserver(const void* observer, std::string name, Handler handler) {
    return addObserver(observer, std::move(name), Value(), std::move(handler));
  }

  void removeObserver(Token token);
  // Every registration of that observer.
  void removeObserver(const void* observer);
  // That observer's registrations for one name (empty: any) and object (null: any).
  void removeObserver(const void* observer, const std::string& name, const Value& object = Value());

  void post(const Notification& n);
  void post(std::string name, Value object = Value(), Dictionary userInfo = {}) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
  }

  size_t observerCount() const;

 private:
  struct Entry {
    Token token;
    const void* observer;
    std::string name;
    Value object;
    Handler handler;
    bool removed = false;
  };
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
  Token next_ = 1;
};

// Removes its registrations when it goes away; for objects that observe for their
// whole life.
class ObserverScope {
 public:
  ObserverScope() = default;
  ~ObserverScope() { reset(); }
  ObserverScope(const ObserverScope&) = delete;
  ObserverScope& operator=(const ObserverScope&) = delete;
  void add(std::string name, Value object, NotificationCenter::Handler handler,
           NotificationCenter& center = NotificationCenter::defaultCenter());
  void reset();

 private:
  std::vector<std::pair<NotificationCenter*, NotificationCenter::Token>> tokens_;
};

}  // namespace platform
