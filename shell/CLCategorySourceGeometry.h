// Where the sidebar's animated views go and how long they take, as plain
// rules. Every rectangle is in GTK's y-down coordinates of the view that holds
// the moving views: the child tables' container for the swap, the sidebar
// base for the progress row and the fade-out, the main window's overlay layer
// for the box-shot fly-in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/CellDrawing.h"

// The three sidebar animations.
enum class CLSidebarAnimation { TableSwap, BoxshotFlyIn, GlobalProgress };

// How long one run lasts: the swap 0.25 s, or 0 s with `SidebarAnimations`
// off; the fly-in 0.5 s and the progress row 0.25 s whatever the preference;
// each 4 s while Shift is held.
double CLSidebarAnimationDuration(CLSidebarAnimation animation, bool sidebarAnimations, bool shiftHeld);

// The child tables' swap inside their container of size `container`: both
// tables are the container's size at x 0. A choice above the current parent
// (topDown) moves both down, the new list coming in from above; otherwise
// both move up.
struct CLSidebarSwapFrames {
  platform::ui::CellRect outStart, outEnd, inStart, inEnd;
};
CLSidebarSwapFrames CLSidebarSwapFramesFor(const platform::ui::CellRect& container, bool topDown);

// The fly-in starts with the image at its own size centred on the pointer and
// ends as a 10 x 10 square about the centre of the My Games row.
platform::ui::CellRect CLBoxshotStartFrame(platform::ui::CellPoint pointer, platform::ui::CellSize image);
platform::ui::CellRect CLBoxshotEndFrame(const platform::ui::CellRect& myGamesRow);

// The progress row `row` (its x, width and height kept) in the sidebar base
// `base`: hidden, its top on the base's bottom edge, just out of sight; shown,
// its bottom 6 points above that edge.
platform::ui::CellRect CLGlobalProgressHiddenFrame(const platform::ui::CellRect& base,
                                                   const platform::ui::CellRect& row);
platform::ui::CellRect CLGlobalProgressShownFrame(const platform::ui::CellRect& base,
                                                  const platform::ui::CellRect& row);

// The top of the fade-out below the parent icons: directly under the last of
// `parents` rows of height `rowHeight`.
double CLSidebarFadeOutY(uint32_t parents, double rowHeight);

// A point as text, "{x, y}", and read back; nothing for other text.
std::string CLStringFromPoint(platform::ui::CellPoint point);
std::optional<platform::ui::CellPoint> CLPointFromString(std::string_view text);
