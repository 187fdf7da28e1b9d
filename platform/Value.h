// Dynamic values: the strings, numbers, dates, data and containers that travel
// through property lists, server records, notifications and user defaults.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class Value;
class Object;

// A point in time, kept as seconds since 1970-01-01 00:00:00 UTC.
struct Date {
  double secondsSince1970 = 0;

  static Date now();
  // A calendar time in UTC; nothing when a field is out of its range (month
  // 1-12, day 1-31, hour 0-23, minute 0-59, second 0-60).
  static std::optional<Date> fromUTC(int year, int month, int day, int hour, int minute, int second);
  // The property-list epoch is 2001-01-01 00:00:00 UTC.
  static constexpr double kReferenceOffset = 978307200.0;
  static Date fromReferenceSeconds(double s) { return Date{s + kReferenceOffset}; }
  double referenceSeconds() const { return secondsSince1970 - kReferenceOffset; }
  double timeIntervalSince(const Date& other) const { return secondsSince1970 - other.secondsSince1970; }
  bool operator==(const Date&) const = default;
  auto operator<=>(const Date&) const = default;
};

using Data = std::vector<uint8_t>;

// An ordered list of values.
class Array {
 public:
  Array() = default;
  Array(std::initializer_list<Value> items);
  explicit Array(std::vector<Value> items);

  // The bodies that touch the items come after Value below, where Value is a
  // complete type (clang instantiates them where they are written).
  using Items = std::vector<Value>;
  size_t size() const;
  bool empty() const;
  const Value& operator[](size_t i) const;
  Value& operator[](size_t i);
  // Out-of-range reads answer the null value instead of failing.
  const Value& at(size_t i) const;
  void push_back(Value v);
  void insert(size_t index, Value v);
  void erase(size_t index);
  void clear();
  Items::const_iterator begin() const;
  Items::const_iterator end() const;
  Items::iterator begin();
  Items::iterator end();
  Items& items() { return items_; }
  const Items& items() const { return items_; }
  bool operator==(const Array& other) const;

 private:
  Items items_;
};

// A dictionary with string keys. Keys keep the order in which they were first
// set, which is also the order a property-list file lists them in.
class Dictionary {
 public:
  using Entry = std::pair<std::string, Value>;

  Dictionary() = default;
  Dictionary(std::initializer_list<Entry> entries);

  using Entries = std::vector<Entry>;
  size_t size() const;
  bool empty() const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The value for a key, or nullptr when the key is absent.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // The value for a key, or the null value when the key is absent.
  const Value& get(std::string_view key) const;
  void set(std::string key, Value v);
  bool remove(std::string_view key);
  void clear();
  std::vector<std::string> keys() const;
  Entries::const_iterator begin() const;
  Entries::const_iterator end() const;
  // Equality ignores key order, as for the platform's dictionaries.
  bool operator==(const Dictionary& other) const;

 private:
  Entries entries_;
};

// The base of shared, reference-counted objects that values can refer to
// (a game record in a notification's userInfo, say). Identity is pointer identity.
class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  // A short text for log lines.
  virtual std::string description() const;
  // Actions performed by name (a status row's action, an optional delegate
  // message). Subclasses answer through an ActionTable; see Actions.h.
  virtual bool respondsToAction(std::string_view name) const;
  virtual bool performAction(std::string_view name, const Value& argument);
};

using ObjectRef = std::shared_ptr<Object>;

class Value {
 public:
  enum class Type { Null, Bool, Integer, Real, String, Date, Data, Array, Dictionary, Object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(int64_t{i}) {}
  Value(unsigned i) : v_(int64_t{i}) {}
  Value(long i) : v_(int64_t{i}) {}
  Value(long long i) : v_(int64_t{i}) {}
  Value(unsigned long i) : v_(static_cast<int64_t>(i)) {}
  Value(unsigned long long i) : v_(static_cast<int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s ? s : "")) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(platform::Date d) : v_(d) {}
  Value(platform::Data d) : v_(std::move(d)) {}
  Value(platform::Array a) : v_(std::move(a)) {}
  Value(platform::Dictionary d) : v_(std::move(d)) {}
  template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
  Value(std::shared_ptr<T> o) : v_(ObjectRef(std::move(o))) {
    if (!std::get<ObjectRef>(v_)) v_ = std::monostate{};
  }

  Type type() const { return static_cast<Type>(v_.index()); }
  bool isNull() const { return type() == Type::Null; }
  bool isBool() const { return type() == Type::Bool; }
  bool isInteger() const { return type() == Type::Integer; }
  bool isReal() const { return type() == Type::Real; }
  bool isNumber() const { return isBool() || isInteger() || isReal(); }
  bool isString() const { return type() == Type::String; }
  bool isDate() const { return type() == Type::Date; }
  bool isData() const { return type() == Type::Data; }
  bool isArray() const { return type() == Type::Array; }
  bool isDictionary() const { return type() == Type::Dictionary; }
  bool isObject() const { return type() == Type::Object; }

  // Exact access: nullptr when the value is of another type.
  const std::string* string() const { return std::get_if<std::string>(&v_); }
  const platform::Array* array() const { return std::get_if<platform::Array>(&v_); }
  platform::Array* array() { return std::get_if<platform::Array>(&v_); }
  const platform::Dictionary* dictionary() const { return std::get_if<platform::Dictionary>(&v_); }
  platform::Dictionary* dictionary() { return std::get_if<platform::Dictionary>(&v_); }
  const platform::Data* data() const { return std::get_if<platform::Data>(&v_); }
  const platform::Date* date() const { return std::get_if<platform::Date>(&v_); }
  ObjectRef object() const;
  template <class T>
  std::shared_ptr<T> objectAs() const { return std::dynamic_pointer_cast<T>(object()); }

  // Coercions, as the platform's value objects answer them: a string gives its
  // leading number, a number its text; anything else gives 0, NO or "".
  bool toBool() const;
  int64_t toInt() const;
  double toDouble() const;
  std::string toString() const;

  // The text a log line shows for this value.
  std::string description() const;

  bool operator==(const Value& other) const;
  // Same object for references, equal value otherwise.
  bool isIdenticalTo(const Value& other) const;

  static const Value& null();

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, platform::Date, platform::Data,
               platform::Array, platform::Dictionary, ObjectRef>
      v_;
};

inline size_t Array::size() const { return items_.size(); }
inline bool Array::empty() const { return items_.empty(); }
inline const Value& Array::operator[](size_t i) const { return items_[i]; }
inline Value& Array::operator[](size_t i) { return items_[i]; }
inline void Array::clear() { items_.clear(); }
inline Array::Items::const_iterator Array::begin() const { return items_.begin(); }
inline Array::Items::const_iterator Array::end() const { return items_.end(); }
inline Array::Items::iterator Array::begin() { return items_.begin(); }
inline Array::Items::iterator Array::end() { return items_.end(); }

inline size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }
inline void Dictionary::clear() { entries_.clear(); }
inline Dictionary::Entries::const_iterator Dictionary::begin() const { return entries_.begin(); }
inline Dictionary::Entries::const_iterator Dictionary::end() const { return entries_.end(); }

// Test frameworks and streams print a value by its description.
std::ostream& operator<<(std::ostream& os, const Value& v);

// String coercions used by the coercions above and by callers that hold plain text.
bool stringBoolValue(std::string_view s);
int64_t stringIntegerValue(std::string_view s);
double stringDoubleValue(std::string_view s);
// A real number as the platform prints it (no trailing zeros, up to 17 digits).
std::string numberText(double d);

}  // namespace platform
