#include "platform/XMLRPCReply.h"

#include <glib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <climits>
#include <cmath>

#include "platform/XMLTree.h"

namespace platform {

namespace {

class Reader {
 public:
  std::optional<XMLRPCReply> response(xmlNodePtr root) {
    if (xmlNodeName(root) != "methodResponse") return fail("the root is not a method response");
    xmlNodePtr body = onlyChild(root);
    if (!body) return std::nullopt;
    XMLRPCReply reply;
    if (xmlNodeName(body) == "params") {
      xmlNodePtr param = onlyChild(body, "param");
      xmlNodePtr value = param ? onlyChild(param, "value") : nullptr;
      auto v = value ? read(value, 0) : std::nullopt;
      if (!v) return std::nullopt;
      reply.value = std::move(*v);
      return reply;
    }
    if (xmlNodeName(body) != "fault") return fail("a method response holds neither params nor a fault");
    xmlNodePtr value = onlyChild(body, "value");
    auto v = value ? read(value, 0) : std::nullopt;
    if (!v) return std::nullopt;
    const Dictionary* d = v->dictionary();
    const Value* code = d ? d->find("faultCode") : nullptr;
    const Value* text = d ? d->find("faultString") : nullptr;
    if (!code || !code->isInteger() || !text || !text->isString()) return fail("a fault without code and text");
    if (code->toInt() < INT_MIN || code->toInt() > INT_MAX) return fail("a fault code out of range");
    reply.fault = true;
    reply.faultCode = static_cast<int>(code->toInt());
    reply.faultString = *text->string();
    return reply;
  }

  const std::string& error() const { return error_; }

 private:
  std::nullopt_t fail(const char* text) {
    if (error_.empty()) error_ = text;
    return std::nullopt;
  }

  // The one element inside `n` (of that name when one is given); blank text,
  // comments and processing instructions around it are passed over.
  xmlNodePtr onlyChild(xmlNodePtr n, std::string_view name = {}) {
    xmlNodePtr only = nullptr;
    for (xmlNodePtr c = n->children; c; c = c->next) {
      if (c->type == XML_ELEMENT_NODE) {
        if (only) {
          fail("more elements than the grammar allows");
          return nullptr;
        }
        only = c;
      } else if (!ignorable(c)) {
        fail("text where the grammar allows none");
        return nullptr;
      }
    }
    if (!only || (!name.empty() && xmlNodeName(only) != name)) {
      fail("an element the grammar does not allow");
      return nullptr;
    }
    return only;
  }

  static bool ignorable(xmlNodePtr c) { return isIgnorableXMLNode(c); }

  // The text of an element that may hold only text.
  std::optional<std::string> text(xmlNodePtr n) {
    auto t = xmlTextContent(n);
    if (!t) fail("markup inside a text value");
    return t;
  }

  // An optional sign and decimal digits, within [min, max].
  std::optional<Value> integer(xmlNodePtr n, int64_t min, int64_t max) {
    auto t = text(n);
    if (!t) return std::nullopt;
    std::string_view s = *t;
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || s[0] == '+' || ec != std::errc() || p != s.data() + s.size() || v < min || v > max)
      return fail("an integer that is not one");
    return Value(v);
  }

  // Decimal digits with an optional sign, point and exponent; finite.
  std::optional<Value> real(xmlNodePtr n) {
    auto t = text(n);
    if (!t) return std::nullopt;
    const std::string& s = *t;
    size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    for (; i < s.size() && g_ascii_isdigit(s[i]); ++i) ++digits;
    if (i < s.size() && s[i] == '.')
      for (++i; i < s.size() && g_ascii_isdigit(s[i]); ++i) ++digits;
    if (digits && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      size_t e = ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      size_t before = i;
      for (; i < s.size() && g_ascii_isdigit(s[i]); ++i) {}
      if (i == before || e == s.size()) digits = 0;
    }
    double d = digits && i == s.size() ? g_ascii_strtod(s.c_str(), nullptr) : NAN;
    if (!std::isfinite(d)) return fail("a double that is not one");
    return Value(d);
  }

  // "YYYYMMDDTHH:MM:SS" or "YYYY-MM-DDTHH:MM:SS", optionally with a fraction of
  // a second and a "Z"; read as UTC.
  std::optional<Value> dateTime(xmlNodePtr n) {
    auto t = text(n);
    if (!t) return std::nullopt;
    std::string s = *t;
    if (s.size() > 10 && s[4] == '-' && s[7] == '-') s = s.substr(0, 4) + s.substr(5, 2) + s.substr(8);
    if (!s.empty() && s.back() == 'Z') s.pop_back();
    double fraction = 0;
    if (size_t dot = s.find('.'); dot == 17 && dot + 1 < s.size()) {
      std::string f = "0" + s.substr(dot);
      for (size_t i = 2; i < f.size(); ++i)
        if (!g_ascii_isdigit(f[i])) return fail("a date that is not one");
      fraction = g_ascii_strtod(f.c_str(), nullptr);
      s.resize(dot);
    }
    auto num = [&](size_t at, size_t count, int& out) {
      out = 0;
      for (size_t i = at; i < at + count; ++i) {
        if (i >= s.size() || !g_ascii_isdigit(s[i])) return false;
        out = out * 10 + (s[i] - '0');
      }
      return true;
    };
    int y, mo, d, h, mi, sec;
    bool ok = s.size() == 17 && s[8] == 'T' && s[11] == ':' && s[14] == ':' && num(0, 4, y) && num(4, 2, mo) &&
              num(6, 2, d) && num(9, 2, h) && num(12, 2, mi) && num(15, 2, sec);
    auto date = ok ? Date::fromUTC(y, mo, d, h, mi, sec) : std::nullopt;
    if (!date) return fail("a date that is not one");
    return Value(Date{date->secondsSince1970 + fraction});
  }

  std::optional<Value> base64(xmlNodePtr n) {
    auto t = text(n);
    if (!t) return std::nullopt;
    auto bytes = xmlBase64Content(*t);
    if (!bytes) return fail("base64 that is not Base64");
    return Value(std::move(*bytes));
  }

  std::optional<Value> read(xmlNodePtr value, size_t depth) {
    xmlNodePtr typed = nullptr;
    for (xmlNodePtr c = value->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (typed) return fail("a value with more than one type");
      typed = c;
    }
    // A value without a type element is a string: all of its text.
    if (!typed) {
      auto t = text(value);
      if (!t) return std::nullopt;
      return Value(std::move(*t));
    }
    for (xmlNodePtr c = value->children; c; c = c->next)
      if (c != typed && !ignorable(c)) return fail("text beside a typed value");

    std::string_view type = xmlNodeName(typed);
    if (type == "string") {
      auto t = text(typed);
      if (!t) return std::nullopt;
      return Value(std::move(*t));
    }
    if (type == "int" || type == "i4") return integer(typed, INT32_MIN, INT32_MAX);
    if (type == "i8" || type == "ex:i8") return integer(typed, INT64_MIN, INT64_MAX);
    if (type == "boolean") {
      auto t = text(typed);
      if (!t || (*t != "0" && *t != "1")) return fail("a boolean that is not 0 or 1");
      return Value(*t == "1");
    }
    if (type == "double") return real(typed);
    if (type == "dateTime.iso8601") return dateTime(typed);
    if (type == "base64") return base64(typed);
    if (type == "nil" || type == "ex:nil") {
      if (typed->children && !(ignorable(typed->children) && !typed->children->next))
        return fail("a nil that holds something");
      return Value();
    }
    if (type == "array" || type == "struct") {
      if (depth >= kXMLRPCMaxDepth) return fail("values nested too deeply");
      return type == "array" ? array(typed, depth) : structure(typed, depth);
    }
    return fail("a value of no known type");
  }

  std::optional<Value> array(xmlNodePtr n, size_t depth) {
    xmlNodePtr data = onlyChild(n, "data");
    if (!data) return std::nullopt;
    Array out;
    for (xmlNodePtr c = data->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) {
        if (!ignorable(c)) return fail("text inside an array");
        continue;
      }
      if (xmlNodeName(c) != "value") return fail("an array member that is not a value");
      auto v = read(c, depth + 1);
      if (!v) return std::nullopt;
      out.push_back(std::move(*v));
    }
    return Value(std::move(out));
  }

  std::optional<Value> structure(xmlNodePtr n, size_t depth) {
    Dictionary out;
    for (xmlNodePtr member = n->children; member; member = member->next) {
      if (member->type != XML_ELEMENT_NODE) {
        if (!ignorable(member)) return fail("text inside a struct");
        continue;
      }
      if (xmlNodeName(member) != "member") return fail("a struct part that is not a member");
      xmlNodePtr name = nullptr, value = nullptr;
      for (xmlNodePtr c = member->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) {
          if (!ignorable(c)) return fail("text inside a member");
          continue;
        }
        if (xmlNodeName(c) == "name" && !name) name = c;
        else if (xmlNodeName(c) == "value" && !value) value = c;
        else return fail("a member with parts the grammar does not allow");
      }
      if (!name || !value) return fail("a member without name or value");
      auto key = text(name);
      if (!key) return std::nullopt;
      auto v = read(value, depth + 1);
      if (!v) return std::nullopt;
      out.set(std::move(*key), std::move(*v));
    }
    return Value(std::move(out));
  }

  std::string error_;
};

}  // namespace

std::optional<XMLRPCReply> readXMLRPCReply(std::string_view body, int* xmlErrorCode, std::string* error) {
  if (xmlErrorCode) *xmlErrorCode = 0;
  auto refuse = [&](const char* why, int code) -> std::optional<XMLRPCReply> {
    if (xmlErrorCode) *xmlErrorCode = code;
    if (error) *error = why;
    return std::nullopt;
  };
  // Replies come in an encoding that keeps ASCII as it is (UTF-8, or the
  // ISO-8859-1 that PHP servers declare), so a NUL byte means none of those,
  // and the markup below can be looked for in the bytes themselves.
  std::string_view start = body.substr(body.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
  while (!start.empty() && isXMLSpace(start.front())) start.remove_prefix(1);
  if (body.find('\0') != std::string_view::npos || (!start.empty() && start.front() != '<'))
    return refuse("a reply in no encoding of ASCII", XML_ERR_INVALID_CHAR);
  // A document type declaration is how entities get in; replies never hold one.
  if (body.find("<!DOCTYPE") != std::string_view::npos || body.find("<!ENTITY") != std::string_view::npos)
    return refuse("a reply holding a document type declaration", XML_ERR_ENTITY_NOT_STARTED);
  if (body.size() > INT_MAX) return refuse("a reply too large", XML_ERR_NO_MEMORY);

  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return refuse("no parser", XML_ERR_NO_MEMORY);
  // The encoding the reply declares (UTF-8 without a declaration); the text
  // arrives here as UTF-8 either way.
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, body.data(), static_cast<int>(body.size()), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  int code = ctxt->errNo;
  xmlFreeParserCtxt(ctxt);
  xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
  std::optional<XMLRPCReply> reply;
  if (!root) {
    refuse("not XML", code ? code : XML_ERR_DOCUMENT_EMPTY);
  } else if (doc->intSubset) {
    refuse("a reply holding a document type declaration", XML_ERR_ENTITY_NOT_STARTED);
  } else {
    Reader reader;
    reply = reader.response(root);
    if (!reply && error) *error = reader.error();
  }
  if (doc) xmlFreeDoc(doc);
  return reply;
}

}  // namespace platform
