// The enciphered blob: layout, round trips, the cipher's edges, and blobs that
// must not decipher.
#include "core/NSDataEncryption.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

using namespace NSDataEncryption;
using platform::Data;

namespace {

const std::string kKey = "ABCDEFGHIJKLMNOPQRSTUVWXYZab";   // 28 characters, 7 key words
const std::string kOtherKey = "abcdefghijklmnopqrstuvwxyzAB";

Data sequence(size_t n) {
  Data d(n);
  std::iota(d.begin(), d.end(), uint8_t{1});
  return d;
}

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

TEST(NSDataEncryptionTest, BuildSettingsHaveTheirForm) {
  EXPECT_EQ(identityKey().size(), 28u);
  EXPECT_EQ(gameArchiveKey().size(), 28u);
  EXPECT_NE(identityKey(), gameArchiveKey());
  for (char c : identityKey() + gameArchiveKey()) EXPECT_TRUE(c > 0x20 && c < 0x7f);
}

TEST(NSDataEncryptionTest, BlobLayoutAndRoundTripForShortLengths) {
  for (size_t n = 0; n <= 9; ++n) {
    Data plain = sequence(n);
    Data blob = encryptDataWithKey(plain, kKey);
    ASSERT_EQ(blob.size(), n + 68) << n;
    EXPECT_EQ(std::memcmp(blob.data(), "V.N.T. .k.r.p.t.b.l.c.k.h.e.a.d.", 32), 0);
    EXPECT_EQ(le32(blob.data() + 32), 1u);
    EXPECT_TRUE(isEncrypted(blob));
    EXPECT_EQ(encryptionVersion(blob), 1u);
    // The last n mod 4 bytes stay in the clear; below 4 bytes nothing is changed.
    size_t clear = n < 4 ? n : n % 4;
    EXPECT_TRUE(std::equal(plain.end() - static_cast<long>(clear), plain.end(), blob.end() - static_cast<long>(clear)))
        << n;
    if (n >= 4) {
      EXPECT_NE(std::memcmp(plain.data(), blob.data() + 68, 4), 0) << n;
    }
    EXPECT_EQ(decryptDataWithKey(blob, kKey), std::optional<Data>(plain)) << n;
    EXPECT_FALSE(decryptDataWithKey(blob, kOtherKey)) << n;
  }
}

TEST(NSDataEncryptionTest, ShortKeyLeavesTheBytesAsTheyAre) {
  Data plain = sequence(40);
  Data blob = encryptDataWithKey(plain, "abc");
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), blob.begin() + 68));
  EXPECT_TRUE(std::equal(builtInSecrets().checksum.begin(), builtInSecrets().checksum.end(), blob.begin() + 36));
  EXPECT_EQ(decryptDataWithKey(blob, "abc"), std::optional<Data>(plain));
}

TEST(NSDataEncryptionTest, TableIndexWrapsAfter256Words) {
  // A table that picks key word i % 7 for entry i, so word 256 uses entry 0
  // again (key word 0), not entry 256 % 7.
  Secrets s = builtInSecrets();
  for (size_t i = 0; i < 256; ++i) s.table[i] = static_cast<uint8_t>(i);
  Data zeros(4 * 258, 0);
  Data out(zeros.size());
  xorDataWithKey(kKey, zeros.data(), out.data(), out.size(), s);
  uint32_t word0 = le32(reinterpret_cast<const uint8_t*>(kKey.data()));
  uint32_t word1 = le32(reinterpret_cast<const uint8_t*>(kKey.data()) + 4);
  EXPECT_EQ(le32(out.data()), word0);
  EXPECT_EQ(le32(out.data() + 4 * 255), le32(reinterpret_cast<const uint8_t*>(kKey.data()) + 4 * (255 % 7)));
  EXPECT_EQ(le32(out.data() + 4 * 256), word0);
  EXPECT_EQ(le32(out.data() + 4 * 257), word1);
  Data back(out.size());
  xorDataWithKey(kKey, out.data(), back.data(), back.size(), s);
  EXPECT_EQ(back, zeros);
}

TEST(NSDataEncryptionTest, KnownAnswer) {
  // Pins the cipher and the configured secrets: a change to either would make
  // existing identity files unreadable.
  Secrets s{};
  for (size_t i = 0; i < 256; ++i) s.table[i] = static_cast<uint8_t>(255 - i);
  for (size_t i = 0; i < 32; ++i) s.checksum[i] = static_cast<uint8_t>(i * 7);
  Data blob = encryptDataWithKey(Data{'h', 'e', 'l', 'l', 'o', '!'}, kKey, s);
  // 255 % 7 = 3 -> key word 3 "MNOP"; the last two bytes stay.
  const uint8_t expected[] = {'h' ^ 'M', 'e' ^ 'N', 'l' ^ 'O', 'l' ^ 'P', 'o', '!'};
  EXPECT_EQ(std::memcmp(blob.data() + 68, expected, sizeof expected), 0);
  EXPECT_EQ(decryptDataWithKey(blob, kKey, s), std::optional<Data>(Data{'h', 'e', 'l', 'l', 'o', '!'}));
}

TEST(NSDataEncryptionTest, ForeignTruncatedAndDamagedBlobsGiveNothing) {
  Data plain = sequence(100);
  EXPECT_FALSE(isEncrypted(plain));
  EXPECT_EQ(encryptionVersion(plain), 0u);
  EXPECT_FALSE(decryptDataWithKey(plain, kKey));

  Data empty = encryptDataWithKey({}, kKey);
  ASSERT_EQ(empty.size(), 68u);
  EXPECT_EQ(decryptDataWithKey(empty, kKey), std::optional<Data>(Data{}));

  Data blob = encryptDataWithKey(sequence(50), kKey);
  for (size_t n : {0, 31, 35, 36, 50, 67}) {
    Data cut(blob.begin(), blob.begin() + static_cast<long>(n));
    EXPECT_FALSE(decryptDataWithKey(cut, kKey)) << n;
  }
  // A flipped bit in the marker or the check block is refused; in the payload
  // it passes the check, as the format has no checksum over the payload.
  for (size_t at : {0, 20, 36, 67}) {
    Data flipped = blob;
    flipped[at] ^= 0x01;
    EXPECT_FALSE(decryptDataWithKey(flipped, kKey)) << at;
  }
  Data payloadFlip = blob;
  payloadFlip[80] ^= 0x01;
  EXPECT_TRUE(decryptDataWithKey(payloadFlip, kKey));
}

TEST(NSDataEncryptionTest, EncipheringABlobAgainIsAProgrammingError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Data blob = encryptDataWithKey(sequence(8), kKey);
  EXPECT_DEATH(encryptDataWithKey(blob, kKey), "isEncrypted");
}

}  // namespace
