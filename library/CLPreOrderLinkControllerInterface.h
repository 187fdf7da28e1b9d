// What the hand-added games list asks of the link controller, which links
// hand-added games to account games.
#pragma once

#include "core/CLGame.h"

class CLPreOrderLinkControllerInterface {
 public:
  virtual ~CLPreOrderLinkControllerInterface() = default;
  // An unlinked record: opens the link sheet; a linked one: unlinks with an alert.
  virtual void linkOrUnlinkWithLocalProductDict(const CLGameRef& localGame) = 0;
  // Links without sheet or alert (refused quietly when either is missing or the
  // product is linked already).
  virtual void linkQuietly(const CLGameRef& accountGame, const CLGameRef& localGame) = 0;
  virtual void unlinkQuietlyWithLocalProductDict(const CLGameRef& localGame) = 0;
};
