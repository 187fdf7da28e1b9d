// Process-wide values that the main window sets and the store services read.
#pragma once

#include <cstdint>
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

// Sets the store session's User-Agent, which gUserAgentStr shows. Main thread
// only.
void CLSetUserAgentString(const std::string& userAgent);

// Free bytes on the home folder's volume: first measured at launch with the
// hardware description, refreshed by the downloads list for its space checks.
// Main thread only.
extern uint64_t gHomeBytesFree;
// The downloads list knows the same value by this name.
inline uint64_t& gDownloadBytesFree = gHomeBytesFree;
