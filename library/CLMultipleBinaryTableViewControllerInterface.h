// What the purchases list and the game manager ask of the chooser of a game
// with several applications.
#pragma once

#include "core/CLGame.h"
#include "platform/Value.h"

class CLMultipleBinaryTableViewControllerInterface {
 public:
  virtual ~CLMultipleBinaryTableViewControllerInterface() = default;
  // Shows the sheet listing the record's application entries (its
  // multipleBinaryArray), from which the user launches or reveals one.
  virtual void displayMultiBinSheetWithArray(const platform::Array& entries, const CLGameRef& game) = 0;
};
