// The web views' scroll bars in the client's look. The page's scroll bars are
// drawn by the web engine, so they are styled with a user style sheet rather
// than replaced by widgets of ours; engines older than 531.22.7 keep their own.
#pragma once

#include <string>

// Whether the engine version takes the client's scroll bars.
bool CLScrollerAppliesToWebKitVersion(int major, int minor, int build);
// The user style sheet of the scroll bars.
std::string CLScrollerStyleSheet();
