#include "shell/CLWebProtocolDispatch.h"

#include <glib.h>

#include <algorithm>

#include "core/CLProductIdentifier.h"
#include "core/WebPageProtocol.h"
#include "library/CLDownloadController.h"
#include "platform/Format.h"
#include "platform/URL.h"
#include "shell/ClientBridge.h"

namespace {

std::string lower(std::string_view s) {
  gchar* folded = g_ascii_strdown(s.data(), static_cast<gssize>(s.size()));
  std::string out(folded);
  g_free(folded);
  return out;
}

bool hasUpperCase(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return g_ascii_isupper(c); });
}

// What follows a URL's host and port: its path, query and fragment as written.
std::string_view afterAuthority(std::string_view url) {
  size_t start = url.find("://");
  if (start == std::string_view::npos) return {};
  size_t end = url.find_first_of("/?#", start + 3);
  return end == std::string_view::npos ? std::string_view() : url.substr(end);
}

constexpr std::string_view kTrailerMarker = "mediaviewer.php?trailer=";
constexpr size_t kTrailerProductIDLength = 4;

}  // namespace

// ---- The link whitelist ----

bool CLLinkWhiteListEntryAdmits(std::string_view entry, std::string_view url) {
  // The list holds lower-case prefixes of lower-cased URLs; an entry written
  // otherwise can never have matched one.
  if (entry.empty() || hasUpperCase(entry)) return false;
  const std::string text = lower(url);
  std::optional<platform::URL> parsed = platform::URL::parse(text);
  if (!parsed || !parsed->isHTTPOrHTTPS() || parsed->hasUserInfo()) return false;

  size_t slash = entry.find('/');
  std::string_view authority = entry.substr(0, slash);
  std::string_view pathPrefix = slash == std::string_view::npos ? std::string_view() : entry.substr(slash);
  std::string_view host = authority;
  std::optional<int> port;
  if (size_t colon = authority.rfind(':'); colon != std::string_view::npos && authority.find(':') == colon) {
    host = authority.substr(0, colon);
    std::string digits(authority.substr(colon + 1));
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return g_ascii_isdigit(c); }))
      return false;
    port = std::stoi(digits);
  }
  if (host.empty() || parsed->host() != host) return false;
  if (port && parsed->port() != *port) return false;
  return afterAuthority(text).starts_with(pathPrefix);
}

bool CLLinkWhiteListAdmits(const std::vector<std::string>& whitelist, std::string_view url) {
  return std::any_of(whitelist.begin(), whitelist.end(),
                     [&](const std::string& entry) { return CLLinkWhiteListEntryAdmits(entry, url); });
}

std::vector<std::string> CLLinkWhiteListFromReply(const platform::Array& records) {
  std::vector<std::string> whitelist;
  for (const platform::Value& record : records) {
    const platform::Dictionary* d = record.dictionary();
    const platform::Value* prefix = d ? d->find("prefix") : nullptr;
    if (prefix && prefix->string()) whitelist.push_back(*prefix->string());
  }
  return whitelist;
}

// ---- Navigations and responses ----

std::string CLWebKitVersionInUserAgent(std::string_view userAgent) {
  constexpr std::string_view marker = "WebKit/";
  for (size_t at = 0; at < userAgent.size();) {
    size_t end = userAgent.find(' ', at);
    std::string_view word = userAgent.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (size_t m = word.find(marker); m != std::string_view::npos) return std::string(word.substr(m + marker.size()));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return {};
}

CLNavigationDecision CLDecideNavigation(std::string_view url, std::string_view userAgent) {
  CLNavigationDecision decision;
  const std::string text = lower(url);
  if (text.empty() || text == "about:blank" || text.find("xapi.php") != std::string::npos) return decision;
  if (text.starts_with("mailto:")) {
    decision.openWithSystem = true;
    return decision;
  }
  if (size_t at = text.find(kTrailerMarker); at != std::string::npos) {
    std::string productID = text.substr(at + kTrailerMarker.size(), kTrailerProductIDLength);
    decision.logLine = platform::format("Playing video for PID: %@ (WebKit vers = %@)", productID,
                                        CLWebKitVersionInUserAgent(userAgent));
  }
  return decision;
}

CLContentDecision CLDecideContent(std::string_view mimeType, bool mainFrame, std::string_view url,
                                  const std::vector<std::string>& whitelist) {
  if (CLDownloadController::decidePolicyForMIMEType(std::string(mimeType))) return CLContentDecision::Download;
  if (mimeType == kXAPIContentType) return CLContentDecision::Dispatch;
  if (!mainFrame) return CLContentDecision::Show;
  const std::string text = lower(url);
  if (!text.starts_with("http://") && !text.starts_with("https://")) {
    // Of the other schemes only mail links leave the client; the engine's own
    // pages stay in the view, and no local file or other program is opened on
    // a page's word.
    if (text.starts_with("mailto:")) return CLContentDecision::OpenWithSystem;
    if (text.starts_with("about:") || text.starts_with("data:") || text.starts_with("blob:"))
      return CLContentDecision::Show;
    return CLContentDecision::Refuse;
  }
  return CLLinkWhiteListAdmits(whitelist, url) ? CLContentDecision::Show : CLContentDecision::OpenInBrowser;
}

// ---- The web-page protocol ----

const std::vector<CLDispatchRow>& CLDispatchRows() {
  static const std::vector<CLDispatchRow> rows = {
      {1, kXAPIActionUserLogin, kXAPIResultUserLoggedIn, ""},
      {2, kXAPIActionUserLogout, kXAPIResultUserNotLoggedIn, ""},
      {3, kXAPIActionUserUpdated, kXAPIResultUserLoggedIn, ""},
      {4, kXAPIActionLoginRequired, kXAPIResultUserLoggedIn, kXAPICallbackInstallPreOrderedGame},
      {5, kXAPIActionLoginRequired, kXAPIResultUserLoggedIn, kXAPICallbackReinstallGame},
      {6, kXAPIActionLoginRequired, kXAPIResultUserLoggedIn, kXAPICallbackReinstallGameFromDMG},
      {7, kXAPIActionLoginRequired, kXAPIResultUserLoggedIn, kXAPICallbackInstallPurchasedDemo},
      {8, kXAPIActionCheckoutComplete, kXAPIResultSaved, ""},
      {9, kXAPIActionLoginRequired, kXAPIResultUserLoggedIn, kXAPICallbackDebugLastOrder},
  };
  return rows;
}

int CLMatchDispatchRow(const platform::Dictionary& headers) {
  for (const CLDispatchRow& row : CLDispatchRows()) {
    if (!XAPICheckResponse(headers, row.action, row.result, std::string(row.callback))) continue;
    if (row.number >= 4 && row.number <= 7) {
      const platform::Value& parameter = headers.get(kXAPIHeaderParameter);
      if (!parameter.string() || !CLIsProductIdentifier(*parameter.string())) return 0;
    }
    return row.number;
  }
  return 0;
}

// ---- Pop-ups ----

CLPopUpTarget CLRoutePopUp() {
  if (!gOpenChatWindow) return CLPopUpTarget::ScriptSheet;
  gOpenChatWindow = false;
  return CLPopUpTarget::ChatWindow;
}

void CLNavigationWithoutPopUp() { gOpenChatWindow = false; }

// ---- What the view's resources report ----

void CLDispatchedFrameResponses::noteDispatched(const std::string& url) {
  urls_.push_back(url);
  if (urls_.size() > kKept) urls_.pop_front();
}

bool CLDispatchedFrameResponses::takeDispatched(const std::string& url) {
  auto it = std::find(urls_.begin(), urls_.end(), url);
  if (it == urls_.end()) return false;
  urls_.erase(it);
  return true;
}
