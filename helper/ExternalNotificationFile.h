// Requests the helper hands to the client: one property-list file per request
// in the client's Notifications folder, then a wake-up.
#pragma once

#include <optional>
#include <string>

#include "platform/Value.h"

// Request types; the client tells them apart by the start of the file name.
inline constexpr const char* kRequestTypeDownload = "download";
inline constexpr const char* kRequestTypeLocationURL = "locationurl";
// Tells the client that request files may be waiting.
inline constexpr const char* kVNTHelperNotification = "VNT.Helper";

// Writes <type>.<unique>.plist (an XML property list of `dict`) atomically into
// the Notifications folder. Answers the file's path, or nothing when it could
// not be written (logged; the caller still wakes the client).
std::optional<std::string> SetupDataForClient(const platform::Dictionary& dict, const std::string& type);

// Starts the client at `appPath` (or brings the running one forward) when a
// path is known, then posts "VNT.Helper" in every case.
void launchClient(const std::optional<std::string>& appPath);
