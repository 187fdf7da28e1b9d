// The title bar's search: the search timer looks at the field every 0.75
// seconds and shows the store's search page for a new text; the field's
// action searches its text at once, also when it was searched before. Main
// thread only.
#include <glib.h>

#include "platform/StoreSettings.h"
#include "platform/URL.h"
#include "shell/CLMainViews.h"
#include "shell/CLUIController.h"

namespace {

// Characters of a URL that keep their meaning there and so stay unescaped.
constexpr const char* kURLReservedCharacters = "!$&'()*+,;=:@/?#[]";

}  // namespace

std::optional<std::string> CLSearchPageURL(const std::string& httpBase, const std::string& text) {
  gchar* escaped = g_uri_escape_string(text.c_str(), kURLReservedCharacters, FALSE);
  std::string url = httpBase + "/search/?SearchWord=" + escaped;
  g_free(escaped);
  if (!platform::URL::parse(url)) return std::nullopt;
  return url;
}

void CLUIController::searchCallback() {
  if (!mSearchFieldText) return;
  const std::string text = mSearchFieldText->get_text();
  if (text.empty() || text == mLastSearch) return;
  mLastSearch = text;
  if (std::optional<std::string> url = CLSearchPageURL(platform::storeHTTPBase(), text)) {
    switchToWebView();
    switchMainView(0, *url, false);
  }
}

void CLUIController::onSearch() {
  mLastSearch.reset();
  searchCallback();
}
