#include "library/CLRowMenu.h"

#include "core/CLGame.h"

CLRowMenuState CLRowMenuStateForGame(const CLGame& game, bool signedIn) {
  CLRowMenuState state;
  CLRowMenuFlags& f = state.flags;
  if (game.isPurchasedDemo()) {
    if (game.isInstallReady())
      f.mShowInstallPurchasedDemoMenuItem = true;
    else
      f.mShowWhatsThisMenuItem = true;
    f.mShowRemoveMenuItem = true;
    return state;
  }
  f.mShowPlayMenuItem = game.isReady();
  f.mShowInstallMenuItem = game.isAccountGameReadyForInstall() && !game.isBackOrder() && !game.isNoDownloadAppType();
  f.mShowWhatsThisMenuItem = game.isBackOrder() || game.isAccountGameNotReadyForInstall();
  f.mShowManualMenuItem = game.hasManual();
  f.mShowDetailsMenuItem = !game.isLocalGame();
  f.mShowBuyMenuItem = game.isDemoReady();
  f.mShowUpdateMenuItem = game.isUpdateAvailable() && game.isReady();
  f.mShowReinstallMenuItem = game.isReady() && !game.isLocalGame();
  f.mShowReinstallFromDMGMenuItem = game.hasRemovableDownload() && !game.isSelfInstalledGame();
  f.mShowInstallFromDMGMenuItem = game.isDownloadFinish() && !game.isSelfInstaller();
  f.mShowRemoveMenuItem = !game.isInstalling() && !game.isAccountGame();
  f.mShowRemoveDMGMenuItem = game.hasRemovableDownload();
  f.mShowLinkMenuItem = signedIn && game.isLocalGame();
  f.mShowFindMenuItem = f.mShowInstallMenuItem;
  f.mShowRevealInFinderMenuItem = game.isReady() && !game.isMultipleBinary();
  f.mShowInstallPurchasedDemoMenuItem = false;

  const bool opening = f.mShowPlayMenuItem || f.mShowInstallMenuItem || f.mShowWhatsThisMenuItem ||
                       f.mShowManualMenuItem || f.mShowDetailsMenuItem || f.mShowBuyMenuItem;
  const bool changing = f.mShowUpdateMenuItem || f.mShowReinstallMenuItem || f.mShowReinstallFromDMGMenuItem ||
                        f.mShowInstallFromDMGMenuItem || f.mShowRemoveMenuItem;
  state.separator1 = opening && (changing || f.mShowRemoveDMGMenuItem);
  // The kept disk image's removal does not count for the second separator.
  state.separator2 = changing && (f.mShowRevealInFinderMenuItem || f.mShowInstallPurchasedDemoMenuItem);
  return state;
}

const std::vector<CLRowMenuEntry>& CLRowMenuStandardEntries() {
  static const std::vector<CLRowMenuEntry> entries{
      {kCLRowMenuTagPlay, "Play"},
      {kCLRowMenuTagInstall, "Install"},
      {kCLRowMenuTagFind, "Find"},
      {kCLRowMenuTagWhatsThis, "What's This?"},
      {kCLRowMenuTagManual, "Manual"},
      {kCLRowMenuTagDetails, "Details"},
      {kCLRowMenuTagBuy, "Buy"},
      {kCLRowMenuTagLink, kCLRowMenuLinkTitle},
      {kCLRowMenuTagUpdate, "Update"},
      {kCLRowMenuTagReinstall, "Reinstall"},
      {kCLRowMenuTagReinstallFromDMG, "Reinstall from Disk Image"},
      {kCLRowMenuTagInstallFromDMG, "Install from Disk Image"},
      {kCLRowMenuTagRemove, "Remove"},
      {kCLRowMenuTagRemoveDMG, "Remove Disk Image"},
      {kCLRowMenuTagRevealInFinder, "Show in Folder"},
      {kCLRowMenuTagInstallPurchasedDemo, "Install Purchased Game"},
  };
  return entries;
}

const char* CLRowMenuActionForTag(int tag) {
  switch (tag) {
    case kCLRowMenuTagPlay: return "onActionPlay:";
    case kCLRowMenuTagInstall: return "onActionInstall:";
    case kCLRowMenuTagWhatsThis: return "onActionWhatsThis:";
    case kCLRowMenuTagDetails: return "onActionDetails:";
    case kCLRowMenuTagBuy: return "onActionBuy:";
    case kCLRowMenuTagUpdate: return "onActionUpdate:";
    case kCLRowMenuTagReinstall: return "onActionReinstall:";
    case kCLRowMenuTagRemove: return "onActionRemove:";
    case kCLRowMenuTagRevealInFinder: return "onActionRevealInFinder:";
    case kCLRowMenuTagInstallPurchasedDemo: return "onActionInstallPurchasedDemo:";
    case kCLRowMenuTagLink: return "onActionLink:";
    case kCLRowMenuTagFind: return "onActionFind:";
    case kCLRowMenuTagRemoveDMG: return "onActionRemoveDMG:";
    case kCLRowMenuTagReinstallFromDMG: return "onActionReinstallFromDMG:";
    case kCLRowMenuTagInstallFromDMG: return "onActionInstallFromDMG:";
    case kCLRowMenuTagManual: return "onActionManual:";
    default: return "";
  }
}
