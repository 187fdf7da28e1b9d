// What the client's own code needs of a web view without knowing the web
// engine: the store's web-page protocol loads its requests through it, the web
// engine's version is read from its User-Agent, and small resources its pages
// load can be watched. A web view of the shell implements it
// (platform/ui/WebViewPageLoader.h). Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/Value.h"

namespace platform {

class PageLoader {
 public:
  virtual ~PageLoader() = default;

  // Whether someone reads the responses of this view's page loads (the web-page
  // protocol answers in their headers).
  virtual bool readsResponses() const = 0;
  // The User-Agent text the view sends.
  virtual std::string userAgent() const = 0;
  // Loads the URL in the view's main frame, sent with this User-Agent.
  virtual void load(const std::string& url, const std::string& userAgent) = 0;
};

// A watch on the resources a view's pages load: `wants` is asked when a load
// starts; for a resource it wants, `received` gets the body once it has come.
struct PageResourceWatch {
  std::function<bool(const std::string& url)> wants;
  std::function<void(const std::string& url, Data body)> received;
};

}  // namespace platform
