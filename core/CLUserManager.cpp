#include "core/CLUserManager.h"

#include <algorithm>

#include "core/CLGlobals.h"
#include "core/NSStringExtensions.h"
#include "platform/Assert.h"
#include "platform/CookieStorage.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "platform/URL.h"

namespace {

std::weak_ptr<CLUserManager>& sharedSlot() {
  static std::weak_ptr<CLUserManager> slot;
  return slot;
}

std::string headerText(const platform::Dictionary& headers, const char* name) {
  return headers.get(name).toString();
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

CLUserManager::CLUserManager() = default;

CLUserManager::~CLUserManager() {
  if (view_) view_->closeAttachedWindows();
}

std::shared_ptr<CLUserManager> CLUserManager::sharedManager() { return sharedSlot().lock(); }

void CLUserManager::awakeFromNib() {
  CL_ASSERT_MAIN_THREAD();
  sharedSlot() = std::static_pointer_cast<CLUserManager>(shared_from_this());
  // Every launch starts signed out until the start-up probe's headers arrive.
  logout();
}

void CLUserManager::setView(CLUserManagerView* view) {
  view_ = view;
  if (view_) view_->showUserDisplay(display_);
}

void CLUserManager::show() {
  if (view_) view_->showUserDisplay(display_);
}

void CLUserManager::loginWithResponseHeadersDict(const platform::Dictionary& headers) {
  CL_ASSERT_MAIN_THREAD();
  // A change of user is a sign-out first, so observers hear CLUserLogout before CLUserLogin.
  logout();
  std::string uid = headerText(headers, kXAPIHeaderUID);
  if (uid.empty() || uid == "0") return;
  mUserID = uid;
  display_.signedIn = true;
  updateFromHeaders(headers);
  mAutoLoginComplete = true;
  CLLog("User %@ has logged IN", uid);
  platform::NotificationCenter::defaultCenter().post(CLUserLogin, platform::Value(uid));
}

void CLUserManager::updateWithResponseHeadersDict(const platform::Dictionary& headers) {
  CL_ASSERT_MAIN_THREAD();
  if (!mUserID) {
    loginWithResponseHeadersDict(headers);
    return;
  }
  const platform::Value* uid = headers.find(kXAPIHeaderUID);
  if (!uid || uid->toString() != *mUserID) return;
  updateFromHeaders(headers);
}

void CLUserManager::updateFromHeaders(const platform::Dictionary& headers) {
  updateDisplayName(headerText(headers, kXAPIHeaderUName64));
  updateDisplayAvatar(headerText(headers, kXAPIHeaderUAvatar));
  rewardsDisplay(headerText(headers, kXAPIHeaderPoints), headerText(headers, kXAPIHeaderPointSetting), display_);
  walletDisplay(headerText(headers, kXAPIHeaderBank), display_);
  show();
}

void CLUserManager::logout() {
  CL_ASSERT_MAIN_THREAD();
  bool wasSignedIn = mUserID.has_value();
  if (wasSignedIn) CLLog("User %@ has logged OUT", *mUserID);
  mUserID.reset();
  mUserName64.reset();
  mUserAvatarURL.reset();

  CLUserDisplay d;
  d.signedIn = false;
  d.nameTitle = CLLocalizedString("Sign In or Sign Up");
  d.avatarURL.clear();
  d.rewardsTitle = CLLocalizedString("POINTS");
  d.walletTitle = CLLocalizedString("WALLET");
  // The pop-overs' texts stay as they were; the buttons that open them are hidden.
  d.pointsLineShown = display_.pointsLineShown;
  d.pointsLine = display_.pointsLine;
  d.progress = display_.progress;
  d.rewardsText = display_.rewardsText;
  d.rewardsTextOffsetY = display_.rewardsTextOffsetY;
  d.walletText = display_.walletText;
  display_ = d;
  if (view_) view_->closeAttachedWindows();
  show();
  if (wasSignedIn) platform::NotificationCenter::defaultCenter().post(CLUserLogout);
}

void CLUserManager::updateDisplayName(const std::string& name64) {
  if (mUserName64 == name64) return;
  mUserName64 = name64;
  NSStringExtensions::Base64TextError error{};
  std::optional<std::string> name = NSStringExtensions::stringWithBase64String(name64, &error);
  // Text that does not decode leaves the title as it is; bytes that are not
  // UTF-8 show the general title.
  if (!name && error == NSStringExtensions::Base64TextError::NotBase64) return;
  if (name && name->empty()) return;
  display_.nameTitle = name ? *name : CLLocalizedString("My Account");
  display_.nameLeftPad = 8;
  display_.nameRightPad = 20;
}

bool CLUserManager::isAcceptableAvatarURL(const std::string& url) { return platform::isStoreHost(url); }

void CLUserManager::updateDisplayAvatar(const std::string& url) {
  if (mUserAvatarURL == url) return;
  mUserAvatarURL = url;
  if (url.empty()) return;
  if (!isAcceptableAvatarURL(url)) {
    // As after a failed load, the avatar shown stays.
    CLLog("Avatar address is not on the store: %@", url);
    return;
  }
  display_.avatarURL = url;
}

void CLUserManager::rewardsDisplay(const std::string& pointsText, const std::string& settingText,
                                   CLUserDisplay& d) {
  int64_t p = std::max<int64_t>(0, platform::stringIntegerValue(pointsText));
  int64_t s = platform::stringIntegerValue(settingText);
  d.rewardsShown = true;
  d.rewardsTitle = platform::format("%d", p);
  d.rewardsLeftPad = 8;
  d.rewardsRightPad = 6;
  if (s < 1) {
    d.pointsLineShown = false;
    d.rewardsText = s < 0 ? CLLocalizedString("Rewards are not available at this time.")
                          : CLLocalizedString("The Rewards Program will begin with your next purchase.");
    d.rewardsTextOffsetY = 10;
  } else {
    d.pointsLineShown = true;
    d.pointsLine = platform::format(CLLocalizedString("%d Points"), p);
    d.progress = std::min(1.0, static_cast<double>(p) / static_cast<double>(s));
    d.rewardsText = s - p <= 0 ? CLLocalizedString("You have earned enough points for a reward!")
                               : platform::format(CLLocalizedString("%d points away from earning a $%d USD reward!"),
                                                  s - p, s / 20);
    d.rewardsTextOffsetY = 0;
  }
}

void CLUserManager::walletDisplay(const std::string& balanceText, CLUserDisplay& d) {
  // Double precision, so cents stay right for any balance a wallet holds.
  double b = std::max(0.0, platform::stringDoubleValue(balanceText));
  std::string title = platform::format("%.02f", b);
  std::string text =
      platform::format(CLLocalizedString("Your wallet balance is $%.02f USD. The balance can be applied to future purchases."), b);
  if (b == 0) {
    title = replaceAll(title, "0.00", "0");
    text = replaceAll(text, "$0.00", "$0");
  }
  d.walletShown = true;
  d.walletTitle = title;
  d.walletLeftPad = 8;
  d.walletRightPad = 8;
  d.walletText = text;
}

void CLUserManager::updateAttachedWindows() {
  if (view_) view_->updateAttachedWindows();
}

void CLUserManager::closeAttachedWindows() {
  if (view_) view_->closeAttachedWindows();
}

void CLUserManager::onButtonLearnMore() {
  closeAttachedWindows();
  if (showAccountPage_) showAccountPage_();
}

std::shared_ptr<XAPIConnection> CLUserManager::sendLoginCheck() {
  return XAPIMakeRequestFromHTTP(kXAPIActionLoginCheck, "", "",
                                 std::static_pointer_cast<CLUserManager>(shared_from_this()));
}

std::optional<std::string> CLUserManager::connectionWillSendRequest(XAPIConnection&, const std::string& newURL,
                                                                    const CLURLResponse& redirectResponse) {
  redirectResponse.saveCookies();
  return newURL;
}

void CLUserManager::connectionDidReceiveResponse(XAPIConnection&, const CLURLResponse& response) {
  response.saveCookies();
  mAutoLoginComplete = true;
  std::optional<platform::Dictionary> headers = response.allHeaderFieldsClean();
  if (headers && XAPICheckResponse(*headers, kXAPIActionLoginCheck, kXAPIResultUserLoggedIn, std::nullopt))
    loginWithResponseHeadersDict(*headers);
  else
    logout();
}

void CLUserManager::connectionDidFailWithError(XAPIConnection&, const platform::Error&) {
  mAutoLoginComplete = true;
  logout();
}

CLLoginButtonFrames CLLayoutLoginButtons(const CLRect& anchor, CLRect name, CLRect wallet, CLRect rewards) {
  CLLoginButtonFrames f;
  name.x = anchor.x - name.width;
  name.y = anchor.y;
  wallet.x = name.x - wallet.width;
  rewards.x = wallet.x - rewards.width;
  f.name = name;
  f.menu = name;
  f.wallet = wallet;
  f.rewards = rewards;
  return f;
}

bool CLShouldCloseAttachedWindows(bool anyPopoverVisible, bool rewardsOn, bool clickInRewards, bool walletOn,
                                  bool clickInWallet) {
  if (!anyPopoverVisible) return false;
  if (rewardsOn && clickInRewards) return false;
  if (walletOn && clickInWallet) return false;
  return true;
}
