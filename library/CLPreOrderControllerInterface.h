// What other parts of the client ask of the pre-orders and account games list:
// whether the account's purchases name a product (the purchases list's owner
// check), the account refresh, installing an account game and the record
// actions My Games hands on to it.
#pragma once

#include <string>

#include "library/CLDefaultTableControllerInterface.h"

class CLPreOrderControllerInterface : public virtual CLDefaultTableControllerInterface {
 public:
  // The account's records of games already in the purchases list.
  virtual bool isProfileListPopulated() const = 0;
  virtual bool containsProfiledGameWithProductID(const std::string& productID) const = 0;
  // The account-purchases request (signed in only), and the request only while
  // a view that shows account games is up and the last one is more than a
  // minute old.
  virtual void updatePreOrders() = 0;
  virtual void updatePreOrdersFromGUI() = 0;
  // Starts the account download of the first record with the product ID.
  virtual void installWithProductID(const std::string& productID) = 0;
  virtual void installWithProductDict(const CLGameRef& game) = 0;
  virtual void findWithProductDict(const CLGameRef& game) = 0;
  virtual void showManualWithProductDict(const CLGameRef& game) = 0;
  virtual void viewWithProductDict(const CLGameRef& game) = 0;
  virtual void whatsThisWithProductDict(const CLGameRef& game) = 0;
};
