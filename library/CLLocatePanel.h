// The panel in which the user points the purchases list at a game that its own
// installer put somewhere on the disk. The list says what the panel shows and
// which choice it may take; the panel itself is a window of the main window
// (CLLocatePanelSheet.h), and tests put their own in its place.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct CLLocatePanelOptions {
  std::string title;
  std::string message;
  // The text of the button that takes the choice.
  std::string prompt;
  // The folder the panel opens at, and an item in it shown chosen.
  std::string folder;
  std::optional<std::string> selectedPath;
  // Whether a path may be taken. The panel lets the user move through folders
  // freely and offers its button only for a path this accepts.
  std::function<bool(const std::string& path)> acceptsPath;
};

// Where a panel looks for a game it knows nothing of: the local Applications
// folder, or the home folder when there is none.
std::string CLLocatePanelApplicationsFolder();

class CLLocatePanelPresenter {
 public:
  // The panel's answers: the choice taken, or the panel cancelled.
  static constexpr int kOK = 1;
  static constexpr int kCancel = 0;
  using Completion = std::function<void(int response, const std::string& path)>;

  virtual ~CLLocatePanelPresenter() = default;
  // Shows the panel as a sheet of the main window (once the sheet on it now,
  // if any, has ended). The completion runs once, on the main thread, after the
  // panel has closed: kOK with the accepted path, or kCancel with "".
  virtual void beginSheet(const CLLocatePanelOptions& options, Completion completion) = 0;
};
