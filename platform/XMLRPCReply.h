// A strict reader of XML-RPC method responses, on libxml2.
//
// Replies come from the network, so none reaches a library that could be
// crashed or flooded by it: a reply holding a DTD (and so entities) is refused
// before it is parsed, the text must be well-formed XML in an encoding that
// keeps ASCII (UTF-8 unless the reply declares another), values are read
// by the XML-RPC grammar only (methodResponse, params/param/value or fault),
// numbers must have their exact syntax and range, and arrays and structs may
// nest kXMLRPCMaxDepth deep.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace platform {

inline constexpr size_t kXMLRPCMaxDepth = 64;

struct XMLRPCReply {
  bool fault = false;
  int faultCode = 0;
  std::string faultString;
  // The value of a successful reply. XML-RPC types map to values: int, i4 and
  // i8 to integers, boolean, double, string, dateTime.iso8601 (UTC) to dates,
  // base64 to data, array, struct, nil to the null value.
  Value value;
};

// The reply, or nothing when the text is not a method response; `xmlErrorCode`
// then gets libxml2's error number (0 when the text is XML but not a reply) and
// `error` a short reason.
std::optional<XMLRPCReply> readXMLRPCReply(std::string_view body, int* xmlErrorCode = nullptr,
                                           std::string* error = nullptr);

}  // namespace platform
