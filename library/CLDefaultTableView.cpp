#include "library/CLDefaultTableView.h"

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>

#include <cmath>

#include "platform/ui/CLTableHeaderCell.h"

using platform::ui::CellRect;

std::vector<CLGridLine> rowGridLines(const CellRect& clip, const CellRect& visible, double rowHeight,
                                     double verticalSpacing) {
  std::vector<CLGridLine> lines;
  const double pitch = rowHeight + verticalSpacing;
  if (pitch <= 0 || clip.isEmpty()) return lines;
  double y = std::floor(clip.y / pitch) * pitch;
  for (; y < clip.maxY(); y += pitch) {
    CellRect line = CellRect{visible.x, y + rowHeight, visible.width, 1}.intersection(clip);
    if (!line.isEmpty()) lines.push_back({line, std::lround(y / pitch)});
  }
  return lines;
}

CLDefaultTableView::CLDefaultTableView() { defaultTableViewInit(); }

CLDefaultTableView::CLDefaultTableView(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& /*builder*/)
    : Gtk::TreeView(cobject) {
  defaultTableViewInit();
}

void CLDefaultTableView::defaultTableViewInit() {
  // The space between cells: 3 points across, 1 down (the grid line's gap).
  static Glib::RefPtr<Gtk::CssProvider> spacing = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data("treeview { -GtkTreeView-horizontal-separator: " + std::to_string(kIntercellSpacingWidth) +
                      "; -GtkTreeView-vertical-separator: " + std::to_string(kIntercellSpacingHeight) + "; }");
    return p;
  }();
  get_style_context()->add_provider(spacing, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // A tree view has no corner view beside its header: the header runs the
  // table's whole width, so there is no corner to texture.
  platform::ui::CLTableHeaderCell::installOnTreeView(*this);
  signal_columns_changed().connect([this] { applyRowHeight(); });
  signal_draw().connect(sigc::mem_fun(*this, &CLDefaultTableView::drawRowGrid), true);
}

void CLDefaultTableView::setInWindowHandler(std::function<void(bool)> handler) {
  inWindowHandler_ = std::move(handler);
  if (inWindowHandler_ && get_mapped()) inWindowHandler_(true);
}

void CLDefaultTableView::on_map() {
  Gtk::TreeView::on_map();
  if (inWindowHandler_) inWindowHandler_(true);
}

void CLDefaultTableView::on_unmap() {
  if (inWindowHandler_) inWindowHandler_(false);
  Gtk::TreeView::on_unmap();
}

void CLDefaultTableView::setRowHeight(int height) {
  rowHeight_ = height;
  rowHeightSet_ = true;
  applyRowHeight();
}

void CLDefaultTableView::applyRowHeight() {
  if (!rowHeightSet_) return;
  for (Gtk::TreeViewColumn* column : get_columns())
    for (Gtk::CellRenderer* cell : column->get_cells()) cell->set_fixed_size(-1, rowHeight_);
  columns_autosize();
}

int CLDefaultTableView::rowPitch() {
  // With rows, the table's own layout; without, the height the rows would have.
  Glib::RefPtr<Gtk::TreeModel> model = get_model();
  if (model && !model->children().empty() && !get_columns().empty()) {
    Gdk::Rectangle area;
    get_background_area(Gtk::TreeModel::Path("0"), *get_column(0), area);
    if (area.get_height() > 0) return area.get_height();
  }
  return rowHeight_ + kIntercellSpacingHeight;
}

void CLDefaultTableView::setIndicatorImage(platform::ui::PixbufRef image, Gtk::TreeViewColumn& column) {
  if (platform::ui::CLTableHeaderCell* header = platform::ui::CLTableHeaderCell::forColumn(column)) {
    header->setIndicatorImage(std::move(image));
    queue_draw();
  }
}

platform::ui::PixbufRef CLDefaultTableView::indicatorImage(Gtk::TreeViewColumn& column) const {
  platform::ui::CLTableHeaderCell* header = platform::ui::CLTableHeaderCell::forColumn(column);
  return header ? header->indicatorImage() : platform::ui::PixbufRef();
}

bool CLDefaultTableView::drawRowGrid(const Cairo::RefPtr<Cairo::Context>& cr) {
  Glib::RefPtr<Gdk::Window> bin = get_bin_window();
  if (!bin || !gtk_cairo_should_draw_window(cr->cobj(), bin->gobj())) return false;
  Gdk::Rectangle visible;
  get_visible_rect(visible);
  // The clip, from the widget's coordinates into the table's.
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr->cobj(), &x1, &y1, &x2, &y2);
  int tx1 = 0, ty1 = 0, tx2 = 0, ty2 = 0;
  convert_widget_to_tree_coords(static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)), tx1, ty1);
  convert_widget_to_tree_coords(static_cast<int>(std::ceil(x2)), static_cast<int>(std::ceil(y2)), tx2, ty2);
  CellRect visibleRect{static_cast<double>(visible.get_x()), static_cast<double>(visible.get_y()),
                       static_cast<double>(visible.get_width()), static_cast<double>(visible.get_height())};
  CellRect clip = CellRect{static_cast<double>(tx1), static_cast<double>(ty1), static_cast<double>(tx2 - tx1),
                           static_cast<double>(ty2 - ty1)}
                      .intersection(visibleRect);
  const int pitch = rowPitch();
  Glib::RefPtr<Gtk::TreeModel> model = get_model();
  const long rows = model ? static_cast<long>(model->children().size()) : 0;
  Glib::RefPtr<Gtk::TreeSelection> selection = get_selection();
  cairo_t* c = cr->cobj();
  cairo_save(c);
  cairo_set_source_rgba(c, kGridColor.red, kGridColor.green, kGridColor.blue, kGridColor.alpha);
  for (const CLGridLine& line :
       rowGridLines(clip, visibleRect, pitch - kIntercellSpacingHeight, kIntercellSpacingHeight)) {
    // The selection's highlight covers the line under a selected row.
    if (line.row < rows && selection->is_selected(Gtk::TreeModel::Path(std::to_string(line.row)))) continue;
    int wx = 0, wy = 0;
    convert_tree_to_widget_coords(static_cast<int>(line.rect.x), static_cast<int>(line.rect.y), wx, wy);
    cairo_rectangle(c, wx, wy, line.rect.width, line.rect.height);
  }
  cairo_fill(c);
  cairo_restore(c);
  return false;
}
