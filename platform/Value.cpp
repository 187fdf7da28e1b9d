#include "platform/Value.h"
#include <glib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <ostream>

#include "platform/Actions.h"

namespace platform {

Date Date::now() {
  using namespace std::chrono;
  auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  return Date{static_cast<double>(us) / 1e6};
}

std::optional<Date> Date::fromUTC(int year, int month, int day, int hour, int minute, int second) {
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 60)
    return std::nullopt;
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return Date{static_cast<double>(timegm(&tm))};
}

// ---- Array

Array::Array(std::initializer_list<Value> items) : items_(items) {}
Array::Array(std::vector<Value> items) : items_(std::move(items)) {}

const Value& Array::at(size_t i) const { return i < items_.size() ? items_[i] : Value::null(); }
void Array::push_back(Value v) { items_.push_back(std::move(v)); }
void Array::insert(size_t index, Value v) {
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), std::move(v));
}
void Array::erase(size_t index) {
  if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}
bool Array::operator==(const Array& other) const { return items_ == other.items_; }

// ---- Dictionary

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
  for (const auto& e : entries) set(e.first, e.second);
}

const Value* Dictionary::find(std::string_view key) const {
  for (const auto& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

Value* Dictionary::find(std::string_view key) {
  for (auto& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

const Value& Dictionary::get(std::string_view key) const {
  const Value* v = find(key);
  return v ? *v : Value::null();
}

void Dictionary::set(std::string key, Value v) {
  if (Value* existing = find(key)) {
    *existing = std::move(v);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(v));
}

bool Dictionary::remove(std::string_view key) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

std::vector<std::string> Dictionary::keys() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.first);
  return out;
}

bool Dictionary::operator==(const Dictionary& other) const {
  if (size() != other.size()) return false;
  for (const auto& e : entries_) {
    const Value* o = other.find(e.first);
    if (!o || !(*o == e.second)) return false;
  }
  return true;
}

// ---- Object

std::string Object::description() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "<%p>", static_cast<const void*>(this));
  return buf;
}

bool Object::respondsToAction(std::string_view) const { return false; }
bool Object::performAction(std::string_view, const Value&) { return false; }

// ---- string coercions

namespace {

size_t skipSpace(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

}  // namespace

bool stringBoolValue(std::string_view s) {
  // Leading white space, an optional sign and zeros are skipped; then Y, y, T, t
  // or a digit 1-9 means YES.
  size_t i = skipSpace(s);
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i >= s.size()) return false;
  char c = s[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int64_t stringIntegerValue(std::string_view s) {
  size_t i = skipSpace(s);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Saturate rather than overflow, as the platform's scanner does.
  uint64_t acc = 0;
  bool saturated = false;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    if (acc > (UINT64_MAX - 9) / 10) {
      saturated = true;
      continue;
    }
    acc = acc * 10 + static_cast<uint64_t>(s[i] - '0');
  }
  if (negative) {
    if (saturated || acc > static_cast<uint64_t>(INT64_MAX) + 1) return INT64_MIN;
    return acc == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(acc);
  }
  if (saturated || acc > static_cast<uint64_t>(INT64_MAX)) return INT64_MAX;
  return static_cast<int64_t>(acc);
}

double stringDoubleValue(std::string_view s) {
  std::string copy(s.substr(skipSpace(s)));
  // strtod would also take hexadecimal and "inf"; keep to plain decimal text.
  size_t n = 0;
  if (n < copy.size() && (copy[n] == '+' || copy[n] == '-')) ++n;
  while (n < copy.size() && (std::isdigit(static_cast<unsigned char>(copy[n])) || copy[n] == '.')) ++n;
  if (n < copy.size() && (copy[n] == 'e' || copy[n] == 'E')) {
    size_t m = n + 1;
    if (m < copy.size() && (copy[m] == '+' || copy[m] == '-')) ++m;
    if (m < copy.size() && std::isdigit(static_cast<unsigned char>(copy[m]))) {
      n = m;
      while (n < copy.size() && std::isdigit(static_cast<unsigned char>(copy[n]))) ++n;
    }
  }
  copy.resize(n);
  if (copy.empty()) return 0;
  // Numbers in records and lists are written with a point whatever the
  // user's locale says: read them so.
  return g_ascii_strtod(copy.c_str(), nullptr);
}

std::string numberText(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // Written with a point in any locale, as the text is read back.
  char buf[G_ASCII_DTOSTR_BUF_SIZE];
  if (d == std::floor(d) && std::fabs(d) < 1e15) return g_ascii_formatd(buf, sizeof buf, "%.0f", d);
  for (const char* format : {"%.15g", "%.16g", "%.17g"})
    if (g_ascii_strtod(g_ascii_formatd(buf, sizeof buf, format, d), nullptr) == d) break;
  return buf;
}

// ---- Value

const Value& Value::null() {
  static const Value kNull;
  return kNull;
}

ObjectRef Value::object() const {
  if (auto p = std::get_if<ObjectRef>(&v_)) return *p;
  return nullptr;
}

bool Value::toBool() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Integer: return std::get<int64_t>(v_) != 0;
    case Type::Real: return std::get<double>(v_) != 0;
    case Type::String: return stringBoolValue(std::get<std::string>(v_));
    default: return false;
  }
}

int64_t Value::toInt() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return std::get<int64_t>(v_);
    case Type::Real: {
      double d = std::get<double>(v_);
      if (std::isnan(d)) return 0;
      if (d >= 9.2233720368547758e18) return INT64_MAX;
      if (d <= -9.2233720368547758e18) return INT64_MIN;
      return static_cast<int64_t>(d);
    }
    case Type::String: return stringIntegerValue(std::get<std::string>(v_));
    default: return 0;
  }
}

double Value::toDouble() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return static_cast<double>(std::get<int64_t>(v_));
    case Type::Real: return std::get<double>(v_);
    case Type::String: return stringDoubleValue(std::get<std::string>(v_));
    case Type::Date: return std::get<platform::Date>(v_).referenceSeconds();
    default: return 0;
  }
}

std::string Value::toString() const {
  switch (type()) {
    case Type::String: return std::get<std::string>(v_);
    case Type::Bool: return std::get<bool>(v_) ? "1" : "0";
    case Type::Integer: return std::to_string(std::get<int64_t>(v_));
    case Type::Real: return numberText(std::get<double>(v_));
    default: return "";
  }
}

namespace {

std::string quoteIfNeeded(const std::string& s) {
  bool plain = !s.empty();
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '_' || c == '.' || c == '/' || c == '-')) plain = false;
  if (plain) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string Value::description() const {
  switch (type()) {
    case Type::Null: return "(null)";
    case Type::Bool:
    case Type::Integer:
    case Type::Real:
    case Type::String: return toString();
    case Type::Date: {
      double seconds = std::floor(std::get<platform::Date>(v_).secondsSince1970);
      // Beyond the year 9999 (or not a number) there is no calendar text.
      if (!(std::fabs(seconds) <= 253402300799.0)) return numberText(seconds) + " s since 1970";
      time_t t = static_cast<time_t>(seconds);
      struct tm tm;
      gmtime_r(&t, &tm);
      char buf[40];
      strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
      return buf;
    }
    case Type::Data: {
      static const char* hex = "0123456789abcdef";
      const auto& d = std::get<platform::Data>(v_);
      std::string out = "<";
      for (size_t i = 0; i < d.size(); ++i) {
        if (i && i % 4 == 0) out += ' ';
        out += hex[d[i] >> 4];
        out += hex[d[i] & 15];
      }
      return out + ">";
    }
    case Type::Array: {
      std::string out = "(";
      bool first = true;
      for (const auto& v : std::get<platform::Array>(v_)) {
        out += first ? "" : ", ";
        first = false;
        out += v.isString() ? quoteIfNeeded(*v.string()) : v.description();
      }
      return out + ")";
    }
    case Type::Dictionary: {
      std::string out = "{";
      for (const auto& [k, v] : std::get<platform::Dictionary>(v_)) {
        out += quoteIfNeeded(k) + " = " + (v.isString() ? quoteIfNeeded(*v.string()) : v.description()) + "; ";
      }
      return out + "}";
    }
    case Type::Object: {
      auto o = std::get<ObjectRef>(v_);
      return o ? o->description() : "(null)";
    }
  }
  return "";
}

bool Value::operator==(const Value& other) const {
  if (isNumber() && other.isNumber() && type() != other.type()) {
    return toDouble() == other.toDouble();
  }
  return v_ == other.v_;
}

bool Value::isIdenticalTo(const Value& other) const {
  if (isObject() || other.isObject()) return isObject() && other.isObject() && object() == other.object();
  return *this == other;
}

std::ostream& operator<<(std::ostream& os, const Value& v) { return os << v.description(); }

}  // namespace platform
