// What the sidebar controller asks of the sidebar's views for its look and its
// three animations: the GTK sidebar (CLCategorySourceTables.h) answers, and a
// test may stand in for it. The controller decides when an animation runs and
// how long it lasts; the views place and move themselves. Main thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "core/NSImageEx.h"
#include "platform/ui/CellDrawing.h"
#include "shell/CLCategorySourceGeometry.h"

class CLSidebarViewsInterface {
 public:
  virtual ~CLSidebarViewsInterface() = default;

  // The images and textures to their views, no spacing between table cells,
  // the box-shot view without a size and drawing scaled, the progress row
  // waiting below the sidebar base.
  virtual void setUpAppearance() = 0;
  // The fade-out goes directly below the last of `parents` parent rows.
  virtual void placeParentTableFadeOut(uint32_t parents) = 0;
  // The child table `incoming` (1 or 2) slides in and fades in, the other one
  // slides out and fades out and ends hidden; topDown moves both downwards.
  virtual void animateTransition(int incoming, bool topDown, double duration) = 0;
  // The progress row slides up into the sidebar (show) or back out of sight.
  virtual void animateGlobalProgress(bool show, double duration) = 0;
  // The image flies from `pointer` (main window coordinates) to the My Games
  // parent's row `myGamesRow` and hides at the end. A fly-in still on its way
  // takes the new frames without being stopped.
  virtual void flyBoxshot(const NSImageEx::ImageRef& image, platform::ui::CellPoint pointer, uint32_t myGamesRow,
                          double duration) = 0;
  virtual bool isAnimating(CLSidebarAnimation animation) const = 0;
  // Stops a running animation; its delegate hides what it moved.
  virtual void stopAnimation(CLSidebarAnimation animation) = 0;
  // The pointer relative to the main window, when it can be read.
  virtual std::optional<platform::ui::CellPoint> pointerLocation() const = 0;
  // Whether Shift is held down now.
  virtual bool shiftKeyDown() const = 0;
};
