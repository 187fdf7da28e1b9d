// Table cells drawn by our own code. A cell keeps what it shows and paints it
// on any cairo context; a renderer puts one cell into a tree view column. As
// with the platform's cells, one cell serves every row of its column: the
// column's cell-data function sets it up for each row just before it is drawn.
#pragma once

#include <gtkmm/cellrenderer.h>

#include <memory>
#include <typeinfo>
#include <utility>

#include "platform/ui/CellDrawing.h"

namespace platform::ui {

// How the row being drawn looks.
struct CellDrawState {
  // The row is selected.
  bool highlighted = false;
  // The selection is drawn dark, so text on it is drawn light.
  bool darkBackground = false;
};

class DrawnCell {
 public:
  virtual ~DrawnCell() = default;

  // Draws the whole cell into its frame.
  virtual void drawWithFrame(cairo_t* cr, const CellRect& frame, const CellDrawState& state) = 0;
  // The size the cell would like; a side of 0 leaves it to the column.
  virtual CellSize cellSize() const { return {}; }

  // A disabled cell is drawn dimmed.
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

 private:
  bool enabled_ = true;
};

class DrawnCellRenderer : public Gtk::CellRenderer {
 public:
  DrawnCell& drawnCell() { return *cell_; }
  const DrawnCell& drawnCell() const { return *cell_; }

 protected:
  explicit DrawnCellRenderer(std::shared_ptr<DrawnCell> cell);

  void render_vfunc(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, const Gdk::Rectangle& background_area,
                    const Gdk::Rectangle& cell_area, Gtk::CellRendererState flags) override;
  void get_preferred_width_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(Gtk::Widget& widget, int width, int& minimum, int& natural) const override;

 private:
  std::shared_ptr<DrawnCell> cell_;
};

// The renderer of one kind of cell: renderer.cell() is the cell to set up.
template <class Cell>
class CellRendererFor : public DrawnCellRenderer {
 public:
  // Each kind of renderer is a type of its own, so GTK calls our drawing.
  template <class... Args>
  explicit CellRendererFor(Args&&... args)
      : Glib::ObjectBase(typeid(CellRendererFor<Cell>)),
        DrawnCellRenderer(std::make_shared<Cell>(std::forward<Args>(args)...)) {}

  Cell& cell() { return static_cast<Cell&>(drawnCell()); }
  const Cell& cell() const { return static_cast<const Cell&>(drawnCell()); }
};

// Whether the widget's theme draws selected rows dark (their text light).
bool selectionIsDark(Gtk::Widget& widget);

}  // namespace platform::ui
