#include "platform/ui/CLTableHeaderCell.h"

#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>

#include <vector>

namespace platform::ui {
namespace {

constexpr const char* kCellKey = "vh-table-header-cell";
constexpr const char* kInstalledKey = "vh-table-header-installed";
constexpr CellColor kBlack = CellColor::fromBytes(0, 0, 0);
constexpr CellColor kWhite = CellColor::fromBytes(255, 255, 255);

// The header buttons keep their clicks, drags and resizing; their theme look
// is painted over, so they only need to be as tall as the header.
const Glib::RefPtr<Gtk::CssProvider>& headerButtonStyle() {
  static Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data(
        "button { padding: 0; margin: 0; border-width: 0; min-height: 0; min-width: 0; box-shadow: none; }");
    return p;
  }();
  return provider;
}

void ensureHeaderCell(Gtk::TreeViewColumn& column) {
  if (CLTableHeaderCell::forColumn(column)) return;
  g_object_set_data_full(G_OBJECT(column.gobj()), kCellKey, new CLTableHeaderCell(column.get_title()),
                         [](gpointer p) { delete static_cast<CLTableHeaderCell*>(p); });
  // An empty child of the header's height stands in for the title label.
  auto* spacer = Gtk::manage(new Gtk::DrawingArea());
  spacer->set_size_request(1, CLTableHeaderCell::kHeight);
  spacer->show();
  column.set_widget(*spacer);
  if (Gtk::Button* button = column.get_button())
    button->get_style_context()->add_provider(headerButtonStyle(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void ensureHeaderCells(Gtk::TreeView& view) {
  for (Gtk::TreeViewColumn* column : view.get_columns()) ensureHeaderCell(*column);
}

bool paintHeaders(Gtk::TreeView& view, const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!view.get_headers_visible()) return false;
  std::vector<Gtk::TreeViewColumn*> columns = view.get_columns();
  for (Gtk::TreeViewColumn* column : columns) {
    CLTableHeaderCell* cell = CLTableHeaderCell::forColumn(*column);
    Gtk::Button* button = column->get_button();
    if (!cell || !button || !column->get_visible() || !button->get_visible()) continue;
    // Only while the header's own window is drawn.
    Glib::RefPtr<Gdk::Window> headerWindow = button->get_parent_window();
    if (headerWindow && !gtk_cairo_should_draw_window(cr->cobj(), headerWindow->gobj())) continue;
    int x = 0, y = 0;
    if (!button->translate_coordinates(view, 0, 0, x, y)) continue;
    Gtk::Allocation a = button->get_allocation();
    CellRect frame{static_cast<double>(x), static_cast<double>(y), static_cast<double>(a.get_width()),
                   static_cast<double>(a.get_height())};
    // The header scrolls with the table: its origin is column 0's left edge.
    CellPoint origin{static_cast<double>(x - column->get_x_offset()), static_cast<double>(y)};
    // The columns are listed in the order they are shown.
    cell->drawWithFrame(cr->cobj(), frame, origin, column == columns.front());
  }
  return false;
}

}  // namespace

TableHeaderGeometry tableHeaderGeometry(const CellRect& frame, CellPoint origin, CellSize titleSize, bool hasIndicator,
                                        bool firstColumn) {
  TableHeaderGeometry g;
  g.title = {frame.x + 3 + (firstColumn ? 46 : 0), origin.y + (frame.height - titleSize.height) / 2, titleSize.width,
             titleSize.height};
  g.titleShadow = g.title.offsetBy(1, 1);
  g.underlined = hasIndicator;
  if (hasIndicator) g.indicator = {frame.maxX() - 20, frame.y + 3, 11, 9};
  return g;
}

void drawTableHeader(cairo_t* cr, const CellRect& frame, CellPoint origin, const std::string& title,
                     const PixbufRef& indicator, const PixbufRef& texture, bool firstColumn) {
  cairo_save(cr);
  cairo_rectangle(cr, frame.x, frame.y, frame.width, frame.height);
  cairo_clip(cr);
  fillWithPattern(cr, texture, frame, origin);
  if (!title.empty()) {
    const bool sorted = indicator != nullptr;
    LayoutPtr shadow = textLayout(cr, title, CLTableHeaderCell::shadowAttributes(sorted));
    LayoutPtr white = textLayout(cr, title, CLTableHeaderCell::titleAttributes(sorted));
    TableHeaderGeometry g = tableHeaderGeometry(frame, origin, layoutSize(white.get()), sorted, firstColumn);
    drawLayout(cr, shadow.get(), g.titleShadow.x, g.titleShadow.y, CLTableHeaderCell::shadowAttributes().color);
    drawLayout(cr, white.get(), g.title.x, g.title.y, CLTableHeaderCell::titleAttributes().color);
    drawPixbuf(cr, indicator, g.indicator);
  }
  cairo_restore(cr);
}

void CLTableHeaderCell::drawWithFrame(cairo_t* cr, const CellRect& frame, CellPoint origin, bool firstColumn) const {
  drawTableHeader(cr, frame, origin, title_, indicator_, texture(), firstColumn);
}

const CellTextAttributes& CLTableHeaderCell::titleAttributes(bool underlined) {
  static const CellTextAttributes plain{{10, false}, kWhite, PANGO_ALIGN_LEFT, false};
  static const CellTextAttributes lined{{10, false}, kWhite, PANGO_ALIGN_LEFT, true};
  return underlined ? lined : plain;
}

const CellTextAttributes& CLTableHeaderCell::shadowAttributes(bool underlined) {
  static const CellTextAttributes plain{{10, false}, kBlack, PANGO_ALIGN_LEFT, false};
  static const CellTextAttributes lined{{10, false}, kBlack, PANGO_ALIGN_LEFT, true};
  return underlined ? lined : plain;
}

const PixbufRef& CLTableHeaderCell::texture() {
  static const PixbufRef image = bundlePixbuf("tbl_header_texture");
  return image;
}

CLTableHeaderCell* CLTableHeaderCell::forColumn(Gtk::TreeViewColumn& column) {
  return static_cast<CLTableHeaderCell*>(g_object_get_data(G_OBJECT(column.gobj()), kCellKey));
}

void CLTableHeaderCell::installOnTreeView(Gtk::TreeView& view) {
  if (g_object_get_data(G_OBJECT(view.gobj()), kInstalledKey)) return;
  g_object_set_data(G_OBJECT(view.gobj()), kInstalledKey, GINT_TO_POINTER(1));
  ensureHeaderCells(view);
  view.signal_columns_changed().connect([&view] { ensureHeaderCells(view); });
  view.signal_draw().connect([&view](const Cairo::RefPtr<Cairo::Context>& cr) { return paintHeaders(view, cr); }, true);
}

}  // namespace platform::ui
