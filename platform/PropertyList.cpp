#include "platform/PropertyList.h"

#include <glib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/XMLTree.h"

namespace platform {

namespace {

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// ---------------------------------------------------------------- writing

plist_t nodeOf(const Value& v, size_t depth, std::string* error) {
  switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Object:
      setError(error, "value cannot be stored in a property list: " + v.description());
      return nullptr;
    case Value::Type::Bool: return plist_new_bool(v.toBool() ? 1 : 0);
    case Value::Type::Integer: return plist_new_uint(static_cast<uint64_t>(v.toInt()));
    case Value::Type::Real: return plist_new_real(v.toDouble());
    case Value::Type::String:
      if (!isPropertyListText(*v.string())) {
        setError(error, "text that is not UTF-8 or holds a control character cannot be stored in a property list");
        return nullptr;
      }
      return plist_new_string(v.string()->c_str());
    case Value::Type::Date: {
      if (!isPropertyListDate(*v.date())) {
        setError(error, "a date out of the range of a property list: " + v.description());
        return nullptr;
      }
      double ref = v.date()->referenceSeconds();
      double whole = std::floor(ref);
      return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((ref - whole) * 1e6));
    }
    case Value::Type::Data: {
      const Data& d = *v.data();
      return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case Value::Type::Array: {
      if (depth >= kPropertyListMaxDepth) {
        setError(error, "values nested too deeply for a property list");
        return nullptr;
      }
      plist_t arr = plist_new_array();
      for (const auto& item : *v.array()) {
        plist_t child = nodeOf(item, depth + 1, error);
        if (!child) {
          plist_free(arr);
          return nullptr;
        }
        plist_array_append_item(arr, child);
      }
      return arr;
    }
    case Value::Type::Dictionary: {
      if (depth >= kPropertyListMaxDepth) {
        setError(error, "values nested too deeply for a property list");
        return nullptr;
      }
      plist_t dict = plist_new_dict();
      for (const auto& [key, item] : *v.dictionary()) {
        plist_t child = isPropertyListText(key) ? nodeOf(item, depth + 1, error) : nullptr;
        if (!child) {
          if (!isPropertyListText(key))
            setError(error, "a key that is not UTF-8 or holds a control character cannot be stored in a property list");
          plist_free(dict);
          return nullptr;
        }
        plist_dict_set_item(dict, key.c_str(), child);
      }
      return dict;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------- reading XML

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isXMLSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isXMLSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Reads an XML property list from libxml2's tree. libxml2 checks the XML itself
// (well-formed, UTF-8, its own nesting limit); this reader checks the property
// list's grammar.
class XMLReader {
 public:
  std::optional<Value> value(xmlNodePtr n, size_t depth) {
    std::string_view name = xmlNodeName(n);
    if (name == "string") return text(n);
    if (name == "dict" || name == "array") {
      if (depth >= kPropertyListMaxDepth) return fail("nested too deeply");
      return name == "dict" ? dict(n, depth) : array(n, depth);
    }
    if (name == "integer") return integer(n);
    if (name == "real") return real(n);
    if (name == "true" || name == "false") {
      if (!empty(n)) return fail("a boolean holds content");
      return Value(name == "true");
    }
    if (name == "date") return date(n);
    if (name == "data") return data(n);
    return fail("an element that is not a property-list value: " + std::string(name));
  }

  // The single value inside <plist>, or the root itself when it is a value.
  std::optional<Value> root(xmlNodePtr root) {
    if (xmlNodeName(root) != "plist") return value(root, 0);
    xmlNodePtr only = nullptr;
    for (xmlNodePtr c = root->children; c; c = c->next) {
      if (c->type == XML_TEXT_NODE && !isBlankXMLText(c->content)) return fail("text outside any value");
      if (c->type != XML_ELEMENT_NODE) continue;
      if (only) return fail("more than one value at the top");
      only = c;
    }
    if (!only) return fail("empty property list");
    return value(only, 0);
  }

  const std::string& error() const { return error_; }

 private:
  std::optional<Value> fail(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return std::nullopt;
  }

  std::optional<std::string> content(xmlNodePtr n) {
    auto text = xmlTextContent(n);
    if (!text) fail("markup inside a text value");
    return text;
  }

  bool empty(xmlNodePtr n) {
    auto c = content(n);
    return c && trimmed(*c).empty();
  }

  std::optional<Value> text(xmlNodePtr n) {
    auto c = content(n);
    if (!c) return std::nullopt;
    if (!isPropertyListText(*c)) return fail("text that is not UTF-8 or holds a control character");
    return Value(std::move(*c));
  }

  std::optional<Value> integer(xmlNodePtr n) {
    auto c = content(n);
    if (!c) return std::nullopt;
    std::string_view t = trimmed(*c);
    bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
    int base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
      t.remove_prefix(2);
      base = 16;
    }
    uint64_t u = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), u, base);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return fail("an integer that is not a number");
    if (negative) {
      if (u > uint64_t{1} << 63) return fail("an integer out of range");
      return Value(static_cast<int64_t>(0 - u));
    }
    // Values above the signed range keep their bits, as the binary form does.
    return Value(static_cast<int64_t>(u));
  }

  std::optional<Value> real(xmlNodePtr n) {
    auto c = content(n);
    if (!c) return std::nullopt;
    std::string t(trimmed(*c));
    char* end = nullptr;
    double d = g_ascii_strtod(t.c_str(), &end);
    if (t.empty() || end != t.c_str() + t.size()) return fail("a real that is not a number");
    return Value(d);
  }

  // "YYYY-MM-DDTHH:MM:SSZ", in UTC.
  std::optional<Value> date(xmlNodePtr n) {
    auto c = content(n);
    if (!c) return std::nullopt;
    std::string_view t = trimmed(*c);
    auto digits = [&](size_t at, size_t count, int& out) {
      out = 0;
      for (size_t i = at; i < at + count; ++i) {
        if (i >= t.size() || t[i] < '0' || t[i] > '9') return false;
        out = out * 10 + (t[i] - '0');
      }
      return true;
    };
    int y, mo, d, h, mi, s;
    bool ok = t.size() == 20 && t[4] == '-' && t[7] == '-' && t[10] == 'T' && t[13] == ':' && t[16] == ':' &&
              t[19] == 'Z' && digits(0, 4, y) && digits(5, 2, mo) && digits(8, 2, d) && digits(11, 2, h) &&
              digits(14, 2, mi) && digits(17, 2, s);
    if (!ok) return fail("a date that is not in the property-list form");
    auto date = Date::fromUTC(y, mo, d, h, mi, s);
    if (!date) return fail("a date that is not in the property-list form");
    if (!isPropertyListDate(*date)) return fail("a date out of range");
    return Value(*date);
  }

  std::optional<Value> data(xmlNodePtr n) {
    auto c = content(n);
    if (!c) return std::nullopt;
    auto bytes = xmlBase64Content(*c);
    if (!bytes) return fail("data that is not Base64");
    return Value(std::move(*bytes));
  }

  std::optional<Value> array(xmlNodePtr n, size_t depth) {
    Array out;
    for (xmlNodePtr c = n->children; c; c = c->next) {
      if (c->type == XML_TEXT_NODE && !isBlankXMLText(c->content)) return fail("text between values");
      if (c->type != XML_ELEMENT_NODE) continue;
      auto v = value(c, depth + 1);
      if (!v) return std::nullopt;
      out.push_back(std::move(*v));
    }
    return Value(std::move(out));
  }

  std::optional<Value> dict(xmlNodePtr n, size_t depth) {
    Dictionary out;
    std::optional<std::string> key;
    for (xmlNodePtr c = n->children; c; c = c->next) {
      if (c->type == XML_TEXT_NODE && !isBlankXMLText(c->content)) return fail("text between values");
      if (c->type != XML_ELEMENT_NODE) continue;
      if (!key) {
        if (xmlNodeName(c) != "key") return fail("a dictionary value without a key");
        auto k = text(c);
        if (!k) return std::nullopt;
        key = *k->string();
        continue;
      }
      auto v = value(c, depth + 1);
      if (!v) return std::nullopt;
      out.set(std::move(*key), std::move(*v));
      key.reset();
    }
    if (key) return fail("a key without a value");
    return Value(std::move(out));
  }

  std::string error_;
};

std::optional<Value> parseXML(const char* p, size_t length, std::string* error) {
  // Entities are not part of property lists, and expanding them is how a small
  // file becomes a huge one.
  if (std::string_view(p, length).find("<!ENTITY") != std::string_view::npos) {
    setError(error, "not a property list: it declares entities");
    return std::nullopt;
  }
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) {
    setError(error, "not a property list");
    return std::nullopt;
  }
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, p, static_cast<int>(length), nullptr, "UTF-8",
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlFreeParserCtxt(ctxt);
  xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
  std::optional<Value> out;
  if (!root || (doc->intSubset && doc->intSubset->children)) {
    setError(error, "not a property list");
  } else {
    XMLReader reader;
    out = reader.root(root);
    if (!out) setError(error, "not a property list: " + reader.error());
  }
  if (doc) xmlFreeDoc(doc);
  return out;
}

// ---------------------------------------------------------------- reading binary

// The compact form: "bplist00", objects, a table of their offsets and a
// 32-byte trailer. Every offset, count and reference is checked against the
// bytes there are; references may be shared, so the number of values made is
// bounded as well as the nesting.
class BinaryReader {
 public:
  BinaryReader(const uint8_t* p, size_t n) : p_(p), n_(n), budget_(16 * n + 16) {}

  std::optional<Value> read() {
    if (n_ < 8 + 32) return fail("too short");
    const uint8_t* t = p_ + n_ - 32;
    offsetSize_ = t[6];
    refSize_ = t[7];
    uint64_t count = be(t + 8, 8), top = be(t + 16, 8), table = be(t + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return fail("bad trailer");
    if (table < 8 || table > n_ - 32 || count == 0 || count > (n_ - 32 - table) / offsetSize_ || top >= count)
      return fail("bad offset table");
    objects_ = count;
    table_ = static_cast<size_t>(table);
    return object(top, 0);
  }

  const std::string& error() const { return error_; }

 private:
  std::optional<Value> fail(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return std::nullopt;
  }

  static uint64_t be(const uint8_t* q, size_t size) {
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) v = (v << 8) | q[i];
    return v;
  }

  // Whether `size` bytes from `at` lie within the objects (before the table).
  bool fits(size_t at, uint64_t size) const { return at <= table_ && size <= table_ - at; }

  // The element count after a marker: its low four bits, or an integer object
  // that follows when they are all set.
  std::optional<uint64_t> count(uint8_t info, size_t& at) {
    if (info != 0xF) return info;
    if (!fits(at, 1) || (p_[at] & 0xF0) != 0x10) return std::nullopt;
    size_t size = size_t{1} << (p_[at] & 0x0F);
    if (size > 8 || !fits(at + 1, size)) return std::nullopt;
    uint64_t v = be(p_ + at + 1, size);
    at += 1 + size;
    return v;
  }

  std::optional<Value> text(std::string s) {
    if (!isPropertyListText(s)) return fail("text that is not UTF-8 or holds a control character");
    return Value(std::move(s));
  }

  std::optional<Value> utf16(size_t at, uint64_t units) {
    std::string out;
    for (uint64_t i = 0; i < units; ++i) {
      uint32_t c = static_cast<uint32_t>(be(p_ + at + 2 * i, 2));
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
        uint32_t low = static_cast<uint32_t>(be(p_ + at + 2 * (i + 1), 2));
        if (low >= 0xDC00 && low <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
      if (c >= 0xD800 && c <= 0xDFFF) return fail("text that is not UTF-16");
      char buf[6];
      out.append(buf, static_cast<size_t>(g_unichar_to_utf8(c, buf)));
    }
    return text(std::move(out));
  }

  std::optional<Value> object(uint64_t index, size_t depth) {
    if (index >= objects_) return fail("a reference outside the objects");
    if (budget_ == 0) return fail("too many values");
    --budget_;
    uint64_t off = be(p_ + table_ + index * offsetSize_, offsetSize_);
    if (off < 8 || off >= table_) return fail("an offset outside the objects");
    size_t at = static_cast<size_t>(off);
    uint8_t marker = p_[at++];
    uint8_t info = marker & 0x0F;
    switch (marker >> 4) {
      case 0x0:
        if (marker == 0x08 || marker == 0x09) return Value(marker == 0x09);
        return fail("an object of no known kind");
      case 0x1: {
        if (info > 4) return fail("an integer of no known size");
        size_t size = size_t{1} << info;
        if (!fits(at, size)) return fail("an integer past the end");
        // Sixteen-byte integers hold unsigned 64-bit values in their low half.
        if (size == 16) return Value(static_cast<int64_t>(be(p_ + at + 8, 8)));
        uint64_t v = be(p_ + at, size);
        return Value(static_cast<int64_t>(v));
      }
      case 0x2:
      case 0x3: {
        if ((marker >> 4) == 0x3 && marker != 0x33) return fail("a date of no known size");
        if (info != 2 && info != 3) return fail("a real of no known size");
        size_t size = size_t{1} << info;
        if (!fits(at, size)) return fail("a real past the end");
        double d;
        if (size == 4) {
          uint32_t bits = static_cast<uint32_t>(be(p_ + at, 4));
          float f;
          std::memcpy(&f, &bits, 4);
          d = f;
        } else {
          uint64_t bits = be(p_ + at, 8);
          std::memcpy(&d, &bits, 8);
        }
        if ((marker >> 4) == 0x2) return Value(d);
        Date date = Date::fromReferenceSeconds(d);
        if (!isPropertyListDate(date)) return fail("a date out of range");
        return Value(date);
      }
      case 0x4:
      case 0x5:
      case 0x6: {
        auto c = count(info, at);
        uint64_t bytes = c && (marker >> 4) == 0x6 ? (*c > UINT64_MAX / 2 ? UINT64_MAX : *c * 2) : c.value_or(0);
        if (!c || !fits(at, bytes)) return fail("data or text past the end");
        if ((marker >> 4) == 0x4) return Value(Data(p_ + at, p_ + at + bytes));
        if ((marker >> 4) == 0x5) return text(std::string(reinterpret_cast<const char*>(p_ + at), bytes));
        return utf16(at, *c);
      }
      case 0x8: {
        size_t size = size_t{info} + 1;
        if (size > 8 || !fits(at, size)) return fail("a reference number past the end");
        return Value(Dictionary{{"CF$UID", Value(static_cast<int64_t>(be(p_ + at, size)))}});
      }
      case 0xA:
      case 0xC:
      case 0xD: {
        if (depth >= kPropertyListMaxDepth) return fail("nested too deeply");
        bool isDict = (marker >> 4) == 0xD;
        auto c = count(info, at);
        uint64_t refs = c ? (isDict ? (*c > UINT64_MAX / 2 ? UINT64_MAX : *c * 2) : *c) : 0;
        if (!c || refs > table_ / refSize_ || !fits(at, refs * refSize_)) return fail("a container past the end");
        auto ref = [&](uint64_t i) { return be(p_ + at + i * refSize_, refSize_); };
        if (!isDict) {
          Array out;
          for (uint64_t i = 0; i < *c; ++i) {
            auto v = object(ref(i), depth + 1);
            if (!v) return std::nullopt;
            out.push_back(std::move(*v));
          }
          return Value(std::move(out));
        }
        Dictionary out;
        for (uint64_t i = 0; i < *c; ++i) {
          auto k = object(ref(i), depth + 1);
          if (!k) return std::nullopt;
          if (!k->isString()) return fail("a dictionary key that is not text");
          auto v = object(ref(*c + i), depth + 1);
          if (!v) return std::nullopt;
          out.set(*k->string(), std::move(*v));
        }
        return Value(std::move(out));
      }
      default:
        return fail("an object of no known kind");
    }
  }

  const uint8_t* p_;
  size_t n_;
  size_t offsetSize_ = 0;
  size_t refSize_ = 0;
  uint64_t objects_ = 0;
  size_t table_ = 0;
  size_t budget_;
  std::string error_;
};

}  // namespace

bool isPropertyListText(std::string_view text) {
  if (text.empty()) return true;
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return false;
  // What an XML document cannot hold, even as a character reference: control
  // characters other than tab and line ends, U+FFFE and U+FFFF. A binary list
  // could hold them, but the same values are written as XML too.
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
      return false;
  }
  return true;
}

bool isPropertyListDate(const Date& date) {
  double ref = std::floor(date.referenceSeconds());
  return std::isfinite(ref) && ref >= std::numeric_limits<int32_t>::min() &&
         ref <= std::numeric_limits<int32_t>::max();
}

plist_t toPlistNode(const Value& v, std::string* error) { return nodeOf(v, 0, error); }

std::optional<Value> parsePropertyList(const void* bytes, size_t length, std::string* error) {
  if (length == 0 || length > 0x7fffffff) {
    setError(error, length == 0 ? "empty property list" : "property list too large");
    return std::nullopt;
  }
  const char* p = static_cast<const char*>(bytes);
  if (length >= 8 && std::memcmp(p, "bplist00", 8) == 0) {
    BinaryReader reader(reinterpret_cast<const uint8_t*>(p), length);
    auto v = reader.read();
    if (!v) setError(error, "not a property list: " + reader.error());
    return v;
  }
  return parseXML(p, length, error);
}

std::optional<Value> readPropertyListFile(const std::string& path, std::string* error) {
  auto bytes = readFileBytes(path, error);
  if (!bytes) return std::nullopt;
  auto v = parsePropertyList(bytes->data(), bytes->size(), error);
  if (!v && error) *error = path + ": " + *error;
  return v;
}

std::optional<Data> serializePropertyList(const Value& value, PlistFormat format, std::string* error) {
  std::string why;
  plist_t node = toPlistNode(value, &why);
  if (!node) {
    log("Property list not written: %@", why);
    setError(error, why);
    return std::nullopt;
  }
  char* out = nullptr;
  uint32_t len = 0;
  if (format == PlistFormat::XML)
    plist_to_xml(node, &out, &len);
  else
    plist_to_bin(node, &out, &len);
  plist_free(node);
  if (!out) {
    setError(error, "property list could not be written");
    return std::nullopt;
  }
  Data d;
  d.reserve(len);
  for (uint32_t i = 0; i < len; ++i) {
    // XML readers turn a carriage return into a line feed; as a character
    // reference it stays what it was. libplist writes it only inside text.
    if (format == PlistFormat::XML && out[i] == '\r') {
      static constexpr std::string_view kCR = "&#13;";
      d.insert(d.end(), kCR.begin(), kCR.end());
    } else {
      d.push_back(static_cast<uint8_t>(out[i]));
    }
  }
  free(out);
  return d;
}

bool writePropertyListFile(const Value& value, const std::string& path, PlistFormat format, std::string* error,
                           const std::string& tempDir) {
  auto data = serializePropertyList(value, format, error);
  if (!data) return false;
  return writeFileAtomically(path, *data, error, tempDir);
}

}  // namespace platform
