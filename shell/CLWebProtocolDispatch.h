// The rules of the store web view, as plain functions of what the web engine
// reports: which navigations stay in the view, what becomes of a response, which
// row of the web-page protocol a response's headers call for, and where a page's
// pop-up goes. CLUIController (CLUIControllerWebView.cpp) wires them to the main
// web view; nothing here needs a window.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

// ---- The link whitelist ----

// Whether a whitelist entry (a host, optionally ":port", optionally followed by
// a path prefix; no scheme) admits a URL: an http or https URL without a user
// name or password, on exactly that host, on that port when the entry gives one,
// whose path (with its query) begins with the entry's path. The URL is compared
// in lower case; an entry with an upper-case letter admits nothing.
bool CLLinkWhiteListEntryAdmits(std::string_view entry, std::string_view url);
// Whether any entry admits the URL.
bool CLLinkWhiteListAdmits(const std::vector<std::string>& whitelist, std::string_view url);
// The whitelist the store's reply holds: the "prefix" text of each record, in
// reply order; a record without one adds nothing.
std::vector<std::string> CLLinkWhiteListFromReply(const platform::Array& records);

// ---- Navigations and responses ----

struct CLNavigationDecision {
  // A mail link: the system's mail program gets the URL and the view stays
  // (the web engine sends no response for such a link).
  bool openWithSystem = false;
  // "Playing video for PID: ..." for a trailer.
  std::optional<std::string> logLine;
};
// Every navigation of the main web view is allowed, but for a mail link.
CLNavigationDecision CLDecideNavigation(std::string_view url, std::string_view userAgent);

// The web engine's version in a User-Agent: the text after "WebKit/" in its
// first space-separated word that holds "WebKit/"; empty when none does.
std::string CLWebKitVersionInUserAgent(std::string_view userAgent);

enum class CLContentDecision {
  Download,       // a disk image: handed to the downloads list
  Dispatch,       // a protocol answer: dispatched, then ignored so the frame keeps its page
  Show,           // shown in the view
  OpenInBrowser,  // ignored; the user's browser shows it
  OpenWithSystem, // ignored; the system opens it with the program for its scheme
  Refuse,         // ignored: a scheme nobody here opens
};
// What becomes of a frame's response of that content type.
CLContentDecision CLDecideContent(std::string_view mimeType, bool mainFrame, std::string_view url,
                                  const std::vector<std::string>& whitelist);

// ---- The web-page protocol ----

// The rows of the protocol table: which answer each one matches.
struct CLDispatchRow {
  int number;
  const char* action;
  const char* result;
  const char* callback;
};
const std::vector<CLDispatchRow>& CLDispatchRows();
// The number (1 to 9) of the first row whose answer the headers are, by
// XAPICheckResponse (so nothing while offline or for "actionerrored"); 0 for
// none. The rows that hand PARAMETER to a list (4 to 7) match only when it is a
// product identifier (CLIsProductIdentifier).
int CLMatchDispatchRow(const platform::Dictionary& headers);

// Where the request and response of a dispatched answer came from (the "[XA]"
// lines).
struct CLWebDataSource {
  std::optional<std::string> requestURL;
  std::optional<std::string> responseURL;
};

// ---- Pop-ups ----

enum class CLPopUpTarget { ChatWindow, ScriptSheet };
// The next pop-up of the main web view: the chat window once a page asked for
// it (gOpenChatWindow, which this clears), else the script sheet.
CLPopUpTarget CLRoutePopUp();
// A navigation of the main web view that opens no pop-up: a page's request for
// the chat window is for its very next pop-up only, so it lapses here.
void CLNavigationWithoutPopUp();

// ---- What the view's resources report ----

// Protocol answers that a frame's content decision dispatched: the same
// response then reaches the frame's resource too, where it must not be
// dispatched again. The resource's report comes after the decision.
class CLDispatchedFrameResponses {
 public:
  void noteDispatched(const std::string& url);
  // Whether a dispatch of that URL is waiting for its resource's report; the
  // note is used up.
  bool takeDispatched(const std::string& url);

 private:
  static constexpr size_t kKept = 16;
  std::deque<std::string> urls_;
};
