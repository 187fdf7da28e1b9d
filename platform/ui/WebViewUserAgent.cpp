#include "platform/ui/WebViewUserAgent.h"

#include <webkit2/webkit2.h>

namespace platform::ui {

std::string userAgentOfWebView(WebKitWebView* webView) {
  WebKitSettings* settings = webView ? webkit_web_view_get_settings(webView) : nullptr;
  const gchar* agent = settings ? webkit_settings_get_user_agent(settings) : nullptr;
  return agent ? std::string(agent) : std::string();
}

}  // namespace platform::ui
