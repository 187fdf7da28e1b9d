// The helper's settings and folders.
#pragma once

#include <string>

// The address the endpoint listens on: "127.0.0.1:11155", or the loopback port
// given in VARNHOLT_HELPER_LISTEN (tests run helpers on port 0, a free port the
// system picks). Anything but a loopback address with a port is ignored with a
// log line.
std::string helperListeningAddress();

// Seconds between two looks at the watched client: 300, or
// VARNHOLT_HELPER_WATCH_SECONDS for tests.
double helperWatchInterval();
// Seconds a starting helper waits for the helpers it asked to quit: 3, or
// VARNHOLT_HELPER_START_DELAY for tests.
double helperStartDelay();

// "Application Support" and the folders the helper uses inside it.
std::string helperApplicationSupportFolder();
std::string helperInstallFolder();        // .../VarnholtWeb/Helper
std::string clientNotificationsFolder();  // .../VarnholtWeb/Notifications
// Where request files are written before they are moved into the Notifications
// folder: beside it on the same disk, never inside it, since the client clears
// everything it finds there.
std::string requestFileTemporaryFolder();
