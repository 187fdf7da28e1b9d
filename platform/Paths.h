// The user's base folders, read from the environment each time so tests can
// point them at a temporary home.
#pragma once

#include <string>

namespace platform {

std::string homeDirectory();
std::string configHome();  // $XDG_CONFIG_HOME or ~/.config
std::string dataHome();    // $XDG_DATA_HOME or ~/.local/share ("Application Support")
std::string cacheHome();   // $XDG_CACHE_HOME or ~/.cache ("Caches")
std::string stateHome();   // $XDG_STATE_HOME or ~/.local/state

}  // namespace platform
