// Which web engines take the client's scroll bars (platform/ui/CLScroller):
// engines older than 531.22.7 keep their own.
#pragma once

// Whether the engine version takes the client's scroll bars.
bool CLScrollerAppliesToWebKitVersion(int major, int minor, int build);
