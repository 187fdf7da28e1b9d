// The row menu of the game lists as the list controllers see it: its items by
// tag, the flags that say which items the selected record offers, and where
// the two separators go. Nothing here knows the toolkit; the table binding
// applies the answers to the real menu.
#pragma once

#include <string>
#include <vector>

class CLGame;

// The items of the row menu, identified by their tags.
enum CLRowMenuTag : int {
  kCLRowMenuTagPlay = 0,
  kCLRowMenuTagInstall = 2,
  kCLRowMenuTagWhatsThis = 3,
  kCLRowMenuTagDetails = 4,
  kCLRowMenuTagBuy = 5,
  kCLRowMenuTagUpdate = 6,
  kCLRowMenuTagReinstall = 7,
  kCLRowMenuTagRemove = 8,
  kCLRowMenuTagRevealInFinder = 9,
  kCLRowMenuTagInstallPurchasedDemo = 10,
  kCLRowMenuTagLink = 11,
  kCLRowMenuTagFind = 12,
  kCLRowMenuTagRemoveDMG = 13,
  kCLRowMenuTagReinstallFromDMG = 14,
  kCLRowMenuTagInstallFromDMG = 15,
  kCLRowMenuTagManual = 16,
};

// The first separator goes just before the item tagged 6, the second just
// before the item tagged 9.
inline constexpr int kCLRowMenuSeparator1BeforeTag = kCLRowMenuTagUpdate;
inline constexpr int kCLRowMenuSeparator2BeforeTag = kCLRowMenuTagRevealInFinder;

// The titles of the link item.
inline constexpr const char* kCLRowMenuLinkTitle = "Link to Cloud Game";
inline constexpr const char* kCLRowMenuUnlinkTitle = "Unlink from Cloud Game";

// One item as a list validates it: its tag (-1: none) and its title, which
// the list may change.
struct CLRowMenuItem {
  int tag = -1;
  std::string title;
};

// Which items the selected record offers; recomputed each time the menu opens.
struct CLRowMenuFlags {
  bool mShowPlayMenuItem = false;
  bool mShowInstallMenuItem = false;
  bool mShowWhatsThisMenuItem = false;
  bool mShowManualMenuItem = false;
  bool mShowDetailsMenuItem = false;
  bool mShowBuyMenuItem = false;
  bool mShowUpdateMenuItem = false;
  bool mShowReinstallMenuItem = false;
  bool mShowReinstallFromDMGMenuItem = false;
  bool mShowInstallFromDMGMenuItem = false;
  bool mShowRemoveMenuItem = false;
  bool mShowRemoveDMGMenuItem = false;
  bool mShowLinkMenuItem = false;
  bool mShowFindMenuItem = false;
  bool mShowRevealInFinderMenuItem = false;
  bool mShowInstallPurchasedDemoMenuItem = false;

  bool operator==(const CLRowMenuFlags&) const = default;
};

struct CLRowMenuState {
  CLRowMenuFlags flags;
  // Put the first separator before the item tagged 6, the second before 9.
  bool separator1 = false;
  bool separator2 = false;
};

// The flags and separators for a record: a purchased demo offers What's This
// (until it is install-ready) or Install Purchased Demo (once it is), and
// Remove, without separators; every other record by its predicates.
CLRowMenuState CLRowMenuStateForGame(const CLGame& game, bool signedIn);

// The items of the menu a list table gets unless its layout brings its own,
// in the order shown: the items of separator 1's first group, then the
// second group from Update on, then Reveal in Finder and Install Purchased
// Demo after separator 2. Titles are keys of the main string table.
struct CLRowMenuEntry {
  int tag;
  const char* title;
};
const std::vector<CLRowMenuEntry>& CLRowMenuStandardEntries();

// The list operation an item sends ("onActionPlay:"), or "" for another tag.
const char* CLRowMenuActionForTag(int tag);
