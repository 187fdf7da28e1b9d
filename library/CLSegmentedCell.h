// The status action cell of every game list row: a wide first segment with
// the status image and its label, which performs the row's default action, and
// a narrow second segment that opens the row menu; a spinning ring over the
// first segment while a download is verified or a game installs. One cell
// serves every row of the "action" column; the list sets it up per row.
#pragma once

#include <gdk/gdk.h>
#include <glibmm/refptr.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/Value.h"
#include "platform/ui/DrawnCellRenderer.h"

namespace Gdk {
class Window;
}
namespace Gtk {
class Menu;
}

// One spoke of the progress ring.
struct CLRingSpoke {
  platform::ui::CellPoint from, to;
  double alpha = 1;
};

struct CLProgressRing {
  double lineWidth = 0;
  std::array<CLRingSpoke, 12> spokes;
};

// The ring in box at phase 0 <= v < 1, in y-down coordinates: the brightest
// spoke first, the head one spoke further clockwise per twelfth of a turn.
CLProgressRing progressRingGeometry(const platform::ui::CellRect& box, double phase);

// Where the pieces of the cell go. The label's height is the text's.
struct CLSegmentedCellGeometry {
  platform::ui::CellRect segment0;  // the first segment's image
  platform::ui::CellRect label;     // x, y and width where the label is laid out
  platform::ui::CellRect segment1;  // the second segment's image
  platform::ui::CellRect ring;      // the ring's box
  platform::ui::CellRect hotSpot;   // both images: where a click counts
};

// frame: the cell's frame; image0 and image1: the sizes of the images drawn
// for the segments; selectedSegment: the pressed segment, -1 for none.
CLSegmentedCellGeometry segmentedCellGeometry(const platform::ui::CellRect& frame, platform::ui::CellSize image0,
                                              platform::ui::CellSize image1, int selectedSegment);

// Segment 1's menu. The row menu of the window layout comes as a Gtk::Menu.
class CLSegmentedCellMenu {
 public:
  virtual ~CLSegmentedCellMenu() = default;
  // Opens the menu under rect, given in the coordinates of window.
  virtual void popUp(const Glib::RefPtr<Gdk::Window>& window, const platform::ui::CellRect& rect,
                     const GdkEvent* trigger) = 0;
};

class CLSegmentedCellGtkMenu : public CLSegmentedCellMenu {
 public:
  explicit CLSegmentedCellGtkMenu(Gtk::Menu& menu) : menu_(menu) {}
  Gtk::Menu& menu() { return menu_; }
  void popUp(const Glib::RefPtr<Gdk::Window>& window, const platform::ui::CellRect& rect,
             const GdkEvent* trigger) override;

 private:
  Gtk::Menu& menu_;
};

class CLSegmentedCell : public platform::ui::DrawnCell {
 public:
  static constexpr int kSegmentCount = 2;
  static constexpr double kSegmentWidths[kSegmentCount] = {149, 20};

  // Every way of making the cell gives the same fixed geometry: two momentary
  // segments of 149 and 20 points, images drawn at their own size.
  CLSegmentedCell() = default;

  // The status row to draw (keys "CLStatusDescription", "CLStatusLabel" and
  // "CLStatusImages": segment 0 normal and pressed, segment 1 normal and
  // pressed, by resource name) and whether the ring turns over it.
  void setStatusDict(const platform::Dictionary& statusDict, bool showProgressIndicator);
  const platform::Dictionary& statusDict() const { return mStatusDict; }
  bool showsProgressIndicator() const { return mShowProgressIndicator; }
  // A hidden cell draws only the status description, as text.
  void setHidden(bool hidden) { mHidden = hidden; }
  bool isHidden() const { return mHidden; }
  // The record is not playable: the description is drawn at half opacity.
  void setInCloud(bool inCloud) { mInCloud = inCloud; }
  bool isInCloud() const { return mInCloud; }
  // The ring's phase, shared by every row of the column.
  void setProgressIndicatorValue(double value) { mProgressIndicatorValue = value; }
  double progressIndicatorValue() const { return mProgressIndicatorValue; }

  // Where the status row's images come from: the bundle's images by default.
  using ImageLoader = std::function<platform::ui::PixbufRef(const std::string& name)>;
  void setImageLoader(ImageLoader loader) { imageLoader_ = std::move(loader); }

  // The pressed segment (the list keeps the mouse state), -1 for none.
  void setSelectedSegment(int segment) { selectedSegment_ = segment; }
  int selectedSegment() const { return selectedSegment_; }
  using DrawnCell::setEnabled;
  void setEnabled(bool enabled, int segment);
  bool isEnabledForSegment(int segment) const;

  // Segment 1's menu; the layout's row menu is attached when the list wakes.
  // Setting none changes nothing.
  void setMenu(std::shared_ptr<CLSegmentedCellMenu> menu);
  const std::shared_ptr<CLSegmentedCellMenu>& menu() const { return mActionMenu; }
  // The action a click sends (the list's "onActionStatusDefault:").
  void setAction(std::string action) { action_ = std::move(action); }
  // Empty while no segment is selected or the selected one has a menu.
  std::string action() const;

  // The segment a click at (x, y) in a row with this frame lands on, or -1:
  // only the images are clickable, only enabled segments count, and a cell
  // that is hidden or cannot be drawn takes no clicks.
  int hitTest(const platform::ui::CellRect& frame, double x, double y);
  // The rectangle of a segment's image in the frame (empty when not drawable).
  platform::ui::CellRect segmentRect(const platform::ui::CellRect& frame, int segment);
  // Opens segment 1's menu under that segment; the frame is in window's
  // coordinates (a tree view's bin window). NO when the cell has no menu.
  bool popUpMenu(const Glib::RefPtr<Gdk::Window>& window, const platform::ui::CellRect& frame, const GdkEvent* trigger);

  void drawWithFrame(cairo_t* cr, const platform::ui::CellRect& frame,
                     const platform::ui::CellDrawState& state) override;
  void drawProgressIndicator(cairo_t* cr, const platform::ui::CellRect& box) const;
  platform::ui::CellSize cellSize() const override;

  static const platform::ui::CellTextAttributes& descriptionAttributes();
  static const platform::ui::CellTextAttributes& descriptionInCloudAttributes();
  static const platform::ui::CellTextAttributes& labelAttributes();
  static const platform::ui::CellTextAttributes& labelShadowAttributes();

 private:
  // The row's four images, or NO (logged once per fault) when the row or the
  // cell is not fit to draw.
  bool drawableImages(std::array<platform::ui::PixbufRef, 4>& images);
  CLSegmentedCellGeometry geometryFor(const platform::ui::CellRect& frame,
                                      const std::array<platform::ui::PixbufRef, 4>& images) const;
  void logOnce(const std::string& line);

  std::shared_ptr<CLSegmentedCellMenu> mActionMenu;
  platform::Dictionary mStatusDict;
  bool mHidden = false;
  bool mInCloud = false;
  bool mShowProgressIndicator = false;
  double mProgressIndicatorValue = 0;
  int selectedSegment_ = -1;
  std::array<bool, kSegmentCount> segmentEnabled_{true, true};
  std::string action_;
  ImageLoader imageLoader_;
  std::set<std::string> logged_;
};

using CLSegmentedCellRenderer = platform::ui::CellRendererFor<CLSegmentedCell>;
