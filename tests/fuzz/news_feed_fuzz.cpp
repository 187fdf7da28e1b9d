// The helper's news feed as the store (or anyone on the way) may send it.
#include "helper/VNTNewsManager.h"
#include "tests/fuzz/FuzzSupport.h"

FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<platform::Array> items = VNTParseNewsFeed(platform::Data(data, data + size));
  if (!items) return 0;
  for (const platform::Value& item : *items) {
    const platform::Dictionary* d = item.dictionary();
    if (!d) fuzzsupport::broken("a feed item is not a dictionary");
    (void)VNTItemID(d->get("NewsID"));
    (void)VNTItemID(d->get("FeedID"));
  }
  return 0;
}
