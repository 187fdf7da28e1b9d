// Notifications of the game library, all posted on the default centre and on
// the main thread. The download job's own notifications and the keys of their
// userInfo (CLProductDict, CLIsDemo, CLError) are in downloader/CLDownloadCell2.h.
#pragma once

// An install worker started; object the list, no userInfo.
inline constexpr const char* CLInstallBegin = "CLInstallBegin";
// An install finished; object the list, userInfo the install request
// ({CLProductDict: the record, CLIsDemo: whether it went into the demos folder}).
inline constexpr const char* CLInstallFinish = "CLInstallFinish";
// An install failed; object the list, userInfo {CLProductDict: the record}.
inline constexpr const char* CLInstallFail = "CLInstallFail";

// A list gained or lost records; object the posting list, no userInfo. The main
// window rebuilds My Games on them.
inline constexpr const char* CLGameOrDemoAdded = "CLGameOrDemoAdded";
inline constexpr const char* CLGameRemoved = "CLGameRemoved";
inline constexpr const char* CLLocalGameAdded = "CLLocalGameAdded";
inline constexpr const char* CLLocalGameRemoved = "CLLocalGameRemoved";
inline constexpr const char* CLPreOrdersUpdated = "CLPreOrdersUpdated";

// A version reply gave some record a newer version; no object, no userInfo.
inline constexpr const char* CLUpdatesAvailable = "CLUpdatesAvailable";

// A record's download path changed. The lists save themselves on it; nothing in
// this program posts it.
inline constexpr const char* CLDownloadPathChanged = "CLDownloadPathChanged";
