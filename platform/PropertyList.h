// Property lists in XML and binary form, through libplist.
#pragma once

#include <plist/plist.h>

#include <optional>
#include <string>

#include "platform/Value.h"

namespace platform {

enum class PlistFormat { XML, Binary };

// Either form; binary is told by its "bplist00" header.
std::optional<Value> parsePropertyList(const void* bytes, size_t length, std::string* error = nullptr);
std::optional<Value> readPropertyListFile(const std::string& path, std::string* error = nullptr);

// Fails for values a property list cannot hold (null, object references).
std::optional<Data> serializePropertyList(const Value& value, PlistFormat format, std::string* error = nullptr);
// Written atomically (see writeFileAtomically).
bool writePropertyListFile(const Value& value, const std::string& path, PlistFormat format = PlistFormat::XML,
                           std::string* error = nullptr, const std::string& tempDir = "");

// Conversions to and from libplist nodes, for layers that build on them (keyed
// archives). toPlistNode answers nullptr for values a property list cannot hold;
// the caller frees the node with plist_free.
plist_t toPlistNode(const Value& value, std::string* error = nullptr);
Value fromPlistNode(plist_t node);

}  // namespace platform
