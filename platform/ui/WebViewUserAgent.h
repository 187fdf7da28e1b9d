// The User-Agent text a web view sends with its requests.
#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace platform::ui {

// Empty when the view has no settings.
std::string userAgentOfWebView(WebKitWebView* webView);

}  // namespace platform::ui
