#include "platform/KeyedArchive.h"

#include <plist/plist.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "platform/PropertyList.h"

namespace platform {

namespace {

// The layout's fixed names.
constexpr const char* kArchiverName = "NSKeyedArchiver";
constexpr uint64_t kArchiveVersion = 100000;
constexpr const char* kNullObject = "$null";

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

struct PlistDeleter {
  void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

class Writer {
 public:
  Writer() : objects_(plist_new_array()) { plist_array_append_item(objects_.get(), plist_new_string(kNullObject)); }

  // Reserves a slot so that a container comes before its members, as the
  // layout's writers order them.
  uint64_t reserve() {
    plist_array_append_item(objects_.get(), plist_new_string(kNullObject));
    return plist_array_get_size(objects_.get()) - 1;
  }
  void fill(uint64_t uid, plist_t node) { plist_array_set_item(objects_.get(), node, static_cast<uint32_t>(uid)); }
  uint64_t add(plist_t node) {
    plist_array_append_item(objects_.get(), node);
    return plist_array_get_size(objects_.get()) - 1;
  }

  uint64_t classUID(const std::string& name) {
    auto it = classes_.find(name);
    if (it != classes_.end()) return it->second;
    plist_t c = plist_new_dict();
    plist_dict_set_item(c, "$classname", plist_new_string(name.c_str()));
    plist_t chain = plist_new_array();
    plist_array_append_item(chain, plist_new_string(name.c_str()));
    if (name != "NSObject") plist_array_append_item(chain, plist_new_string("NSObject"));
    plist_dict_set_item(c, "$classes", chain);
    uint64_t uid = add(c);
    classes_[name] = uid;
    return uid;
  }

  std::optional<uint64_t> encode(const Value& v, size_t depth, std::string* error) {
    if (depth > kKeyedArchiveMaxDepth) {
      setError(error, "value nested too deeply");
      return std::nullopt;
    }
    switch (v.type()) {
      case Value::Type::Null: return 0;
      case Value::Type::Object:
        setError(error, "an object reference cannot be archived");
        return std::nullopt;
      case Value::Type::Date: {
        plist_t d = plist_new_dict();
        plist_dict_set_item(d, "NS.time", plist_new_real(v.date()->referenceSeconds()));
        plist_dict_set_item(d, "$class", plist_new_uid(classUID("NSDate")));
        return add(d);
      }
      case Value::Type::Array: {
        uint64_t uid = reserve();
        plist_t refs = plist_new_array();
        for (const Value& item : *v.array()) {
          auto r = encode(item, depth + 1, error);
          if (!r) {
            plist_free(refs);
            return std::nullopt;
          }
          plist_array_append_item(refs, plist_new_uid(*r));
        }
        plist_t a = plist_new_dict();
        plist_dict_set_item(a, "NS.objects", refs);
        plist_dict_set_item(a, "$class", plist_new_uid(classUID("NSArray")));
        fill(uid, a);
        return uid;
      }
      case Value::Type::Dictionary: {
        uint64_t uid = reserve();
        plist_t keys = plist_new_array();
        plist_t refs = plist_new_array();
        for (const auto& [key, item] : *v.dictionary()) {
          if (!isPropertyListText(key)) {
            setError(error, "a key that is not UTF-8 or holds a control character cannot be archived");
            plist_free(keys);
            plist_free(refs);
            return std::nullopt;
          }
          auto r = encode(item, depth + 1, error);
          if (!r) {
            plist_free(keys);
            plist_free(refs);
            return std::nullopt;
          }
          plist_array_append_item(keys, plist_new_uid(add(plist_new_string(key.c_str()))));
          plist_array_append_item(refs, plist_new_uid(*r));
        }
        plist_t d = plist_new_dict();
        plist_dict_set_item(d, "NS.keys", keys);
        plist_dict_set_item(d, "NS.objects", refs);
        plist_dict_set_item(d, "$class", plist_new_uid(classUID("NSDictionary")));
        fill(uid, d);
        return uid;
      }
      default: {
        plist_t leaf = toPlistNode(v, error);
        if (!leaf) return std::nullopt;
        return add(leaf);
      }
    }
  }

  std::optional<Data> finish(uint64_t rootUID, std::string* error) {
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(rootUID));
    PlistPtr archive(plist_new_dict());
    plist_dict_set_item(archive.get(), "$archiver", plist_new_string(kArchiverName));
    plist_dict_set_item(archive.get(), "$version", plist_new_uint(kArchiveVersion));
    plist_dict_set_item(archive.get(), "$top", top);
    plist_dict_set_item(archive.get(), "$objects", objects_.release());
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(archive.get(), &bytes, &length);
    if (!bytes) {
      setError(error, "the archive could not be written");
      return std::nullopt;
    }
    Data out(bytes, bytes + length);
    free(bytes);
    return out;
  }

 private:
  PlistPtr objects_;
  std::map<std::string, uint64_t> classes_;
};

// Reads an archive that parsePropertyList turned into values; UIDs of either
// encoding arrive as {"CF$UID": n}.
class Reader {
 public:
  // Objects may be shared, so a small archive can name the same containers
  // over and over; the values made are bounded as well as the nesting.
  explicit Reader(const Array& objects)
      : objects_(objects), visiting_(objects.size(), false), budget_(16 * objects.size() + 1024) {}

  static std::optional<uint64_t> uidOf(const Value& v) {
    const Dictionary* d = v.dictionary();
    if (!d || d->size() != 1) return std::nullopt;
    const Value* n = d->find("CF$UID");
    if (!n || !n->isInteger() || n->toInt() < 0) return std::nullopt;
    return static_cast<uint64_t>(n->toInt());
  }

  // A reference (a UID) or an inline value, resolved to a plain value.
  std::optional<Value> resolve(const Value& ref, size_t depth) {
    if (depth > kKeyedArchiveMaxDepth) return fail("objects nested too deeply");
    if (budget_ == 0) return fail("the archive unpacks into too many values");
    --budget_;
    auto uid = uidOf(ref);
    if (!uid) return decode(ref, depth);
    if (*uid == 0) return Value();
    if (*uid >= objects_.size()) return fail("a reference points outside the archive");
    if (visiting_[*uid]) return fail("the archive refers to itself");
    visiting_[*uid] = true;
    auto v = decode(objects_[*uid], depth);
    visiting_[*uid] = false;
    return v;
  }

  // The class name of an archived object, or nothing when it has no class.
  std::optional<std::string> className(const Dictionary& object) {
    const Value* ref = object.find("$class");
    if (!ref) return std::nullopt;
    auto uid = uidOf(*ref);
    if (!uid || *uid >= objects_.size()) {
      note("a class reference points outside the archive");
      return std::nullopt;
    }
    const Dictionary* c = objects_[*uid].dictionary();
    const std::string* name = c ? c->get("$classname").string() : nullptr;
    if (!name) {
      note("a class has no name");
      return std::nullopt;
    }
    return *name;
  }

  std::optional<KeyedObject> rootObject(const Value& ref) {
    auto uid = uidOf(ref);
    if (!uid || *uid == 0 || *uid >= objects_.size()) {
      note("the root reference is missing");
      return std::nullopt;
    }
    const Dictionary* object = objects_[*uid].dictionary();
    if (!object) {
      note("the root is not an object");
      return std::nullopt;
    }
    auto name = className(*object);
    if (!name) {
      note("the root is not an object");
      return std::nullopt;
    }
    visiting_[*uid] = true;
    KeyedObject out{*name, {}};
    for (const auto& [key, value] : *object) {
      if (key == "$class") continue;
      auto v = resolve(value, 1);
      if (!v) return std::nullopt;
      out.fields.set(key, std::move(*v));
    }
    return out;
  }

  const std::string& error() const { return error_; }
  bool isStandardClass(const std::string& name) const {
    static const char* const names[] = {"NSString", "NSMutableString", "NSArray", "NSMutableArray", "NSSet",
                                        "NSMutableSet", "NSDictionary", "NSMutableDictionary", "NSDate",
                                        "NSData", "NSMutableData"};
    for (const char* n : names)
      if (name == n) return true;
    return false;
  }

 private:
  void note(const std::string& text) {
    if (error_.empty()) error_ = text;
  }
  std::optional<Value> fail(const std::string& text) {
    note(text);
    return std::nullopt;
  }

  std::optional<Value> decodeList(const Value& refs, size_t depth) {
    const Array* a = refs.array();
    if (!a) return fail("a list has no members");
    Array out;
    for (const Value& r : *a) {
      auto v = resolve(r, depth + 1);
      if (!v) return std::nullopt;
      out.push_back(std::move(*v));
    }
    return Value(std::move(out));
  }

  std::optional<Value> decode(const Value& v, size_t depth) {
    if (depth > kKeyedArchiveMaxDepth) return fail("objects nested too deeply");
    if (const std::string* s = v.string(); s && *s == kNullObject) return Value();
    const Dictionary* d = v.dictionary();
    if (!d) return v;
    auto name = className(*d);
    if (!name) return fail("an archived object has no class");
    if (*name == "NSString" || *name == "NSMutableString") {
      const std::string* s = d->get("NS.string").string();
      if (!s) return fail("a string object has no text");
      return Value(*s);
    }
    if (*name == "NSArray" || *name == "NSMutableArray" || *name == "NSSet" || *name == "NSMutableSet")
      return decodeList(d->get("NS.objects"), depth);
    if (*name == "NSDictionary" || *name == "NSMutableDictionary") {
      const Array* keys = d->get("NS.keys").array();
      const Array* values = d->get("NS.objects").array();
      if (!keys || !values || keys->size() != values->size()) return fail("a dictionary's keys and values differ");
      Dictionary out;
      for (size_t i = 0; i < keys->size(); ++i) {
        auto k = resolve((*keys)[i], depth + 1);
        if (!k) return std::nullopt;
        if (!k->isString()) return fail("a dictionary key is not text");
        auto value = resolve((*values)[i], depth + 1);
        if (!value) return std::nullopt;
        out.set(*k->string(), std::move(*value));
      }
      return Value(std::move(out));
    }
    if (*name == "NSDate") {
      const Value& t = d->get("NS.time");
      if (!t.isNumber()) return fail("a date has no time");
      Date date = Date::fromReferenceSeconds(t.toDouble());
      if (!isPropertyListDate(date)) return fail("a date out of range");
      return Value(date);
    }
    if (*name == "NSData" || *name == "NSMutableData") {
      const Value& bytes = d->get("NS.data");
      if (!bytes.isData()) return fail("a data object has no bytes");
      return bytes;
    }
    // An object of a class this reader does not know stands for nothing.
    return Value();
  }

  const Array& objects_;
  std::vector<bool> visiting_;
  size_t budget_;
  std::string error_;
};

struct ParsedArchive {
  Value plist;
  const Array* objects = nullptr;
  const Value* root = nullptr;
};

std::optional<ParsedArchive> parseArchive(const void* bytes, size_t length, std::string* error) {
  std::string parseError;
  auto plist = parsePropertyList(bytes, length, &parseError);
  if (!plist) {
    setError(error, "not a property list: " + parseError);
    return std::nullopt;
  }
  ParsedArchive p;
  p.plist = std::move(*plist);
  const Dictionary* top = p.plist.dictionary();
  if (!top || !top->get("$archiver").isString()) {
    setError(error, "not a keyed archive");
    return std::nullopt;
  }
  p.objects = top->get("$objects").array();
  const Dictionary* topObjects = top->get("$top").dictionary();
  if (!p.objects || !topObjects || !(p.root = topObjects->find("root"))) {
    setError(error, "the keyed archive has no root");
    return std::nullopt;
  }
  return p;
}

}  // namespace

std::optional<Data> archiveKeyedObject(const KeyedObject& root, std::string* error) {
  if (!isPropertyListText(root.className)) {
    setError(error, "a class name that is not UTF-8 cannot be archived");
    return std::nullopt;
  }
  Writer w;
  uint64_t rootUID = w.reserve();
  plist_t object = plist_new_dict();
  for (const auto& [key, value] : root.fields) {
    if (value.isNull()) continue;
    if (!isPropertyListText(key)) {
      setError(error, "a field name that is not UTF-8 or holds a control character cannot be archived");
      plist_free(object);
      return std::nullopt;
    }
    auto r = w.encode(value, 1, error);
    if (!r) {
      plist_free(object);
      return std::nullopt;
    }
    plist_dict_set_item(object, key.c_str(), plist_new_uid(*r));
  }
  plist_dict_set_item(object, "$class", plist_new_uid(w.classUID(root.className)));
  w.fill(rootUID, object);
  return w.finish(rootUID, error);
}

std::optional<Data> archiveRootValue(const Value& root, std::string* error) {
  Writer w;
  auto r = w.encode(root, 0, error);
  if (!r) return std::nullopt;
  return w.finish(*r, error);
}

std::optional<KeyedObject> unarchiveKeyedObject(const void* bytes, size_t length, std::string_view expectedClass,
                                                std::string* error) {
  auto p = parseArchive(bytes, length, error);
  if (!p) return std::nullopt;
  Reader reader(*p->objects);
  auto object = reader.rootObject(*p->root);
  if (!object) {
    setError(error, reader.error());
    return std::nullopt;
  }
  if (!expectedClass.empty() && object->className != expectedClass) {
    setError(error, "the archive holds a " + object->className);
    return std::nullopt;
  }
  return object;
}

std::optional<Value> unarchiveRootValue(const void* bytes, size_t length, std::string* error) {
  auto p = parseArchive(bytes, length, error);
  if (!p) return std::nullopt;
  Reader reader(*p->objects);
  auto uid = Reader::uidOf(*p->root);
  if (uid && *uid < p->objects->size()) {
    if (const Dictionary* d = (*p->objects)[*uid].dictionary(); d && d->contains("$class")) {
      const Value& classRef = d->get("$class");
      auto cuid = Reader::uidOf(classRef);
      const Dictionary* c = cuid && *cuid < p->objects->size() ? (*p->objects)[*cuid].dictionary() : nullptr;
      const std::string* name = c ? c->get("$classname").string() : nullptr;
      if (!name || !reader.isStandardClass(*name)) {
        setError(error, "the archive's root is an object");
        return std::nullopt;
      }
    }
  }
  auto v = reader.resolve(*p->root, 0);
  if (!v) setError(error, reader.error());
  return v;
}

}  // namespace platform
