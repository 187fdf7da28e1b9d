// The one safe formatter for printf-style formats (%@ %d %u %ld %lld %s %-22s
// %.02f %02x %% and the like). Arguments are typed values, never read from a
// va_list, so a mismatch between format and arguments can only give odd text:
// a missing argument prints as nothing and extra ones are ignored. Text from a
// server, a file or a record must only ever be an argument, never the format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/Value.h"

namespace platform {

class FormatArg {
 public:
  FormatArg(bool b) : v_(int64_t{b}) {}
  FormatArg(char c) : v_(int64_t{c}) {}
  FormatArg(int i) : v_(int64_t{i}) {}
  FormatArg(long i) : v_(int64_t{i}) {}
  FormatArg(long long i) : v_(int64_t{i}) {}
  FormatArg(unsigned i) : v_(uint64_t{i}) {}
  FormatArg(unsigned long i) : v_(uint64_t{i}) {}
  FormatArg(unsigned long long i) : v_(uint64_t{i}) {}
  FormatArg(double d) : v_(d) {}
  FormatArg(float d) : v_(double{d}) {}
  FormatArg(const char* s) : v_(std::string(s ? s : "(null)")) {}
  FormatArg(const std::string& s) : v_(s) {}
  FormatArg(std::string_view s) : v_(std::string(s)) {}
  FormatArg(const Value& v) : v_(v) {}
  FormatArg(const Dictionary& d) : v_(Value(d)) {}
  FormatArg(const Array& a) : v_(Value(a)) {}
  FormatArg(const void* p) : v_(Pointer{reinterpret_cast<uintptr_t>(p)}) {}

  // Signed or unsigned integer view of the argument.
  int64_t asSigned() const;
  uint64_t asUnsigned() const;
  double asDouble() const;
  // The object text (%@ and %s).
  std::string asText() const;
  bool isFloating() const { return std::holds_alternative<double>(v_); }
  bool isNegative() const { return std::holds_alternative<int64_t>(v_) && std::get<int64_t>(v_) < 0; }

 private:
  struct Pointer {
    uintptr_t address;
  };
  std::variant<int64_t, uint64_t, double, std::string, Value, Pointer> v_;
};

std::string formatArgs(std::string_view format, const std::vector<FormatArg>& args);

template <class... A>
std::string format(std::string_view fmt, const A&... args) {
  return formatArgs(fmt, std::vector<FormatArg>{FormatArg(args)...});
}

}  // namespace platform
