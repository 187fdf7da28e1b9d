// Searches over arrays and sets by the value at a key path, and the pruning of
// null entries from a dictionary.
//
// A key path is a dot-separated list of keys. For a record (any class with
// `valueForKey`, such as CLGame) the first key is read from the record and the
// rest from the dictionaries below it; for a dictionary every key is.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Value.h"

namespace NSCollectionDetail {

// The value at the key path below `value`; null when a key is missing or a step
// is not a dictionary.
platform::Value valueAtKeyPath(const platform::Value& value, std::string_view keyPath);

template <class T>
platform::Value recordValueAtKeyPath(const T& record, std::string_view keyPath) {
  size_t dot = keyPath.find('.');
  std::string_view first = keyPath.substr(0, dot);
  platform::Value head;
  if constexpr (std::is_same_v<std::decay_t<decltype(record.valueForKey(first))>, platform::Value>) {
    head = record.valueForKey(first);
  } else {
    auto v = record.valueForKey(first);
    if (v) head = *v;
  }
  return dot == std::string_view::npos ? head : valueAtKeyPath(head, keyPath.substr(dot + 1));
}

template <class Range>
auto firstRecordWithValue(const Range& records, const platform::Value& value, std::string_view keyPath) {
  using Ptr = std::decay_t<decltype(*std::begin(records))>;
  for (const auto& r : records)
    if (r && recordValueAtKeyPath(*r, keyPath) == value) return Ptr(r);
  return Ptr();
}

}  // namespace NSCollectionDetail

namespace NSArrayExtensions {

// The first element, in array order, whose value at the key path equals `value`.
const platform::Value* firstObjectWithValue(const platform::Array& array, const platform::Value& value,
                                            std::string_view keyPath);

template <class T>
std::shared_ptr<T> firstObjectWithValue(const std::vector<std::shared_ptr<T>>& records,
                                        const platform::Value& value, std::string_view keyPath) {
  return NSCollectionDetail::firstRecordWithValue(records, value, keyPath);
}

}  // namespace NSArrayExtensions

namespace NSSetExtensions {

// The same over any set of records, in the set's own order.
template <class Set>
auto firstObjectWithValue(const Set& members, const platform::Value& value, std::string_view keyPath) {
  return NSCollectionDetail::firstRecordWithValue(members, value, keyPath);
}

}  // namespace NSSetExtensions

namespace NSDictionaryExtensions {

// A copy without the entries whose value is null.
platform::Dictionary prunedDictionary(const platform::Dictionary& dictionary);

}  // namespace NSDictionaryExtensions
