// Requests the helper hands to the client: one property-list file per request
// in the client's Notifications folder, then a wake-up (the names the two
// programs share are in core/CLHelperRequests.h).
#pragma once

#include <optional>
#include <string>

#include "core/CLHelperRequests.h"
#include "platform/Value.h"

// Writes <type>.<unique>.plist (an XML property list of `dict`) atomically into
// the Notifications folder. Answers the file's path, or nothing when it could
// not be written (logged; the caller still wakes the client).
std::optional<std::string> SetupDataForClient(const platform::Dictionary& dict, const std::string& type);

// Starts the client at `appPath` (or brings the running one forward) when a
// path is known, then posts "VNT.Helper" in every case.
void launchClient(const std::optional<std::string>& appPath);
