#include "platform/ui/CLVariableCellColumn.h"

#include <typeinfo>

namespace platform::ui {

namespace {

constexpr const char* kDelegateKey = "vh-table-view-delegate";

}  // namespace

void setTableViewDelegate(Gtk::TreeView& tableView, const std::shared_ptr<platform::Object>& delegate) {
  g_object_set_data_full(G_OBJECT(tableView.gobj()), kDelegateKey,
                         delegate ? new std::weak_ptr<platform::Object>(delegate) : nullptr,
                         [](gpointer data) { delete static_cast<std::weak_ptr<platform::Object>*>(data); });
}

std::shared_ptr<platform::Object> tableViewDelegate(Gtk::TreeView& tableView) {
  auto* held =
      static_cast<std::weak_ptr<platform::Object>*>(g_object_get_data(G_OBJECT(tableView.gobj()), kDelegateKey));
  return held ? held->lock() : nullptr;
}

// The one renderer the column packs: it draws, measures and activates with the
// cell chosen for the row it was last set up for.
class CLVariableCellColumn::RowCell : public Gtk::CellRenderer {
 public:
  RowCell() : Glib::ObjectBase(typeid(RowCell)) {}

  void setCurrent(Gtk::CellRenderer& cell) {
    current_ = &cell;
    // Clicks reach a cell only when the packed renderer says it takes them.
    property_mode() = cell.property_mode().get_value();
    property_visible() = cell.property_visible().get_value();
    property_sensitive() = cell.property_sensitive().get_value();
  }
  Gtk::CellRenderer* current() const { return current_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return current_ ? current_->get_request_mode() : Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
  }
  void get_preferred_width_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const override {
    minimum = natural = 0;
    if (current_) current_->get_preferred_width(widget, minimum, natural);
  }
  void get_preferred_height_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const override {
    minimum = natural = 0;
    if (current_) current_->get_preferred_height(widget, minimum, natural);
  }
  void get_preferred_height_for_width_vfunc(Gtk::Widget& widget, int width, int& minimum, int& natural) const override {
    minimum = natural = 0;
    if (current_) current_->get_preferred_height_for_width(widget, width, minimum, natural);
  }
  void get_preferred_width_for_height_vfunc(Gtk::Widget& widget, int height, int& minimum,
                                            int& natural) const override {
    minimum = natural = 0;
    if (current_) current_->get_preferred_width_for_height(widget, height, minimum, natural);
  }
  void render_vfunc(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, const Gdk::Rectangle& background,
                    const Gdk::Rectangle& cell, Gtk::CellRendererState flags) override {
    if (current_) current_->render(cr, widget, background, cell, flags);
  }
  bool activate_vfunc(GdkEvent* event, Gtk::Widget& widget, const Glib::ustring& path, const Gdk::Rectangle& background,
                      const Gdk::Rectangle& cell, Gtk::CellRendererState flags) override {
    return current_ && current_->activate(event, widget, path, background, cell, flags);
  }
  Gtk::CellEditable* start_editing_vfunc(GdkEvent* event, Gtk::Widget& widget, const Glib::ustring& path,
                                         const Gdk::Rectangle& background, const Gdk::Rectangle& cell,
                                         Gtk::CellRendererState flags) override {
    return current_ ? current_->start_editing(event, widget, path, background, cell, flags) : nullptr;
  }

 private:
  Gtk::CellRenderer* current_ = nullptr;
};

CLVariableCellColumn::CLVariableCellColumn(const Glib::ustring& title)
    : Gtk::TreeViewColumn(title), rowCell_(std::make_unique<RowCell>()) {
  pack_start(*rowCell_, true);
  set_cell_data_func(*rowCell_, [this](Gtk::CellRenderer*, const Gtk::TreeModel::iterator& row) { prepareRow(row); });
}

CLVariableCellColumn::~CLVariableCellColumn() = default;

void CLVariableCellColumn::setDataCell(Gtk::CellRenderer& cell) { dataCell_ = &cell; }

Gtk::CellRenderer& CLVariableCellColumn::dataCell() const { return *dataCell_; }

Gtk::CellRenderer& CLVariableCellColumn::dataCellForRow(int row) {
  if (Gtk::TreeView* table = get_tree_view()) {
    auto delegate = std::dynamic_pointer_cast<CLVariableCellColumnDelegate>(tableViewDelegate(*table));
    if (delegate)
      if (Gtk::CellRenderer* cell = delegate->tableColumn(*this, *table, row)) return *cell;
  }
  return *dataCell_;
}

void CLVariableCellColumn::prepareRow(const Gtk::TreeModel::iterator& row) {
  int index = -1;
  if (Gtk::TreeView* table = get_tree_view())
    if (Glib::RefPtr<Gtk::TreeModel> model = table->get_model()) {
      Gtk::TreeModel::Path path = model->get_path(row);
      if (!path.empty()) index = path.front();
    }
  Gtk::CellRenderer& cell = dataCellForRow(index);
  if (setUp_) setUp_(cell, row);
  rowCell_->setCurrent(cell);
}

}  // namespace platform::ui
