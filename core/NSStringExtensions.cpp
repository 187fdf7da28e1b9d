#include "core/NSStringExtensions.h"

#include <glib.h>

#include <memory>

namespace NSStringExtensions {

namespace {

int base64Digit(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Case-folded copy; invalid UTF-8 is folded byte for byte as it stands.
std::string folded(std::string_view s) {
  if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return std::string(s);
  std::unique_ptr<gchar, decltype(&g_free)> f(g_utf8_casefold(s.data(), static_cast<gssize>(s.size())), g_free);
  std::unique_ptr<gchar, decltype(&g_free)> n(g_utf8_normalize(f.get(), -1, G_NORMALIZE_DEFAULT), g_free);
  return n ? std::string(n.get()) : std::string(f.get());
}

// Byte length of a sequence starting with `lead`, 1 for a byte that starts none.
size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// The longest start of `text` whose UTF-16 length is at most `units`.
std::string_view prefixOfUnits(std::string_view text, size_t units) {
  size_t bytes = 0, counted = 0;
  while (bytes < text.size()) {
    size_t len = std::min(sequenceLength(static_cast<unsigned char>(text[bytes])), text.size() - bytes);
    size_t u = len == 4 ? 2 : 1;
    if (counted + u > units) break;
    counted += u;
    bytes += len;
  }
  return text.substr(0, bytes);
}

}  // namespace

size_t utf16Length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    size_t len = std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

std::optional<std::string> stringWithBase64String(std::string_view b64, Base64TextError* error) {
  auto fail = [error](Base64TextError e) -> std::optional<std::string> {
    if (error) *error = e;
    return std::nullopt;
  };
  if (b64.size() % 4 != 0) return fail(Base64TextError::NotBase64);
  size_t padding = 0;
  while (padding < 2 && padding < b64.size() && b64[b64.size() - 1 - padding] == '=') ++padding;
  std::string out;
  out.reserve(b64.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < b64.size() - padding; ++i) {
    int d = base64Digit(static_cast<unsigned char>(b64[i]));
    if (d < 0) return fail(Base64TextError::NotBase64);
    acc = (acc << 6) | static_cast<uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // Leftover bits of the last group must be zero, as a strict decoder demands.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return fail(Base64TextError::NotBase64);
  if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr)) return fail(Base64TextError::NotUTF8);
  return out;
}

bool containsString(std::string_view haystack, std::string_view needle) {
  return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

bool containsStringIgnoringCase(std::string_view haystack, std::string_view needle) {
  return !needle.empty() && folded(haystack).find(folded(needle)) != std::string::npos;
}

bool hasPrefixIgnoringCase(std::string_view text, std::string_view prefix) {
  size_t units = utf16Length(prefix);
  if (units == 0 || units > utf16Length(text)) return false;
  return folded(prefixOfUnits(text, units)) == folded(prefix);
}

bool isEqualToStringIgnoringCase(std::string_view a, std::string_view b) { return folded(a) == folded(b); }

size_t countOccurrencesOfChar(std::string_view text, char16_t unit) {
  size_t count = 0;
  for (size_t i = 0; i < text.size();) {
    size_t len = std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
    if (len == 4) {
      // A character outside the first plane is a surrogate pair.
      gunichar c = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(len));
      if (c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2) && c >= 0x10000) {
        char16_t hi = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        char16_t lo = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        count += (hi == unit) + (lo == unit);
      }
    } else {
      gunichar c = len == 1 ? static_cast<unsigned char>(text[i])
                            : g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(len));
      if (c == unit) ++count;
    }
    i += len;
  }
  return count;
}

}  // namespace NSStringExtensions
