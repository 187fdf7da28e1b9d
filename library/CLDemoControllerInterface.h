// What other parts of the client ask of the demos list: bought demos (marked,
// moved into the purchases list, removed once the full game is ready, their full
// game installed), the "What's This" explanation and the prices.
#pragma once

#include <string>

#include "library/CLSuperProfileInterface.h"

class CLDemoControllerInterface : public virtual CLSuperProfileInterface {
 public:
  // Moves a bought demo whose download is the full game into the purchases
  // list; YES when it did, so no download is needed.
  virtual bool pushDemoToMyGamesWithProductID(const std::string& productID) = 0;
  // Marks the first record with the product ID as bought when it is ready; YES when it did.
  virtual bool setPurchasedDemo(const std::string& productID, bool installReady) = 0;
  // Drops the purchased demo of that product.
  virtual void removePurchasedDemo(const std::string& productID) = 0;
  // Installs the full game of a bought demo through the store.
  virtual void installPurchasedDemo(const std::string& productID) = 0;
  virtual void whatsThisWithProductDict(const CLGameRef& game) = 0;
  // The price request, and the request only while a view that shows prices is
  // up and the last one is more than a minute old.
  virtual void updatePricing() = 0;
  virtual void updatePricingFromGUI() = 0;
};
