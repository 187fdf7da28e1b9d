#include "platform/Format.h"

#include <locale.h>

#include <algorithm>
#include <cstdio>

namespace platform {

int64_t FormatArg::asSigned() const {
  if (auto p = std::get_if<int64_t>(&v_)) return *p;
  if (auto p = std::get_if<uint64_t>(&v_)) return static_cast<int64_t>(*p);
  if (auto p = std::get_if<double>(&v_)) return Value(*p).toInt();
  if (auto p = std::get_if<std::string>(&v_)) return stringIntegerValue(*p);
  if (auto p = std::get_if<Value>(&v_)) return p->toInt();
  return static_cast<int64_t>(std::get<Pointer>(v_).address);
}

uint64_t FormatArg::asUnsigned() const {
  if (auto p = std::get_if<uint64_t>(&v_)) return *p;
  if (auto p = std::get_if<Pointer>(&v_)) return p->address;
  return static_cast<uint64_t>(asSigned());
}

double FormatArg::asDouble() const {
  if (auto p = std::get_if<double>(&v_)) return *p;
  if (auto p = std::get_if<int64_t>(&v_)) return static_cast<double>(*p);
  if (auto p = std::get_if<uint64_t>(&v_)) return static_cast<double>(*p);
  if (auto p = std::get_if<std::string>(&v_)) return stringDoubleValue(*p);
  if (auto p = std::get_if<Value>(&v_)) return p->toDouble();
  return 0;
}

std::string FormatArg::asText() const {
  if (auto p = std::get_if<std::string>(&v_)) return *p;
  if (auto p = std::get_if<Value>(&v_)) return p->description();
  if (auto p = std::get_if<int64_t>(&v_)) return std::to_string(*p);
  if (auto p = std::get_if<uint64_t>(&v_)) return std::to_string(*p);
  if (auto p = std::get_if<double>(&v_)) return numberText(*p);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", reinterpret_cast<void*>(std::get<Pointer>(v_).address));
  return buf;
}

namespace {

// Made once and kept: the numeric conventions of the C locale, for this
// thread only while a number is formatted.
locale_t cNumericLocale() {
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  return c;
}

size_t codePoints(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Cuts UTF-8 text to at most `max` code points.
std::string_view firstCodePoints(std::string_view s, size_t max) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == max) return s.substr(0, i);
      ++n;
    }
  }
  return s;
}

// Widths and precisions are bounded, whether written in the format or taken
// from an argument ("*"), so no number can make a line gigabytes long.
constexpr int kMaxWidth = 4096;

int boundedWidth(int64_t n) { return static_cast<int>(std::clamp<int64_t>(n, -kMaxWidth, kMaxWidth)); }

struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  bool wide = false;  // l, ll, q, z, j, t: a 64-bit integer
  char conversion = 0;
};

}  // namespace

std::string formatArgs(std::string_view fmt, const std::vector<FormatArg>& args) {
  std::string out;
  out.reserve(fmt.size() + 16);
  size_t next = 0;
  auto take = [&]() -> const FormatArg* { return next < args.size() ? &args[next++] : nullptr; };

  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    size_t start = i++;
    Spec spec;
    while (i < fmt.size() && std::string_view("-+ #0").find(fmt[i]) != std::string_view::npos) spec.flags += fmt[i++];
    if (i < fmt.size() && fmt[i] == '*') {
      const FormatArg* a = take();
      spec.width = a ? boundedWidth(a->asSigned()) : 0;
      if (spec.width < 0) {
        spec.flags += '-';
        spec.width = -spec.width;
      }
      ++i;
    } else {
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        spec.width = (spec.width < 0 ? 0 : spec.width) * 10 + (fmt[i++] - '0');
        if (spec.width > kMaxWidth) spec.width = kMaxWidth;
      }
    }
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      spec.precision = 0;
      if (i < fmt.size() && fmt[i] == '*') {
        const FormatArg* a = take();
        spec.precision = a ? boundedWidth(a->asSigned()) : 0;
        if (spec.precision < 0) spec.precision = -1;
        ++i;
      } else {
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
          spec.precision = spec.precision * 10 + (fmt[i++] - '0');
          if (spec.precision > kMaxWidth) spec.precision = kMaxWidth;
        }
      }
    }
    while (i < fmt.size() && std::string_view("hlqzjtL").find(fmt[i]) != std::string_view::npos) {
      if (fmt[i] != 'h') spec.wide = true;
      ++i;
    }
    if (i >= fmt.size()) {
      out.append(fmt.substr(start));
      break;
    }
    spec.conversion = fmt[i];

    std::string cfmt = "%" + spec.flags;
    if (spec.width >= 0) cfmt += std::to_string(spec.width);
    if (spec.precision >= 0) cfmt += "." + std::to_string(spec.precision);

    char buf[8192];
    switch (spec.conversion) {
      case '%':
        out += '%';
        break;
      case 'd':
      case 'i': {
        const FormatArg* a = take();
        long long v = a ? a->asSigned() : 0;
        std::snprintf(buf, sizeof buf, (cfmt + "lld").c_str(), v);
        out += buf;
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        const FormatArg* a = take();
        unsigned long long v = a ? a->asUnsigned() : 0;
        // Without a length modifier the value is an unsigned int, as in C.
        if (a && !spec.wide && a->isNegative()) v &= 0xFFFFFFFFull;
        std::snprintf(buf, sizeof buf, (cfmt + "ll" + spec.conversion).c_str(), v);
        out += buf;
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G': {
        const FormatArg* a = take();
        double v = a ? a->asDouble() : 0;
        // Formatted text goes into files, requests and comparisons as well as
        // onto the screen: a point whatever the user's locale says.
        locale_t previous = uselocale(cNumericLocale());
        std::snprintf(buf, sizeof buf, (cfmt + spec.conversion).c_str(), v);
        uselocale(previous);
        out += buf;
        break;
      }
      case 'c': {
        const FormatArg* a = take();
        char ch = a ? static_cast<char>(a->asSigned()) : ' ';
        out += ch;
        break;
      }
      case 'p': {
        const FormatArg* a = take();
        std::snprintf(buf, sizeof buf, "0x%llx", a ? static_cast<unsigned long long>(a->asUnsigned()) : 0ull);
        out += buf;
        break;
      }
      case '@':
      case 's': {
        const FormatArg* a = take();
        std::string text = a ? a->asText() : std::string();
        std::string_view shown = text;
        if (spec.precision >= 0) shown = firstCodePoints(shown, static_cast<size_t>(spec.precision));
        size_t len = codePoints(shown);
        size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > len ? spec.width - len : 0;
        bool left = spec.flags.find('-') != std::string::npos;
        if (!left) out.append(pad, ' ');
        out.append(shown);
        if (left) out.append(pad, ' ');
        break;
      }
      default:
        // Not a conversion we know: keep the text as it stands.
        out.append(fmt.substr(start, i - start + 1));
        break;
    }
  }
  return out;
}

}  // namespace platform
