// What the helper's tests share: a raw HTTP client, the port a helper listens
// on and fake client bundles.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace helpertest {

struct Reply {
  std::string raw;  // every byte the server sent
  std::string statusLine;
  std::string headers;  // the header block, lines ended by CR LF
  std::string body;
  bool hasHeader(const std::string& line) const { return headers.find(line + "\r\n") != std::string::npos; }
};

// A connection to 127.0.0.1:<port> (reads time out after 10 s), or -1.
int connectLoopback(int port);
// Sends `request` as it stands and reads until the server closes.
Reply rawRequest(int port, const std::string& request);
// A GET with the Host the browser would send for 127.0.0.1:<port> and an
// optional Origin.
Reply get(int port, const std::string& target, const std::string& origin = "", const std::string& method = "GET");

// The loopback port a process listens on (its first listening TCP socket on
// 127.0.0.1, read from /proc); 0 when it has none.
int listeningPort(pid_t pid);

// Runs the main loop until `done`, looking again every 20 ms, for conditions that
// wake no main loop (files written by other programs, other processes ending).
bool waitUntil(const std::function<bool()>& done, double seconds = 10);

// Makes <folder>/<name>.app: Info.plist (identifier, version) and an executable
// script that appends its arguments to <folder>/<name>.launched.
std::string makeFakeClientBundle(const std::string& folder, const std::string& name, const std::string& version,
                                 const std::string& identifier);
std::string launchedMarker(const std::string& folder, const std::string& name);

}  // namespace helpertest
