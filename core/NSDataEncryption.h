// The enciphered blob, the file format of the identity file and of single-game
// archives: a 32-byte marker, a format version, an enciphered check block that
// proves the right key was used, then the enciphered payload.
//
// The cipher is a word-wise XOR with key words picked through a fixed table. It
// keeps casual readers out and nothing more: it is not encryption, and nothing
// secret should rely on it. The keys, the check value and the table are build
// settings, the same in every build that must read another's files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace NSDataEncryption {

inline constexpr size_t kMarkerLength = 32;
inline constexpr size_t kHeaderLength = 68;  // marker, version, check block
inline constexpr uint32_t kFormatVersion = 1;

// The fixed values the cipher works with.
struct Secrets {
  std::array<uint8_t, 256> table{};
  std::array<uint8_t, 32> checksum{};  // gEncryptionChecksum
};
// The values this build was configured with.
const Secrets& builtInSecrets();
// The keys of the two kinds of enciphered file.
const std::string& identityKey();
const std::string& gameArchiveKey();

// At least 36 bytes that begin with the marker.
bool isEncrypted(const platform::Data& data);
// The version field of a blob, else 0.
uint32_t encryptionVersion(const platform::Data& data);

// A new blob of the data. The data must not already be a blob.
platform::Data encryptDataWithKey(const platform::Data& data, std::string_view key,
                                  const Secrets& secrets = builtInSecrets());
// The plain data, or nothing when the data are not a blob, are too short or the
// check block does not match the key.
std::optional<platform::Data> decryptDataWithKey(const platform::Data& data, std::string_view key,
                                                 const Secrets& secrets = builtInSecrets());
// The cipher itself; the same call enciphers and deciphers. Source and
// destination may be the same bytes.
void xorDataWithKey(std::string_view key, const uint8_t* source, uint8_t* destination, size_t length,
                    const Secrets& secrets = builtInSecrets());

}  // namespace NSDataEncryption
