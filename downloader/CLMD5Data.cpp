#include "downloader/CLMD5Data.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "downloader/CLDownloadLimits.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

// GLib's digest: the engine needs no crypto library of its own (loading one
// costs every download a few megabytes of memory).
struct CLMD5Context::Impl {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_MD5);
  ~Impl() { g_checksum_free(checksum); }
};

CLMD5Context::CLMD5Context() : impl_(std::make_unique<Impl>()) {}

CLMD5Context::~CLMD5Context() = default;

void CLMD5Context::update(const void* bytes, size_t length) {
  // GLib takes a signed length: big buffers go in slices.
  const auto* p = static_cast<const guchar*>(bytes);
  while (length > 0) {
    size_t n = std::min<size_t>(length, size_t{1} << 30);
    g_checksum_update(impl_->checksum, p, static_cast<gssize>(n));
    p += n;
    length -= n;
  }
}

platform::Data CLMD5Context::finish() {
  platform::Data out(16, 0);
  gsize len = out.size();
  g_checksum_get_digest(impl_->checksum, out.data(), &len);
  return out;
}

void calculateDigest(const void* bytes, size_t length, uint8_t digest[16]) {
  CLMD5Context md5;
  md5.update(bytes, length);
  auto d = md5.finish();
  std::memcpy(digest, d.data(), 16);
}

std::string digestAsString(const uint8_t digest[16]) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(32, '0');
  for (int i = 0; i < 16; ++i) {
    s[2 * i] = kHex[digest[i] >> 4];
    s[2 * i + 1] = kHex[digest[i] & 0xf];
  }
  return s;
}

platform::Data MD5Digest(const void* bytes, size_t length) {
  platform::Data d(16, 0);
  calculateDigest(bytes, length, d.data());
  return d;
}

std::string MD5HexDigest(const void* bytes, size_t length) {
  uint8_t d[16];
  calculateDigest(bytes, length, d);
  return digestAsString(d);
}

std::optional<std::string> MD5StringValue(const platform::Data& digest) {
  if (digest.size() != 16) return std::nullopt;
  return digestAsString(digest.data());
}

std::optional<uint64_t> CLMD5UpdateFromFile(CLMD5Context& md5, int fd, uint64_t from, uint64_t length,
                                            std::vector<uint8_t>& buffer) {
  uint64_t done = 0;
  while (done < length) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - done));
    ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    md5.update(buffer.data(), static_cast<size_t>(n));
    done += static_cast<uint64_t>(n);
  }
  return done;
}

std::optional<std::string> CLCopyFileRangeMD5HexString(const std::string& path, uint64_t from, uint64_t length,
                                                       size_t readSize) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> buffer(readSize ? readSize : 4096);
  CLMD5Context md5;
  auto read = CLMD5UpdateFromFile(md5, fd, from, length, buffer);
  ::close(fd);
  if (!read || (length != UINT64_MAX && *read != length)) return std::nullopt;
  auto d = md5.finish();
  return digestAsString(d.data());
}

std::optional<std::string> CLCopyFileMD5HexString(const std::string& path, size_t readSize) {
  return CLCopyFileRangeMD5HexString(path, 0, UINT64_MAX, readSize);
}

namespace {

constexpr uint8_t kSignature[4] = {'.', 'm', 'd', '5'};
constexpr uint8_t kVersion1[4] = {0, 0, 0, 1};

bool isDigest(const platform::Value& v) { return v.isData() && v.data()->size() == 16; }

uint64_t chunkCountFor(uint64_t fileSize, uint64_t chunkSize) {
  return fileSize / chunkSize + (fileSize % chunkSize != 0 ? 1 : 0);
}

}  // namespace

std::shared_ptr<CLMD5Data> CLMD5Data::initWithData(const platform::Data& data) {
  if (data.size() <= kHeaderLength || data.size() > kMaxManifestLength) {
    CLLog(".md5: Failed size check");
    return nullptr;
  }
  if (std::memcmp(data.data(), kSignature, 4) != 0) {
    CLLog(".md5: Failed signature check");
    return nullptr;
  }
  if (std::memcmp(data.data() + 4, kVersion1, 4) != 0) {
    CLLog(".md5: Failed version check");
    return nullptr;
  }
  const uint8_t* payload = data.data() + kHeaderLength;
  size_t payloadLength = data.size() - kHeaderLength;
  uint8_t digest[16];
  calculateDigest(payload, payloadLength, digest);
  if (std::memcmp(digest, data.data() + 8, 16) != 0) {
    CLLog(".md5: Failed internal integrity check");
    return nullptr;
  }

  auto plist = platform::parsePropertyList(payload, payloadLength);
  const platform::Array* items = plist ? plist->array() : nullptr;
  bool wellTyped = items && items->size() >= 6 && (*items)[0].isString() && (*items)[1].isInteger() &&
                   isDigest((*items)[2]) && (*items)[3].isInteger() && (*items)[4].isInteger() &&
                   (*items)[5].isArray();
  if (wellTyped) {
    for (const auto& c : *(*items)[5].array()) wellTyped = wellTyped && isDigest(c);
  }
  if (!wellTyped) {
    CLLog(".md5: Failed to deserialize the data");
    return nullptr;
  }

  auto m = std::shared_ptr<CLMD5Data>(new CLMD5Data);
  m->mFileName = *(*items)[0].string();
  m->mFileSize = (*items)[1].toInt();
  m->mFileMD5 = *(*items)[2].data();
  m->mChunkNumber = static_cast<uint64_t>((*items)[3].toInt());
  m->mChunkSize = static_cast<uint64_t>((*items)[4].toInt());
  for (const auto& c : *(*items)[5].array()) m->mChunks.push_back(*c.data());
  m->mSignature.assign(data.begin(), data.begin() + 4);
  m->mVersion.assign(data.begin() + 4, data.begin() + 8);

  if (m->mChunkNumber != m->mChunks.size()) {
    CLLog(".md5: Chunk Number doesn't match internal array count (%llu vs %llu)", m->mChunkNumber,
          static_cast<uint64_t>(m->mChunks.size()));
    return nullptr;
  }
  // A manifest whose numbers do not describe its own file cannot be followed:
  // no size, no chunks, or a chunk count that does not cover the file exactly.
  // It is treated like any other bad manifest rather than trusted.
  bool consistent = m->mFileSize > 0 && m->mChunkSize > 0 && m->mChunkNumber > 0 &&
                    chunkCountFor(static_cast<uint64_t>(m->mFileSize), m->mChunkSize) == m->mChunkNumber;
  if (!consistent) {
    CLLog(".md5: Failed to deserialize the data");
    return nullptr;
  }
  // Sizes beyond what the engine plans for are never trusted: a chunk is held
  // in memory whole, and every chunk has a place in the engine's tables.
  if (m->mChunkSize > CLDownloadMaxChunkSize() || static_cast<uint64_t>(m->mFileSize) > CLDownloadMaxFileSize()) {
    CLLog(".md5: chunk size %llu or file size %lld is beyond what the client downloads", m->mChunkSize,
          m->mFileSize);
    return nullptr;
  }
  return m;
}

std::string CLMD5Data::fileMD5String() const { return MD5StringValue(mFileMD5).value_or(""); }

std::string CLMD5Data::chunkMD5String(uint64_t n) const {
  if (n >= mChunks.size()) return "";
  return MD5StringValue(mChunks[n]).value_or("");
}
