#include "platform/Strings.h"

#include <libintl.h>

#include <clocale>
#include <mutex>

#include "platform/Bundle.h"

namespace platform {

namespace {
constexpr const char* kTables[] = {"Localizable", "Alerts", "Help", "MyGames", "Sidebar", "Genres"};
bool gBound = false;
std::mutex gBindMutex;

void bindAll(const std::string& resources) {
  std::string locale = resources + "/locale";
  for (const char* t : kTables) {
    bindtextdomain(t, locale.c_str());
    bind_textdomain_codeset(t, "UTF-8");
  }
  gBound = true;
}
}  // namespace

void initStringTables(const std::string& resourcePath) {
  std::lock_guard lock(gBindMutex);
  std::setlocale(LC_MESSAGES, "");
  bindAll(resourcePath.empty() ? Bundle::mainBundle().resourcePath() : resourcePath);
}

std::string localizedString(std::string_view key, std::string_view table) {
  {
    std::lock_guard lock(gBindMutex);
    if (!gBound) {
      std::setlocale(LC_MESSAGES, "");
      bindAll(Bundle::mainBundle().resourcePath());
    }
  }
  std::string k(key);
  if (k.empty()) return k;
  std::string domain = table.empty() ? "Localizable" : std::string(table);
  return dgettext(domain.c_str(), k.c_str());
}

}  // namespace platform
