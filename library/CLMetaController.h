// My Games: the merged list of the library. It shows every purchase, demo and
// hand-added game, and the account games of the pre-orders list that no other
// list already stands for, in the order the user gives them by sorting and
// dragging. It keeps no file of its own: each record's place is its
// `metaIndex`, saved with the profile file of the list that owns the record.
// The short list (CLMiniMetaController) shows purchases and account games only.
//
// The records are the very objects of the owning lists, so changing a place
// here changes the owner's record. A record's owner is the list whose array
// holds that object (identity, not product ID), and every row action is handed
// to it.
//
// Locks: the rebuild, sort, drop and every row action hold this list's lock
// for their whole run; inside it the owners' locks are taken through
// copyItems, containsProductDict and saveProfile, always this list's first.
// Everything here runs on the main thread; notices that arrive on another
// thread are handed over to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CLUIControllerHook.h"
#include "library/CLDefaultTableController.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLLocalControllerInterface.h"
#include "library/CLMetaControllerInterface.h"
#include "library/CLPreOrderControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "platform/NotificationCenter.h"

// The drag type of both My Games tables.
inline constexpr const char* kCLMetaTableViewDataType = "MetaTableViewDataType";

class CLMetaController : public CLDefaultTableController, public CLMetaControllerInterface {
 public:
  // The temporary places a rebuild gives records that have none yet: owned
  // records count down from the first, account records up from the second.
  static constexpr int64_t kUnplacedOwnedBase = -1000000;
  static constexpr int64_t kUnplacedAccountBase = 1000000;
  // A record action of the purchases, demos and hand-added lists.
  using RecordAction = void (CLSuperProfileInterface::*)(const CLGameRef&);

  // Registers for the download, install and pre-orders notices (each one
  // rebuilds the list) and for killed downloads. Made with std::make_shared.
  CLMetaController();
  ~CLMetaController() override;

  // ---- Outlets, connected by the layout; not owned. ----
  void setProfileController(const std::shared_ptr<CLProfileControllerInterface>& list) { mProfileController = list; }
  void setDemoController(const std::shared_ptr<CLDemoControllerInterface>& list) { mDemoController = list; }
  void setPreOrderController(const std::shared_ptr<CLPreOrderControllerInterface>& list) {
    mPreOrderController = list;
  }
  void setLocalController(const std::shared_ptr<CLLocalControllerInterface>& list) { mLocalController = list; }
  // The main window, whose cloud check box both My Games lists read. Until it
  // is connected the registered main window controller answers.
  void setUIController(const std::shared_ptr<CLUIControllerHook>& controller) { mUIController = controller; }
  std::shared_ptr<CLUIControllerHook> uiController() const;

  // ---- Files. ----
  // Nothing to load: the list is empty until its first rebuild.
  void loadProfile() override {}
  // Saves the owners' files: purchases, demos, pre-orders, hand-added.
  void saveProfile() override;
  // Takes out what this list does not show; My Games shows everything.
  virtual void purgeItems() {}

  // ---- The merged list. ----
  void rebuildItemsList() override;
  void toggleCloudGames() override;
  // The base sort and row move, then the rows renumbered and the owners saved.
  void didClickTableColumn(const std::string& identifier) override;
  bool acceptDrop(const CLTableDrop& drop, int row, CLDropOperation operation) override;

  // ---- Notices. ----
  void onGenericNotification(const platform::Notification& notification);
  // A killed download's record leaves the list at once; nothing is saved.
  void onDownloadKill(const platform::Notification& notification);

  // ---- Row actions, handed to the list that owns the selected record. ----
  void onDoubleClick(const platform::Value& sender) override;
  void onActionPlay(const platform::Value& sender) override;
  void onActionInstall(const platform::Value& sender) override;
  void onActionManual(const platform::Value& sender) override;
  void onActionDetails(const platform::Value& sender) override;
  void onActionBuy(const platform::Value& sender) override;
  void onActionUpdate(const platform::Value& sender) override;
  void onActionReinstall(const platform::Value& sender) override;
  void onActionReinstallFromDMG(const platform::Value& sender) override;
  void onActionInstallFromDMG(const platform::Value& sender) override;
  void onActionRemove(const platform::Value& sender) override;
  void onActionRemoveDMG(const platform::Value& sender) override;
  // The owner looks for the record's application again; when it cannot, the
  // "Game Missing" alert asks the user to remove the record.
  void onActionMissing(const platform::Value& sender) override;
  void onActionRevealInFinder(const platform::Value& sender) override;
  void onActionInstallPurchasedDemo(const platform::Value& sender) override;
  void onActionLink(const platform::Value& sender) override;
  void onActionFind(const platform::Value& sender) override;
  void onActionWhatsThis(const platform::Value& sender) override;

  // ---- Row menu. ----
  // The base's flags; an account game's menu has no separators.
  CLRowMenuState menuNeedsUpdate() override;
  // Answered by the demos, hand-added and pre-orders list respectively when it
  // owns the record, else NO.
  bool validateBuyMenuItem(CLRowMenuItem& item, const CLGameRef& game) override;
  bool validateLinkMenuItem(CLRowMenuItem& item, const CLGameRef& game) override;
  bool validateFindMenuItem(CLRowMenuItem& item, const CLGameRef& game) override;

 protected:
  // Drops from the list every record that is one of these objects.
  void removeRecordsOf(const std::vector<CLGameRef>& objects);
  std::shared_ptr<CLProfileControllerInterface> profileController() const { return mProfileController.lock(); }
  std::shared_ptr<CLDemoControllerInterface> demoController() const { return mDemoController.lock(); }
  std::shared_ptr<CLPreOrderControllerInterface> preOrderController() const { return mPreOrderController.lock(); }
  std::shared_ptr<CLLocalControllerInterface> localController() const { return mLocalController.lock(); }

 private:
  // Each record gets its position as its place.
  void renumberItems();
  // Hands the selected record to the first of the routes' lists that holds
  // it; NO without a selected row.
  template <class... Routes>
  bool forwardToOwner(bool rebuild, const Routes&... routes);
  // The same for a record action of the library base, asking the purchases
  // and demos lists, or those and the hand-added list.
  void toPurchasesOrDemos(bool rebuild, RecordAction action);
  void toLibraryLists(bool rebuild, RecordAction action);
  // Runs `work` now on the main thread, or hands it over to it.
  void onMainThread(std::function<void(CLMetaController&)> work);

  std::weak_ptr<CLProfileControllerInterface> mProfileController;
  std::weak_ptr<CLDemoControllerInterface> mDemoController;
  std::weak_ptr<CLPreOrderControllerInterface> mPreOrderController;
  std::weak_ptr<CLLocalControllerInterface> mLocalController;
  std::weak_ptr<CLUIControllerHook> mUIController;
  platform::ObserverScope mNotices;
  // While the base sorts or moves a row, its save waits for the renumbering.
  bool mHoldSaves = false;
};

// The short My Games list: purchases and account games only.
class CLMiniMetaController : public CLMetaController {
 public:
  void purgeItems() override;
};
