// The locate panel as a GTK folder chooser attached to the main window.
//
// An application is a bundle folder, so the chooser picks folders: the user
// moves through them as usual, and its button takes the highlighted folder
// only when the list accepts it (the options' acceptsPath). The choice is
// checked again when the button is pressed, so nothing else is ever answered.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "library/CLLocatePanel.h"

class CLLocatePanelSheet : public CLLocatePanelPresenter {
 public:
  explicit CLLocatePanelSheet(Gtk::Window& mainWindow);
  ~CLLocatePanelSheet() override;
  CLLocatePanelSheet(const CLLocatePanelSheet&) = delete;
  CLLocatePanelSheet& operator=(const CLLocatePanelSheet&) = delete;

  // One panel at a time: a request while one is up or waiting is answered
  // kCancel at once. Without the main window the request is cancelled too.
  void beginSheet(const CLLocatePanelOptions& options, Completion completion) override;

  // The panel on screen or waiting for the window's sheet to end; nullptr when none.
  Gtk::FileChooserDialog* currentPanel() const;

 private:
  struct Panel;
  void show();
  void respond(int response);
  void finish(int response, const std::string& path);
  void updateButton();

  GtkWindow* window_;  // weak: cleared when the window goes away
  std::unique_ptr<Panel> panel_;
  // Work posted for later holds a weak reference, so it touches nothing of a
  // presenter that went away.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
