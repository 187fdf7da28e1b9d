// What other parts of the client ask of the lists that share the library base
// (purchases, demos and hand-added games): lookups, playing and the other
// record actions that My Games hands on to the owning list, the version check,
// the sidebar's ready badge, the clean-up of kept disk images and the older
// product's migration.
//
// CLSuperProfile answers these; the purchases, demos and hand-added interfaces
// build on this one as a virtual base (see CLDefaultTableControllerInterface.h).
// The migration's reply reaches a list as an XML-RPC delegate
// (CLXMLRPCParserDelegate::didUpdateData with the userInfo), not through here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "library/CLDefaultTableControllerInterface.h"

class CLSuperProfileInterface : public virtual CLDefaultTableControllerInterface {
 public:
  // Lookups. The first record with the product ID decides: YES when it is ready.
  virtual bool containsReadyGameWithProductID(const std::string& productID) const = 0;
  virtual bool containsGameWithAppPath(const std::string& appPath) const = 0;
  // Some record of the list is being installed.
  virtual bool isGameInstalling() const = 0;

  // Record actions (the list's own overrides included).
  virtual void playWithProductDict(const CLGameRef& game) = 0;
  // A missing single-application record found again and made ready.
  virtual bool findMissingProductDict(const CLGameRef& game, bool save) = 0;
  virtual void showManualWithProductDict(const CLGameRef& game) = 0;
  virtual void viewWithProductDict(const CLGameRef& game) = 0;
  virtual void buyWithProductDict(const CLGameRef& game) = 0;
  virtual void reinstallOrUpdateWithProductDict(const CLGameRef& game) = 0;
  virtual void reinstallFromDMGWithProductDict(const CLGameRef& game) = 0;
  virtual void installFromDMGWithProductDict(const CLGameRef& game) = 0;
  virtual void removeWithProductDict(const CLGameRef& game) = 0;
  virtual void removeDMGWithProductDict(const CLGameRef& game) = 0;
  virtual void revealInFinderWithProductDict(const CLGameRef& game) = 0;

  // Version check: the request, and the request only while a list view shows
  // and the last one is more than a minute old.
  virtual void updateSoftware() = 0;
  virtual void updateSoftwareFromGUI() = 0;

  // The sidebar's badge: records that became ready since its last reset.
  virtual uint32_t badgeReadyCount() const = 0;
  virtual void resetBadgeReadyCount() = 0;

  // Clean-up of disk images; each answers the bytes freed.
  virtual uint64_t removeReadyDMGs() = 0;
  virtual uint64_t removeAbandonedDMGs() = 0;

  // The older product's saved list at that path, with the other list that is
  // asked whether it holds a product already. YES when the migration request
  // went to the store (its reply, or its failure, then reaches the main window
  // controller); NO when nothing was sent.
  virtual bool migrateTMB(const std::string& path,
                          const std::shared_ptr<CLSuperProfileInterface>& alternateController) = 0;
};
