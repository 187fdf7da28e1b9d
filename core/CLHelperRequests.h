// Requests Varnholt Helper hands to the client: one property-list file per
// request, "<type>.<unique>.plist", in the client's Notifications folder
// (CLConfigurationManager::notificationsDirectory), then the distributed
// notification "VNT.Helper". The helper writes them; the client reads each
// one once, acts on it and removes it. Both sides take the names from here.
//
// "download" files hold product IDs as keys (values unused); "locationurl"
// files hold one entry whose value is a store path.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Tells the client that request files may be waiting.
inline constexpr const char* kVNTHelperNotification = "VNT.Helper";
// Request types; the client tells them apart by the start of the file name.
inline constexpr const char* kRequestTypeDownload = "download";
inline constexpr const char* kRequestTypeLocationURL = "locationurl";
// Every request file's extension.
inline constexpr const char* kRequestFileExtension = "plist";

// "<type>.<unique>.plist".
std::string CLHelperRequestFileName(std::string_view type, std::string_view unique);
// The type a file name asks for: it begins with "download." or
// "locationurl." (case counts) and its extension is "plist". Nothing for
// any other name.
std::optional<std::string> CLHelperRequestTypeOfFileName(std::string_view name);
// The page a "locationurl" value names: the store's http base address, then
// the value, with a "/" between them unless the value begins with one.
std::string CLHelperRequestPageURL(const std::string& httpBase, const std::string& value);

// What a pass does with the requests it reads.
struct CLHelperRequestActions {
  // Queue a download of this product (called once per product in a pass).
  std::function<void(const std::string& productID)> download;
  // Show the Downloads view (once per "download" file, when the pass is asked to).
  std::function<void()> showDownloads;
  // Show this store page (once per address in a pass).
  std::function<void(const std::string& url)> showPage;
};

// One pass over `folder`: every entry in name order is logged ("Processing
// <name>"), acted on when it is a request, and removed whatever it is (a
// link is removed itself, never what it names; nothing outside the folder is
// touched). A removal that fails leaves the entry for the next pass. Product
// IDs that are no identifiers (CLIsProductIdentifier) are passed over with a
// log line. Answers whether the Downloads view was shown, which takes
// `showDownloads` and a "download" file.
bool CLProcessHelperRequests(const std::string& folder, bool showDownloads, const std::string& httpBase,
                             const CLHelperRequestActions& actions);
