#include "library/CLDownloadTableBinding.h"

#include <gtkmm/separatormenuitem.h>

#include "library/CLCenteredTextFieldCell.h"
#include "library/CLGameTableBinding.h"
#include "library/CLGlobalProgressCell.h"
#include "library/CLProgressCell.h"
#include "platform/Assert.h"
#include "platform/Strings.h"

std::vector<CLGameTableColumn> CLDownloadTableBinding::downloadsColumns() {
  return {
      {kCLColumnImage, "", 58},
      {kCLColumnTitle, CLLocalizedString("Title"), 250},
      {kCLColumnProgress, CLLocalizedString("Progress"), 180},
      {kCLColumnAction, CLLocalizedString("Status"), 176},
  };
}

std::string CLDownloadTableBinding::actionForMenuTag(int tag) {
  switch (tag) {
    case CLDownloadController::kMenuTagToggle: return "onActionToggle:";
    case CLDownloadController::kMenuTagRetry: return "onActionRetry:";
    case kMenuTagCancel: return "onActionCancel:";
    default: return "";
  }
}

CLDownloadTableBinding::CLDownloadTableBinding(Gtk::TreeView& view, const std::shared_ptr<CLDownloadController>& list)
    : CLTableBinding(view), controller_(list) {}

std::shared_ptr<CLDownloadTableBinding> CLDownloadTableBinding::make(
    Gtk::TreeView& view, const std::shared_ptr<CLDownloadController>& list) {
  CL_ASSERT(list);
  std::shared_ptr<CLDownloadTableBinding> binding(new CLDownloadTableBinding(view, list));
  attach(binding, view);
  std::weak_ptr<CLDownloadTableBinding> weak = binding;
  view.get_selection()->set_select_function(
      [weak](const Glib::RefPtr<Gtk::TreeModel>&, const Gtk::TreeModel::Path& path, bool selected) {
        auto self = weak.lock();
        auto owner = self ? self->controller() : nullptr;
        // Letting go of a selection is always allowed.
        return selected || (owner && !path.empty() && owner->shouldSelectRow(*self, path[0]));
      });
  return binding;
}

std::shared_ptr<CLDownloadTableBinding> CLDownloadTableBinding::bindDownloadsTable(
    CLDefaultTableView& view, const std::shared_ptr<CLDownloadController>& list, Gtk::Menu* rowMenu) {
  std::shared_ptr<CLDownloadTableBinding> binding = make(view, list);
  view.setRowHeight(kRowHeight);
  for (const CLGameTableColumn& column : downloadsColumns()) binding->addColumn(column);
  // "Pause" is retitled "Resume" for a paused row.
  binding->setUpRowMenu(rowMenu,
                        {{CLDownloadController::kMenuTagToggle, "Pause"},
                         {CLDownloadController::kMenuTagRetry, "Retry"},
                         {kMenuTagCancel, "Cancel Download"}},
                        actionForMenuTag);
  binding->connectMouse();
  list->setTableView(binding);
  view.setController(std::weak_ptr<CLDownloadController>(list));
  return binding;
}

std::shared_ptr<CLDownloadTableBinding> CLDownloadTableBinding::bindGlobalProgressTable(
    Gtk::TreeView& view, const std::shared_ptr<CLDownloadController>& list) {
  std::shared_ptr<CLDownloadTableBinding> binding = make(view, list);
  view.set_headers_visible(false);
  binding->addColumn({kCLColumnGlobalProgress, "", 150});
  list->setGlobalTableView(binding);
  return binding;
}

std::shared_ptr<CLDownloadTableBinding> CLDownloadTableBinding::forView(Gtk::TreeView& view) {
  return std::dynamic_pointer_cast<CLDownloadTableBinding>(bindingOf(view));
}

int CLDownloadTableBinding::numberOfRows() {
  auto list = controller();
  return list ? list->numberOfRowsInTableView(*this) : 0;
}

void CLDownloadTableBinding::sendAction(const std::string& action) {
  if (auto list = controller()) list->performAction(action, platform::Value(shared_from_this()));
}

// ---- Columns and cells ----

void CLDownloadTableBinding::addColumn(const CLGameTableColumn& spec) {
  Gtk::TreeViewColumn* column = newColumn(spec);
  const std::string id = spec.identifier;
  if (id == kCLColumnTitle || id == kCLColumnGlobalProgress) column->set_expand(true);
  auto data = [this](auto set) { return cellData<CLDownloadTableBinding>(set); };

  // A row the list no longer has leaves the cell as it is; the reload that
  // follows every change of the rows takes the row away.
  if (id == kCLColumnImage) {
    platform::ui::CLImageCellRenderer& renderer = packImageCell(*column);
    platform::ui::CLImageCell& cell = renderer.cell();
    column->set_cell_data_func(renderer, data([&cell](CLDownloadController& list, int row) {
      if (std::optional<CLImageCellContent> content = list.imageCellForRow(row))
        cell.setImage(CLGameTableBinding::imageForContent(*content));
    }));
  } else if (id == kCLColumnProgress) {
    auto* renderer = Gtk::manage(new CLProgressCellRenderer(""));
    CLProgressCell& cell = renderer->cell();
    progressCell_ = &cell;
    column->pack_start(*renderer, true);
    column->set_cell_data_func(*renderer, data([&cell](CLDownloadController& list, int row) {
      if (std::optional<CLDownloadProgressCellContent> content = list.progressCellForRow(row)) {
        cell.setPercentComplete(content->percentComplete);
        cell.setProgressInWords(content->progressInWords);
      }
    }));
  } else if (id == kCLColumnGlobalProgress) {
    auto* renderer = Gtk::manage(new CLGlobalProgressCellRenderer(""));
    CLGlobalProgressCell& cell = renderer->cell();
    globalProgressCell_ = &cell;
    column->pack_start(*renderer, true);
    column->set_cell_data_func(*renderer, data([&cell](CLDownloadController& list, int) {
      CLDownloadProgressCellContent content = list.globalProgressCell();
      cell.setPercentComplete(content.percentComplete);
      cell.setProgressInWords(content.progressInWords);
    }));
  } else if (id == kCLColumnAction) {
    CLSegmentedCellRenderer& renderer = packActionCell(*column);
    CLSegmentedCell& cell = renderer.cell();
    column->set_cell_data_func(renderer, data([&cell, this](CLDownloadController& list, int row) {
      std::optional<CLDownloadActionCellContent> content = list.actionCellForRow(row);
      if (!content) return;
      cell.setStatusDict(content->statusDict, content->showProgressIndicator);
      cell.setHidden(content->hidden);
      cell.setEnabled(content->segmentsEnabled, 0);
      cell.setEnabled(content->segmentsEnabled, 1);
      cell.setProgressIndicatorValue(content->progressIndicatorValue);
      cell.setSelectedSegment(row == pressedRow() ? 0 : -1);
    }));
  } else {
    // "title" and any other column the list answers as text.
    auto* renderer = Gtk::manage(new CLCenteredTextFieldCellRenderer());
    CLCenteredTextFieldCell& cell = renderer->cell();
    column->pack_start(*renderer, true);
    column->set_cell_data_func(*renderer, data([&cell, id, this](CLDownloadController& list, int row) {
      cell.setStringValue(list.objectValueForTableColumn(*this, id, row).value_or(""));
    }));
  }
  view_->append_column(*column);
}

// ---- Row menu ----

void CLDownloadTableBinding::updateRowMenu() {
  auto list = controller();
  if (!menu_ || !list) return;
  for (Gtk::Widget* child : menu_->get_children()) {
    auto* item = dynamic_cast<Gtk::MenuItem*>(child);
    // The layout's separators stay as they are.
    if (!item || dynamic_cast<Gtk::SeparatorMenuItem*>(item)) continue;
    item->set_visible(true);
    const CLDownloadMenuItemState state = list->validateMenuItem(menuItemTag(*item));
    if (state.title && *state.title != item->get_label()) item->set_label(*state.title);
    item->set_visible(state.valid);
    item->set_sensitive(state.valid);
  }
}
