// The ".md5" manifest as a download server could send it.
#include "downloader/CLMD5Data.h"
#include "tests/fuzz/FuzzSupport.h"

FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::Data bytes(data, data + size);
  auto m = CLMD5Data::initWithData(bytes);
  if (!m) return 0;
  // A manifest that is accepted describes its own file exactly.
  uint64_t file = static_cast<uint64_t>(m->_mFileSize());
  uint64_t step = m->_mChunkSize();
  if (m->_mFileSize() <= 0 || step == 0 || m->_mChunks().size() != m->_mChunkNumber() ||
      (file + step - 1) / step != m->_mChunkNumber())
    fuzzsupport::broken("an accepted manifest does not tile its file");
  for (uint64_t n = 0; n < m->_mChunkNumber(); ++n)
    if (m->chunkMD5String(n).size() != 32) fuzzsupport::broken("a chunk digest that is not 16 bytes");
  return 0;
}
