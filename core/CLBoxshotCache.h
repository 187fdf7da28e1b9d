// The small box shots the store's pages have loaded, for the sidebar's fly-in:
// the web views' requests for them are remembered, and their bodies captured
// as the pages receive them (the web engine's own cache is not readable from
// here). Main thread only.
#pragma once

#include <string>

#include "core/NSImageEx.h"
#include "platform/PageLoader.h"
#include "platform/Value.h"

class CLBoxshotCache {
 public:
  // Whether the main window hands this request over: a box-shot address whose
  // last path component holds "-S-".
  static bool isSmallBoxshotURL(const std::string& url);
  // Remembers the request unless an equal one is remembered.
  static void cacheRequest(const std::string& url);
  // The body a page received for a remembered request.
  static void setResponseBody(const std::string& url, platform::Data body);
  // The first remembered request whose last path component is the name and whose
  // body makes an image; else the small missing box shot when asked, else nullptr.
  static NSImageEx::ImageRef imageForBoxshotName(const std::string& name, bool substituteMissing);

  // The watch for a web view's loads (platform::PageLoader's resources): small
  // box shots are remembered and their bodies captured.
  static platform::PageResourceWatch pageResourceWatch();

  static size_t requestCount();
  static void clear();

  // At most this many bodies are kept; the oldest go first.
  static constexpr size_t kMaxBodies = 2000;
};
