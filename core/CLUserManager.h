// The signed-in account: whether a user is signed in to the store, and who. The
// state comes only from web-page protocol headers of store responses that the
// main window and the download entry hand over; the title bar shows it through
// a CLUserManagerView (the GTK widgets in CLUserTitleBar.h). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/WebPageProtocol.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

// Posted with the user ID text as object after a sign-in.
inline constexpr const char* CLUserLogin = "CLUserLogin";
// Posted without object after a sign-out that ended a sign-in.
inline constexpr const char* CLUserLogout = "CLUserLogout";

// What the title bar shows. The view applies each field, changing a widget only
// where its value differs.
struct CLUserDisplay {
  bool signedIn = false;
  std::string nameTitle;
  int nameLeftPad = 8, nameRightPad = 20;
  // The avatar to load; empty for the guest image.
  std::string avatarURL;

  bool rewardsShown = false;  // shown and enabled
  std::string rewardsTitle;
  int rewardsLeftPad = 8, rewardsRightPad = 8;
  bool pointsLineShown = false;
  std::string pointsLine;
  double progress = 0;  // 0 to 1; shown with the points line
  std::string rewardsText;
  // The rewards text's scroll view: its laid-out frame moved down by this much.
  int rewardsTextOffsetY = 0;

  bool walletShown = false;
  std::string walletTitle;
  int walletLeftPad = 8, walletRightPad = 8;
  std::string walletText;
};

class CLUserManagerView {
 public:
  virtual ~CLUserManagerView() = default;
  virtual void showUserDisplay(const CLUserDisplay& display) = 0;
  // Hides both pop-overs and turns both buttons off.
  virtual void closeAttachedWindows() = 0;
  // Places the visible pop-overs under their buttons again.
  virtual void updateAttachedWindows() = 0;
};

class CLUserManager : public platform::Object, public XAPIConnectionDelegate {
 public:
  CLUserManager();
  ~CLUserManager() override;

  // The account object registered by awakeFromNib (nullptr before).
  static std::shared_ptr<CLUserManager> sharedManager();
  // Registers this object as the account object and starts signed out.
  void awakeFromNib();

  void setView(CLUserManagerView* view);
  CLUserManagerView* view() const { return view_; }
  // The main window controller's account page (onAccount:).
  void setShowAccountPage(std::function<void()> show) { showAccountPage_ = std::move(show); }

  void loginWithResponseHeadersDict(const platform::Dictionary& headers);
  void updateWithResponseHeadersDict(const platform::Dictionary& headers);
  void logout();

  const std::optional<std::string>& userID() const { return mUserID; }
  bool isLoggedIn() const { return mUserID.has_value(); }
  bool autoLoginComplete() const { return mAutoLoginComplete; }
  const CLUserDisplay& display() const { return display_; }

  void updateAttachedWindows();
  void closeAttachedWindows();
  // The "Learn more" link of the pop-overs.
  void onButtonLearnMore();

  // Sends a "logincheck" on the store session; this object answers it.
  std::shared_ptr<XAPIConnection> sendLoginCheck();

  // The sign-in check's answers.
  std::optional<std::string> connectionWillSendRequest(XAPIConnection& connection, const std::string& newURL,
                                                       const CLURLResponse& redirectResponse) override;
  void connectionDidReceiveResponse(XAPIConnection& connection, const CLURLResponse& response) override;
  void connectionDidFailWithError(XAPIConnection& connection, const platform::Error& error) override;

  // The texts of the rewards and wallet buttons and pop-overs.
  static void rewardsDisplay(const std::string& points, const std::string& pointSetting, CLUserDisplay& d);
  static void walletDisplay(const std::string& balance, CLUserDisplay& d);
  // Whether an avatar from this address is loaded: HTTP or HTTPS from the store.
  static bool isAcceptableAvatarURL(const std::string& url);

 private:
  void updateDisplayName(const std::string& name64);
  void updateDisplayAvatar(const std::string& url);
  void updateFromHeaders(const platform::Dictionary& headers);
  void show();

  bool mAutoLoginComplete = false;
  std::optional<std::string> mUserID;
  std::optional<std::string> mUserName64;
  std::optional<std::string> mUserAvatarURL;
  CLUserDisplay display_;
  CLUserManagerView* view_ = nullptr;
  std::function<void()> showAccountPage_;
};

// The row of title-bar buttons, leftwards from the anchor: each button keeps its
// width and height, hidden ones take their place all the same, and the menu
// button lies exactly over the name button.
struct CLRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
  bool operator==(const CLRect&) const = default;
};
struct CLLoginButtonFrames {
  CLRect name, menu, wallet, rewards;
};
CLLoginButtonFrames CLLayoutLoginButtons(const CLRect& anchor, CLRect name, CLRect wallet, CLRect rewards);

// The mouse-down rule of the pop-overs: close both when one is visible, unless
// the click is on a button that is on (its own action toggles its pop-over).
bool CLShouldCloseAttachedWindows(bool anyPopoverVisible, bool rewardsOn, bool clickInRewards, bool walletOn,
                                  bool clickInWallet);
