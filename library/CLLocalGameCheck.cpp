#include "library/CLLocalGameCheck.h"

#include <string_view>

#include "core/CLAlertManager.h"
#include "library/CLAlertsTable.h"
#include "platform/Format.h"
#include "platform/Strings.h"

namespace {

constexpr const char* kMissingPathTitle = "Missing Application Path";
constexpr const char* kMissingPathMessage =
    "%@ was not added to My Games because you did not specify its location. Try using the Browse button to locate "
    "the game on your Mac.";
constexpr const char* kInvalidApplicationTitle = "Invalid Application";
constexpr const char* kInvalidApplicationMessage =
    "%@ was not added to My Games. Please make sure it's a valid game and try again.";
constexpr const char* kPreviouslyAddedTitle = "Application Previously Added";
constexpr const char* kPreviouslyAddedMessage =
    "%@ was not added because it was found somewhere else in the My Games list.";

// The path's last component; a typed path may end in "/".
std::string_view lastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}


}  // namespace

CLLocalGameRefusal CLCheckLocalGame(const std::string& appPath, const CLInstallUtilities::StoreAppTest& isStoreApp,
                                    const std::function<bool(const std::string& appPath)>& isListed) {
  if (appPath.empty()) return CLLocalGameRefusal::MissingPath;
  if (!CLInstallUtilities::isApplicationAtPath(appPath) || (isStoreApp && isStoreApp(lastComponent(appPath))))
    return CLLocalGameRefusal::InvalidApplication;
  if (isListed && isListed(appPath)) return CLLocalGameRefusal::PreviouslyAdded;
  return CLLocalGameRefusal::None;
}

std::string CLLocalGameNameForAlerts(const std::string& title) {
  return title.empty() ? CLLocalizedString("The game") : title;
}

CLLocalGameRefusalAlert CLLocalGameRefusalAlertFor(CLLocalGameRefusal refusal, const std::string& gameTitle) {
  const char* title = nullptr;
  const char* message = nullptr;
  switch (refusal) {
    case CLLocalGameRefusal::None:
      return {};
    case CLLocalGameRefusal::MissingPath:
      title = kMissingPathTitle;
      message = kMissingPathMessage;
      break;
    case CLLocalGameRefusal::InvalidApplication:
      title = kInvalidApplicationTitle;
      message = kInvalidApplicationMessage;
      break;
    case CLLocalGameRefusal::PreviouslyAdded:
      title = kPreviouslyAddedTitle;
      message = kPreviouslyAddedMessage;
      break;
  }
  // The user's title is only ever an argument of the format.
  return {CLAlertsText(title), platform::format(CLAlertsText(message), CLLocalGameNameForAlerts(gameTitle))};
}

void CLQueueLocalGameRefusal(CLLocalGameRefusal refusal, const std::string& gameTitle) {
  if (refusal == CLLocalGameRefusal::None) return;
  const CLLocalGameRefusalAlert alert = CLLocalGameRefusalAlertFor(refusal, gameTitle);
  CLQueueAlertSheet(alert.title, alert.message, CLAlertsText("OK"));
}
