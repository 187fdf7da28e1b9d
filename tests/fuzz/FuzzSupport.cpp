#include "tests/fuzz/FuzzSupport.h"

#include <glib.h>
#include <stdlib.h>

#include "platform/Log.h"
#include "platform/MainThread.h"

namespace fuzzsupport {

void initialize() {
  // Settings and defaults are read from a home of our own, never the user's.
  char pattern[] = "/tmp/varnholt-fuzz-XXXXXX";
  if (const char* home = mkdtemp(pattern)) {
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", home, 1);
    setenv("XDG_DATA_HOME", home, 1);
    setenv("XDG_CACHE_HOME", home, 1);
  }
  setenv("VARNHOLT_STORE_URL", "https://store.example", 1);
  setenv("VARNHOLT_STORE_HTTP_URL", "http://store.example", 1);
  setenv("VARNHOLT_STORE_DOMAIN", "store.example", 1);
  platform::markMainThread();
  platform::setLogWritingForTesting(false);
}

}  // namespace fuzzsupport
