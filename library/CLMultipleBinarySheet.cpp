#include "library/CLMultipleBinarySheet.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "library/CLCenteredTextFieldCell.h"
#include "library/CLGameTableBinding.h"
#include "library/CLRowMenu.h"
#include "library/CLSegmentedCell.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "platform/ui/SheetHost.h"

using platform::ui::PixbufRef;

// ---- The table ----

std::shared_ptr<CLMultipleBinaryTableBinding> CLMultipleBinaryTableBinding::bind(
    CLDefaultTableView& view, const std::shared_ptr<CLMultipleBinaryTableViewController>& chooser,
    Gtk::Menu* rowMenu) {
  CL_ASSERT(chooser);
  std::shared_ptr<CLMultipleBinaryTableBinding> binding(new CLMultipleBinaryTableBinding(view, chooser));
  attach(binding, view);
  view.set_headers_clickable(true);
  view.setRowHeight(kRowHeight);
  // The game lists' columns, as far as an application has them.
  for (const CLGameTableColumn& column : CLGameTableBinding::standardColumns())
    if (column.identifier == kCLColumnImage || column.identifier == kCLColumnTitle ||
        column.identifier == kCLColumnAction)
      binding->addColumn(column);
  std::vector<std::pair<int, std::string>> entries;
  for (const CLRowMenuEntry& entry : CLRowMenuStandardEntries())
    if (entry.tag == kCLRowMenuTagPlay || entry.tag == kCLRowMenuTagRevealInFinder)
      entries.emplace_back(entry.tag, entry.title);
  binding->setUpRowMenu(rowMenu, entries, CLRowMenuActionForTag);
  binding->connectMouse();

  std::weak_ptr<CLMultipleBinaryTableBinding> weak = binding;
  binding->connections_.push_back(
      view.signal_row_activated().connect([weak](const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn* column) {
        auto self = weak.lock();
        if (!self) return;
        self->clickedRow_ = path.empty() ? -1 : path[0];
        self->clickedColumn_ = column ? columnIdentifier(*column) : "";
        self->sendAction("onDoubleClick:");
      }));
  chooser->setTableView(binding);
  return binding;
}

int CLMultipleBinaryTableBinding::numberOfRows() {
  auto chooser = controller();
  return chooser ? chooser->numberOfRowsInTableView() : 0;
}

void CLMultipleBinaryTableBinding::reloadData() {
  // The entries may show other icons now.
  icons_.clear();
  CLTableBinding::reloadData();
}

void CLMultipleBinaryTableBinding::sendAction(const std::string& action) {
  if (auto chooser = controller()) chooser->performAction(action, platform::Value(shared_from_this()));
}

PixbufRef CLMultipleBinaryTableBinding::iconImage(const std::string& path) {
  auto it = icons_.find(path);
  if (it != icons_.end()) return it->second;
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!pixbuf) {
    CLLog("Image could not be created for %@: %@", path, error ? error->message : "unknown error");
    g_clear_error(&error);
  }
  return icons_[path] = platform::ui::adoptPixbuf(pixbuf);
}

void CLMultipleBinaryTableBinding::addColumn(const CLGameTableColumn& spec) {
  Gtk::TreeViewColumn* column = newColumn(spec);
  column->set_clickable(true);
  const std::string id = spec.identifier;
  if (id == kCLColumnTitle) column->set_expand(true);
  auto data = [this](auto set) { return cellData<CLMultipleBinaryTableBinding>(set); };

  if (id == kCLColumnImage) {
    platform::ui::CLImageCellRenderer& renderer = packImageCell(*column);
    platform::ui::CLImageCell& cell = renderer.cell();
    column->set_cell_data_func(renderer, data([&cell, this](CLMultipleBinaryTableViewController& chooser, int row) {
      // The one cell draws every row: an entry without an icon shows none,
      // not the row drawn before it.
      std::optional<std::string> file = chooser.imageFileForRow(row);
      cell.setImage(file ? iconImage(*file) : nullptr);
    }));
  } else if (id == kCLColumnAction) {
    CLSegmentedCellRenderer& renderer = packActionCell(*column);
    CLSegmentedCell& cell = renderer.cell();
    column->set_cell_data_func(renderer, data([&cell, this](CLMultipleBinaryTableViewController& chooser, int row) {
      std::optional<CLActionCellContent> content = chooser.actionCellForRow(row);
      if (!content || !content->statusDict) return;
      cell.setStatusDict(*content->statusDict, content->showProgressIndicator);
      cell.setHidden(content->hidden);
      cell.setEnabled(content->segment0Enabled, 0);
      cell.setEnabled(content->segment1Enabled, 1);
      cell.setSelectedSegment(row == pressedRow() ? 0 : -1);
    }));
  } else {
    auto* renderer = Gtk::manage(new CLCenteredTextFieldCellRenderer());
    CLCenteredTextFieldCell& cell = renderer->cell();
    column->pack_start(*renderer, true);
    column->set_cell_data_func(*renderer, data([&cell, id](CLMultipleBinaryTableViewController& chooser, int row) {
      cell.setStringValue(chooser.objectValueForTableColumn(id, row).value_or(""));
    }));
  }
  view_->append_column(*column);
  std::weak_ptr<CLMultipleBinaryTableBinding> weak =
      std::static_pointer_cast<CLMultipleBinaryTableBinding>(shared_from_this());
  connections_.push_back(column->signal_clicked().connect([weak, id] {
    if (auto self = weak.lock())
      if (auto chooser = self->controller()) chooser->didClickTableColumn(id);
  }));
}

void CLMultipleBinaryTableBinding::updateRowMenu() {
  auto chooser = controller();
  if (!menu_ || !chooser) return;
  for (Gtk::Widget* child : menu_->get_children()) {
    auto* item = dynamic_cast<Gtk::MenuItem*>(child);
    if (!item) continue;
    const bool valid = chooser->validateMenuItem(menuItemTag(*item));
    item->set_visible(valid);
    item->set_sensitive(valid);
  }
}

// ---- The sheet ----

std::shared_ptr<CLMultipleBinarySheet> CLMultipleBinarySheet::create(
    Gtk::Window& mainWindow, const std::shared_ptr<CLMultipleBinaryTableViewController>& chooser,
    Gtk::Menu* rowMenu) {
  CL_ASSERT_MAIN_THREAD();
  CL_ASSERT(chooser);
  std::shared_ptr<CLMultipleBinarySheet> sheet(new CLMultipleBinarySheet(mainWindow, chooser));
  CLMultipleBinaryTableBinding::bind(sheet->table_, chooser, rowMenu);
  chooser->setMultipleBinaryWindow(sheet);
  return sheet;
}

CLMultipleBinarySheet::CLMultipleBinarySheet(Gtk::Window& mainWindow,
                                             const std::shared_ptr<CLMultipleBinaryTableViewController>& chooser)
    : mainWindow_(mainWindow.gobj()), chooser_(chooser) {
  g_object_add_weak_pointer(G_OBJECT(mainWindow_), reinterpret_cast<gpointer*>(&mainWindow_));
  window_.set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
  // The chooser sizes the sheet to its rows.
  window_.set_resizable(false);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_shadow_type(Gtk::SHADOW_NONE);
  scroller_.set_propagate_natural_height(false);
  scroller_.add(table_);
  box_.set_size_request(kDefaultWidth, -1);
  box_.pack_start(scroller_, true, true);
  bar_.set_size_request(-1, static_cast<int>(CLMultipleBinaryTableViewController::kSheetHeightBesideTable));
  closeButton_.set_label(CLLocalizedString("Close"));
  closeButton_.set_use_underline(false);
  closeButton_.set_valign(Gtk::ALIGN_CENTER);
  closeButton_.set_margin_end(12);
  bar_.pack_end(closeButton_, false, false);
  box_.pack_start(bar_, false, false);
  window_.add(box_);
  box_.show_all();

  auto close = [weak = chooser_] {
    if (auto c = weak.lock()) c->onMultipleBinaryWindowClose(platform::Value());
  };
  closeButton_.signal_clicked().connect(close);
  // The window manager's close button is the sheet's close button too.
  window_.signal_delete_event().connect([close](GdkEventAny*) {
    close();
    return true;
  });
}

CLMultipleBinarySheet::~CLMultipleBinarySheet() {
  if (mainWindow_) {
    if (window_.get_visible()) platform::ui::SheetHost::forWindow(*Glib::wrap(mainWindow_)).endSheet(window_);
    g_object_remove_weak_pointer(G_OBJECT(mainWindow_), reinterpret_cast<gpointer*>(&mainWindow_));
  }
}

double CLMultipleBinarySheet::contentWidth() {
  int width = window_.get_allocated_width();
  if (!window_.get_realized() || width <= 1) {
    int minimum = 0;
    box_.get_preferred_width(minimum, width);
  }
  return width;
}

void CLMultipleBinarySheet::setContentSize(double width, double height) {
  box_.set_size_request(static_cast<int>(width), -1);
  const double tableHeight = height - CLMultipleBinaryTableViewController::kSheetHeightBesideTable;
  scroller_.set_min_content_height(static_cast<int>(std::max(0.0, tableHeight)));
}

void CLMultipleBinarySheet::setTitle(const std::string& title) { window_.set_title(title); }

bool CLMultipleBinarySheet::beginSheet() {
  if (!mainWindow_) return false;
  return platform::ui::SheetHost::forWindow(*Glib::wrap(mainWindow_)).beginSheet(window_);
}

void CLMultipleBinarySheet::endSheet() {
  if (mainWindow_) platform::ui::SheetHost::forWindow(*Glib::wrap(mainWindow_)).endSheet(window_);
  window_.hide();
}

double CLMultipleBinarySheet::tableHeaderHeight() {
  if (!table_.get_headers_visible()) return 0;
  // The header is as tall as its tallest column title.
  int height = 0;
  for (Gtk::TreeViewColumn* column : table_.get_columns()) {
    if (Gtk::Widget* button = column->get_button()) {
      int minimum = 0, natural = 0;
      button->get_preferred_height(minimum, natural);
      height = std::max(height, natural);
    }
  }
  return height;
}

double CLMultipleBinarySheet::tableRowHeight() { return table_.rowHeight(); }

double CLMultipleBinarySheet::tableIntercellSpacingHeight() { return CLDefaultTableView::kIntercellSpacingHeight; }
