// The main window's nine views: the page of each in the main view container;
// and the title bar's search address.
//
//   0 the store web view      3 purchases     6 games added by hand
//   1 My Games                4 pre-orders    7 downloads
//   2 My Games, short list    5 demos         8 preferences
#pragma once

#include <optional>
#include <string>

inline constexpr int kCLMainViewCount = 9;

// The view's page name in the main view container; none outside 0 to 8.
const char* CLMainViewPageName(int view);

// The store's search page for `text`: the http base address, then
// "/search/?SearchWord=" and the text percent-escaped in UTF-8. What may not
// stand in a URL is escaped (spaces, "%", quotes, letters beyond ASCII); the
// URL's reserved characters ("&", "=", "?", "/", "+", "#" ...) stay as they
// are. None when the result is no URL.
std::optional<std::string> CLSearchPageURL(const std::string& httpBase, const std::string& text);
