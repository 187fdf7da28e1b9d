// The rules of the main window's launch chain, of going online or offline and
// of the older sibling product's migration that do not need the window: what
// the probe's answer says, the panels' contents, the home page decision and
// the files going online removes. The chain itself is CLUIController's
// (CLUIControllerLaunch.cpp, CLUIControllerOnline.cpp,
// CLUIControllerMigration.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/AlertPresenter.h"
#include "platform/URLError.h"
#include "platform/Value.h"

// ---- The probe's answer ----

// The "X-VNTCLIENT-RESULT" header as a number: its leading integer (0 when it
// is missing or not a number), held to 32 bits.
int CLAppLaunchResult(const platform::Dictionary& headers);

// The page that offers the current client, for a client that must be updated.
std::string CLUpdateRequiredPage();
// The panel for the result "2": "VarnholtWeb" opens that page, "Quit" does not;
// the client quits after either.
platform::AlertContent CLUpdateRequiredAlert();

// ---- Online and offline ----

// The panel that says the store cannot be reached, with the error's
// description in brackets when there is one (as text, never as a format).
platform::AlertContent CLOfflineAlert(const std::optional<platform::Error>& error);

// Going online loads the store's home page only when the sidebar did not
// select My Games, the helper's requests did not show the Downloads view and no
// page has been asked of the main web view yet.
bool CLShouldLoadStoreHomePage(bool sidebarSelectedMyGames, bool requestsShowedDownloads,
                               const std::optional<std::string>& requestedURL);

// The leftovers of the analytics component earlier clients used: its queue
// file in the web cache folder and its identity file beside the machine
// identity. Errors are ignored.
void CLRemoveMetricsFiles();

// The folder an earlier client left directly in the user's data folder
// ($XDG_DATA_HOME/Varnholt).
std::string CLLeftoverDataFolderPath();
// At most this many bytes, and the leftover folder goes.
inline constexpr uint64_t kCLLeftoverFolderMaxBytes = 9999;
// Removes the folder at `path` when it holds kCLLeftoverFolderMaxBytes or
// less (links not followed, nothing outside it touched); a missing folder, and
// anything there that is not a folder, is left as it is. Errors are ignored.
void CLRemoveSmallLeftoverFolder(const std::string& path);

// ---- The older sibling product ----

// The bundle identifier the older product's application has (a setting of the build).
std::string CLOlderProductBundleIdentifier();
// Its lists: "Profile.plist" in the games folder, "Demos.plist" in the demos
// folder of its own data folder; empty when that folder cannot be named.
std::string CLOlderProductGamesListPath();
std::string CLOlderProductDemosListPath();

// The panels of the offer, and the warning while the older product runs.
platform::AlertContent CLMigrationOfferAlert();
platform::AlertContent CLOlderProductRunningAlert();
