// The HTTP session every download goes through, and one request over it.
//
// Session policy: libsoup 3 on the main context, no content decoder (byte ranges
// must mean file offsets, so nothing may compress the body), no cache, up to 32
// connections and 16 per host (several downloads of four chunks each, plus their
// probes), a 60 s inactivity time-out, no User-Agent unless a request sets one,
// TLS verified against the system's authorities plus the extra CA file of the
// store settings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/URLError.h"

typedef struct _SoupSession SoupSession;

namespace platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HTTPResponse {
  int status = 0;
  // -1 when the response is not delimited by a Content-Length.
  int64_t contentLength = -1;
  HeaderList headers;
  // The URL that answered (after any redirects the session followed).
  std::string url;

  // The first header of that name (any case), or "".
  std::string header(const std::string& name) const;
};

class DownloadSession {
 public:
  static constexpr unsigned kTimeoutSeconds = 60;
  static constexpr int kMaxConnections = 32;
  static constexpr int kMaxConnectionsPerHost = 16;

  // The shared session (main thread only).
  static SoupSession* shared();
  // Tests shorten the inactivity time-out; 0 restores the default.
  static void setTimeoutForTesting(unsigned seconds);
};

// One HTTP exchange on the download session. Its handlers run on the main thread
// in the order response, data..., then exactly one of finish or fail; after
// cancel() none runs any more. A request that is let go is cancelled.
class DownloadRequest : public std::enable_shared_from_this<DownloadRequest> {
 public:
  struct Handlers {
    std::function<void(const HTTPResponse&)> response;
    std::function<void(const uint8_t* bytes, size_t length)> data;
    std::function<void()> finish;
    std::function<void(const Error&)> fail;
  };
  struct Options {
    std::string method = "GET";
    HeaderList headers;
    // With false, a 3xx answer is delivered as it is (for probes that follow
    // redirects themselves).
    bool followRedirects = true;
  };

  static std::shared_ptr<DownloadRequest> start(const std::string& url, Options options, Handlers handlers);
  ~DownloadRequest();
  void cancel();
  bool isRunning() const;

  struct State;

 private:
  DownloadRequest() = default;
  std::shared_ptr<State> state_;
};

}  // namespace platform
