// The demos list: the demos the user downloaded, kept in "Demos.plist". On top
// of the library base it asks the store for the listed demos' prices (for the
// Buy item's title), opens the store's buy panel for a demo, follows the
// account's purchases (a demo whose full game was bought is marked; playing it
// installs the full game through the store, or explains that the purchase is
// still being processed), moves a demo whose download already is the full game
// into the purchases list, and drops a bought demo once its full game is ready
// there. Demo downloads enter this list, and a finished install makes the demo
// ready.
//
// Made with std::make_shared by the main window's layout, which connects the
// purchases list (setProfileController) and the table. Main thread only, like
// its base.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "library/CLDemoControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "library/CLSuperProfile.h"

// The message type of the price request, "vnt_rpc.getProductPrices".
inline constexpr int32_t kCLMsgTypeProductPrices = 1016;

class CLDemoController : public CLSuperProfile, public virtual CLDemoControllerInterface {
 public:
  // How old the last price request must be before a view switch asks again.
  static constexpr double kPricingFromGUIInterval = 60;

  // The list's file in the demos folder, its drag type; no prices asked yet.
  CLDemoController();
  ~CLDemoController() override;

  // ---- Outlet, connected by the layout; not owned. ----
  void setProfileController(const std::shared_ptr<CLProfileControllerInterface>& list) { mProfileController = list; }
  std::shared_ptr<CLProfileControllerInterface> profileController() const { return mProfileController.lock(); }

  // ---- Bought demos. ----
  // Moves the first record of the product into the purchases list when it is a
  // ready demo whose application is not running, for a signed-in account. YES
  // when it moved; a demo the purchases list refused stays here.
  bool pushDemoToMyGamesWithProductID(const std::string& productID) override;
  // Marks the first record of the product as bought when it is ready.
  bool setPurchasedDemo(const std::string& productID, bool installReady) override;
  // Asks the store for the bought demo's full game in the store web view:
  // through its sign-in page when nobody is signed in, else as a purchase's
  // download. Nothing without a bought demo of the product.
  void installPurchasedDemo(const std::string& productID) override;
  // Drops the first record of the product, with its files and download, when
  // it is a bought demo.
  void removePurchasedDemo(const std::string& productID) override;
  // "Processing Purchase" for a bought demo whose full game cannot be installed yet.
  void whatsThisWithProductDict(const CLGameRef& game) override;

  // ---- Prices. ----
  // Asks the store for the prices of every listed product; nothing is sent
  // (and the time is kept) for a list without product IDs.
  void updatePricing() override;
  // The same while the main window shows My Games or the demos, and only when
  // the last request is more than a minute old.
  void updatePricingFromGUI() override;
  // When the last price request was sent; nothing before the first.
  const std::optional<platform::Date>& lastPricingUpdateTime() const { return mLastPricingUpdateTime; }
  // The price reply (1016); the version reply and every other type go to the base.
  using CLSuperProfile::didUpdateData;
  bool didUpdateData(const platform::Array& data, int32_t type) override;

  // ---- Record actions. ----
  // The store's product page with its buy panel, in the main window's store view.
  void buyWithProductDict(const CLGameRef& game) override;
  // A bought demo installs its full game or explains the wait; any other demo
  // plays as every list's records do.
  void playWithProductDict(const CLGameRef& game) override;

  // ---- Notifications. ----
  // Only the downloads of demos enter this list.
  void onDownloadInitialized(const platform::Notification& notification) override;
  // A held demo that finished installing is ready and counts for the badge.
  void onInstallFinish(const platform::Notification& notification) override;

  // ---- Row actions, on the table's selected row (Buy is the base's). ----
  void onActionInstallPurchasedDemo(const platform::Value& sender) override;
  void onActionWhatsThis(const platform::Value& sender) override;

  // ---- Row menu. ----
  // The Buy item's title with the demo's price; the item is always offered.
  bool validateBuyMenuItem(CLRowMenuItem& item, const CLGameRef& game) override;

 private:
  void priceReply(const platform::Array& data);
  // Removes what a moved demo left behind at its old paths, only inside the
  // demos install and download folders.
  void removeLeftoversOfMovedDemo(const CLGame& demo);

  std::weak_ptr<CLProfileControllerInterface> mProfileController;
  std::optional<platform::Date> mLastPricingUpdateTime;
};
