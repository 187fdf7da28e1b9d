#include "library/CLPurchaseAlerts.h"

#include "library/CLAlertsTable.h"

namespace {

constexpr const char* kProcessingPurchaseTitle = "Processing Purchase";
constexpr const char* kProcessingPurchaseMessage =
    "This game has been purchased but is still being processed. Once processing is complete, the game's status will "
    "change to show that it's ready to be installed.";
constexpr const char* kNotReleasedTitle = "Pre-Order Not Released";
constexpr const char* kNotReleasedMessage =
    "This game has been purchased but hasn't been released. Once it's released, the game's status will change to "
    "show that it's ready to be installed.";

}  // namespace

void CLQueueProcessingPurchaseAlert() { CLQueuePlainAlertWithKeys(kProcessingPurchaseTitle, kProcessingPurchaseMessage); }
void CLQueuePreOrderNotReleasedAlert() { CLQueuePlainAlertWithKeys(kNotReleasedTitle, kNotReleasedMessage); }
