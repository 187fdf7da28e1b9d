#include "shell/CLScroller.h"

#include <tuple>

bool CLScrollerAppliesToWebKitVersion(int major, int minor, int build) {
  return std::tuple(major, minor, build) >= std::tuple(531, 22, 7);
}

std::string CLScrollerStyleSheet() {
  // Regular scroll bars are 15 points thick; the knob is inset 2 points on
  // each side of the track.
  return "::-webkit-scrollbar { width: 15px; height: 15px; background-color: #eceef0; }\n"
         "::-webkit-scrollbar-thumb { background-color: #a9b0b8; border: 2px solid #eceef0; border-radius: 7px; }\n"
         "::-webkit-scrollbar-thumb:hover { background-color: #8e969f; }\n"
         "::-webkit-scrollbar-corner { background-color: #eceef0; }\n";
}
