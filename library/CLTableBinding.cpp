#include "library/CLTableBinding.h"

#include <gtk/gtk.h>

#include "library/CLCellImages.h"
#include "platform/Assert.h"
#include "platform/Strings.h"

using platform::ui::CellRect;

namespace {

constexpr const char* kBindingKey = "vh-table-binding";
constexpr const char* kColumnIdentifierKey = "vh-column-identifier";
constexpr const char* kMenuItemTagKey = "vh-row-menu-tag";

}  // namespace

CLTableBinding::CLTableBinding(Gtk::TreeView& view) : view_(&view), viewObject_(view.gobj()) {}

CLTableBinding::~CLTableBinding() { detach(); }

void CLTableBinding::attach(const std::shared_ptr<CLTableBinding>& binding, Gtk::TreeView& view) {
  CL_ASSERT_MAIN_THREAD();
  CL_ASSERT(!bindingOf(view));
  // The table keeps its binding; when it is destroyed, the binding lets go of
  // it and of the menu.
  g_object_set_data_full(G_OBJECT(view.gobj()), kBindingKey, new std::shared_ptr<CLTableBinding>(binding),
                         [](gpointer p) { delete static_cast<std::shared_ptr<CLTableBinding>*>(p); });
  g_signal_connect(view.gobj(), "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     if (auto* held = static_cast<std::shared_ptr<CLTableBinding>*>(
                             g_object_get_data(G_OBJECT(widget), kBindingKey)))
                       (*held)->detach();
                     g_object_set_data(G_OBJECT(widget), kBindingKey, nullptr);
                   }),
                   nullptr);
  binding->store_ = Gtk::ListStore::create(binding->columns_);
  view.set_model(binding->store_);
  view.get_selection()->set_mode(Gtk::SELECTION_SINGLE);
}

std::shared_ptr<CLTableBinding> CLTableBinding::bindingOf(Gtk::TreeView& view) {
  auto* held = static_cast<std::shared_ptr<CLTableBinding>*>(g_object_get_data(G_OBJECT(view.gobj()), kBindingKey));
  return held ? *held : nullptr;
}

void CLTableBinding::detach() {
  for (sigc::connection& c : connections_) c.disconnect();
  connections_.clear();
  if (menu_ && viewObject_ && gtk_menu_get_attach_widget(menu_->gobj()) == GTK_WIDGET(viewObject_)) menu_->detach();
  view_ = nullptr;
  viewObject_ = nullptr;
}

// ---- Columns and cells ----

std::string CLTableBinding::columnIdentifier(Gtk::TreeViewColumn& column) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(column.gobj()), kColumnIdentifierKey));
  return id ? id : "";
}

Gtk::TreeViewColumn* CLTableBinding::columnWithIdentifier(const std::string& identifier) const {
  if (!view_) return nullptr;
  for (Gtk::TreeViewColumn* column : view_->get_columns())
    if (columnIdentifier(*column) == identifier) return column;
  return nullptr;
}

std::vector<std::string> CLTableBinding::columnIdentifiers() const {
  std::vector<std::string> ids;
  if (!view_) return ids;
  for (Gtk::TreeViewColumn* column : view_->get_columns()) ids.push_back(columnIdentifier(*column));
  return ids;
}

Gtk::TreeViewColumn* CLTableBinding::newColumn(const CLGameTableColumn& spec) {
  auto* column = Gtk::manage(new Gtk::TreeViewColumn(spec.title));
  g_object_set_data_full(G_OBJECT(column->gobj()), kColumnIdentifierKey, g_strdup(spec.identifier.c_str()), g_free);
  column->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
  column->set_fixed_width(spec.width);
  return column;
}

platform::ui::CLImageCellRenderer& CLTableBinding::packImageCell(Gtk::TreeViewColumn& column) {
  auto* renderer = Gtk::manage(new platform::ui::CLImageCellRenderer());
  platform::ui::CLImageCell& cell = renderer->cell();
  const double side = CLDefaultTableController::kImageCellDrawSize;
  cell.setImageDrawSize({side, side});
  cell.setMask(CLCellImages::imageNamed(CLDefaultTableController::kImageCellMask));
  imageCell_ = &cell;
  column.pack_start(*renderer, true);
  return *renderer;
}

CLSegmentedCellRenderer& CLTableBinding::packActionCell(Gtk::TreeViewColumn& column) {
  auto* renderer = Gtk::manage(new CLSegmentedCellRenderer());
  CLSegmentedCell& cell = renderer->cell();
  cell.setAction(kStatusDefaultAction);
  actionCell_ = &cell;
  actionColumn_ = &column;
  column.pack_start(*renderer, true);
  return *renderer;
}

// ---- Rows ----

int CLTableBinding::rowCount() const { return static_cast<int>(store_->children().size()); }

int CLTableBinding::rowOf(const Gtk::TreeModel::iterator& it) const { return (*it)[columns_.row]; }

void CLTableBinding::reloadData() {
  CL_ASSERT_MAIN_THREAD();
  if (!view_) return;
  const int count = numberOfRows();
  int rows = rowCount();
  while (rows < count) (*store_->append())[columns_.row] = rows++;
  while (rows > count) {
    store_->erase(store_->get_iter(Gtk::TreeModel::Path(std::to_string(--rows))));
  }
  // Rows that stay may show other records now: every shown cell is asked again.
  view_->queue_draw();
}

void CLTableBinding::setNeedsDisplay() {
  CL_ASSERT_MAIN_THREAD();
  if (view_) view_->queue_draw();
}

void CLTableBinding::setNeedsDisplayInRow(int row) {
  CL_ASSERT_MAIN_THREAD();
  if (!view_ || row < 0 || row >= rowCount()) return;
  GdkRectangle area{};
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  gtk_tree_view_get_background_area(view_->gobj(), path, nullptr, &area);
  gtk_tree_path_free(path);
  int x = 0, y = 0;
  view_->convert_bin_window_to_widget_coords(0, area.y, x, y);
  view_->queue_draw_area(0, y, view_->get_allocated_width(), area.height);
}

void CLTableBinding::setNeedsDisplayInColumn(const std::string& identifier) {
  CL_ASSERT_MAIN_THREAD();
  Gtk::TreeViewColumn* column = columnWithIdentifier(identifier);
  if (!column) return;
  int x = 0, y = 0;
  view_->convert_tree_to_widget_coords(column->get_x_offset(), 0, x, y);
  view_->queue_draw_area(x, 0, column->get_width(), view_->get_allocated_height());
}

int CLTableBinding::selectedRow() const {
  if (!view_) return -1;
  Gtk::TreeModel::iterator it = view_->get_selection()->get_selected();
  return it ? rowOf(it) : -1;
}

void CLTableBinding::selectRow(int row) {
  if (!view_ || row < 0 || row >= rowCount()) return;
  view_->get_selection()->select(Gtk::TreeModel::Path(std::to_string(row)));
}

void CLTableBinding::deselectAll() {
  if (view_) view_->get_selection()->unselect_all();
}

int CLTableBinding::rowAt(double x, double y, Gtk::TreeViewColumn** column) const {
  Gtk::TreeModel::Path path;
  Gtk::TreeViewColumn* at = nullptr;
  int cellX = 0, cellY = 0;
  if (!view_ || !view_->get_path_at_pos(static_cast<int>(x), static_cast<int>(y), path, at, cellX, cellY) ||
      path.empty())
    return -1;
  if (column) *column = at;
  return path[0];
}

bool CLTableBinding::isBinWindow(GdkWindow* window) const {
  Glib::RefPtr<Gdk::Window> bin = view_ ? view_->get_bin_window() : Glib::RefPtr<Gdk::Window>();
  return bin && window == bin->gobj();
}

CellRect CLTableBinding::actionCellFrame(int row) {
  Gtk::TreeModel::Path path(std::to_string(row));
  Gdk::Rectangle area;
  view_->get_cell_area(path, *actionColumn_, area);
  // The shared cell is set up for this row, as for drawing it.
  actionColumn_->cell_set_cell_data(store_, store_->get_iter(path), false, false);
  return CellRect{static_cast<double>(area.get_x()), static_cast<double>(area.get_y()),
                  static_cast<double>(area.get_width()), static_cast<double>(area.get_height())};
}

// ---- Mouse ----

void CLTableBinding::connectMouse() {
  std::weak_ptr<CLTableBinding> weak = std::static_pointer_cast<CLTableBinding>(shared_from_this());
  connections_.push_back(view_->signal_button_press_event().connect(
      [weak](GdkEventButton* e) {
        auto self = weak.lock();
        return self && self->onButtonPress(e);
      },
      false));
  connections_.push_back(view_->signal_button_release_event().connect(
      [weak](GdkEventButton* e) {
        auto self = weak.lock();
        return self && self->onButtonRelease(e);
      },
      false));
  // The row under the pointer, for the action buttons shown on that row only.
  connections_.push_back(view_->signal_motion_notify_event().connect(
      [weak](GdkEventMotion* e) {
        auto self = weak.lock();
        auto list = self ? self->mouseController() : nullptr;
        if (!list || !self->isBinWindow(e->window)) return false;
        const int row = self->rowAt(e->x, e->y);
        if (row >= 0)
          list->mouseEntered(row);
        else
          list->mouseExited();
        return false;
      },
      false));
  connections_.push_back(view_->signal_leave_notify_event().connect(
      [weak](GdkEventCrossing* e) {
        auto self = weak.lock();
        auto list = self ? self->mouseController() : nullptr;
        if (list && self->isBinWindow(e->window)) list->mouseExited();
        return false;
      },
      false));
}

bool CLTableBinding::onButtonPress(GdkEventButton* event) {
  if (!isBinWindow(event->window)) return false;
  Gtk::TreeViewColumn* column = nullptr;
  const int row = rowAt(event->x, event->y, &column);
  clickedRow_ = row;
  clickedColumn_ = row >= 0 && column ? columnIdentifier(*column) : "";
  if (row < 0 || event->button != 1 || !actionColumn_ || column != actionColumn_) return false;
  const CellRect frame = actionCellFrame(row);
  const int segment = actionCell_->hitTest(frame, event->x, event->y);
  // Outside the buttons the press is the table's: it selects or drags.
  if (segment < 0) return false;
  // The buttons take every press on them, double clicks included, so a
  // double click on a button is not also the table's double action.
  if (event->type != GDK_BUTTON_PRESS) return true;
  // As with any click in a row, the row is selected first: the actions work
  // on the selected row.
  selectRow(row);
  if (segment == 1) {
    updateRowMenu();
    actionCell_->popUpMenu(view_->get_bin_window(), frame, reinterpret_cast<GdkEvent*>(event));
    return true;
  }
  pressedRow_ = row;
  setNeedsDisplayInRow(row);
  return true;
}

bool CLTableBinding::onButtonRelease(GdkEventButton* event) {
  if (pressedRow_ < 0 || event->button != 1) return false;
  const int pressed = pressedRow_;
  pressedRow_ = -1;
  setNeedsDisplayInRow(pressed);
  Gtk::TreeViewColumn* column = nullptr;
  // The action counts only when the mouse comes up on the button it went down on.
  if (!isBinWindow(event->window) || pressed >= rowCount() ||
      rowAt(event->x, event->y, &column) != pressed || column != actionColumn_ ||
      actionCell_->hitTest(actionCellFrame(pressed), event->x, event->y) != 0)
    return true;
  actionCell_->setSelectedSegment(0);
  const std::string action = actionCell_->action();
  actionCell_->setSelectedSegment(-1);
  if (!action.empty()) sendAction(action);
  return true;
}

// ---- Row menu ----

void CLTableBinding::setMenuItemTag(Gtk::MenuItem& item, int tag) {
  // Stored one up, so that tag 0 is told from no tag.
  g_object_set_data(G_OBJECT(item.gobj()), kMenuItemTagKey, GINT_TO_POINTER(tag + 1));
}

int CLTableBinding::menuItemTag(Gtk::MenuItem& item) {
  return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item.gobj()), kMenuItemTagKey)) - 1;
}

void CLTableBinding::setUpRowMenu(Gtk::Menu* rowMenu, const std::vector<std::pair<int, std::string>>& standardEntries,
                                  const std::function<std::string(int)>& actionForTag) {
  if (!rowMenu) {
    ownMenu_ = std::make_unique<Gtk::Menu>();
    for (const auto& [tag, title] : standardEntries) {
      auto* item = Gtk::manage(new Gtk::MenuItem(CLLocalizedString(title)));
      setMenuItemTag(*item, tag);
      ownMenu_->append(*item);
      item->show();
    }
    rowMenu = ownMenu_.get();
  }
  menu_ = rowMenu;
  if (!menu_->get_attach_widget()) menu_->attach_to_widget(*view_);
  std::weak_ptr<CLTableBinding> weak = std::static_pointer_cast<CLTableBinding>(shared_from_this());
  for (Gtk::Widget* child : menu_->get_children()) {
    auto* item = dynamic_cast<Gtk::MenuItem*>(child);
    if (!item || menuItemTag(*item) < 0) continue;
    const std::string action = actionForTag(menuItemTag(*item));
    if (action.empty()) continue;
    connections_.push_back(item->signal_activate().connect([weak, action] {
      if (auto self = weak.lock()) self->sendAction(action);
    }));
  }
  if (actionCell_) actionCell_->setMenu(std::make_shared<CLSegmentedCellGtkMenu>(*menu_));
}
