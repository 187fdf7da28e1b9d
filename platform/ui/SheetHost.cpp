#include "platform/ui/SheetHost.h"

#include <vector>

#include "platform/Assert.h"

namespace platform::ui {

namespace {
constexpr const char* kHostKey = "vh-sheet-host";
}  // namespace

SheetHost& SheetHost::forWindow(Gtk::Window& window) {
  CL_ASSERT_MAIN_THREAD();
  GObject* object = G_OBJECT(window.gobj());
  if (auto* host = static_cast<SheetHost*>(g_object_get_data(object, kHostKey))) return *host;
  auto* host = new SheetHost(window.gobj());
  g_object_set_data_full(object, kHostKey, host, [](gpointer data) { delete static_cast<SheetHost*>(data); });
  return *host;
}

SheetHost::~SheetHost() {
  if (!sheet_) return;
  g_signal_handler_disconnect(sheet_, hideHandler_);
  g_object_weak_unref(G_OBJECT(sheet_), sheetFinalized, this);
}

void SheetHost::sheetFinalized(gpointer data, GObject*) {
  auto* host = static_cast<SheetHost*>(data);
  host->sheet_ = nullptr;
  host->hideHandler_ = 0;
  host->notifyEnded();
}

bool SheetHost::beginSheet(Gtk::Window& sheet) {
  CL_ASSERT_MAIN_THREAD();
  if (sheet_) return false;
  sheet_ = sheet.gobj();
  gtk_window_set_transient_for(sheet_, window_);
  gtk_window_set_modal(sheet_, TRUE);
  gtk_window_set_destroy_with_parent(sheet_, TRUE);
  // A sheet that goes away without endSheet (hidden, or destroyed with its
  // owner) must not leave the window marked as busy.
  g_object_weak_ref(G_OBJECT(sheet_), sheetFinalized, this);
  hideHandler_ = g_signal_connect_swapped(sheet_, "hide", G_CALLBACK(+[](SheetHost* host) { host->detach(); }), this);
  if (placement_) {
    if (std::optional<Gdk::Point> at = placement_(sheet)) {
      gtk_window_set_position(sheet_, GTK_WIN_POS_NONE);
      gtk_window_move(sheet_, at->get_x(), at->get_y());
    }
  }
  sheet.show();
  return true;
}

void SheetHost::endSheet(Gtk::Window& sheet) {
  CL_ASSERT_MAIN_THREAD();
  if (sheet_ != sheet.gobj()) return;
  detach();
  sheet.hide();
}

void SheetHost::detach() {
  if (!sheet_) return;
  GtkWindow* sheet = sheet_;
  g_signal_handler_disconnect(sheet, hideHandler_);
  g_object_weak_unref(G_OBJECT(sheet), sheetFinalized, this);
  sheet_ = nullptr;
  hideHandler_ = 0;
  notifyEnded();
}

void SheetHost::notifyEnded() {
  // Copied first: an observer may add or remove observers.
  std::vector<std::function<void()>> observers;
  for (auto& [token, observer] : observers_) observers.push_back(observer);
  for (auto& observer : observers) observer();
}

SheetHost::Token SheetHost::addSheetEndedObserver(std::function<void()> observer) {
  Token token = nextToken_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void SheetHost::removeSheetEndedObserver(Token token) { observers_.erase(token); }

}  // namespace platform::ui
