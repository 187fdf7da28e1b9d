#include "shell/CLScroller.h"

#include <tuple>

bool CLScrollerAppliesToWebKitVersion(int major, int minor, int build) {
  return std::tuple(major, minor, build) >= std::tuple(531, 22, 7);
}
