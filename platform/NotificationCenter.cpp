#include "platform/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const void* observer, std::string name, Value object,
                                                          Handler handler) {
  std::lock_guard lock(mutex_);
  auto e = std::make_shared<Entry>();
  e->token = next_++;
  e->observer = observer;
  e->name = std::move(name);
  e->object = std::move(object);
  e->handler = std::move(handler);
  entries_.push_back(e);
  return e->token;
}

void NotificationCenter::removeObserver(Token token) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) {
    if (e->token != token) return false;
    e->removed = true;
    return true;
  });
}

void NotificationCenter::removeObserver(const void* observer) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) {
    if (e->observer != observer) return false;
    e->removed = true;
    return true;
  });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name, const Value& object) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) {
    if (e->observer != observer) return false;
    if (!name.empty() && e->name != name) return false;
    if (!object.isNull() && !e->object.isIdenticalTo(object)) return false;
    e->removed = true;
    return true;
  });
}

void NotificationCenter::post(const Notification& n) {
  std::vector<std::shared_ptr<Entry>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_) {
      if (!e->name.empty() && e->name != n.name) continue;
      if (!e->object.isNull() && !e->object.isIdenticalTo(n.object)) continue;
      targets.push_back(e);
    }
  }
  for (const auto& e : targets) {
    // An observer removed by an earlier handler of this same post hears nothing more.
    bool removed;
    {
      std::lock_guard lock(mutex_);
      removed = e->removed;
    }
    if (!removed) e->handler(n);
  }
}

size_t NotificationCenter::observerCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void ObserverScope::add(std::string name, Value object, NotificationCenter::Handler handler,
                        NotificationCenter& center) {
  tokens_.emplace_back(&center, center.addObserver(this, std::move(name), std::move(object), std::move(handler)));
}

void ObserverScope::reset() {
  for (auto& [center, token] : tokens_) center->removeObserver(token);
  tokens_.clear();
}

}  // namespace platform
