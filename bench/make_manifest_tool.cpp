// Writes the ".md5" manifest of a file beside it (FILE.md5), as the store's tools
// make them: 1 MiB chunks, one MD5 per chunk and one of the whole file.
//
//     vh-make-manifest FILE
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileUtil.h"
#include "tests/fixtures/store/StoreManifest.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::string path = argv[1];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  constexpr uint64_t kChunk = 1048576;
  std::vector<char> buf(kChunk);
  EVP_MD_CTX* whole = EVP_MD_CTX_new();
  EVP_DigestInit_ex(whole, EVP_md5(), nullptr);
  platform::Array chunks;
  uint64_t size = 0;
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(kChunk));
    std::streamsize n = in.gcount();
    if (n <= 0) break;
    EVP_DigestUpdate(whole, buf.data(), static_cast<size_t>(n));
    chunks.push_back(teststore::md5Of(buf.data(), static_cast<size_t>(n)));
    size += static_cast<uint64_t>(n);
  }
  platform::Data digest(16, 0);
  unsigned int len = 0;
  EVP_DigestFinal_ex(whole, digest.data(), &len);
  EVP_MD_CTX_free(whole);
  std::string name = path.substr(path.rfind('/') + 1);
  uint64_t count = chunks.size();
  platform::Array payload{name, static_cast<int64_t>(size), digest, count, kChunk, chunks};
  platform::Data bytes = teststore::manifestBytes(platform::Value(payload));
  std::string error;
  if (!platform::writeFileAtomically(path + ".md5", bytes, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", teststore::hexOf(digest).c_str());
  return 0;
}
