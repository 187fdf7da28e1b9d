// What other parts of the client ask of the purchases list: taking over a bought
// demo's record, and the reinstalls by product ID that the store's sign-in page
// calls back to. The lookups, the record actions and saving come with the base
// interfaces.
#pragma once

#include <string>

#include "library/CLSuperProfileInterface.h"

class CLProfileControllerInterface : public virtual CLSuperProfileInterface {
 public:
  // Moves a bought demo's installed files into the games folders and inserts
  // the record at the top; YES when the record now belongs to this list.
  virtual bool insertDemoWithDict(const CLGameRef& game) = 0;
  // The first record with the product ID gets the reinstall or update, or the
  // reinstall from its kept disk image; nothing when there is none.
  virtual void reinstallOrUpdateWithProductID(const std::string& productID) = 0;
  virtual void reinstallFromDMGWithProductID(const std::string& productID) = 0;
};
