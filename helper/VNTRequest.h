// The helper's requests to the store and to image hosts: every one is made on
// the image session without blocking the main thread, ends after at most 30
// seconds, and answers on the main thread. A store that does not answer never
// holds up the windows, the endpoint's hand-overs or the helper's quitting.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Value.h"

class VNTRequest {
 public:
  static constexpr double kTimeoutSeconds = 30;
  // Feeds and pictures larger than this are not read.
  static constexpr size_t kMaxBodyBytes = 4 * 1024 * 1024;

  // The body, or nothing when the request failed, timed out, answered a status
  // outside 200-299, sent more than `maxBytes`, or `url` is not http or https.
  using Done = std::function<void(const std::optional<platform::Data>& body)>;

  // A GET of `url`. `done` runs on the main thread at a later pass of the loop,
  // once, unless the request is cancelled first. Main thread only.
  static std::shared_ptr<VNTRequest> get(const std::string& url, Done done, size_t maxBytes = kMaxBodyBytes);
  ~VNTRequest();
  VNTRequest(const VNTRequest&) = delete;
  VNTRequest& operator=(const VNTRequest&) = delete;

  // No answer comes after this.
  void cancel();
  bool isRunning() const;

  struct State;

 private:
  explicit VNTRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Whether `url` is an absolute http or https address with a host.
bool VNTIsWebURL(const std::string& url);

// The reports of the news windows: "<store>/api_clientapp/xhelper.php?<word>".
// They go out one after another in the order they were asked for, each once
// the one before it has ended; their answers are ignored.
void VNTSendReport(const std::string& word);
