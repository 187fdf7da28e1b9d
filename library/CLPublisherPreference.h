// The setting one publisher's games read when they start: written into the
// game's own preferences domain before the client launches it, it turns off
// that publisher's in-game store advertisement. The purchases list and the
// second-generation game manager both write it.
#pragma once

#include "core/CLGame.h"

// The publisher whose games read the setting.
inline constexpr const char* kCLAdvertisingPublisherID = "3";
// The key set to the integer 1 in the game's domain.
inline constexpr const char* kCLPublisherAdvertisementKey = "0";

// For a record of that publisher with a searchBundleID: sets the key in the
// domain named by the searchBundleID and writes the domain. The name comes
// from the store and becomes a file name, so only a reverse-DNS name (letters,
// digits, "." and "-") that is a valid domain name is used; any other is
// logged and nothing is written. Answers whether the setting was written.
bool CLDisablePublisherAdvertisementForGame(const CLGame& game);
