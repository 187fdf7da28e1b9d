// The hand-added games list: applications already on the disk that the user
// added through the Add Your Own sheet or by dropping them (or folders holding
// them) on the list, and the older product's games the migration brings over.
// It is kept in "Locals.plist". On top of the library base (playing,
// revealing, removing) it checks what is added, runs the Add Your Own sheet
// with its help bubble, and keeps the links of its games to account games of
// the pre-orders list: a linked game stands for that account game, which the
// pre-orders list then leaves out. Downloads never enter this list.
//
// Made with std::make_shared by the main window's layout, which connects the
// other lists, the link controller, the sheet and the table. Main thread only,
// like its base; the search of a dropped folder runs on a thread of its own.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/CLAddLocalGameView.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLLocalControllerInterface.h"
#include "library/CLPreOrderControllerInterface.h"
#include "library/CLPreOrderLinkControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "library/CLSuperProfile.h"

class CLLocalController : public CLSuperProfile, public virtual CLLocalControllerInterface {
 public:
  // The help bubble's text, a key of the table "Help".
  static constexpr const char* kHelpText =
      "Add games you own or have previously purchased through the VarnholtWeb web site.\n\nCheck the box to link a "
      "game on your Mac to a game tagged with the cloud badge in Purchases.\n\nYou can also add games by dragging and "
      "dropping them onto the \u201cAdd Your Own\u201d window.";
  // The sheet's return codes.
  static constexpr int kSheetOK = 1;
  static constexpr int kSheetCancel = 0;

  // The list's file in the locals folder and its drag type.
  CLLocalController();
  ~CLLocalController() override;

  // ---- Outlets, connected by the layout. ----
  // The other lists and the link controller are not owned.
  void setProfileController(const std::shared_ptr<CLProfileControllerInterface>& list) { mProfileController = list; }
  void setDemoController(const std::shared_ptr<CLDemoControllerInterface>& list) { mDemoController = list; }
  void setPreOrderController(const std::shared_ptr<CLPreOrderControllerInterface>& list) { mPreOrderController = list; }
  void setPreOrderLinkController(const std::shared_ptr<CLPreOrderLinkControllerInterface>& controller) {
    mPreOrderLinkController = controller;
  }
  // The Add Your Own sheet with its help bubble, which the list keeps.
  void setAddLocalGameWindow(std::shared_ptr<CLAddLocalGameView> sheet);
  const std::shared_ptr<CLAddLocalGameView>& addLocalGameWindow() const { return mAddLocalGameWindow; }

  // ---- Set-up. ----
  // Loads and audits the list (the base), then listens for left mouse-downs,
  // which close the help bubble.
  void awakeFromNib() override;

  // ---- Adding and removing. ----
  // Adds the application at the top of the list and answers its record, or
  // nullptr when it is refused: an empty path (always explained), not an
  // application or one of the store's own, or an application path that this,
  // the purchases or the demos list holds already (explained only when
  // `reportErrors`). The title defaults to the application's file name, the
  // genre to "General"; the record is ready, saved, and CLLocalGameAdded posted.
  CLGameRef addLocalGame(const std::string& appPath, const std::optional<std::string>& title,
                         const std::optional<std::string>& category, bool reportErrors) override;
  // A linked record is unlinked first (quietly), then removed as the base does.
  void removeLocalGame(const CLGameRef& game, bool moveToTrash) override;

  // ---- Links to account games. ----
  bool containsLinkedGameWithProductID(const std::string& productID) const override;
  // Records linked to a product that the purchases list holds now lose their link.
  void auditCloudLinks() override;
  void linkOrUnlinkWithProductDict(const CLGameRef& game) override;

  // ---- Drops. ----
  // Dropped files add games: applications as they are, folders by every
  // application inside them (searched off the main thread, then added in the
  // order found); other files are passed over, and nothing is explained.
  // Rows dragged within the table move as in every list.
  bool acceptDrop(const CLTableDrop& drop, int row, CLDropOperation operation) override;
  // Whether the search of a dropped folder is still under way.
  bool isSearchingDroppedFolders() const { return mFolderSearches > 0; }

  // ---- Notifications. ----
  // Started downloads never enter this list.
  void onDownloadInitialized(const platform::Notification& notification) override;

  // ---- The Add Your Own sheet. ----
  // The main window's Add Your Own button: empty fields; the box linking to an
  // account game chosen afterwards is offered while a user is signed in and
  // the pre-orders list holds a record.
  void onActionAddLocalGame(const platform::Value& sender) override;
  // For an account game: its title and genre filled in, and the new game
  // linked to it at the end.
  void addLocalGameWithCloudProductDict(const CLGameRef& accountGame) override;
  void onActionAddLocalOK(const platform::Value& sender);
  void onActionAddLocalCancel(const platform::Value& sender);
  // The open panel on the sheet: an application chosen fills the path field,
  // and an empty title field with its name.
  void onActionAddLocalBrowse(const platform::Value& sender);
  // The end of the sheet: on OK the game is added (errors explained) and
  // linked as its box says; then the alert queue goes on.
  void addLocalGameSheetDidEnd(int returnCode, const CLGameRef& contextInfo);

  // ---- The help bubble. ----
  // The sheet's two-state help button.
  void onHelp(bool buttonIsOn);
  void showHelpWindow(const std::string& helpText);
  void hideHelpWindow() override;
  // A left mouse-down anywhere closes the bubble, except one on the help
  // button while it is on: the button's own action closes it then.
  void shouldHideHelpWindow(const platform::Notification& notification);
  void positionHelpWindow();
  void updateHelpWindow() override;

  // ---- Row actions and menu. ----
  // Links or unlinks the selected record.
  void onActionLink(const platform::Value& sender) override;
  // Link is offered while the pre-orders list holds any record.
  bool validateLinkMenuItem(CLRowMenuItem& item, const CLGameRef& game) override;

 private:
  bool isListedAnywhere(const std::string& appPath) const;
  // Opens the sheet, with the account record it links to (or none).
  void beginAddLocalGameSheet(const CLGameRef& contextInfo);
  // Adds the applications a drop brought, in order, without explanations.
  bool addDroppedApplications(const std::vector<std::string>& paths);
  // Searches the dropped items on a thread of its own: applications stay,
  // folders give the applications inside them.
  void searchDroppedItems(std::vector<std::string> items);

  std::weak_ptr<CLProfileControllerInterface> mProfileController;
  std::weak_ptr<CLDemoControllerInterface> mDemoController;
  std::weak_ptr<CLPreOrderControllerInterface> mPreOrderController;
  std::weak_ptr<CLPreOrderLinkControllerInterface> mPreOrderLinkController;
  std::shared_ptr<CLAddLocalGameView> mAddLocalGameWindow;
  // The account record the open sheet was opened for, held until it ends.
  CLGameRef mAddLocalContextInfo;
  std::atomic<int> mFolderSearches{0};
  platform::ObserverScope mHelpObservers;
};
