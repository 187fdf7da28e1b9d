// The string tables ("Alerts", "Help", "MyGames", "Sidebar", "Genres" and the
// default one): gettext text domains with the English text as the key, compiled
// into the bundle's Resources/locale. A key missing from its table stands for itself.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Binds the tables to a bundle's locale folder; the main bundle's unless given.
void initStringTables(const std::string& resourcePath = "");
// The table's text for `key` (the default table when `table` is empty).
std::string localizedString(std::string_view key, std::string_view table = "");

}  // namespace platform

// CLLocalizedString("Quit", "Alerts")
inline std::string CLLocalizedString(std::string_view key, std::string_view table = "") {
  return platform::localizedString(key, table);
}
