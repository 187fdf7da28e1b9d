// What the news display check asks of the desktop, answered by the X server:
// the time since the last input (the screen-saver extension) and whether the
// window in front is full screen (the window manager's _NET_WM_STATE).
#pragma once

#include <cstdint>
#include <vector>

#include "helper/VNTNewsManager.h"

// Idle milliseconds as the news rules count idle time: nanoseconds shifted
// right by 30 bits (units of about 1.07 s).
constexpr uint64_t VNTIdleUnitsFromMilliseconds(uint64_t ms) { return (ms * 1000000ull) >> 30; }

// Reads the X display GTK opened; both answers are 0 / false without one.
class VNTDesktopState : public VNTScreenState {
 public:
  uint64_t readIdleTime() override;
  bool fullScreenApplicationActive() override;
};
