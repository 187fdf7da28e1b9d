// The client's preferences: the defaults registered at every launch, the keys
// the client writes itself, and the debug flags.
//
// Debug flags are booleans whose names begin "Debug". None is registered, so
// each is NO unless set, and each is read with the standard defaults' boolean
// look-up: set either in the client's own domain or in its debug-flags suite
// ("<bundle identifier>.runtimedebugflags", added at launch), a flag takes
// effect. The download engine's flags are in downloader/CLDownloadCell2.h.
#pragma once

#include "library/CLLibraryDefaults.h"
#include "platform/Value.h"

// Registered at every launch (see CLRegisteredDefaults for the values).
inline constexpr const char* DefaultCategory = "DefaultCategory";
inline constexpr const char* SidebarAnimations = "SidebarAnimations";
inline constexpr const char* BandwidthAllocation = "BandwidthAllocation";
inline constexpr const char* DynamicActionButtons = "DynamicActionButtons";
// SaveDownloadedDMGs: library/CLLibraryDefaults.h.
inline constexpr const char* VNTHelper = "VNTHelper";
inline constexpr const char* AutoSendFeedbackReport = "AutoSendFeedbackReport";
inline constexpr const char* BetaParticipation = "BetaParticipation";
inline constexpr const char* ShowCloudGames = "ShowCloudGames";
inline constexpr const char* ShowHiddenGames = "ShowHiddenGames";

// Written by the client; the string ones hold "1" and are read through their
// boolean value. AppFirstLaunch is in core/CLConfigurationManager.h.
inline constexpr const char* Version = "Version";
inline constexpr const char* AcceptedEULA = "AcceptedEULA";
inline constexpr const char* TMBMigration = "TMBMigration";
inline constexpr const char* MyGamesUniqueID = "MyGamesUniqueID";

// Debug flags of the shell.
inline constexpr const char* DebugSkipEULA = "DebugSkipEULA";
inline constexpr const char* DebugSkipCrashReporting = "DebugSkipCrashReporting";
inline constexpr const char* DebugSkipAppLaunch = "DebugSkipAppLaunch";
inline constexpr const char* DebugSkipUpdateCheck = "DebugSkipUpdateCheck";
inline constexpr const char* DebugForceOfflineMode = "DebugForceOfflineMode";
inline constexpr const char* DebugSkipSearchForOldBuilds = "DebugSkipSearchForOldBuilds";
inline constexpr const char* DebugSkipTMBMigration = "DebugSkipTMBMigration";
inline constexpr const char* DebugAllowWebInspector = "DebugAllowWebInspector";
// The move-to-Applications offer's own flag.
inline constexpr const char* DebugSkipMoveOffer = "DebugSkipMoveOffer";

// The registration domain of every launch, in its order.
platform::Dictionary CLRegisteredDefaults();
