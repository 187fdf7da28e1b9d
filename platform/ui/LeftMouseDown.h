// The program-wide notice of a left mouse-down in one of its windows, sent
// before the click reaches the widget under it, so that pop-overs and help
// bubbles elsewhere can close. The main window and the Add Your Own sheet send
// it; anyone observes it on the default notification centre.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "platform/Format.h"
#include "platform/Value.h"

// Posted on the default notification centre for every left mouse-down in a
// window that announces them. Object: the event.
inline constexpr const char* NSLeftMouseDown = "NSLeftMouseDown";

namespace platform::ui {

// A left mouse-down as a window announces it: the window (only ever compared,
// never used, so the event may outlive it), the point in that window's
// coordinates, which click of a run, and when.
class LeftMouseDownEvent : public platform::Object {
 public:
  LeftMouseDownEvent(const GtkWindow* window, double x, double y, int clickCount, uint32_t time)
      : window(window), x(x), y(y), clickCount(clickCount), time(time) {}
  std::string description() const override {
    return platform::format("left mouse-down at %.1f, %.1f (click %d)", x, y, clickCount);
  }
  const GtkWindow* window;
  double x, y;
  int clickCount;
  uint32_t time;
};

}  // namespace platform::ui
