// The account's controls in the main window's title bar: the avatar, the name
// button with the menu button over it, and the rewards and wallet buttons with
// their pop-overs. It shows what CLUserManager decides and sends the buttons'
// actions back to it.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "core/CLUserManager.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/TitleBarWidgets.h"
#include "shell/CLImageView.h"

class CLUserTitleBar : public Gtk::Fixed, public CLUserManagerView {
 public:
  static constexpr int kWidth = 460;
  static constexpr int kHeight = 26;

  CLUserTitleBar(Gtk::Window& mainWindow, std::shared_ptr<CLUserManager> manager);
  ~CLUserTitleBar() override;

  // CLUserManagerView
  void showUserDisplay(const CLUserDisplay& display) override;
  void closeAttachedWindows() override;
  void updateAttachedWindows() override;

  // The menu items' actions, by the item's text ("My Account", "Sign Out", "Sign In or Sign Up").
  void setMenuHandler(std::function<void(const std::string&)> handler) { menuHandler_ = std::move(handler); }

  // The mouse-down rule for a click at a point in the main window's coordinates.
  void shouldCloseAttachedWindowsAt(double x, double y);

  // The widgets, by their outlet names.
  CLImageView mLoginAvatar;
  Gtk::EventBox mLoginMask;
  platform::ui::TitleBarButton mLoginNameBtn;
  Gtk::MenuButton mLoginPopup;
  Gtk::Menu mLoginPopupMenuSignedIn, mLoginPopupMenuSignedOut;
  platform::ui::TitleBarButtonWithImage mRewardsBtn, mWalletBtn;

  struct AttachedWindow {
    Gtk::Window window{Gtk::WINDOW_POPUP};
    Gtk::Overlay overlay;
    platform::ui::SimpleImageView body;
    Gtk::Fixed content;
    Gtk::Label title, optionalLine, text;
    Gtk::ScrolledWindow textScroll;
    Gtk::Button infoButton;
    platform::ui::ProgressView progress;
  };
  AttachedWindow mRewardsWindow, mWalletWindow;
  bool isAttachedWindowVisible(const AttachedWindow& w) const { return w.window.get_visible(); }
  // Where the rewards text's scroll view stands in its pop-over.
  int rewardsTextY();

 private:
  void prepAttachedWindow(AttachedWindow& w, const std::string& title, bool optionalLine);
  void positionAttachedWindow(AttachedWindow& w, Gtk::Widget& sender);
  void hideAttachedWindow(AttachedWindow& w);
  void adjustAndRecapLoginButtons(bool signedIn);
  void onButtonRewards();
  void onButtonWallet();
  // A pop-over button's action: the other pop-over goes, this one follows its button.
  void toggleAttachedWindow(AttachedWindow& mine, Gtk::ToggleButton& button, AttachedWindow& other,
                            Gtk::ToggleButton& otherButton);
  void setOn(Gtk::ToggleButton& b, bool on);
  void fillMenu(Gtk::Menu& menu, std::initializer_list<const char*> items);
  bool within(Gtk::Widget& w, double x, double y);

  Gtk::Window& mainWindow_;
  std::shared_ptr<CLUserManager> manager_;
  Glib::RefPtr<Gdk::Pixbuf> mGuestAvatar;
  std::string avatarURL_;
  bool guestShown_ = false;
  bool quiet_ = false;  // buttons switched by code, not by the user
  platform::ObserverScope observers_;
  sigc::connection configureConnection_;
  std::function<void(const std::string&)> menuHandler_;
  static constexpr int kTextX = 12, kTextDefaultY = 66;
};
