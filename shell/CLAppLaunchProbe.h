// The start-up probe: the one store request the client sends before it is
// online or offline, so none of the store services' requests can carry it
// (they send nothing until the client is online). It is a GET of the web-page
// protocol's "applaunch" request on the store session, with the User-Agent
// gUserAgentStr and the store's cookies; redirects are followed here one by
// one, so each redirect response is seen (and its cookies saved) by the
// caller. The body is not read. Each attempt has its own time-out on
// platform::timers(), after which it fails with the URL-error time-out.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/CLURLResponse.h"
#include "platform/Timers.h"
#include "platform/URLError.h"

typedef struct _SoupMessage SoupMessage;

class CLAppLaunchProbe {
 public:
  static constexpr double kTimeoutSeconds = 10;
  static constexpr int kMaxRedirects = 20;

  // What the caller hears, in order: each redirect response, then the
  // response and the end of the load, or a failure. The delegate of the
  // connection, in the platform's words.
  struct Callbacks {
    std::function<void(const CLURLResponse& redirectResponse)> willRedirect;
    std::function<void(const CLURLResponse& response)> didReceiveResponse;
    std::function<void()> didFinishLoading;
    std::function<void(const platform::Error& error)> didFailWithError;
  };

  // Sends the request. The probe keeps itself alive until it ends; the
  // answered handle cancels it when its last copy goes.
  static std::shared_ptr<CLAppLaunchProbe> send(const std::string& url, Callbacks callbacks,
                                                double timeoutSeconds = kTimeoutSeconds);

  ~CLAppLaunchProbe();
  CLAppLaunchProbe(const CLAppLaunchProbe&) = delete;
  CLAppLaunchProbe& operator=(const CLAppLaunchProbe&) = delete;

  // Nothing more is heard of the probe.
  void cancel();
  bool isRunning() const { return running_; }
  const std::string& currentURL() const { return url_; }

 private:
  CLAppLaunchProbe(std::string url, Callbacks callbacks, double timeoutSeconds);
  void sendRequest();
  static void sent_cb(void* source, void* result, void* self);
  void received(struct _GInputStream* stream, struct _GError* error);
  void fail(const platform::Error& error);
  void end();

  std::string url_;
  Callbacks callbacks_;
  double timeoutSeconds_;
  std::shared_ptr<CLAppLaunchProbe> self_;
  struct _GCancellable* cancellable_ = nullptr;
  SoupMessage* message_ = nullptr;
  platform::TimerId timeout_ = 0;
  int redirects_ = 0;
  bool running_ = false;
  bool timedOut_ = false;
};
