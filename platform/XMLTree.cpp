#include "platform/XMLTree.h"

#include <glib.h>

namespace platform {

std::string_view xmlNodeName(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }

bool isBlankXMLText(const xmlChar* text) {
  for (; text && *text; ++text)
    if (!isXMLSpace(static_cast<char>(*text))) return false;
  return true;
}

bool isIgnorableXMLNode(xmlNodePtr node) {
  return node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE ||
         (node->type == XML_TEXT_NODE && isBlankXMLText(node->content));
}

std::optional<std::string> xmlTextContent(xmlNodePtr node) {
  std::string out;
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      if (c->content) out += reinterpret_cast<const char*>(c->content);
    } else if (c->type != XML_COMMENT_NODE && c->type != XML_PI_NODE) {
      return std::nullopt;
    }
  }
  return out;
}

std::optional<Data> xmlBase64Content(std::string_view text) {
  std::string packed;
  for (char c : text) {
    if (isXMLSpace(c)) continue;
    if (!g_ascii_isalnum(c) && c != '+' && c != '/' && c != '=') return std::nullopt;
    packed += c;
  }
  // Padding only at the end, and whole groups of four.
  size_t pad = packed.find('=');
  if (packed.size() % 4 != 0 ||
      (pad != std::string::npos && (pad + 2 < packed.size() || packed.find_first_not_of('=', pad) != std::string::npos)))
    return std::nullopt;
  if (packed.empty()) return Data{};
  gsize len = 0;
  guchar* bytes = g_base64_decode(packed.c_str(), &len);
  Data out(bytes, bytes + len);
  g_free(bytes);
  return out;
}

}  // namespace platform
