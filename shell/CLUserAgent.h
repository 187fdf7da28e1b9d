// The client's three User-Agents: the full one every programmatic store request
// carries (gUserAgentStr, with the hardware description in Base64), the main web
// view's, and the secondary web views' (pop-ups, chat, manual), which pages see.
#pragma once

#include <string>

typedef struct _WebKitSettings WebKitSettings;

// The application name in every User-Agent.
inline constexpr const char* VarnholtApp = "VarnholtApp";

struct CLUserAgentTexts {
  std::string full;                      // gUserAgentStr
  std::string mainApplicationName;       // "VarnholtApp/2.4.50"
  std::string secondaryApplicationName;  // "VarnholtApp/2.4.50 subwebview"
};

// Builds the three on the main web view's settings, before any store request:
// the full text is the engine's User-Agent while the application name carries
// the Base64 of `hardwareSpecsText`; the settings are left with the plain
// application name, so pages never see the description. Sets gUserAgentStr
// (and the store session's User-Agent) through CLSetUserAgentString and keeps
// the secondary name for CLApplySecondaryWebViewUserAgent. Main thread only.
CLUserAgentTexts CLBuildUserAgents(WebKitSettings* mainWebViewSettings, const std::string& hardwareSpecsText);

// Gives the main web view's settings back the plain application name, which
// pages see (after a web-page protocol request went out with the full text).
void CLApplyMainWebViewUserAgent(WebKitSettings* mainWebViewSettings);

// The secondary web views' application name, once the User-Agents are built
// (empty before).
const std::string& CLSecondaryWebViewApplicationName();
// Gives a secondary web view's own settings the secondary application name.
void CLApplySecondaryWebViewUserAgent(WebKitSettings* settings);

// Standard Base64 (padded, no line breaks) of the bytes of `bytes`.
std::string CLBase64Encode(const std::string& bytes);
