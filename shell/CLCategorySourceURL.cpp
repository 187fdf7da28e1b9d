// Keeping the sidebar in step with the store web view: the page that starts to
// load selects the parent and child it belongs to, without any action.
#include <string>

#include "shell/CLCategorySource.h"

namespace {

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::optional<std::string> CLCategorySource::stripHTTP(const std::optional<std::string>& url) {
  if (!url) return std::nullopt;
  if (url->starts_with("https")) return url->substr(5);
  if (url->starts_with("http")) return url->substr(4);
  return url;
}

std::optional<std::string> CLCategorySource::normalisedPageURL(std::string_view url) {
  if (url.empty()) return std::nullopt;
  std::string u = asciiLower(url);
  if (u == "about:blank" || u.find("xapi.php") != std::string::npos ||
      u.find("mediaviewer-black") != std::string::npos)
    return std::nullopt;
  if (size_t query = u.find("?xapievent="); query != std::string::npos) u.resize(query);
  return stripHTTP(u);
}

CLCategoryURLMatch CLCategorySource::matchCategoryURL(const std::vector<CLCategoryRef>& parents,
                                                      const CLCategory* home, std::string_view page) {
  CLCategoryURLMatch parentMatch;
  for (size_t p = parents.size(); p-- > 0;) {
    const CLCategory& parent = *parents[p];
    const std::vector<CLCategoryRef>& children = *parent.children();
    for (size_t c = children.size(); c-- > 0;) {
      const CLCategory& child = *children[c];
      // A child without a page is never matched, by its second prefix neither.
      if (child.URL().empty()) continue;
      std::string cu = *stripHTTP(child.URL());
      bool match = false;
      if (page.starts_with(cu)) {
        // Home matches only its own page, never the pages below it.
        if (&child == home && page != cu) continue;
        match = true;
      } else if (!child.altMatch().empty() && page.starts_with(child.altMatch())) {
        match = true;
      }
      if (match) return {static_cast<uint32_t>(p), static_cast<uint32_t>(c)};
    }
    if (!parent.URL().empty() && page.starts_with(*stripHTTP(parent.URL())))
      parentMatch = {static_cast<uint32_t>(p), kCLNotFound};
  }
  return parentMatch;
}

void CLCategorySource::updateWithURL(const std::string& url) {
  std::optional<std::string> page = normalisedPageURL(url);
  if (!page) return;

  std::lock_guard lock(_itemsLock);
  CLCategoryRef home = catChildHome();
  CLCategoryURLMatch match = matchCategoryURL(_items, home.get(), *page);
  const int table = childTableOnScreen();
  CLSidebarTableInterface* childView = childTableView(table);

  // Another parent's page: its list takes the place of the one on screen at
  // once, without the tables' slide.
  if (match.parent != kCLNotFound && match.parent != mSelectedParentIndex) {
    fillChildTable(table, _items[match.parent]);
    mSelectedParentIndex = match.parent;
  }

  std::lock_guard childListLock(childLock(table));
  if (match.parent != kCLNotFound) {
    if (mParentTableView) mParentTableView->selectRowForbiddingEmpty(static_cast<int>(match.parent));
    if (childView && match.child != kCLNotFound)
      childView->selectRowForbiddingEmpty(static_cast<int>(match.child));
    else if (childView)
      childView->clearSelection();
  } else {
    if (mParentTableView) mParentTableView->clearSelection();
    if (childView) childView->clearSelection();
  }
}
