#include "core/NSDataEncryption.h"

#include <glib.h>

#include <cstring>

#include "platform/Assert.h"

#ifndef VH_IDENTITY_KEY
#error "VH_IDENTITY_KEY must be set by the build"
#endif

namespace NSDataEncryption {

namespace {

constexpr char kMarker[kMarkerLength + 1] = "V.N.T. .k.r.p.t.b.l.c.k.h.e.a.d.";

template <size_t N>
std::array<uint8_t, N> fromHex(std::string_view hex) {
  // The build checks nothing about the setting's form, so a malformed one is a
  // programming error of the build and stops the program at first use.
  CL_ASSERT(hex.size() == 2 * N);
  std::array<uint8_t, N> out{};
  for (size_t i = 0; i < N; ++i) {
    int hi = g_ascii_xdigit_value(hex[2 * i]);
    int lo = g_ascii_xdigit_value(hex[2 * i + 1]);
    CL_ASSERT(hi >= 0 && lo >= 0);
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return out;
}

uint32_t loadLE32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void storeLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

const Secrets& builtInSecrets() {
  static const Secrets s{fromHex<256>(VH_CIPHER_TABLE), fromHex<32>(VH_CIPHER_CHECKSUM)};
  return s;
}

const std::string& identityKey() {
  static const std::string k = VH_IDENTITY_KEY;
  return k;
}

const std::string& gameArchiveKey() {
  static const std::string k = VH_GAME_ARCHIVE_KEY;
  return k;
}

bool isEncrypted(const platform::Data& data) {
  return data.size() >= 36 && std::memcmp(data.data(), kMarker, kMarkerLength) == 0;
}

uint32_t encryptionVersion(const platform::Data& data) {
  return isEncrypted(data) ? loadLE32(data.data() + kMarkerLength) : 0;
}

void xorDataWithKey(std::string_view key, const uint8_t* source, uint8_t* destination, size_t length,
                    const Secrets& secrets) {
  if (length == 0) return;
  // Keys are ASCII, so characters and bytes count alike.
  const size_t k = key.size() / 4;
  if (length < 4 || k == 0) {
    if (destination != source) std::memmove(destination, source, length);
    return;
  }
  std::vector<uint32_t> words(k);
  for (size_t i = 0; i < k; ++i) words[i] = loadLE32(reinterpret_cast<const uint8_t*>(key.data()) + 4 * i);
  size_t j = 0;
  const size_t wordCount = length / 4;
  for (size_t w = 0; w < wordCount; ++w) {
    storeLE32(destination + 4 * w, loadLE32(source + 4 * w) ^ words[secrets.table[j] % k]);
    if (++j == 256) j = 0;
  }
  // The last length mod 4 bytes stay as they are.
  if (destination != source) std::memmove(destination + 4 * wordCount, source + 4 * wordCount, length % 4);
}

platform::Data encryptDataWithKey(const platform::Data& data, std::string_view key, const Secrets& secrets) {
  if (isEncrypted(data)) platform::assertionFailed("![self isEncrypted]", __func__, __FILE__, __LINE__);
  platform::Data out(data.size() + kHeaderLength, 0);
  std::memcpy(out.data(), kMarker, kMarkerLength);
  storeLE32(out.data() + kMarkerLength, kFormatVersion);
  xorDataWithKey(key, secrets.checksum.data(), out.data() + 36, secrets.checksum.size(), secrets);
  xorDataWithKey(key, data.data(), out.data() + kHeaderLength, data.size(), secrets);
  return out;
}

std::optional<platform::Data> decryptDataWithKey(const platform::Data& data, std::string_view key,
                                                 const Secrets& secrets) {
  if (!isEncrypted(data) || data.size() < kHeaderLength) return std::nullopt;
  uint8_t check[32];
  xorDataWithKey(key, data.data() + 36, check, sizeof check, secrets);
  if (std::memcmp(check, secrets.checksum.data(), sizeof check) != 0) return std::nullopt;
  platform::Data out(data.size() - kHeaderLength);
  xorDataWithKey(key, data.data() + kHeaderLength, out.data(), out.size(), secrets);
  return out;
}

}  // namespace NSDataEncryption
