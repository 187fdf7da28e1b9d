// The check of an application the user adds to My Games by hand, shared by the
// hand-added games list and the second-generation game manager: which refusal
// applies, and the alert that explains it. Whether the alert is shown, and
// which records count as listed already, each caller decides for itself.
#pragma once

#include <functional>
#include <string>

#include "library/CLInstallUtilities.h"

// The refusals, in the order they are checked; None: the game may be added.
enum class CLLocalGameRefusal {
  None,
  MissingPath,         // no path was given
  InvalidApplication,  // not an application, or one of the store's own
  PreviouslyAdded,     // a listed record has that application path
};

// The first refusal that applies to `appPath`: an empty path; a path that is
// not an application, or whose last component `isStoreApp` names; a path
// `isListed` answers YES for (asked last, and only for an application).
CLLocalGameRefusal CLCheckLocalGame(const std::string& appPath, const CLInstallUtilities::StoreAppTest& isStoreApp,
                                    const std::function<bool(const std::string& appPath)>& isListed);

// The name an alert about the game gives it: its title, or "The game" when the
// title is empty.
std::string CLLocalGameNameForAlerts(const std::string& title);

// The refusal's alert, from the table "Alerts": its title, and its message
// with the game's name in it. Nothing for None.
struct CLLocalGameRefusalAlert {
  std::string title;
  std::string message;
};
CLLocalGameRefusalAlert CLLocalGameRefusalAlertFor(CLLocalGameRefusal refusal, const std::string& gameTitle);
// Queues that alert as a plain one with the button "OK".
void CLQueueLocalGameRefusal(CLLocalGameRefusal refusal, const std::string& gameTitle);
