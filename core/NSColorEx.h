// Colours given as 0-255 integers, as the artwork's colours are written down.
#pragma once

#include "platform/Assert.h"

// A device RGB colour with components from 0 to 1; the drawing layer turns it
// into its own colour type.
struct CLDeviceColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const CLDeviceColor&) const = default;
};

namespace NSColorEx {

inline CLDeviceColor colorWithDeviceIntRed(unsigned red, unsigned green, unsigned blue, unsigned alpha) {
  CL_ASSERT(red <= 255 && green <= 255 && blue <= 255 && alpha <= 255);
  return {red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0};
}

}  // namespace NSColorEx
