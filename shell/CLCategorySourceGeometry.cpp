#include "shell/CLCategorySourceGeometry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

using platform::ui::CellPoint;
using platform::ui::CellRect;
using platform::ui::CellSize;

namespace {

constexpr double kSwapDuration = 0.25;
constexpr double kFlyInDuration = 0.5;
constexpr double kGlobalProgressDuration = 0.25;
constexpr double kShiftHeldDuration = 4;
constexpr double kFlyInEndSize = 10;
constexpr double kGlobalProgressLift = 6;

}  // namespace

double CLSidebarAnimationDuration(CLSidebarAnimation animation, bool sidebarAnimations, bool shiftHeld) {
  if (shiftHeld) return kShiftHeldDuration;
  switch (animation) {
    case CLSidebarAnimation::TableSwap:
      return sidebarAnimations ? kSwapDuration : 0;
    case CLSidebarAnimation::BoxshotFlyIn:
      return kFlyInDuration;
    case CLSidebarAnimation::GlobalProgress:
      return kGlobalProgressDuration;
  }
  return 0;
}

CLSidebarSwapFrames CLSidebarSwapFramesFor(const CellRect& container, bool topDown) {
  const CellRect r{0, container.y, container.width, container.height};
  // y grows downwards here: moving down adds the height.
  const double step = topDown ? r.height : -r.height;
  return {r, r.offsetBy(0, step), r.offsetBy(0, -step), r};
}

CellRect CLBoxshotStartFrame(CellPoint pointer, CellSize image) {
  return {pointer.x - image.width / 2, pointer.y - image.height / 2, image.width, image.height};
}

CellRect CLBoxshotEndFrame(const CellRect& row) {
  const double half = kFlyInEndSize / 2;
  return {row.x + row.width / 2 - half, row.y + row.height / 2 - half, kFlyInEndSize, kFlyInEndSize};
}

CellRect CLGlobalProgressHiddenFrame(const CellRect& base, const CellRect& row) {
  return {row.x, base.maxY(), row.width, row.height};
}

CellRect CLGlobalProgressShownFrame(const CellRect& base, const CellRect& row) {
  return {row.x, base.maxY() - kGlobalProgressLift - row.height, row.width, row.height};
}

double CLSidebarFadeOutY(uint32_t parents, double rowHeight) { return parents * rowHeight; }

std::string CLStringFromPoint(CellPoint point) {
  char text[96];
  std::snprintf(text, sizeof text, "{%g, %g}", point.x, point.y);
  return text;
}

std::optional<CellPoint> CLPointFromString(std::string_view text) {
  const std::string s(text);
  double x = 0, y = 0;
  char close = 0;
  int used = 0;
  if (std::sscanf(s.c_str(), " {%lf ,%lf %c%n", &x, &y, &close, &used) != 3 || close != '}') return std::nullopt;
  if (s.find_first_not_of(' ', static_cast<size_t>(used)) != std::string::npos) return std::nullopt;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return CellPoint{x, y};
}
