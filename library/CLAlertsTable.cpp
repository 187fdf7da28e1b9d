#include "library/CLAlertsTable.h"

#include "core/CLAlertManager.h"
#include "platform/Strings.h"

std::string CLAlertsText(std::string_view key) { return CLLocalizedString(key, "Alerts"); }

void CLQueuePlainAlert(const char* titleKey, const std::string& message) {
  CLQueueAlertSheet(CLAlertsText(titleKey), message, CLAlertsText("OK"));
}

void CLQueuePlainAlertWithKeys(const char* titleKey, const char* messageKey) {
  CLQueuePlainAlert(titleKey, CLAlertsText(messageKey));
}
