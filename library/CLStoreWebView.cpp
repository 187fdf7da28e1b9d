#include "library/CLStoreWebView.h"

#include "platform/Log.h"

bool CLLoadInStoreWebView(const CLUIControllerHook& controller, const std::function<void(platform::PageLoader&)>& load) {
  platform::PageLoader* loader = controller.defaultWebView();
  if (!loader) {
    CLLog("There is no store web view to load the request in");
    return false;
  }
  load(*loader);
  return true;
}
