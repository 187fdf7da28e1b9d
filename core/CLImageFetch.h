// One GET on the image session (no User-Agent, no cookies): the status, the
// address that answered and the whole body, or the failure. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/URLError.h"
#include "platform/Value.h"

class CLImageFetch {
 public:
  struct Result {
    bool ok = false;  // false: `error` says why
    int status = 0;
    std::string url;  // after redirects
    platform::Data body;
    platform::Error error;
  };
  using Done = std::function<void(const Result&)>;

  // nullptr when `url` is not an http or https address.
  static std::shared_ptr<CLImageFetch> start(const std::string& url, Done done);
  ~CLImageFetch();
  // No answer comes after this.
  void cancel();
  bool isRunning() const;

  struct State;

 private:
  explicit CLImageFetch(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};
