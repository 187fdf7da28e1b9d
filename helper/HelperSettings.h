// The helper's settings and folders.
#pragma once

#include <string>
#include <vector>

// The address the endpoint listens on: "127.0.0.1:11155", or the loopback port
// given in VARNHOLT_HELPER_LISTEN (tests run helpers on free ports). Anything
// but a loopback address with a port is ignored with a log line.
std::string helperListeningAddress();
int helperListeningPort();

// Seconds between two looks at the watched client: 300, or
// VARNHOLT_HELPER_WATCH_SECONDS for tests.
double helperWatchInterval();
// Seconds a starting helper waits for the helpers it asked to quit: 3, or
// VARNHOLT_HELPER_START_DELAY for tests.
double helperStartDelay();

// The two store origins ("https://<store host>" and "http://<store host>", in
// lower case) whose pages may act through the endpoint.
std::vector<std::string> helperAllowedOrigins();
// The origin part ("scheme://host[:port]", lower case) of an address; empty
// when it has none.
std::string originOfAddress(const std::string& address);

// "Application Support" and the folders the helper uses inside it.
std::string helperApplicationSupportFolder();
std::string helperInstallFolder();        // .../VarnholtWeb/Helper
std::string clientNotificationsFolder();  // .../VarnholtWeb/Notifications
// Where request files are written before they are moved into the Notifications
// folder: beside it on the same disk, never inside it, since the client clears
// everything it finds there.
std::string requestFileTemporaryFolder();
