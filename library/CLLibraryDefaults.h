// The user-defaults keys that the game library reads and the shell registers
// at launch (shell/CLPreferences.h lists them with the shell's own keys).
#pragma once

// Keeps a downloaded image after its install (the shell registers YES).
inline constexpr const char* SaveDownloadedDMGs = "SaveDownloadedDMGs";
