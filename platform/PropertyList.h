// Property lists in XML and binary form.
//
// Reading never hands outside bytes to libplist: the files come from the disk,
// from servers and from other programs on the session bus, so both forms are
// read by our own strict readers (XML through libxml2), with nesting bounded by
// kPropertyListMaxDepth. Writing goes through libplist, and every value is
// checked before it reaches it: text must be UTF-8 an XML document can hold
// (isPropertyListText) and dates must lie in the range the format can hold.
#pragma once

#include <plist/plist.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace platform {

enum class PlistFormat { XML, Binary };

// Containers nested deeper than this are refused, reading and writing.
inline constexpr size_t kPropertyListMaxDepth = 64;

// Either form; binary is told by its "bplist00" header. Anything the format
// does not allow (bad text, a date out of range, nesting too deep, entity
// declarations) gives nothing and an error text.
std::optional<Value> parsePropertyList(const void* bytes, size_t length, std::string* error = nullptr);
std::optional<Value> readPropertyListFile(const std::string& path, std::string* error = nullptr);

// Fails (with a log line) for values a property list cannot hold: null, object
// references, text isPropertyListText refuses, dates out of range,
// nesting deeper than kPropertyListMaxDepth.
std::optional<Data> serializePropertyList(const Value& value, PlistFormat format, std::string* error = nullptr);
// Written atomically (see writeFileAtomically).
bool writePropertyListFile(const Value& value, const std::string& path, PlistFormat format = PlistFormat::XML,
                           std::string* error = nullptr, const std::string& tempDir = "");

// The libplist node of a value, for layers that build on libplist (keyed
// archives); nullptr for what a property list cannot hold (see above). The
// caller frees the node with plist_free.
plist_t toPlistNode(const Value& value, std::string* error = nullptr);

// Text a property list can hold, in either form: valid UTF-8 of characters an
// XML document can hold (no NUL or other control character but tab, line feed
// and carriage return; no U+FFFE or U+FFFF).
bool isPropertyListText(std::string_view text);
// Dates a property list can hold: whole seconds from 2001 fit 32 bits.
bool isPropertyListDate(const Date& date);

}  // namespace platform
