#include "library/CLStoreWebView.h"

#include <glib.h>

#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/StoreSettings.h"
#include "platform/URL.h"

bool CLLoadInStoreWebView(const CLUIControllerHook& controller, const std::function<void(platform::PageLoader&)>& load) {
  platform::PageLoader* loader = controller.defaultWebView();
  if (!loader) {
    CLLog("There is no store web view to load the request in");
    return false;
  }
  load(*loader);
  return true;
}

std::optional<std::string> CLStoreProductPageURL(const std::string& productID, const std::string& suffix) {
  if (productID.empty()) return std::nullopt;
  char* segment = g_uri_escape_string(productID.c_str(), nullptr, FALSE);
  std::string url = platform::format("%@/product/%@", platform::storeHTTPSBase(), segment) + suffix;
  g_free(segment);
  if (!platform::URL::parse(url)) return std::nullopt;
  return url;
}
