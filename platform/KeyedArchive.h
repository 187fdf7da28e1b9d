// Keyed archives: one object graph stored as a property list in the standard
// keyed-archive layout ($archiver, $version, $top, $objects, with objects and
// classes referred to by UID). Archives are written in binary form; both UID
// encodings are read (binary UIDs, and the {"CF$UID": n} dictionaries of the XML
// form), so archives written elsewhere in that layout are read too.
//
// The root is either an object of a named class with keyed fields, or a plain
// value (a string, say). Field values are plain values: strings, numbers,
// booleans, data, dates, arrays and dictionaries, nested as deep as needed.
// A null field is left out of the archive and reads back as absent.
//
// Reading is defensive: archives come from the disk. A UID out of range, a
// reference cycle, nesting deeper than kMaxDepth, a wrong type or a root of
// another class gives nothing and an error text, never a crash.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

namespace platform {

struct KeyedObject {
  std::string className;
  // Field names and values in the order they are written. A nested object of a
  // class other than the standard containers reads back as the null value.
  Dictionary fields;
};

inline constexpr size_t kKeyedArchiveMaxDepth = 32;

// The archive of a root object, in binary form.
std::optional<Data> archiveKeyedObject(const KeyedObject& root, std::string* error = nullptr);
// The archive of a plain root value (string, number, array, ...).
std::optional<Data> archiveRootValue(const Value& root, std::string* error = nullptr);

// The root object when it is of the class asked for (or of any class when
// `expectedClass` is empty).
std::optional<KeyedObject> unarchiveKeyedObject(const void* bytes, size_t length, std::string_view expectedClass,
                                                std::string* error = nullptr);
inline std::optional<KeyedObject> unarchiveKeyedObject(const Data& data, std::string_view expectedClass,
                                                       std::string* error = nullptr) {
  return unarchiveKeyedObject(data.data(), data.size(), expectedClass, error);
}
// The root when it is a plain value (a root object of a custom class gives nothing).
std::optional<Value> unarchiveRootValue(const void* bytes, size_t length, std::string* error = nullptr);
inline std::optional<Value> unarchiveRootValue(const Data& data, std::string* error = nullptr) {
  return unarchiveRootValue(data.data(), data.size(), error);
}

}  // namespace platform
