#include "platform/PropertyList.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/FileUtil.h"

namespace platform {

plist_t toPlistNode(const Value& v, std::string* error) {
  switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Object:
      if (error) *error = "value cannot be stored in a property list: " + v.description();
      return nullptr;
    case Value::Type::Bool: return plist_new_bool(v.toBool() ? 1 : 0);
    case Value::Type::Integer: return plist_new_uint(static_cast<uint64_t>(v.toInt()));
    case Value::Type::Real: return plist_new_real(v.toDouble());
    case Value::Type::String: return plist_new_string(v.string()->c_str());
    case Value::Type::Date: {
      double ref = v.date()->referenceSeconds();
      double whole = std::floor(ref);
      return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((ref - whole) * 1e6));
    }
    case Value::Type::Data: {
      const Data& d = *v.data();
      return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case Value::Type::Array: {
      plist_t arr = plist_new_array();
      for (const auto& item : *v.array()) {
        plist_t child = toPlistNode(item, error);
        if (!child) {
          plist_free(arr);
          return nullptr;
        }
        plist_array_append_item(arr, child);
      }
      return arr;
    }
    case Value::Type::Dictionary: {
      plist_t dict = plist_new_dict();
      for (const auto& [key, item] : *v.dictionary()) {
        plist_t child = toPlistNode(item, error);
        if (!child) {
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

Value fromPlistNode(plist_t node) {
  if (!node) return Value();
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      return Value(static_cast<int64_t>(u));
    }
    case PLIST_UID: {
      uint64_t u = 0;
      plist_get_uid_val(node, &u);
      return Value(Dictionary{{"CF$UID", Value(static_cast<int64_t>(u))}});
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      char* s = nullptr;
      if (plist_get_node_type(node) == PLIST_KEY)
        plist_get_key_val(node, &s);
      else
        plist_get_string_val(node, &s);
      std::string out = s ? s : "";
      free(s);
      return Value(out);
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return Value(Date::fromReferenceSeconds(sec + usec / 1e6));
    }
    case PLIST_DATA: {
      char* d = nullptr;
      uint64_t len = 0;
      plist_get_data_val(node, &d, &len);
      Data out(reinterpret_cast<uint8_t*>(d), reinterpret_cast<uint8_t*>(d) + len);
      free(d);
      return Value(out);
    }
    case PLIST_ARRAY: {
      Array arr;
      uint32_t n = plist_array_get_size(node);
      for (uint32_t i = 0; i < n; ++i) arr.push_back(fromPlistNode(plist_array_get_item(node, i)));
      return Value(std::move(arr));
    }
    case PLIST_DICT: {
      Dictionary dict;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t child = nullptr;
        plist_dict_next_item(node, it, &key, &child);
        if (!child) {
          free(key);
          break;
        }
        dict.set(key ? key : "", fromPlistNode(child));
        free(key);
      }
      free(it);
      return Value(std::move(dict));
    }
    default:
      return Value();
  }
}

std::optional<Value> parsePropertyList(const void* bytes, size_t length, std::string* error) {
  if (length == 0 || length > 0x7fffffff) {
    if (error) *error = length == 0 ? "empty property list" : "property list too large";
    return std::nullopt;
  }
  plist_t root = nullptr;
  const char* p = static_cast<const char*>(bytes);
  if (length >= 8 && std::memcmp(p, "bplist00", 8) == 0)
    plist_from_bin(p, static_cast<uint32_t>(length), &root);
  else
    plist_from_xml(p, static_cast<uint32_t>(length), &root);
  if (!root) {
    if (error) *error = "not a property list";
    return std::nullopt;
  }
  Value v = fromPlistNode(root);
  plist_free(root);
  return v;
}

std::optional<Value> readPropertyListFile(const std::string& path, std::string* error) {
  auto bytes = readFileBytes(path, error);
  if (!bytes) return std::nullopt;
  auto v = parsePropertyList(bytes->data(), bytes->size(), error);
  if (!v && error) *error = path + ": " + *error;
  return v;
}

std::optional<Data> serializePropertyList(const Value& value, PlistFormat format, std::string* error) {
  plist_t node = toPlistNode(value, error);
  if (!node) return std::nullopt;
  char* out = nullptr;
  uint32_t len = 0;
  if (format == PlistFormat::XML)
    plist_to_xml(node, &out, &len);
  else
    plist_to_bin(node, &out, &len);
  plist_free(node);
  if (!out) {
    if (error) *error = "property list could not be written";
    return std::nullopt;
  }
  Data d(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + len);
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
