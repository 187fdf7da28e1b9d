// A WebKitGTK web view as the client's code sees it (platform/PageLoader.h),
// and the two other web-view readings the shell needs: a page load's response
// and the resources its pages load.
#pragma once

#include <string>

#include "platform/PageLoader.h"
#include "platform/URLResponse.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitURIResponse WebKitURIResponse;

namespace platform::ui {

class WebViewPageLoader : public PageLoader {
 public:
  // Holds a reference to the view while it lives.
  explicit WebViewPageLoader(WebKitWebView* webView);
  ~WebViewPageLoader() override;
  WebViewPageLoader(const WebViewPageLoader&) = delete;
  WebViewPageLoader& operator=(const WebViewPageLoader&) = delete;

  WebKitWebView* webView() const { return webView_; }

  // A "decide-policy" handler is connected to the view.
  bool readsResponses() const override;
  // Empty when the view has no settings.
  std::string userAgent() const override;
  // The web engine sends its view's own User-Agent whatever a request says, so
  // the view takes this one first when it differs.
  void load(const std::string& url, const std::string& userAgent) override;

  // Hands the view's resources to the watch for as long as the view lives.
  void watchResources(PageResourceWatch watch);

 private:
  WebKitWebView* webView_;
};

// The response of a page load, as the response policy decision gives it.
URLResponse responseOfPageLoad(WebKitURIResponse* response);

}  // namespace platform::ui
