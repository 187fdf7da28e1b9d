// The keep-or-Trash sheet as a window of the main window, from the layout
// RemoveLocalGame.ui: the game's icon and title, and the buttons Keep, Move to
// Trash and Cancel, each ending the sheet with its return code. Closing the
// sheet (Escape, the window's close button) is Cancel.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "library/CLRemoveLocalGamePanel.h"

class CLRemoveLocalGameSheet : public CLRemoveLocalGamePanelPresenter {
 public:
  explicit CLRemoveLocalGameSheet(Gtk::Window& mainWindow);
  ~CLRemoveLocalGameSheet() override;
  CLRemoveLocalGameSheet(const CLRemoveLocalGameSheet&) = delete;
  CLRemoveLocalGameSheet& operator=(const CLRemoveLocalGameSheet&) = delete;

  // One sheet at a time, on a window without a sheet: otherwise (and without
  // the main window or its layout) the request is answered kCancel.
  void beginSheet(const std::string& title, const std::string& iconPath, Completion completion) override;

  // The sheet on screen; nullptr when none.
  Gtk::Window* currentSheet() const;

  // The buttons' actions.
  void onActionRemoveLocalKeep() { endSheet(kKeep); }
  void onActionRemoveLocalMoveToTrash() { endSheet(kMoveToTrash); }
  void onActionRemoveLocalCancel() { endSheet(kCancel); }

 private:
  struct Sheet;
  void endSheet(int returnCode);
  void refuse(const char* reason, Completion completion);

  GtkWindow* window_;  // weak: cleared when the window goes away
  std::unique_ptr<Sheet> sheet_;
};
