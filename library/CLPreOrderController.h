// The pre-orders and account games list: the signed-in account's games that
// are not in the purchases list (pre-orders, back-orders, bought games ready
// to install from the account, and games that play through the Steam or Origin
// client), kept in "PreOrders.plist". It fills itself from the store's
// account-purchases call, starts the account download that turns a record into
// a purchase, and keeps on the side the account's records of games the
// purchases list already holds, which that list takes as proof of ownership.
//
// The file belongs to the account that was signed in when it was written: it
// is read only while someone is signed in, and never written while nobody is
// or before it was read (My Games saves every list on each rebuild, so a save
// then would overwrite a file that was never read). Signing out empties the
// list without touching the file.
//
// Made with std::make_shared by the main window's layout, which connects the
// outlets and the table. Main thread only: the reply, the notifications and
// the interface all arrive there.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/CLUIControllerHook.h"
#include "core/CLXMLRPCParser.h"
#include "library/CLDefaultTableController.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLDownloadControllerInterface.h"
#include "library/CLLocalControllerInterface.h"
#include "library/CLPreOrderControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "library/CLSteamDownloaderInterface.h"
#include "platform/NotificationCenter.h"
#include "platform/Timers.h"
#include "platform/Value.h"

// The message type of the account-purchases request, "vnt_rpc.getAccountPurchases".
inline constexpr int32_t kCLMsgTypeAccountPurchases = 1001;

class CLPreOrderController : public CLDefaultTableController,
                             public virtual CLPreOrderControllerInterface,
                             public CLXMLRPCParserDelegate {
 public:
  // How old the last request must be before a view switch asks again.
  static constexpr double kPreOrdersFromGUIInterval = 60;

  // The list's file in the pre-orders folder, its drag type, and the sign-in,
  // sign-out and download observers; nothing asked yet.
  CLPreOrderController();
  ~CLPreOrderController() override;

  // ---- Outlets, connected by the layout; not owned. ----
  // The main window controller; until it is connected the registered one answers.
  void setUIController(const std::shared_ptr<CLUIControllerHook>& controller) { mUIController = controller; }
  std::shared_ptr<CLUIControllerHook> uiController() const;
  void setProfileController(const std::shared_ptr<CLProfileControllerInterface>& list) { mProfileController = list; }
  void setDemoController(const std::shared_ptr<CLDemoControllerInterface>& list) { mDemoController = list; }
  void setLocalController(const std::shared_ptr<CLLocalControllerInterface>& list) { mLocalController = list; }
  // The downloads list; until it is connected the registered one answers.
  void setDownloadController(const std::shared_ptr<CLDownloadControllerInterface>& list) { mDownloadController = list; }
  std::shared_ptr<CLDownloadControllerInterface> downloadController() const;
  // What plays account games of kind "S" and "O" through their client.
  void setSteamDownloader(const std::shared_ptr<CLSteamDownloaderInterface>& launcher) { mSteamDownloader = launcher; }

  // ---- Profile file. ----
  // Reads the file only while someone is signed in; otherwise the list stays as it is.
  void loadProfile() override;
  // Writes the file only while someone is signed in and after it was read.
  void saveProfile() override;

  // ---- Account purchases. ----
  // Asks the store for the signed-in account's purchases; nothing while signed out.
  void updatePreOrders() override;
  // The same while the main window shows My Games (either form) or this list,
  // and only when the last request is more than a minute old.
  void updatePreOrdersFromGUI() override;
  // When the last request was sent; nothing before the first.
  const std::optional<platform::Date>& lastPreOrdersUpdateTime() const { return mLastPreOrdersUpdateTime; }
  // The reply (1001) of the account it was asked for; a reply for an account
  // that is no longer signed in is dropped. Other types are reported as undefined.
  using CLXMLRPCParserDelegate::didUpdateData;
  bool didUpdateData(const platform::Array& data, int32_t type) override;
  bool didUpdateData(const platform::Array& data, int32_t type, const platform::Value& userInfo) override;

  // The account's records of games already in the purchases list.
  bool isProfileListPopulated() const override;
  bool containsProfiledGameWithProductID(const std::string& productID) const override;

  // ---- Record actions. ----
  // The account download of the record; signed out, the store's sign-in page,
  // which calls back with the product once the user has signed in.
  void installWithProductDict(const CLGameRef& game) override;
  // installWithProductDict on the first record of the product (signed in only).
  void installWithProductID(const std::string& productID) override;
  // The Add Your Own sheet, filled from the record and linking the new game to it.
  void findWithProductDict(const CLGameRef& game) override;
  void showManualWithProductDict(const CLGameRef& game) override;
  // The store's product page in the main window's web view.
  void viewWithProductDict(const CLGameRef& game) override;
  // Why a back-order or an unreleased pre-order cannot be installed yet.
  void whatsThisWithProductDict(const CLGameRef& game) override;

  // ---- Notifications. ----
  void onUserLogin(const platform::Notification& notification);
  void onUserLogout(const platform::Notification& notification);
  // A new download of a listed product takes the game out of this list.
  void onDownloadInitialized(const platform::Notification& notification);
  // A killed download or a removed game (not a demo) comes back as an account record.
  void onDownloadKilled(const platform::Notification& notification);

  // ---- Row actions, on the table's selected row. ----
  void onActionInstall(const platform::Value& sender) override;
  void onActionFind(const platform::Value& sender) override;
  void onActionDetails(const platform::Value& sender) override;
  void onActionManual(const platform::Value& sender) override;
  // A Steam or Origin game starts through its client; other records do nothing.
  void onActionPlay(const platform::Value& sender) override;

  // ---- Row menu. ----
  // Find is offered only while no hand-added game stands for the record's product.
  bool validateFindMenuItem(CLRowMenuItem& item, const CLGameRef& game) override;

 private:
  void accountPurchasesReply(const platform::Array& data);
  platform::Value selfValue();
  std::string className() const { return CLXMLRPCDelegateClassName(this); }

  std::weak_ptr<CLUIControllerHook> mUIController;
  std::weak_ptr<CLProfileControllerInterface> mProfileController;
  std::weak_ptr<CLDemoControllerInterface> mDemoController;
  std::weak_ptr<CLLocalControllerInterface> mLocalController;
  std::weak_ptr<CLDownloadControllerInterface> mDownloadController;
  std::weak_ptr<CLSteamDownloaderInterface> mSteamDownloader;

  std::optional<platform::Date> mLastPreOrdersUpdateTime;
  // The reply records of games the purchases list holds, under their own lock.
  mutable std::recursive_mutex _itemsInProfileLock;
  std::vector<platform::Dictionary> _itemsInProfile;
  // The file was read for the account signed in now.
  std::atomic<bool> mProfileLoaded{false};
  platform::ObserverScope mPreOrderObservers;
};
