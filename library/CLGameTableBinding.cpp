#include "library/CLGameTableBinding.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <charconv>
#include <map>

#include "library/CLCellImages.h"
#include "library/CLCenteredTextFieldCell.h"
#include "library/CLLastPlayedTextFieldCell.h"
#include "library/CLSegmentedCell.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Strings.h"
#include "platform/ui/CLImageCell.h"

using platform::ui::PixbufRef;

namespace {

constexpr const char* kFileNamesType = "text/uri-list";

// The images of the image column that live in the images folder, decoded
// once per file and kept while the file stays as it was (a box shot fetched
// again is decoded again). Main thread, as all drawing.
PixbufRef imageFromFile(const std::string& path) {
  struct Entry {
    struct timespec modified {};
    off_t size = -1;
    PixbufRef image;
  };
  static std::map<std::string, Entry> cache;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return nullptr;
  Entry& entry = cache[path];
  if (entry.size == st.st_size && entry.modified.tv_sec == st.st_mtim.tv_sec &&
      entry.modified.tv_nsec == st.st_mtim.tv_nsec)
    return entry.image;
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!pixbuf) {
    // Remembered with the file's state, so a broken file is reported once.
    CLLog("Image could not be created for %@: %@", path, error ? error->message : "unknown error");
    g_clear_error(&error);
  }
  entry = Entry{st.st_mtim, st.st_size, platform::ui::adoptPixbuf(pixbuf)};
  return entry.image;
}

PixbufRef imageFor(const CLImageCellContent& content) {
  switch (content.source) {
    case CLImageCellContent::Source::File:
      if (PixbufRef image = imageFromFile(content.name)) return image;
      return CLCellImages::imageNamed("tbl_boxshot_missing");
    case CLImageCellContent::Source::Placeholder:
      if (content.placeholder && content.placeholder->pixbuf())
        return PixbufRef(content.placeholder, content.placeholder->pixbuf());
      return nullptr;
    case CLImageCellContent::Source::BundleImage:
      break;
  }
  return CLCellImages::imageNamed(content.name);
}

// The tree view's default handling of the same signal is for model rows,
// which these tables do not drag.
void stopEmission(Gtk::Widget& widget, const char* signal) { g_signal_stop_emission_by_name(widget.gobj(), signal); }

std::vector<std::string> fileNamesFromURIList(const std::string& data) {
  std::vector<std::string> names;
  gchar** uris = g_uri_list_extract_uris(data.c_str());
  for (gchar** uri = uris; uri && *uri; ++uri) {
    // Only local files; other addresses are not games on this disk.
    if (gchar* name = g_filename_from_uri(*uri, nullptr, nullptr)) {
      names.emplace_back(name);
      g_free(name);
    }
  }
  g_strfreev(uris);
  return names;
}

}  // namespace

PixbufRef CLGameTableBinding::imageForContent(const CLImageCellContent& content) { return imageFor(content); }

PixbufRef CLGameTableBinding::imageOfFile(const std::string& path) { return imageFromFile(path); }

std::vector<CLGameTableColumn> CLGameTableBinding::standardColumns() {
  return {
      {kCLColumnImage, "", 58},
      {kCLColumnTitle, CLLocalizedString("Title", "MyGames"), 250},
      {kCLColumnLast, CLLocalizedString("Last Played", "MyGames"), 110},
      {kCLColumnGenre, CLLocalizedString("Genre", "MyGames"), 110},
      {kCLColumnAction, CLLocalizedString("Status", "MyGames"), 176},
  };
}

CLGameTableBinding::CLGameTableBinding(CLDefaultTableView& view,
                                       const std::shared_ptr<CLDefaultTableController>& controller)
    : CLTableBinding(view), controller_(controller) {}

CLGameTableBinding::~CLGameTableBinding() { detach(); }

std::shared_ptr<CLGameTableBinding> CLGameTableBinding::bind(CLDefaultTableView& view,
                                                             const std::shared_ptr<CLDefaultTableController>& controller,
                                                             Gtk::Menu* rowMenu,
                                                             const std::vector<CLGameTableColumn>& columns) {
  CL_ASSERT(controller);
  // A list without its drag type is a programming error.
  CL_ASSERT(!controller->tableViewDataType().empty());
  std::shared_ptr<CLGameTableBinding> binding(new CLGameTableBinding(view, controller));
  attach(binding, view);
  view.set_headers_clickable(true);
  view.setRowHeight(kRowHeight);
  for (const CLGameTableColumn& column : columns) binding->addColumn(column);
  binding->columnOrder_ = binding->columnIdentifiers();
  binding->setUpDragAndDrop();
  std::vector<std::pair<int, std::string>> entries;
  for (const CLRowMenuEntry& entry : CLRowMenuStandardEntries()) entries.emplace_back(entry.tag, entry.title);
  binding->setUpRowMenu(rowMenu, entries, CLRowMenuActionForTag);
  binding->mSeparator1.show();
  binding->mSeparator2.show();
  binding->connectMouse();
  binding->connectSignals();

  controller->setTableView(binding);
  view.setController(std::weak_ptr<CLDefaultTableController>(controller));
  return binding;
}

std::shared_ptr<CLGameTableBinding> CLGameTableBinding::forView(Gtk::TreeView& view) {
  return std::dynamic_pointer_cast<CLGameTableBinding>(bindingOf(view));
}

int CLGameTableBinding::numberOfRows() {
  auto list = controller();
  return list ? list->numberOfRowsInTableView() : 0;
}

void CLGameTableBinding::sendAction(const std::string& action) {
  if (auto list = controller()) list->sendAction(action, platform::Value(shared_from_this()));
}

// ---- Columns and cells ----

void CLGameTableBinding::addColumn(const CLGameTableColumn& spec) {
  Gtk::TreeViewColumn* column = newColumn(spec);
  column->set_resizable(true);
  column->set_reorderable(true);
  column->set_clickable(true);
  if (spec.identifier == kCLColumnTitle) column->set_expand(true);

  const std::string id = spec.identifier;
  auto data = [this](auto set) { return cellData<CLGameTableBinding>(set); };
  // A row the list no longer has leaves the image and action cells as they are.
  if (id == kCLColumnImage) {
    platform::ui::CLImageCellRenderer& renderer = packImageCell(*column);
    platform::ui::CLImageCell& cell = renderer.cell();
    column->set_cell_data_func(renderer, data([&cell](CLDefaultTableController& list, int row) {
      std::optional<CLImageCellContent> content = list.imageCellForRow(row);
      if (!content) return;
      cell.setImage(imageFor(*content));
      cell.setBadge(content->badge.empty() ? nullptr : CLCellImages::imageNamed(content->badge));
    }));
  } else if (id == kCLColumnAction) {
    CLSegmentedCellRenderer& renderer = packActionCell(*column);
    CLSegmentedCell& cell = renderer.cell();
    column->set_cell_data_func(renderer, data([&cell, this](CLDefaultTableController& list, int row) {
      std::optional<CLActionCellContent> content = list.actionCellForRow(row);
      if (!content || !content->statusDict) return;
      cell.setStatusDict(*content->statusDict, content->showProgressIndicator);
      cell.setHidden(content->hidden);
      cell.setInCloud(content->inCloud);
      cell.setEnabled(content->segment0Enabled, 0);
      cell.setEnabled(content->segment1Enabled, 1);
      cell.setProgressIndicatorValue(content->progressIndicatorValue);
      cell.setSelectedSegment(row == pressedRow() ? 0 : -1);
    }));
  } else if (id == kCLColumnLast) {
    auto* renderer = Gtk::manage(new CLLastPlayedTextFieldCellRenderer());
    CLLastPlayedTextFieldCell& cell = renderer->cell();
    column->pack_start(*renderer, true);
    column->set_cell_data_func(*renderer, data([&cell](CLDefaultTableController& list, int row) {
      std::optional<std::string> text = list.objectValueForTableColumn(kCLColumnLast, row);
      cell.setObjectValue(text ? platform::Value(*text) : platform::Value());
      if (std::optional<bool> enabled = list.textCellEnabledForRow(row)) cell.setEnabled(*enabled);
    }));
  } else {
    // "title", "genre" and any column the list answers as text.
    auto* renderer = Gtk::manage(new CLCenteredTextFieldCellRenderer());
    CLCenteredTextFieldCell& cell = renderer->cell();
    column->pack_start(*renderer, true);
    column->set_cell_data_func(*renderer, data([&cell, id](CLDefaultTableController& list, int row) {
      cell.setStringValue(list.objectValueForTableColumn(id, row).value_or(""));
      if (std::optional<bool> enabled = list.textCellEnabledForRow(row)) cell.setEnabled(*enabled);
    }));
  }
  view_->append_column(*column);
  connectHeaderClick<CLGameTableBinding>(*column);
}

std::optional<std::pair<int, int>> CLGameTableBinding::columnMove(const std::vector<std::string>& before,
                                                                  const std::vector<std::string>& after) {
  if (before.size() != after.size() || before == after) return std::nullopt;
  size_t first = 0;
  while (before[first] == after[first]) ++first;
  size_t last = before.size() - 1;
  while (before[last] == after[last]) --last;
  auto moved = [&](size_t from, size_t to) {
    std::vector<std::string> order = before;
    std::string id = order[from];
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(from));
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), id);
    return order == after;
  };
  if (moved(first, last)) return std::make_pair(static_cast<int>(first), static_cast<int>(last));
  if (moved(last, first)) return std::make_pair(static_cast<int>(last), static_cast<int>(first));
  return std::nullopt;
}

void CLGameTableBinding::moveColumn(int from, int to) {
  if (!view_) return;
  std::vector<Gtk::TreeViewColumn*> columns = view_->get_columns();
  const int n = static_cast<int>(columns.size());
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  // The column that will stand just before the moved one, or none for the front.
  GtkTreeViewColumn* base = nullptr;
  if (to > 0) base = columns[static_cast<size_t>(from < to ? to : to - 1)]->gobj();
  gtk_tree_view_move_column_after(view_->gobj(), columns[static_cast<size_t>(from)]->gobj(), base);
}

void CLGameTableBinding::onColumnsChanged() {
  std::vector<std::string> order = columnIdentifiers();
  std::optional<std::pair<int, int>> move = columnMove(columnOrder_, order);
  columnOrder_ = std::move(order);
  // Columns added or removed are no move; every move is reported, this
  // binding's own moves too, as the other lists tell them apart themselves.
  if (!move) return;
  platform::NotificationCenter::defaultCenter().post(
      NSTableViewColumnDidMoveNotification, platform::Value(shared_from_this()),
      platform::Dictionary{{NSOldColumn, platform::Value(move->first)}, {NSNewColumn, platform::Value(move->second)}});
}

void CLGameTableBinding::setIndicatorImage(const std::string& columnIdentifier, const std::string& imageName) {
  if (Gtk::TreeViewColumn* column = columnWithIdentifier(columnIdentifier))
    view()->setIndicatorImage(imageName.empty() ? nullptr : CLCellImages::imageNamed(imageName), *column);
}

// ---- Mouse ----

void CLGameTableBinding::connectSignals() {
  std::weak_ptr<CLGameTableBinding> weak = std::static_pointer_cast<CLGameTableBinding>(shared_from_this());
  connections_.push_back(view_->get_selection()->signal_changed().connect([weak] {
    if (auto self = weak.lock())
      if (auto list = self->controller()) list->tableViewSelectionDidChange();
  }));
  connectDoubleClick<CLGameTableBinding>([](CLDefaultTableController& list, const platform::Value& sender) {
    list.sendAction("onDoubleClick:", sender);
  });
  connections_.push_back(view_->signal_columns_changed().connect([weak] {
    if (auto self = weak.lock()) self->onColumnsChanged();
  }));
}

// ---- Row menu ----

void CLGameTableBinding::updateRowMenu() {
  auto list = controller();
  if (!menu_ || !list) return;
  for (Gtk::SeparatorMenuItem* separator : {&mSeparator1, &mSeparator2})
    if (separator->get_parent()) menu_->remove(*separator);
  const CLRowMenuState state = list->menuNeedsUpdate();
  auto insertBefore = [this](Gtk::SeparatorMenuItem& separator, int tag) {
    std::vector<Gtk::Widget*> children = menu_->get_children();
    for (size_t i = 0; i < children.size(); ++i) {
      auto* item = dynamic_cast<Gtk::MenuItem*>(children[i]);
      if (item && menuItemTag(*item) == tag) {
        menu_->insert(separator, static_cast<int>(i));
        return;
      }
    }
  };
  if (state.separator1) insertBefore(mSeparator1, kCLRowMenuSeparator1BeforeTag);
  if (state.separator2) insertBefore(mSeparator2, kCLRowMenuSeparator2BeforeTag);
  for (Gtk::Widget* child : menu_->get_children()) {
    auto* item = dynamic_cast<Gtk::MenuItem*>(child);
    // Separators are shown as placed; the layout's own stay as they are.
    if (!item || dynamic_cast<Gtk::SeparatorMenuItem*>(item)) continue;
    CLRowMenuItem entry{menuItemTag(*item), item->get_label()};
    const bool shown = list->validateMenuItem(entry);
    if (entry.title != item->get_label()) item->set_label(entry.title);
    item->set_visible(shown);
    item->set_sensitive(shown);
  }
}
// ---- Drag and drop ----

void CLGameTableBinding::setUpDragAndDrop() {
  auto list = controller();
  const std::string type = list->tableViewDataType();
  // Rows travel only within this very table, so nothing from another program
  // is ever read as rows.
  const std::vector<Gtk::TargetEntry> rows{Gtk::TargetEntry(type, Gtk::TARGET_SAME_WIDGET)};
  view_->enable_model_drag_source(rows, Gdk::BUTTON1_MASK, Gdk::ACTION_COPY);
  // The list's own rows come first, so a drag offering both is taken as rows.
  const std::vector<Gtk::TargetEntry> drops{Gtk::TargetEntry(type, Gtk::TARGET_SAME_WIDGET),
                                            Gtk::TargetEntry(kFileNamesType)};
  view_->enable_model_drag_dest(drops, Gdk::ACTION_COPY);

  std::weak_ptr<CLGameTableBinding> weak = std::static_pointer_cast<CLGameTableBinding>(shared_from_this());
  connections_.push_back(view_->signal_drag_data_get().connect(
      [weak](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
        auto self = weak.lock();
        auto list = self ? self->controller() : nullptr;
        if (!list || !self->view_) return;
        stopEmission(*self->view_, "drag-data-get");
        // The row the drag started on; the table selected it on the press.
        const int row = self->clickedRow_ >= 0 ? self->clickedRow_ : self->selectedRow();
        CLTableDrag drag = list->writeRowsWithIndexes(row >= 0 ? std::vector<int64_t>{row} : std::vector<int64_t>{});
        const std::string bytes = encodeRows(drag.rowIndexes);
        data.set(drag.type, 8, reinterpret_cast<const guint8*>(bytes.data()), static_cast<int>(bytes.size()));
      },
      false));
  connections_.push_back(view_->signal_drag_data_received().connect(
      [weak](const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, const Gtk::SelectionData& data, guint,
             guint time) {
        auto self = weak.lock();
        if (!self || !self->view_) return;
        stopEmission(*self->view_, "drag-data-received");
        std::vector<std::string> offered;
        if (context) offered = context->list_targets();
        const guint8* bytes = data.get_data();
        const int length = data.get_length();
        const std::string payload = bytes && length > 0 ? std::string(reinterpret_cast<const char*>(bytes),
                                                                      static_cast<size_t>(length))
                                                        : std::string();
        const bool accepted = self->dropReceived(offered, data.get_target(), payload, x, y);
        if (context) context->drag_finish(accepted, false, time);
      },
      false));
}

std::string CLGameTableBinding::encodeRows(const std::vector<int64_t>& rows) {
  std::string out;
  for (int64_t row : rows) {
    if (!out.empty()) out += ',';
    out += std::to_string(row);
  }
  return out;
}

std::optional<std::vector<int64_t>> CLGameTableBinding::decodeRows(const std::string& data) {
  std::vector<int64_t> rows;
  if (data.empty()) return rows;
  const char* p = data.data();
  const char* end = p + data.size();
  while (true) {
    int64_t row = 0;
    auto [next, error] = std::from_chars(p, end, row);
    if (error != std::errc() || next == p || row < 0) return std::nullopt;
    rows.push_back(row);
    if (next == end) return rows;
    if (*next != ',') return std::nullopt;
    p = next + 1;
  }
}

bool CLGameTableBinding::dropReceived(const std::vector<std::string>& offeredTypes, const std::string& type,
                                      const std::string& data, int x, int y) {
  auto list = controller();
  if (!list || !view_) return false;
  CLTableDrop drop;
  drop.types = offeredTypes.empty() ? std::vector<std::string>{type} : offeredTypes;
  if (type == list->tableViewDataType()) {
    if (std::optional<std::vector<int64_t>> rows = decodeRows(data))
      drop.rowIndexes = std::move(*rows);
    else
      CLLog("%@ ignored dragged rows it could not read", list->description());
  } else if (type == kFileNamesType) {
    drop.fileNames = fileNamesFromURIList(data);
  }
  Gtk::TreeModel::Path path;
  Gtk::TreeViewDropPosition position = Gtk::TREE_VIEW_DROP_BEFORE;
  int row = rowCount();
  CLDropOperation operation = CLDropOperation::Above;
  // Below the last row the drop goes after it.
  if (view_->get_dest_row_at_pos(x, y, path, position) && !path.empty()) {
    row = path[0];
    switch (position) {
      case Gtk::TREE_VIEW_DROP_BEFORE: break;
      case Gtk::TREE_VIEW_DROP_AFTER: ++row; break;
      case Gtk::TREE_VIEW_DROP_INTO_OR_BEFORE:
      case Gtk::TREE_VIEW_DROP_INTO_OR_AFTER: operation = CLDropOperation::On; break;
    }
  }
  return list->acceptDrop(drop, row, operation);
}
