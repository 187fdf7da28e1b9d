#include "shell/CLCategorySourceTables.h"

#include <map>
#include <string>

#include "platform/ui/CellDrawing.h"
#include "shell/CLCategorySource.h"
#include "shell/CLImageAndTextCell.h"

namespace {

// Each icon state is read from the bundle once.
platform::ui::PixbufRef iconPixbuf(const std::string& name) {
  static std::map<std::string, platform::ui::PixbufRef> loaded;
  auto it = loaded.find(name);
  if (it == loaded.end()) it = loaded.emplace(name, platform::ui::bundlePixbuf(name)).first;
  return it->second;
}

constexpr platform::ui::CellColor kChildShadowColor = platform::ui::CellColor::fromBytes(43, 51, 62, 255);

}  // namespace

// ---------------------------------------------------------------- one table

CLSidebarTable::CLSidebarTable(Gtk::TreeView& view, const std::shared_ptr<CLCategorySource>& source, int table,
                               int rowHeight)
    : view_(view), source_(source), table_(table), rowHeight_(rowHeight) {
  record_.add(rowColumn_);
  store_ = Gtk::ListStore::create(record_);
  view_.set_model(store_);
  view_.set_headers_visible(false);
  view_.set_enable_search(false);
  auto* renderer = Gtk::make_managed<CLImageAndTextCellRenderer>();
  auto* column = Gtk::make_managed<Gtk::TreeViewColumn>();
  renderer_ = renderer;
  column_ = column;
  column->pack_start(*renderer, true);
  column->set_expand(true);
  column->set_cell_data_func(*renderer, sigc::mem_fun(*this, &CLSidebarTable::setUpRow));
  view_.append_column(*column);

  Glib::RefPtr<Gtk::TreeSelection> selection = view_.get_selection();
  selection->set_mode(Gtk::SELECTION_SINGLE);
  selection->set_select_function([this](const Glib::RefPtr<Gtk::TreeModel>&, const Gtk::TreeModel::Path& path,
                                        bool currentlySelected) {
    if (currentlySelected || path.empty()) return true;
    auto source = source_.lock();
    return source && source->shouldSelectRow(table_, path[0]);
  });
  view_.add_events(Gdk::BUTTON_RELEASE_MASK);
  connections_.push_back(view_.signal_button_release_event().connect(
      sigc::mem_fun(*this, &CLSidebarTable::onButtonRelease), false));
}

CLSidebarTable::~CLSidebarTable() {
  // The view may outlive this object for a moment: it calls back into nothing.
  column_->unset_cell_data_func(*renderer_);
  view_.get_selection()->set_select_function(
      [](const Glib::RefPtr<Gtk::TreeModel>&, const Gtk::TreeModel::Path&, bool) { return true; });
  pendingAction_.disconnect();
  for (sigc::connection& c : connections_) c.disconnect();
}

void CLSidebarTable::setUpRow(Gtk::CellRenderer* renderer, const Gtk::TreeModel::iterator& it) {
  auto* cellRenderer = dynamic_cast<CLImageAndTextCellRenderer*>(renderer);
  auto source = source_.lock();
  if (!cellRenderer || !source) return;
  const int row = (*it)[rowColumn_];
  std::optional<CLSidebarRowLook> look = source->rowLook(table_, row);
  // Rows outside the list are left alone.
  if (!look) return;
  CLImageAndTextCell& cell = cellRenderer->cell();
  renderer->set_fixed_size(-1, source->heightOfRow(table_, row, rowHeight_));
  cell.setStringValue(look->name);
  platform::ui::CellTextAttributes attributes = cell.textAttributes();
  attributes.font.size = look->fontSize;
  cell.setTextAttributes(attributes);
  cell.setEnabled(look->enabled);
  cell.setBadgeValue(look->badge);
  cell.setDrawBadgeInCorner(look->badgeInCorner);
  if (table_ == kCLSidebarParentTable) {
    cell.setMultiImage(iconPixbuf(look->icon + "_0"), iconPixbuf(look->icon + "_1"), iconPixbuf(look->icon + "_2"));
    return;
  }
  cell.setIndentText(look->indentText);
  cell.setOffset({12, 0});
  cell.setHighlightIgnoresBackgroundStyle(true);
  cell.setShadowColor(kChildShadowColor);
  cell.setShadowOffset({1, 1});
}

bool CLSidebarTable::onButtonRelease(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY) return false;
  Gtk::TreeModel::Path path;
  Gtk::TreeViewColumn* column = nullptr;
  int cellX = 0, cellY = 0;
  if (!view_.get_path_at_pos(static_cast<int>(event->x), static_cast<int>(event->y), path, column, cellX, cellY) ||
      path.empty())
    return false;
  // The action runs once the click's own handling has chosen the row, and
  // only for the row clicked.
  const int clicked = path[0];
  pendingAction_.disconnect();
  pendingAction_ = Glib::signal_idle().connect([this, clicked] {
    auto source = source_.lock();
    if (!source || selectedRow() != clicked) return false;
    if (table_ == kCLSidebarParentTable) {
      source->onParentSelected();
    } else {
      source->onChildSelected(table_);
    }
    return false;
  });
  return false;
}

void CLSidebarTable::reloadData() {
  auto source = source_.lock();
  const int rows = source ? source->numberOfRows(table_) : 0;
  int have = static_cast<int>(store_->children().size());
  while (have > rows) {
    store_->erase(store_->get_iter(Gtk::TreeModel::Path(std::to_string(have - 1))));
    --have;
  }
  // Rows that stay keep their selection; each is measured and drawn again.
  for (int i = 0; i < have; ++i) {
    Gtk::TreeModel::Path path(std::to_string(i));
    store_->row_changed(path, store_->get_iter(path));
  }
  for (; have < rows; ++have) (*store_->append())[rowColumn_] = have;
}

int CLSidebarTable::selectedRow() const {
  Gtk::TreeModel::iterator it = view_.get_selection()->get_selected();
  return it ? (*it)[rowColumn_] : -1;
}

void CLSidebarTable::selectRow(int row) {
  if (row < 0 || row >= static_cast<int>(store_->children().size())) {
    deselectAll();
    return;
  }
  Gtk::TreeModel::Path path(std::to_string(row));
  view_.get_selection()->select(path);
  view_.scroll_to_row(path);
}

void CLSidebarTable::deselectAll() {
  if (view_.get_selection()->get_mode() == Gtk::SELECTION_BROWSE) return;
  view_.get_selection()->unselect_all();
}

void CLSidebarTable::setAllowsEmptySelection(bool allow) {
  view_.get_selection()->set_mode(allow ? Gtk::SELECTION_SINGLE : Gtk::SELECTION_BROWSE);
}

// ---------------------------------------------------------------- the sidebar

CLSidebarTables::CLSidebarTables(Gtk::Box& place, const std::shared_ptr<CLCategorySource>& source)
    : source_(source) {
  parentView_.set_size_request(kParentTableWidth, -1);
  box_.pack_start(parentView_, Gtk::PACK_SHRINK);
  for (Gtk::ScrolledWindow* scroll : {&child1Scroll_, &child2Scroll_}) {
    scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll->set_hexpand(true);
    scroll->set_vexpand(true);
  }
  child1Scroll_.add(child1View_);
  child2Scroll_.add(child2View_);
  childStack_.add(child1Scroll_, "1");
  childStack_.add(child2Scroll_, "2");
  box_.pack_start(childStack_, Gtk::PACK_EXPAND_WIDGET);
  box_.set_vexpand(true);
  // The sidebar keeps the width the window gives it; the page beside it takes the rest.
  box_.set_hexpand(false);
  place.pack_start(box_, Gtk::PACK_EXPAND_WIDGET);
  box_.show_all();
  // The first child table is the one on screen at the start.
  childStack_.set_visible_child(child1Scroll_);

  parent_ = std::make_shared<CLSidebarTable>(parentView_, source, kCLSidebarParentTable, kParentRowHeight);
  child1_ = std::make_shared<CLSidebarTable>(child1View_, source, 1, kChildRowHeight);
  child2_ = std::make_shared<CLSidebarTable>(child2View_, source, 2, kChildRowHeight);
  source->setParentTableView(parent_);
  source->setChildTableViews(child1_, child2_);
  source->setChildTableShown([this](int table) {
    childStack_.set_visible_child(table == 1 ? child1Scroll_ : child2Scroll_);
  });
}

CLSidebarTables::~CLSidebarTables() {
  // A reply still on its way to the sidebar finds no tables.
  if (auto source = source_.lock()) {
    source->setParentTableView(nullptr);
    source->setChildTableViews(nullptr, nullptr);
    source->setChildTableShown(nullptr);
  }
}
