// Alerts as GTK message dialogs: sheets attached to a window through its sheet
// host, or, while there is no main window, application-modal panels.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "platform/AlertPresenter.h"

namespace platform::ui {

class SheetHost;

class AlertSheetPresenter : public platform::AlertPresenter {
 public:
  // Sheets on `window`.
  explicit AlertSheetPresenter(Gtk::Window& window);
  // Application-modal panels, one at a time.
  AlertSheetPresenter();
  ~AlertSheetPresenter() override;
  AlertSheetPresenter(const AlertSheetPresenter&) = delete;
  AlertSheetPresenter& operator=(const AlertSheetPresenter&) = delete;

  bool hasSheet() const override;
  void present(const AlertContent& content, Ended ended, Gone gone) override;
  void setSheetEndedHandler(std::function<void()> handler) override;
  std::optional<AlertResult> runModal(const AlertContent& content) override;

  // The alert dialog this presenter shows now (the modal one while runModal waits).
  Gtk::MessageDialog* currentDialog() const { return current_; }

 private:
  SheetHost* host() const;
  void panelEnded();

  GtkWindow* window_ = nullptr;  // weak: cleared when the window goes away
  int observerToken_ = 0;
  std::function<void()> sheetEnded_;
  Gtk::MessageDialog* current_ = nullptr;
  bool panelUp_ = false;
  // Dialogs still on screen hold a weak reference, so an answer that comes after
  // the presenter went away touches nothing of it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::ui
