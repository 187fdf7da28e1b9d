// The files an analytics component of earlier clients left behind. The client
// uses no such component; the reset and going online only remove its files.
#pragma once

// In CLConfigurationManager::metricsDirectory(), beside the machine identity's
// oldest file ("User.identity"), which it must never be taken for.
inline constexpr const char* kCLAnalyticsIdentityFileName = "AnalyticsIdentity.plist";
// In CLConfigurationManager::webKitCacheDirectory().
inline constexpr const char* kCLAnalyticsQueueFileName = "AnalyticsQueue.plist";
