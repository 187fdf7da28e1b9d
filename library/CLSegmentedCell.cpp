#include "library/CLSegmentedCell.h"

#include <gtkmm/menu.h>

#include <algorithm>
#include <cmath>

#include "core/CLGame.h"
#include "library/CLCellImages.h"
#include "platform/Log.h"

using platform::ui::CellColor;
using platform::ui::CellDrawState;
using platform::ui::CellRect;
using platform::ui::CellSize;
using platform::ui::CellTextAttributes;
using platform::ui::PixbufRef;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDefaultHeight = 24;

// The text colour of status descriptions.
constexpr CellColor kDescriptionColor = CellColor::fromBytes(70, 83, 98);

}  // namespace

CLProgressRing progressRingGeometry(const CellRect& box, double phase) {
  // Table rows grow downwards, so the ring turns the way the flipped view's does.
  const double s = 1;
  const long step = std::lround(phase * 12);
  const double size = std::min(box.width, box.height);
  const double cx = box.x + size / 2, cy = box.y + box.height / 2;
  const double inner = size >= 32 ? 0.23 * size : 0.27 * size;
  const double outer = size >= 32 ? 0.38 * size : 0.48 * size;
  CLProgressRing ring;
  ring.lineWidth = 0.08 * size;
  double degrees = s * (270 + 30 * static_cast<double>(step));
  for (int i = 0; i < 12; ++i) {
    double a = degrees * kPi / 180;
    CLRingSpoke& spoke = ring.spokes[i];
    spoke.alpha = 1 - 0.25 * std::sqrt(static_cast<double>(i));
    spoke.from = {cx + inner * std::cos(a), cy + inner * std::sin(a)};
    spoke.to = {cx + outer * std::cos(a), cy + outer * std::sin(a)};
    degrees -= s * 30;
  }
  return ring;
}

CLSegmentedCellGeometry segmentedCellGeometry(const CellRect& frame, CellSize image0, CellSize image1,
                                              int selectedSegment) {
  CLSegmentedCellGeometry g;
  g.segment0 = {frame.x, frame.y + std::floor(frame.height / 2 - image0.height / 2), image0.width, image0.height};
  // The pressed first segment lowers its label by one point.
  g.label = {g.segment0.x + 31, g.segment0.y + (selectedSegment == 0 ? 1 : 0), g.segment0.width - 33, 0};
  g.segment1 = {g.segment0.maxX(), g.segment0.y, image1.width, image1.height};
  g.ring = {g.segment0.x + 3, g.segment0.y + 1, g.segment0.width, g.segment0.height - 3};
  g.hotSpot = {g.segment0.x, g.segment0.y, g.segment0.width + image1.width, g.segment0.height};
  return g;
}

void CLSegmentedCellGtkMenu::popUp(const Glib::RefPtr<Gdk::Window>& window, const CellRect& rect,
                                   const GdkEvent* trigger) {
  Gdk::Rectangle r(static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.width),
                   static_cast<int>(rect.height));
  menu_.popup_at_rect(window, r, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST, trigger);
}

void CLSegmentedCell::setStatusDict(const platform::Dictionary& statusDict, bool showProgressIndicator) {
  mStatusDict = statusDict;
  mShowProgressIndicator = showProgressIndicator;
}

void CLSegmentedCell::setEnabled(bool enabled, int segment) {
  if (segment >= 0 && segment < kSegmentCount) segmentEnabled_[segment] = enabled;
}

bool CLSegmentedCell::isEnabledForSegment(int segment) const {
  return segment >= 0 && segment < kSegmentCount && segmentEnabled_[segment] && isEnabled();
}

void CLSegmentedCell::setMenu(std::shared_ptr<CLSegmentedCellMenu> menu) {
  if (menu) mActionMenu = std::move(menu);
}

std::string CLSegmentedCell::action() const {
  // Segment 1 opens its menu instead of sending the action.
  if (selectedSegment_ < 0 || selectedSegment_ >= kSegmentCount) return "";
  if (selectedSegment_ == 1 && mActionMenu) return "";
  return action_;
}

void CLSegmentedCell::logOnce(const std::string& line) {
  if (logged_.insert(line).second) CLLog("%@", line);
}

bool CLSegmentedCell::drawableImages(std::array<PixbufRef, 4>& images) {
  if (!mActionMenu) {
    logOnce("Action cell without a menu on segment 1 is not drawn");
    return false;
  }
  std::string description = mStatusDict.get(CLStatusDescription).toString();
  const platform::Array* names = mStatusDict.get(CLStatusImages).array();
  if (!names || names->size() != images.size()) {
    logOnce(platform::format("Status row %@ does not have four images; not drawn", description));
    return false;
  }
  for (size_t i = 0; i < images.size(); ++i) {
    const std::string* name = (*names)[i].string();
    images[i] = !name ? PixbufRef() : imageLoader_ ? imageLoader_(*name) : CLCellImages::imageNamed(*name);
    if (!images[i]) {
      logOnce(platform::format("Status row %@ misses image %@; not drawn", description, (*names)[i]));
      return false;
    }
  }
  return true;
}

CLSegmentedCellGeometry CLSegmentedCell::geometryFor(const CellRect& frame,
                                                     const std::array<PixbufRef, 4>& images) const {
  const int sel = selectedSegment_;
  const PixbufRef& image0 = sel == 0 ? images[1] : images[0];
  const PixbufRef& image1 = sel == 1 && isEnabledForSegment(1) ? images[3] : images[2];
  return segmentedCellGeometry(frame, platform::ui::pixbufSize(image0), platform::ui::pixbufSize(image1), sel);
}

int CLSegmentedCell::hitTest(const CellRect& frame, double x, double y) {
  std::array<PixbufRef, 4> images;
  if (mHidden || !drawableImages(images)) return -1;
  CLSegmentedCellGeometry g = geometryFor(frame, images);
  int segment = -1;
  if (isEnabledForSegment(0)) {
    if (g.hotSpot.contains(x, y)) segment = x < g.segment1.x ? 0 : 1;
  } else if (frame.contains(x, y)) {
    // Without the first segment the segments' own widths decide, as the
    // platform's segmented cell does.
    double offset = x - frame.x;
    if (offset >= kSegmentWidths[0] && offset < kSegmentWidths[0] + kSegmentWidths[1]) segment = 1;
  }
  return isEnabledForSegment(segment) ? segment : -1;
}

CellRect CLSegmentedCell::segmentRect(const CellRect& frame, int segment) {
  std::array<PixbufRef, 4> images;
  if (!drawableImages(images)) return {};
  CLSegmentedCellGeometry g = geometryFor(frame, images);
  return segment == 0 ? g.segment0 : segment == 1 ? g.segment1 : CellRect{};
}

bool CLSegmentedCell::popUpMenu(const Glib::RefPtr<Gdk::Window>& window, const CellRect& frame,
                                const GdkEvent* trigger) {
  CellRect rect = segmentRect(frame, 1);
  if (!mActionMenu || rect.isEmpty()) return false;
  mActionMenu->popUp(window, rect, trigger);
  return true;
}

void CLSegmentedCell::drawWithFrame(cairo_t* cr, const CellRect& frame, const CellDrawState& /*state*/) {
  std::array<PixbufRef, 4> images;
  if (!drawableImages(images)) return;

  if (mHidden) {
    const CellTextAttributes& attrs = mInCloud ? descriptionInCloudAttributes() : descriptionAttributes();
    platform::ui::LayoutPtr layout =
        platform::ui::textLayout(cr, mStatusDict.get(CLStatusDescription).toString(), attrs, frame.width, frame.height);
    double textHeight = platform::ui::layoutSize(layout.get()).height;
    platform::ui::drawLayout(cr, layout.get(), frame.x, frame.y + (frame.height - textHeight) / 2, attrs.color);
    return;
  }

  CLSegmentedCellGeometry g = geometryFor(frame, images);
  const int sel = selectedSegment_;
  const double alpha = isEnabledForSegment(0) ? 1.0 : 0.5;
  platform::ui::drawPixbuf(cr, sel == 0 ? images[1] : images[0], g.segment0, alpha);

  platform::ui::LayoutPtr label =
      platform::ui::textLayout(cr, mStatusDict.get(CLStatusLabel).toString(), labelAttributes(), g.label.width);
  platform::ui::drawLayout(cr, label.get(), g.label.x, g.label.y + 4, labelShadowAttributes().color);
  platform::ui::drawLayout(cr, label.get(), g.label.x, g.label.y + 5, labelAttributes().color);

  platform::ui::drawPixbuf(cr, sel == 1 && isEnabledForSegment(1) ? images[3] : images[2], g.segment1, alpha);

  if (mShowProgressIndicator) drawProgressIndicator(cr, g.ring);
}

void CLSegmentedCell::drawProgressIndicator(cairo_t* cr, const CellRect& box) const {
  CLProgressRing ring = progressRingGeometry(box, mProgressIndicatorValue);
  cairo_save(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, ring.lineWidth);
  for (const CLRingSpoke& spoke : ring.spokes) {
    cairo_set_source_rgba(cr, 1, 1, 1, spoke.alpha);
    cairo_move_to(cr, spoke.from.x, spoke.from.y);
    cairo_line_to(cr, spoke.to.x, spoke.to.y);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

CellSize CLSegmentedCell::cellSize() const { return {kSegmentWidths[0] + kSegmentWidths[1], kDefaultHeight}; }

const CellTextAttributes& CLSegmentedCell::descriptionAttributes() {
  static const CellTextAttributes attrs{{11, true}, kDescriptionColor, PANGO_ALIGN_LEFT};
  return attrs;
}

const CellTextAttributes& CLSegmentedCell::descriptionInCloudAttributes() {
  static const CellTextAttributes attrs{{11, true}, kDescriptionColor.withAlpha(0.5), PANGO_ALIGN_LEFT};
  return attrs;
}

const CellTextAttributes& CLSegmentedCell::labelAttributes() {
  static const CellTextAttributes attrs{{10, true}, CellColor{1, 1, 1, 1}, PANGO_ALIGN_CENTER};
  return attrs;
}

const CellTextAttributes& CLSegmentedCell::labelShadowAttributes() {
  static const CellTextAttributes attrs{{10, true}, CellColor{0, 0, 0, 0.15}, PANGO_ALIGN_CENTER};
  return attrs;
}
