#include "shell/CLUserTitleBar.h"

#include "platform/Strings.h"

namespace {

// (43, 46, 51) and (70, 140, 0), device RGB.
const char* kTextColour = "#2b2e33";
const char* kLinkColour = "#468c00";
constexpr int kPopupWidth = 260, kPopupHeight = 150;
constexpr int kAvatarSize = 22;

void style(Gtk::Widget& w, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  w.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

CLUserTitleBar::CLUserTitleBar(Gtk::Window& mainWindow, std::shared_ptr<CLUserManager> manager)
    : mainWindow_(mainWindow), manager_(std::move(manager)) {
  set_size_request(kWidth, kHeight);
  mGuestAvatar = platform::ui::bundleImage("tb_login_avatar_guest");

  // The avatar is the anchor the buttons stand leftwards of.
  mLoginAvatar.setDisplaySize(kAvatarSize, kAvatarSize);
  mLoginMask.add(mLoginAvatar);
  mLoginMask.set_size_request(kAvatarSize, kAvatarSize);
  put(mLoginMask, kWidth - kAvatarSize - 2, 2);

  // Set-up: caps and icons.
  mLoginNameBtn.setLeftCapWithName("tb_button_left_round");
  mLoginNameBtn.setRightCapWithName("tb_menu");
  mRewardsBtn.setLeftCapWithName("tb_button_left_round");
  mRewardsBtn.setRightCapWithName("tb_button_right_square");
  mRewardsBtn.setImageWithName("tb_icon_rewards");
  mWalletBtn.setImageWithName("tb_icon_wallet");
  // Their visibility follows the account, not the window's show_all().
  mRewardsBtn.set_no_show_all(true);
  mWalletBtn.set_no_show_all(true);
  put(mRewardsBtn, 0, 2);
  put(mWalletBtn, 0, 2);
  put(mLoginNameBtn, 0, 2);

  // The menu button lies exactly over the name button and draws nothing itself.
  // Its own arrow goes: the name button's right cap is the menu's mark.
  mLoginPopup.remove();
  mLoginPopup.set_relief(Gtk::RELIEF_NONE);
  mLoginPopup.set_can_focus(false);
  style(mLoginPopup, "button { background: transparent; border: none; box-shadow: none; min-height: 0; padding: 0; }");
  put(mLoginPopup, 0, 2);
  fillMenu(mLoginPopupMenuSignedIn, {"My Account", "Sign Out"});
  fillMenu(mLoginPopupMenuSignedOut, {"Sign In or Sign Up"});

  prepAttachedWindow(mRewardsWindow, CLLocalizedString("Rewards"), true);
  prepAttachedWindow(mWalletWindow, CLLocalizedString("Wallet"), false);

  mRewardsBtn.signal_toggled().connect([this] { onButtonRewards(); });
  mWalletBtn.signal_toggled().connect([this] { onButtonWallet(); });
  for (AttachedWindow* w : {&mRewardsWindow, &mWalletWindow})
    w->infoButton.signal_clicked().connect([this] {
      if (manager_) manager_->onButtonLearnMore();
    });

  observers_.add("NSLeftMouseDown", platform::Value(), [this](const platform::Notification&) {
    // The click's place: where the pointer is in the main window now.
    Glib::RefPtr<Gdk::Window> win = mainWindow_.get_window();
    if (!win) return;
    int x = 0, y = 0;
    Gdk::ModifierType mask;
    win->get_device_position(Gdk::Display::get_default()->get_default_seat()->get_pointer(), x, y, mask);
    shouldCloseAttachedWindowsAt(x, y);
  });
  // Pop-up windows do not follow their parent: moving or resizing the main
  // window places the open pop-over under its button again.
  configureConnection_ = mainWindow_.signal_configure_event().connect(
      [this](GdkEventConfigure*) {
        updateAttachedWindows();
        return false;
      },
      false);
  show_all();
  if (manager_) manager_->setView(this);
}

CLUserTitleBar::~CLUserTitleBar() {
  configureConnection_.disconnect();
  if (manager_ && manager_->view() == this) manager_->setView(nullptr);
}

void CLUserTitleBar::fillMenu(Gtk::Menu& menu, std::initializer_list<const char*> items) {
  for (const char* item : items) {
    std::string key = item;
    auto* mi = Gtk::manage(new Gtk::MenuItem(CLLocalizedString(key)));
    mi->signal_activate().connect([this, key] {
      if (key == "My Account" && manager_) manager_->onButtonLearnMore();
      if (menuHandler_) menuHandler_(key);
    });
    menu.append(*mi);
  }
  menu.show_all();
}

void CLUserTitleBar::prepAttachedWindow(AttachedWindow& w, const std::string& title, bool optionalLine) {
  w.window.set_transient_for(mainWindow_);
  w.window.set_decorated(false);
  w.window.set_default_size(kPopupWidth, kPopupHeight);
  w.window.set_app_paintable(true);
  w.body.setImage(platform::ui::bundleImage("tb_popup_body"));
  w.body.set_size_request(kPopupWidth, kPopupHeight);
  w.overlay.add(w.body);
  w.overlay.add_overlay(w.content);
  w.window.add(w.overlay);

  const std::string textCSS = std::string("label { color: ") + kTextColour + "; }";
  w.title.set_markup("<b>" + Glib::Markup::escape_text(title) + "</b>");
  style(w.title, textCSS);
  w.content.put(w.title, 12, 10);
  if (optionalLine) {
    style(w.optionalLine, textCSS);
    w.content.put(w.optionalLine, 12, 40);
    w.progress.set_size_request(kPopupWidth - 24, 8);
    w.content.put(w.progress, 12, 58);
  }
  // A text that is neither editable nor selectable: a wrapped label in its scroll view.
  w.text.set_line_wrap(true);
  w.text.set_xalign(0);
  w.text.set_yalign(0);
  w.text.set_max_width_chars(34);
  w.text.set_selectable(false);
  style(w.text, std::string("label { color: ") + kTextColour + "; font-family: " +
                    platform::ui::kTitleBarFontFamily + "; font-size: 10px; }");
  w.textScroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  w.textScroll.set_size_request(kPopupWidth - 24, 44);
  w.textScroll.add(w.text);
  w.content.put(w.textScroll, kTextX, optionalLine ? kTextDefaultY : 40);
  w.infoButton.set_label(CLLocalizedString("Learn more"));
  w.infoButton.set_relief(Gtk::RELIEF_NONE);
  style(w.infoButton, std::string("button, label { color: ") + kLinkColour + "; }");
  w.content.put(w.infoButton, kPopupWidth - 100, kPopupHeight - 36);
  w.overlay.show_all();
}

int CLUserTitleBar::rewardsTextY() { return mRewardsWindow.content.child_property_y(mRewardsWindow.textScroll).get_value(); }

void CLUserTitleBar::setOn(Gtk::ToggleButton& b, bool on) {
  if (b.get_active() == on) return;
  quiet_ = true;
  b.set_active(on);
  quiet_ = false;
}

void CLUserTitleBar::showUserDisplay(const CLUserDisplay& d) {
  if (mLoginNameBtn.title() != d.nameTitle || mLoginNameBtn.fittedWidth() == 0)
    mLoginNameBtn.setTitleAndSizeWidthToFit(d.nameTitle, d.nameLeftPad, d.nameRightPad);
  mLoginPopup.set_sensitive(true);
  mLoginPopup.set_popup(d.signedIn ? mLoginPopupMenuSignedIn : mLoginPopupMenuSignedOut);

  // A picture still loading for an earlier address or account is dropped, so
  // its late answer never stands in for the one asked for now.
  if (d.avatarURL.empty()) {
    if (!guestShown_) {
      mLoginAvatar.cancelDownload();
      mLoginAvatar.setImage(mGuestAvatar);
    }
    guestShown_ = true;
    avatarURL_.clear();
  } else if (d.avatarURL != avatarURL_) {
    avatarURL_ = d.avatarURL;
    guestShown_ = false;
    mLoginAvatar.cancelDownload();
    mLoginAvatar.downloadImageFromURL(d.avatarURL);
  }

  if (mRewardsBtn.title() != d.rewardsTitle || mRewardsBtn.fittedWidth() == 0)
    mRewardsBtn.setTitleAndSizeWidthToFit(d.rewardsTitle, d.rewardsLeftPad, d.rewardsRightPad);
  mRewardsBtn.set_sensitive(d.rewardsShown);
  mRewardsBtn.set_visible(d.rewardsShown);
  mRewardsWindow.optionalLine.set_text(d.pointsLine);
  mRewardsWindow.optionalLine.set_visible(d.pointsLineShown);
  mRewardsWindow.progress.setPercentComplete(d.progress);
  mRewardsWindow.progress.set_visible(d.pointsLineShown);
  if (mRewardsWindow.text.get_text() != d.rewardsText) mRewardsWindow.text.set_text(d.rewardsText);
  mRewardsWindow.content.move(mRewardsWindow.textScroll, kTextX, kTextDefaultY + d.rewardsTextOffsetY);

  if (mWalletBtn.title() != d.walletTitle || mWalletBtn.fittedWidth() == 0)
    mWalletBtn.setTitleAndSizeWidthToFit(d.walletTitle, d.walletLeftPad, d.walletRightPad);
  mWalletBtn.set_sensitive(d.walletShown);
  mWalletBtn.set_visible(d.walletShown);
  if (mWalletWindow.text.get_text() != d.walletText) mWalletWindow.text.set_text(d.walletText);

  adjustAndRecapLoginButtons(d.signedIn);
}

void CLUserTitleBar::adjustAndRecapLoginButtons(bool signedIn) {
  int maskX = child_property_x(mLoginMask).get_value();
  int maskY = child_property_y(mLoginMask).get_value();
  CLLoginButtonFrames f = CLLayoutLoginButtons(
      CLRect{double(maskX), double(maskY), kAvatarSize, kAvatarSize},
      CLRect{0, 2, double(mLoginNameBtn.fittedWidth()), platform::ui::TitleBarButton::kHeight},
      CLRect{0, 2, double(mWalletBtn.fittedWidth()), platform::ui::TitleBarButton::kHeight},
      CLRect{0, 2, double(mRewardsBtn.fittedWidth()), platform::ui::TitleBarButton::kHeight});
  move(mLoginNameBtn, int(f.name.x), int(f.name.y));
  move(mLoginPopup, int(f.menu.x), int(f.menu.y));
  mLoginPopup.set_size_request(int(f.menu.width), int(f.menu.height));
  move(mWalletBtn, int(f.wallet.x), int(f.wallet.y));
  move(mRewardsBtn, int(f.rewards.x), int(f.rewards.y));
  mLoginNameBtn.setLeftCapWithName(signedIn ? "tb_button_left_square" : "tb_button_left_round");
}

void CLUserTitleBar::positionAttachedWindow(AttachedWindow& w, Gtk::Widget& sender) {
  Gtk::Allocation a = sender.get_allocation();
  int wx = 0, wy = 0;
  // The centre of the sender in the main window, then on the screen.
  sender.translate_coordinates(mainWindow_, a.get_width() / 2, a.get_height() / 2, wx, wy);
  int ox = 0, oy = 0;
  if (Glib::RefPtr<Gdk::Window> win = mainWindow_.get_window()) win->get_origin(ox, oy);
  w.window.move(ox + wx - kPopupWidth / 2, oy + wy + 8);
}

void CLUserTitleBar::hideAttachedWindow(AttachedWindow& w) { w.window.hide(); }

void CLUserTitleBar::onButtonRewards() { toggleAttachedWindow(mRewardsWindow, mRewardsBtn, mWalletWindow, mWalletBtn); }

void CLUserTitleBar::onButtonWallet() { toggleAttachedWindow(mWalletWindow, mWalletBtn, mRewardsWindow, mRewardsBtn); }

void CLUserTitleBar::toggleAttachedWindow(AttachedWindow& mine, Gtk::ToggleButton& button, AttachedWindow& other,
                                          Gtk::ToggleButton& otherButton) {
  if (quiet_) return;
  hideAttachedWindow(other);
  setOn(otherButton, false);
  if (button.get_active()) {
    positionAttachedWindow(mine, button);
    mine.window.show();
  } else {
    hideAttachedWindow(mine);
  }
}

void CLUserTitleBar::closeAttachedWindows() {
  hideAttachedWindow(mRewardsWindow);
  hideAttachedWindow(mWalletWindow);
  setOn(mRewardsBtn, false);
  setOn(mWalletBtn, false);
}

void CLUserTitleBar::updateAttachedWindows() {
  if (isAttachedWindowVisible(mRewardsWindow)) positionAttachedWindow(mRewardsWindow, mRewardsBtn);
  if (isAttachedWindowVisible(mWalletWindow)) positionAttachedWindow(mWalletWindow, mWalletBtn);
}

bool CLUserTitleBar::within(Gtk::Widget& w, double x, double y) {
  int bx = 0, by = 0;
  if (!w.translate_coordinates(mainWindow_, 0, 0, bx, by)) return false;
  Gtk::Allocation a = w.get_allocation();
  return CLRect{double(bx), double(by), double(a.get_width()), double(a.get_height())}.contains(x, y);
}

void CLUserTitleBar::shouldCloseAttachedWindowsAt(double x, double y) {
  bool visible = isAttachedWindowVisible(mRewardsWindow) || isAttachedWindowVisible(mWalletWindow);
  if (CLShouldCloseAttachedWindows(visible, mRewardsBtn.get_active(), within(mRewardsBtn, x, y),
                                   mWalletBtn.get_active(), within(mWalletBtn, x, y)))
    closeAttachedWindows();
}
