// Keyed archives from the disk: any root, and the game record's archive.
#include "core/CLGame.h"
#include "platform/KeyedArchive.h"
#include "tests/fuzz/FuzzSupport.h"

FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  if (auto object = platform::unarchiveKeyedObject(data, size, "", &error)) {
    // What was read can be archived again.
    if (!platform::archiveKeyedObject(*object)) fuzzsupport::broken("an archive that was read cannot be written");
  }
  if (auto root = platform::unarchiveRootValue(data, size, &error)) (void)root->description();
  if (auto game = CLGame::gameWithArchivedData(platform::Data(data, data + size))) {
    if (!game->archivedData()) fuzzsupport::broken("a game record that was read cannot be archived");
  }
  return 0;
}
