// The enciphered blob of the identity file and of single-game archives. The
// first byte chooses what happens to a blob made of the rest: read as it
// stands (so the fuzzer can forge blobs), or enciphered with the real key and
// then cut or changed at a place the second byte gives.
#include "core/CLGame.h"
#include "core/NSDataEncryption.h"
#include "tests/fuzz/FuzzSupport.h"

FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint8_t mode = data[0] % 4;
  size_t at = data[1];
  platform::Data payload(data + 2, data + size);
  platform::Data blob = payload;
  if (mode != 0) {
    if (NSDataEncryption::isEncrypted(payload)) return 0;  // the maker refuses blobs in blobs
    blob = NSDataEncryption::encryptDataWithKey(payload, NSDataEncryption::gameArchiveKey());
    if (mode == 2) blob.resize(std::min(blob.size(), at * 3));
    if (mode == 3 && !blob.empty()) blob[at * 7 % blob.size()] ^= 0x5a;
  }
  for (const std::string& key : {NSDataEncryption::gameArchiveKey(), NSDataEncryption::identityKey()}) {
    auto plain = NSDataEncryption::decryptDataWithKey(blob, key);
    if (mode == 1 && key == NSDataEncryption::gameArchiveKey() && (!plain || *plain != payload))
      fuzzsupport::broken("a blob does not read back what was enciphered");
    if (plain) (void)CLGame::gameWithArchivedData(*plain);
  }
  return 0;
}
