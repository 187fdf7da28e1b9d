#include "library/CLLocatePanelSheet.h"

#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Strings.h"
#include "platform/ui/SheetHost.h"

struct CLLocatePanelSheet::Panel {
  CLLocatePanelOptions options;
  Completion completion;
  Gtk::FileChooserDialog dialog;
  int waitToken = 0;  // the window's sheet-ended observer while the panel waits for it

  Panel(const CLLocatePanelOptions& o, Completion c)
      : options(o), completion(std::move(c)), dialog(o.title, Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER) {}
};

namespace {

void addButton(Gtk::Dialog& dialog, const std::string& title, int response) {
  Gtk::Button* button = dialog.add_button(title, response);
  // Titles are shown as they are: an underscore is not a mnemonic.
  button->set_use_underline(false);
  button->set_label(title);
}

}  // namespace

CLLocatePanelSheet::CLLocatePanelSheet(Gtk::Window& mainWindow) : window_(mainWindow.gobj()) {
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

CLLocatePanelSheet::~CLLocatePanelSheet() {
  if (panel_ && panel_->waitToken && window_)
    platform::ui::SheetHost::forWindow(*Glib::wrap(window_)).removeSheetEndedObserver(panel_->waitToken);
  if (window_) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

Gtk::FileChooserDialog* CLLocatePanelSheet::currentPanel() const { return panel_ ? &panel_->dialog : nullptr; }

void CLLocatePanelSheet::beginSheet(const CLLocatePanelOptions& options, Completion completion) {
  CL_ASSERT_MAIN_THREAD();
  if (panel_ || !window_) {
    CLLog("The locate panel cannot be shown: %s", panel_ ? "one is up already" : "there is no main window");
    platform::postToMain([completion] { completion(kCancel, ""); });
    return;
  }
  panel_ = std::make_unique<Panel>(options, std::move(completion));
  Gtk::FileChooserDialog& dialog = panel_->dialog;
  dialog.set_select_multiple(false);
  dialog.set_local_only(true);
  addButton(dialog, CLLocalizedString("Cancel"), Gtk::RESPONSE_CANCEL);
  addButton(dialog, options.prompt, Gtk::RESPONSE_OK);
  dialog.set_default_response(Gtk::RESPONSE_OK);
  if (!options.message.empty()) {
    auto* label = Gtk::manage(new Gtk::Label(options.message));
    label->set_line_wrap(true);
    label->set_xalign(0);
    label->set_margin_top(6);
    label->set_margin_bottom(6);
    Gtk::Box* area = dialog.get_content_area();
    area->pack_start(*label, Gtk::PACK_SHRINK);
    area->reorder_child(*label, 0);
    label->show();
  }
  if (!options.folder.empty()) dialog.set_current_folder(options.folder);
  if (options.selectedPath) dialog.select_filename(*options.selectedPath);
  dialog.signal_selection_changed().connect([this] { updateButton(); });
  dialog.signal_current_folder_changed().connect([this] { updateButton(); });
  dialog.signal_response().connect([this](int response) { respond(response); });
  updateButton();
  show();
}

void CLLocatePanelSheet::show() {
  auto& host = platform::ui::SheetHost::forWindow(*Glib::wrap(window_));
  if (host.beginSheet(panel_->dialog)) return;
  // An alert or another sheet is still on the window: the panel follows it,
  // on a later pass than the host's own notice.
  std::weak_ptr<bool> alive = alive_;
  panel_->waitToken = host.addSheetEndedObserver([this, alive] {
    if (alive.expired() || !panel_ || !window_) return;
    platform::ui::SheetHost::forWindow(*Glib::wrap(window_)).removeSheetEndedObserver(panel_->waitToken);
    panel_->waitToken = 0;
    platform::postToMain([this, alive] {
      if (!alive.expired() && panel_ && window_ && !panel_->waitToken && !panel_->dialog.get_visible()) show();
    });
  });
}

void CLLocatePanelSheet::updateButton() {
  if (!panel_) return;
  const std::string path = panel_->dialog.get_filename();
  const bool acceptable = !path.empty() && panel_->options.acceptsPath && panel_->options.acceptsPath(path);
  panel_->dialog.set_response_sensitive(Gtk::RESPONSE_OK, acceptable);
}

void CLLocatePanelSheet::respond(int response) {
  if (!panel_) return;
  if (response != Gtk::RESPONSE_OK) {
    finish(kCancel, "");
    return;
  }
  const std::string path = panel_->dialog.get_filename();
  // The button may have been pressed before the chooser told of a new
  // highlight; what is not accepted keeps the panel up.
  if (path.empty() || !panel_->options.acceptsPath || !panel_->options.acceptsPath(path)) {
    updateButton();
    return;
  }
  finish(kOK, path);
}

void CLLocatePanelSheet::finish(int response, const std::string& path) {
  std::unique_ptr<Panel> panel = std::move(panel_);
  if (window_) platform::ui::SheetHost::forWindow(*Glib::wrap(window_)).endSheet(panel->dialog);
  panel->dialog.hide();
  // The panel is released, and its answer given, after its own handler has returned.
  Panel* released = panel.release();
  platform::postToMain([released, response, path] {
    std::unique_ptr<Panel> gone(released);
    if (gone->completion) gone->completion(response, path);
  });
}
