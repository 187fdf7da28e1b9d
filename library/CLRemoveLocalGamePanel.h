// The keep-or-Trash sheet: before a game that the store did not install (one
// added by hand, or one its own installer put on the disk) leaves a list, the
// user says whether its application stays on the disk or goes to the Trash.
// The list says what the sheet shows; the sheet itself is a window of the main
// window (CLRemoveLocalGameSheet.h), and tests put their own in its place.
#pragma once

#include <functional>
#include <string>

class CLRemoveLocalGamePanelPresenter {
 public:
  // The sheet's return codes, one per button.
  static constexpr int kKeep = 1;
  static constexpr int kMoveToTrash = 0;
  static constexpr int kCancel = -1;
  using Completion = std::function<void(int returnCode)>;

  virtual ~CLRemoveLocalGamePanelPresenter() = default;
  // Shows the sheet on the main window with the game's title and the image
  // file of its icon (none: "" leaves the icon out). The completion runs once,
  // on the main thread, after the sheet has closed; a sheet that cannot be
  // shown answers kCancel.
  virtual void beginSheet(const std::string& title, const std::string& iconPath, Completion completion) = 0;
};
