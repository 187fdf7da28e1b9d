// Small readers of libxml2 trees, shared by the property-list and XML-RPC readers.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace platform {

std::string_view xmlNodeName(xmlNodePtr node);
// The white space of XML: space, tab, line feed, carriage return.
inline bool isXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Comments, processing instructions and blank text, which stand between
// elements without meaning anything.
bool isIgnorableXMLNode(xmlNodePtr node);
bool isBlankXMLText(const xmlChar* text);
// The text of an element that may hold only text (and CDATA, comments and
// processing instructions); nothing when it holds any other node.
std::optional<std::string> xmlTextContent(xmlNodePtr node);
// Base64 as XML documents carry it, with line breaks and indentation between
// the groups; nothing when it is not Base64.
std::optional<Data> xmlBase64Content(std::string_view text);

}  // namespace platform
