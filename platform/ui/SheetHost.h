// The sheets of one window: a dialog attached to the window and modal to it, one
// at a time. Whoever shows a sheet on a window begins and ends it here, so the
// alert queue and every controller with a sheet of its own agree on whether the
// window is free, and anyone waiting hears when a sheet ended.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <optional>

namespace platform::ui {

class SheetHost {
 public:
  // The window's host, made on first use; it lives as long as the window.
  static SheetHost& forWindow(Gtk::Window& window);
  SheetHost(const SheetHost&) = delete;
  SheetHost& operator=(const SheetHost&) = delete;

  GtkWindow* window() const { return window_; }
  bool hasSheet() const { return sheet_ != nullptr; }
  GtkWindow* sheet() const { return sheet_; }

  // Attaches `sheet` to the window (transient for it, modal, destroyed with it)
  // and shows it. Answers false, and leaves `sheet` alone, while another sheet
  // is attached.
  bool beginSheet(Gtk::Window& sheet);
  // Takes the sheet off the window and hides it. A sheet that is hidden or
  // destroyed by other means ends by itself.
  void endSheet(Gtk::Window& sheet);

  // Where the window's sheets appear: given a sheet about to be shown, the
  // root-window position of its top-left corner; nothing leaves it to the
  // window system. A window with a tall title bar lets its sheets drop from
  // below the bar.
  using Placement = std::function<std::optional<Gdk::Point>(Gtk::Window& sheet)>;
  void setPlacement(Placement placement) { placement_ = std::move(placement); }

  // Observers run (on the main thread) each time a sheet ended.
  using Token = int;
  Token addSheetEndedObserver(std::function<void()> observer);
  void removeSheetEndedObserver(Token token);

 private:
  explicit SheetHost(GtkWindow* window) : window_(window) {}
  ~SheetHost();
  static void sheetFinalized(gpointer data, GObject* sheet);
  void detach();
  void notifyEnded();

  GtkWindow* window_;
  GtkWindow* sheet_ = nullptr;
  gulong hideHandler_ = 0;
  Token nextToken_ = 1;
  std::map<Token, std::function<void()>> observers_;
  Placement placement_;
};

}  // namespace platform::ui
