// Actions performed by name, and optional delegate messages.
//
// An action stored as text (a status row names the list operation to run, say)
// is looked up in a per-class table from name to member function. An unknown
// name does nothing and is logged.
//
// A delegate interface gives each optional message a default body that answers
// "not answered" (returns std::nullopt or false); the caller tries the messages
// it knows in order and takes the first answer. `Answer<T>` is the result type of
// such a message.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Value.h"

namespace platform {

void logUnknownAction(std::string_view className, std::string_view action);

template <class T>
class ActionTable {
 public:
  using Handler = std::function<void(T&, const Value&)>;

  ActionTable(std::string className, std::initializer_list<std::pair<std::string, Handler>> entries)
      : className_(std::move(className)), entries_(entries) {}

  bool responds(std::string_view name) const { return lookup(name) != nullptr; }

  // Runs the action; answers false (after a log line) for a name the class lacks.
  bool perform(T& target, std::string_view name, const Value& argument) const {
    if (const Handler* h = lookup(name)) {
      (*h)(target, argument);
      return true;
    }
    logUnknownAction(className_, name);
    return false;
  }

  // Runs the action only when the class has it; quiet otherwise.
  bool performIfResponds(T& target, std::string_view name, const Value& argument) const {
    if (const Handler* h = lookup(name)) {
      (*h)(target, argument);
      return true;
    }
    return false;
  }

 private:
  const Handler* lookup(std::string_view name) const {
    for (const auto& e : entries_)
      if (e.first == name) return &e.second;
    return nullptr;
  }

  std::string className_;
  std::vector<std::pair<std::string, Handler>> entries_;
};

// Sends an optional message by name: performs the action when the receiver has
// it and answers whether it did; quiet (and NO) for a receiver without it or for
// no receiver. This is how messages a delegate may not answer are sent by name.
inline bool performSelectorIfResponds(Object* receiver, std::string_view name, const Value& argument = Value()) {
  if (!receiver || !receiver->respondsToAction(name)) return false;
  return receiver->performAction(name, argument);
}
inline bool performSelectorIfResponds(const ObjectRef& receiver, std::string_view name,
                                      const Value& argument = Value()) {
  return performSelectorIfResponds(receiver.get(), name, argument);
}

// The result of an optional delegate message: empty when the delegate does not
// answer it.
template <class T>
using Answer = std::optional<T>;

// Sends an optional message to a delegate held weakly or strongly: calls `send`
// with the delegate when it is still there and gives back what it answered.
template <class D, class F>
auto sendIfAlive(const std::weak_ptr<D>& delegate, F&& send) -> decltype(send(std::declval<D&>())) {
  if (auto d = delegate.lock()) return send(*d);
  return {};
}

}  // namespace platform
