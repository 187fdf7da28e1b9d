#include "shell/CLUserAgent.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include "core/CLGlobals.h"
#include "platform/Assert.h"
#include "platform/Format.h"

namespace {

std::string gSecondaryApplicationName;

}  // namespace

std::string CLBase64Encode(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text(encoded);
  g_free(encoded);
  return text;
}

CLUserAgentTexts CLBuildUserAgents(WebKitSettings* settings, const std::string& hardwareSpecsText) {
  CL_ASSERT_MAIN_THREAD();
  CL_ASSERT(settings != nullptr);
  const std::string version = VH_VERSION;
  CLUserAgentTexts texts;
  // The engine writes the application name as "<name>/<version>", so the
  // description rides in the version part: "VarnholtApp/2.4.50 (<Base64>)".
  webkit_settings_set_user_agent_with_application_details(
      settings, VarnholtApp, platform::format("%@ (%@)", version, CLBase64Encode(hardwareSpecsText)).c_str());
  texts.full = webkit_settings_get_user_agent(settings);
  CLApplyMainWebViewUserAgent(settings);
  texts.mainApplicationName = platform::format("%@/%@", VarnholtApp, version);
  texts.secondaryApplicationName = platform::format("%@ subwebview", texts.mainApplicationName);
  gSecondaryApplicationName = texts.secondaryApplicationName;
  CLSetUserAgentString(texts.full);
  return texts;
}

void CLApplyMainWebViewUserAgent(WebKitSettings* settings) {
  CL_ASSERT_MAIN_THREAD();
  if (settings) webkit_settings_set_user_agent_with_application_details(settings, VarnholtApp, VH_VERSION);
}

const std::string& CLSecondaryWebViewApplicationName() { return gSecondaryApplicationName; }

void CLApplySecondaryWebViewUserAgent(WebKitSettings* settings) {
  CL_ASSERT_MAIN_THREAD();
  if (!settings || gSecondaryApplicationName.empty()) return;
  webkit_settings_set_user_agent_with_application_details(settings, VarnholtApp,
                                                          platform::format("%@ subwebview", VH_VERSION).c_str());
}
