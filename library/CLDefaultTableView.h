// The table view of the game lists: 3 × 1 points between cells, textured
// column headers, a light grid line under every row position of the visible
// area (rows without content too), and its list controller told when the
// table enters and leaves its window, so the list's animation timer only runs
// while the table can be seen.
#pragma once

#include <gtkmm/builder.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/CellDrawing.h"

// One grid line: its rectangle (the part inside the clip) and the row it lies
// under.
struct CLGridLine {
  platform::ui::CellRect rect;
  long row = 0;
};

// The grid lines to fill for a clip rectangle, in the table's coordinates
// (row 0 at y = 0): from the row boundary at or above the clip's top, one
// line of 1 point under every row position, across the visible rectangle.
std::vector<CLGridLine> rowGridLines(const platform::ui::CellRect& clip, const platform::ui::CellRect& visible,
                                     double rowHeight, double verticalSpacing);

class CLDefaultTableView : public Gtk::TreeView {
 public:
  static constexpr int kIntercellSpacingWidth = 3;
  static constexpr int kIntercellSpacingHeight = 1;
  static constexpr platform::ui::CellColor kGridColor = platform::ui::CellColor::fromBytes(229, 229, 229, 255);
  // The row height while none is set.
  static constexpr int kDefaultRowHeight = 17;

  CLDefaultTableView();
  // Made by a window layout (Gtk::Builder::get_widget_derived).
  CLDefaultTableView(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);

  // The list controller (not owned): any object with setTableViewIsInWindow(bool).
  // It hears YES when the table is shown in its window (at once, when it is
  // shown already) and NO when the table leaves it.
  template <class Controller>
  void setController(const std::weak_ptr<Controller>& controller) {
    setInWindowHandler([controller](bool inWindow) {
      if (std::shared_ptr<Controller> c = controller.lock()) c->setTableViewIsInWindow(inWindow);
    });
  }
  void setInWindowHandler(std::function<void(bool)> handler);

  // Every row is this tall (the cells of the current columns, and of columns
  // added later, take it as their height); the 1-point gap comes on top.
  void setRowHeight(int height);
  int rowHeight() const { return rowHeight_; }
  // The distance from one row to the next as the table lays them out.
  int rowPitch();

  // A column's sort indicator (empty clears it).
  void setIndicatorImage(platform::ui::PixbufRef image, Gtk::TreeViewColumn& column);
  platform::ui::PixbufRef indicatorImage(Gtk::TreeViewColumn& column) const;

 protected:
  void on_map() override;
  void on_unmap() override;

 private:
  void defaultTableViewInit();
  void applyRowHeight();
  bool drawRowGrid(const Cairo::RefPtr<Cairo::Context>& cr);

  std::function<void(bool)> inWindowHandler_;
  int rowHeight_ = kDefaultRowHeight;
  bool rowHeightSet_ = false;
};
