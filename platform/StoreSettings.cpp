#include "platform/StoreSettings.h"

#include <cstdlib>
#include <optional>

#include "platform/UserDefaults.h"

namespace platform {
namespace {

std::string withoutTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// An empty value counts as unset at every level, so an exported but empty
// variable does not blank out the client's own setting.
std::string setting(const char* environmentName, const char* defaultsKey, const char* builtIn) {
  if (const char* e = std::getenv(environmentName); e && *e) return e;
  if (std::optional<std::string> v = UserDefaults::standardUserDefaults().stringForKey(defaultsKey);
      v && !v->empty())
    return *v;
  return builtIn;
}

}  // namespace

std::string storeHTTPSBase() {
  return withoutTrailingSlashes(setting("VARNHOLT_STORE_URL", kStoreHTTPSBaseKey, VH_STORE_HTTPS_BASE));
}

std::string storeHTTPBase() {
  return withoutTrailingSlashes(setting("VARNHOLT_STORE_HTTP_URL", kStoreHTTPBaseKey, VH_STORE_HTTP_BASE));
}

std::string storeDomain() { return setting("VARNHOLT_STORE_DOMAIN", kStoreDomainKey, VH_STORE_DOMAIN); }

std::string extraCAFile() { return setting("VARNHOLT_CA_FILE", kStoreCAFileKey, ""); }

}  // namespace platform
