// Process-wide values that the main window sets and the store services read.
#pragma once

#include <string>

// YES while the client is online: set when the start-up probe finds the store,
// cleared when the client goes offline. While it is clear no XML-RPC call is
// made and no web-page request is sent. Main thread only.
extern bool gOnline;

// The User-Agent text of store calls, set once at window start-up before the
// first store call or download, through platform::StoreSession::setUserAgent:
// this is a view of the store session's text, so the two cannot disagree. Main
// thread only.
extern const std::string& gUserAgentStr;
