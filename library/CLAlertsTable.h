// The "Alerts" string table and the plain alerts the lists queue from it.
#pragma once

#include <string>
#include <string_view>

// A text of the "Alerts" table in the user's language.
std::string CLAlertsText(std::string_view key);

// Queues an alert with no delegate and a single "OK" button. The title is a
// key of the table; the message is text already in the user's language.
void CLQueuePlainAlert(const char* titleKey, const std::string& message);
// The same with the message a key of the table too.
void CLQueuePlainAlertWithKeys(const char* titleKey, const char* messageKey);
