#include "tests/helper/HelperTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/PropertyList.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/support/TestSupport.h"

#include <glib.h>

namespace helpertest {

int connectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

Reply rawRequest(int port, const std::string& request) {
  Reply r;
  int fd = connectLoopback(port);
  if (fd < 0) return r;
  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  char buf[4096];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) r.raw.append(buf, static_cast<size_t>(n));
  close(fd);
  auto lineEnd = r.raw.find("\r\n");
  r.statusLine = r.raw.substr(0, lineEnd);
  auto headEnd = r.raw.find("\r\n\r\n");
  if (lineEnd != std::string::npos && headEnd != std::string::npos) {
    r.headers = r.raw.substr(lineEnd + 2, headEnd + 2 - (lineEnd + 2));
    r.body = r.raw.substr(headEnd + 4);
  }
  return r;
}

Reply get(int port, const std::string& target, const std::string& origin, const std::string& method) {
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  if (!origin.empty()) req += "Origin: " + origin + "\r\n";
  return rawRequest(port, req + "\r\n");
}

int listeningPort(pid_t pid) {
  namespace fs = std::filesystem;
  // The process's sockets by inode, then the listening ones among them.
  std::set<std::string> inodes;
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::string target = fs::read_symlink(fd.path(), ec).string();
    if (!ec && target.starts_with("socket:[") && target.ends_with("]"))
      inodes.insert(target.substr(8, target.size() - 9));
  }
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    // 0A is LISTEN; 0100007F is 127.0.0.1 as the kernel prints it.
    if (state != "0A" || !inodes.count(inode) || !local.starts_with("0100007F:")) continue;
    return static_cast<int>(std::stoul(local.substr(9), nullptr, 16));
  }
  return 0;
}

bool waitUntil(const std::function<bool()>& done, double seconds) {
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = testsupport::runMainLoopUntil(done, seconds);
  g_source_remove(tick);
  return ok;
}

std::string launchedMarker(const std::string& folder, const std::string& name) {
  return testimages::launchedMarkerPath(folder, name);
}

std::string makeFakeClientBundle(const std::string& folder, const std::string& name, const std::string& version,
                                 const std::string& identifier) {
  return testimages::makeGameBundle(folder, {.name = name, .identifier = identifier, .version = version});
}

}  // namespace helpertest
