#include "core/NSCollectionExtensions.h"

namespace NSCollectionDetail {

platform::Value valueAtKeyPath(const platform::Value& value, std::string_view keyPath) {
  const platform::Value* at = &value;
  while (true) {
    size_t dot = keyPath.find('.');
    const platform::Dictionary* d = at->dictionary();
    if (!d) return platform::Value();
    at = d->find(keyPath.substr(0, dot));
    if (!at) return platform::Value();
    if (dot == std::string_view::npos) return *at;
    keyPath.remove_prefix(dot + 1);
  }
}

}  // namespace NSCollectionDetail

namespace NSArrayExtensions {

const platform::Value* firstObjectWithValue(const platform::Array& array, const platform::Value& value,
                                            std::string_view keyPath) {
  for (const auto& item : array)
    if (NSCollectionDetail::valueAtKeyPath(item, keyPath) == value) return &item;
  return nullptr;
}

}  // namespace NSArrayExtensions

namespace NSDictionaryExtensions {

platform::Dictionary prunedDictionary(const platform::Dictionary& dictionary) {
  platform::Dictionary out;
  for (const auto& [key, value] : dictionary)
    if (!value.isNull()) out.set(key, value);
  return out;
}

}  // namespace NSDictionaryExtensions
