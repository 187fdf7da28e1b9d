#include "helper/HelperSettings.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace {

constexpr const char* kDefaultAddress = "127.0.0.1:11155";

double positiveSeconds(const char* name, double fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  double d = std::strtod(v, &end);
  if (end == v || *end || !(d > 0) || d > 86400) {
    CLLog("Helper: ignored %s=%s", name, v);
    return fallback;
  }
  return d;
}

}  // namespace

std::string helperListeningAddress() {
  const char* v = std::getenv("VARNHOLT_HELPER_LISTEN");
  if (!v || !*v) return kDefaultAddress;
  std::string_view s(v);
  constexpr std::string_view loopback = "127.0.0.1:";
  if (s.starts_with(loopback)) {
    std::string_view port = s.substr(loopback.size());
    if (!port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), ::isdigit)) {
      int n = std::atoi(std::string(port).c_str());
      if (n >= 0 && n < 65536) return std::string(loopback) + std::to_string(n);
    }
  }
  CLLog("Helper: ignored VARNHOLT_HELPER_LISTEN=%s (only a loopback port is allowed)", v);
  return kDefaultAddress;
}

double helperWatchInterval() { return positiveSeconds("VARNHOLT_HELPER_WATCH_SECONDS", 300); }
double helperStartDelay() { return positiveSeconds("VARNHOLT_HELPER_START_DELAY", 3); }

std::string helperApplicationSupportFolder() { return platform::dataHome(); }
std::string helperInstallFolder() { return helperApplicationSupportFolder() + "/VarnholtWeb/Helper"; }
std::string clientNotificationsFolder() { return helperApplicationSupportFolder() + "/VarnholtWeb/Notifications"; }
std::string requestFileTemporaryFolder() { return helperApplicationSupportFolder() + "/VarnholtWeb/.NotificationsInProgress"; }
