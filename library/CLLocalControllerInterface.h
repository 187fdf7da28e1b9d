// What other parts of the client ask of the hand-added games list: links to
// account games, the Add Your Own sheet and its help bubble.
#pragma once

#include <string>

#include "library/CLSuperProfileInterface.h"
#include "platform/Value.h"

class CLLocalControllerInterface : public virtual CLSuperProfileInterface {
 public:
  // A hand-added game is linked to that account product.
  virtual bool containsLinkedGameWithProductID(const std::string& productID) const = 0;
  // Drops the links of products the purchases list now holds.
  virtual void auditCloudLinks() = 0;
  // Opens the link sheet for an unlinked record or unlinks a linked one
  // (signed-in users only).
  virtual void linkOrUnlinkWithProductDict(const CLGameRef& game) = 0;
  // The Add Your Own sheet for that account record, linking the new game to it.
  virtual void addLocalGameWithCloudProductDict(const CLGameRef& accountGame) = 0;
  // The main window's Add Your Own button.
  virtual void onActionAddLocalGame(const platform::Value& sender) = 0;
  // The help bubble, as the main window becomes key, closes or is resized.
  virtual void hideHelpWindow() = 0;
  virtual void updateHelpWindow() = 0;
};
