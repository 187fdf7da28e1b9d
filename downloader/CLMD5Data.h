// The ".md5" checksum manifest a download server may put beside a file, and the
// MD5 helpers the download engine uses for chunks, manifests and joined files.
//
// Manifest bytes: ".md5", version 00 00 00 01, the MD5 of everything after byte
// 24, then a property list [name, file size, file MD5, chunk count, chunk size,
// [chunk MD5...]].
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"

// One streaming MD5 computation.
class CLMD5Context {
 public:
  CLMD5Context();
  ~CLMD5Context();
  CLMD5Context(const CLMD5Context&) = delete;
  CLMD5Context& operator=(const CLMD5Context&) = delete;
  void update(const void* bytes, size_t length);
  // The 16-byte digest; the context is finished afterwards.
  platform::Data finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// NSData(MD5): the digest of bytes, and digests as 32 lower-case hex digits.
void calculateDigest(const void* bytes, size_t length, uint8_t digest[16]);
std::string digestAsString(const uint8_t digest[16]);
platform::Data MD5Digest(const void* bytes, size_t length);
inline platform::Data MD5Digest(const platform::Data& d) { return MD5Digest(d.data(), d.size()); }
std::string MD5HexDigest(const void* bytes, size_t length);
inline std::string MD5HexDigest(const platform::Data& d) { return MD5HexDigest(d.data(), d.size()); }
// The bytes, which must be a 16-byte digest, as text; nothing for any other length.
std::optional<std::string> MD5StringValue(const platform::Data& digest);

// The digest text of a file, read in pieces of `readSize` bytes (0 means 4096);
// nothing when the file cannot be opened or read.
std::optional<std::string> CLCopyFileMD5HexString(const std::string& path, size_t readSize);
// The same for bytes [from, from + length) of the file; nothing also when the
// file ends before them.
std::optional<std::string> CLCopyFileRangeMD5HexString(const std::string& path, uint64_t from, uint64_t length,
                                                       size_t readSize);
// Feeds bytes [from, from + length) of an open file to the digest through the
// buffer, stopping early at the file's end (UINT64_MAX: to the end); answers
// how many bytes were read, nothing when a read failed.
std::optional<uint64_t> CLMD5UpdateFromFile(CLMD5Context& md5, int fd, uint64_t from, uint64_t length,
                                            std::vector<uint8_t>& buffer);

class CLMD5Data {
 public:
  // Manifests larger than this are not parsed; a real one for a file of tens of
  // gigabytes in 1 MiB chunks is well under 2 MB.
  static constexpr size_t kMaxManifestLength = 16 * 1024 * 1024;
  static constexpr size_t kHeaderLength = 24;

  // A manifest, or nothing (with a log line) when the bytes do not form a valid one.
  static std::shared_ptr<CLMD5Data> initWithData(const platform::Data& data);

  const std::string& _mFileName() const { return mFileName; }
  int64_t _mFileSize() const { return mFileSize; }
  const platform::Data& _mFileMD5() const { return mFileMD5; }
  uint64_t _mChunkNumber() const { return mChunkNumber; }
  uint64_t _mChunkSize() const { return mChunkSize; }
  const std::vector<platform::Data>& _mChunks() const { return mChunks; }
  void set_mFileName(std::string v) { mFileName = std::move(v); }
  void set_mFileSize(int64_t v) { mFileSize = v; }
  void set_mFileMD5(platform::Data v) { mFileMD5 = std::move(v); }
  void set_mChunkNumber(uint64_t v) { mChunkNumber = v; }
  void set_mChunkSize(uint64_t v) { mChunkSize = v; }
  void set_mChunks(std::vector<platform::Data> v) { mChunks = std::move(v); }
  const platform::Data& _mSignature() const { return mSignature; }
  const platform::Data& _mVersion() const { return mVersion; }

  // The file digest and the digest of chunk n as text ("" when out of range).
  std::string fileMD5String() const;
  std::string chunkMD5String(uint64_t n) const;

 private:
  std::string mFileName;
  int64_t mFileSize = 0;
  platform::Data mFileMD5;
  uint64_t mChunkNumber = 0;
  uint64_t mChunkSize = 0;
  std::vector<platform::Data> mChunks;
  platform::Data mSignature;
  platform::Data mVersion;
};
