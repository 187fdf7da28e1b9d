// The rules behind the main window controller's quit warnings and menu items,
// apart from the controller so they can be checked on their own.
#pragma once

#include <optional>
#include <string>

#include "platform/AlertPresenter.h"

// Which warning a quit request gets: installing games (or a download being
// checked) come first, then downloads still running; with neither the client
// quits without asking.
enum class CLQuitWarning { None, Installing, Downloading };
CLQuitWarning CLQuitWarningFor(bool gameInstalling, bool downloadVerifying, bool downloadInProgress);
// The sheet of a warning: "Cancel" as the default button, "Quit" as the
// alternate (answer 0).
platform::AlertContent CLQuitWarningAlert(CLQuitWarning warning);

// What decides the state of the main window controller's menu items.
struct CLMenuState {
  bool launchChainComplete = false;
  bool sheetAttached = false;
  bool online = false;
  bool loggedIn = false;
  bool fullScreen = false;
  bool mainWindowVisible = false;
};

// An item's state: enabled, its check mark (items without one: none) and the
// title it shows now (none: unchanged).
struct CLMenuItemState {
  bool enabled = false;
  std::optional<bool> checked;
  std::optional<std::string> title;
  bool operator==(const CLMenuItemState&) const = default;
};

// The item titled `title` (as shown, localised) in the given state.
CLMenuItemState CLValidateMenuItem(const std::string& title, const CLMenuState& state);
