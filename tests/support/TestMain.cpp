// The main of every test program: the test thread is the main thread, and the
// built client bundle is the main bundle.
#include <gtest/gtest.h>

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "tests/support/TestSupport.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  platform::markMainThread();
  platform::Bundle::setMainBundlePath(testsupport::clientBundlePath());
  // Log lines reach syslog and the tests' sinks; no log file is written.
  platform::setLogIdentity("varnholt-test", false);
  return RUN_ALL_TESTS();
}
