#include "library/CLStoreWebView.h"

#include "platform/Log.h"
#include "platform/ui/WebViewPageLoader.h"

bool CLLoadInStoreWebView(const CLUIControllerHook& controller, const std::function<void(platform::PageLoader&)>& load) {
  WebKitWebView* view = controller.defaultWebView();
  if (!view) {
    CLLog("There is no store web view to load the request in");
    return false;
  }
  // The loader only holds the view while the request is handed over; the
  // shell keeps the view and reads its responses.
  platform::ui::WebViewPageLoader loader(view);
  load(loader);
  return true;
}
