// A small HTTP/1.1 relay on 127.0.0.1 for the download comparison: it puts a
// real cap on each client connection (a token bucket over the connection's
// whole life, so a keep-alive connection cannot burst at the start of every
// range request) and can cut a seeded random share of the answers short.
//
//     vh-loopback-proxy --port P --upstream PORT [--rate BYTES_PER_S]
//                       [--drop FRACTION] [--seed N] [--log FILE]
//
// The rate takes k and m suffixes (1024-based). A dropped answer gets its
// status and headers and then a random part of its body before both sides of
// the connection are closed; a dropped answer without a body is closed before
// anything of it is sent. The log has one line per request:
//     <connection> <method> <path> <range or -> <ok|cut>
// The relay serves one request at a time per connection, which is all an HTTP
// client without pipelining sends; it is a bench tool, not a general proxy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int port = 0;
  int upstream = 0;
  double rate = 0;  // bytes per second per connection; 0 = no cap
  double drop = 0;
  uint64_t seed = 1;
  std::string logPath;
};

Options gOptions;
std::mutex gMutex;  // guards the random source and the log
std::mt19937_64 gRandom;
FILE* gLog = nullptr;
std::atomic<uint64_t> gConnections{0};

double parseRate(const char* text) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end && (*end == 'k' || *end == 'K')) v *= 1024;
  if (end && (*end == 'm' || *end == 'M')) v *= 1048576;
  return v;
}

// Paces one connection's bytes: at most `rate` per second on average, with a
// burst of a few pieces so the sender is not woken for every small write.
class Pacer {
 public:
  explicit Pacer(double rate) : mRate(rate) {}
  void spend(size_t bytes) {
    if (mRate <= 0) return;
    auto now = Clock::now();
    auto burst = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kBurst / mRate));
    if (mNext < now - burst) mNext = now - burst;
    mNext += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bytes / mRate));
    if (mNext > now) std::this_thread::sleep_until(mNext);
  }
  size_t piece() const { return mRate > 0 ? kPiece : kBuffer; }

  static constexpr size_t kPiece = 16384;
  static constexpr size_t kBuffer = 262144;
  static constexpr double kBurst = 65536;

 private:
  double mRate;
  Clock::time_point mNext{};
};

bool sendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Reads from one socket, keeping what came after a message's head for its body.
class Reader {
 public:
  explicit Reader(int fd) : mFd(fd) {}
  // The head up to and including the blank line; nothing at a clean end.
  std::optional<std::string> head() {
    for (;;) {
      auto end = mBuffer.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::string h = mBuffer.substr(0, end + 4);
        mBuffer.erase(0, end + 4);
        return h;
      }
      if (mBuffer.size() > 65536 || !fill()) return std::nullopt;
    }
  }
  // Up to `max` bytes of what follows; 0 at the end of the stream.
  size_t read(char* out, size_t max) {
    if (mBuffer.empty() && !fill()) return 0;
    size_t n = std::min(max, mBuffer.size());
    std::memcpy(out, mBuffer.data(), n);
    mBuffer.erase(0, n);
    return n;
  }

 private:
  bool fill() {
    char buf[65536];
    ssize_t r = ::recv(mFd, buf, sizeof buf, 0);
    if (r <= 0) return false;
    mBuffer.append(buf, static_cast<size_t>(r));
    return true;
  }
  int mFd;
  std::string mBuffer;
};

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The value of a header in a message head, or nothing.
std::optional<std::string> header(const std::string& head, const std::string& name) {
  std::string low = lower(head), key = "\r\n" + lower(name) + ":";
  auto at = low.find(key);
  if (at == std::string::npos) return std::nullopt;
  auto start = at + key.size();
  auto end = head.find("\r\n", start);
  std::string v = head.substr(start, end - start);
  v.erase(0, v.find_first_not_of(" \t"));
  v.erase(v.find_last_not_of(" \t") + 1);
  return v;
}

int connectUpstream() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(gOptions.upstream));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void logLine(uint64_t connection, const std::string& method, const std::string& path, const std::string& range,
             bool cut) {
  if (!gLog) return;
  std::lock_guard<std::mutex> lock(gMutex);
  std::fprintf(gLog, "%llu %s %s %s %s\n", static_cast<unsigned long long>(connection), method.c_str(),
               path.c_str(), range.empty() ? "-" : range.c_str(), cut ? "cut" : "ok");
  std::fflush(gLog);
}

void serve(int client) {
  uint64_t id = ++gConnections;
  int upstream = connectUpstream();
  if (upstream < 0) {
    ::close(client);
    return;
  }
  Reader fromClient(client), fromUpstream(upstream);
  Pacer pacer(gOptions.rate);
  std::string buf(Pacer::kBuffer, '\0');
  for (;;) {
    auto request = fromClient.head();
    if (!request) break;
    auto lineEnd = request->find("\r\n");
    std::string line = request->substr(0, lineEnd);
    auto first = line.find(' '), last = line.rfind(' ');
    if (first == std::string::npos || last == first) break;
    std::string method = line.substr(0, first);
    std::string path = line.substr(first + 1, last - first - 1);
    bool cut = false;
    uint64_t cutAfter = 0;
    {
      std::lock_guard<std::mutex> lock(gMutex);
      cut = gOptions.drop > 0 && std::uniform_real_distribution<double>(0, 1)(gRandom) < gOptions.drop;
      cutAfter = gRandom();
    }
    logLine(id, method, path, header(*request, "Range").value_or(""), cut);
    // The client's requests carry no bodies (GET and HEAD only).
    if (!sendAll(upstream, request->data(), request->size())) break;
    auto response = fromUpstream.head();
    if (!response) break;
    int status = std::atoi(response->c_str() + response->find(' ') + 1);
    int64_t length = -1;
    if (auto v = header(*response, "Content-Length")) length = std::strtoll(v->c_str(), nullptr, 10);
    bool bodyless = method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200);
    if (bodyless) length = 0;
    if (cut && length == 0) break;
    if (cut && length > 0) cutAfter %= static_cast<uint64_t>(length);
    pacer.spend(response->size());
    if (!sendAll(client, response->data(), response->size())) break;
    uint64_t sent = 0;
    bool ok = true;
    while (length < 0 || sent < static_cast<uint64_t>(length)) {
      size_t want = pacer.piece();
      if (length >= 0) want = std::min<uint64_t>(want, static_cast<uint64_t>(length) - sent);
      if (cut) want = std::min<uint64_t>(want, cutAfter - sent);
      if (want == 0) break;
      size_t n = fromUpstream.read(buf.data(), want);
      if (n == 0) break;
      pacer.spend(n);
      if (!sendAll(client, buf.data(), n)) {
        ok = false;
        break;
      }
      sent += n;
    }
    if (!ok || cut || length < 0) break;
    auto connection = header(*response, "Connection");
    if (connection && lower(*connection) == "close") break;
  }
  ::close(upstream);
  ::close(client);
}

bool parseOptions(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    const char* v = argv[i + 1];
    if (k == "--port") gOptions.port = std::atoi(v);
    else if (k == "--upstream") gOptions.upstream = std::atoi(v);
    else if (k == "--rate") gOptions.rate = parseRate(v);
    else if (k == "--drop") gOptions.drop = std::strtod(v, nullptr);
    else if (k == "--seed") gOptions.seed = std::strtoull(v, nullptr, 10);
    else if (k == "--log") gOptions.logPath = v;
    else return false;
  }
  return gOptions.port > 0 && gOptions.upstream > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!parseOptions(argc, argv)) {
    std::fprintf(stderr,
                 "usage: %s --port P --upstream PORT [--rate BYTES_PER_S] [--drop FRACTION] [--seed N] "
                 "[--log FILE]\n",
                 argv[0]);
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  gRandom.seed(gOptions.seed);
  if (!gOptions.logPath.empty()) {
    gLog = std::fopen(gOptions.logPath.c_str(), "a");
    if (!gLog) {
      std::perror(gOptions.logPath.c_str());
      return 1;
    }
  }
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(gOptions.port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 64) != 0) {
    std::perror("listen");
    return 1;
  }
  for (;;) {
    int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread(serve, client).detach();
  }
}
