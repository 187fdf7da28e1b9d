#include "library/CLPurchaseAlerts.h"

#include "core/CLAlertManager.h"
#include "platform/Strings.h"

namespace {

constexpr const char* kProcessingPurchaseTitle = "Processing Purchase";
constexpr const char* kProcessingPurchaseMessage =
    "This game has been purchased but is still being processed. Once processing is complete, the game's status will "
    "change to show that it's ready to be installed.";
constexpr const char* kNotReleasedTitle = "Pre-Order Not Released";
constexpr const char* kNotReleasedMessage =
    "This game has been purchased but hasn't been released. Once it's released, the game's status will change to "
    "show that it's ready to be installed.";

// A plain alert from the "Alerts" table, with "OK".
void queueAlert(const char* title, const char* message) {
  CLQueueAlertSheet(CLLocalizedString(title, "Alerts"), CLLocalizedString(message, "Alerts"),
                    CLLocalizedString("OK", "Alerts"));
}

}  // namespace

void CLQueueProcessingPurchaseAlert() { queueAlert(kProcessingPurchaseTitle, kProcessingPurchaseMessage); }
void CLQueuePreOrderNotReleasedAlert() { queueAlert(kNotReleasedTitle, kNotReleasedMessage); }
