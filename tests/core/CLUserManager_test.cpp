#include "core/CLUserManager.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/CLGlobals.h"
#include "platform/CookieStorage.h"
#include "platform/Log.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/fixtures/store/StoreWebProtocol.h"
#include "tests/core/StoreClientTest.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::Dictionary;

// Remembers the account notifications in order.
struct AccountEvents {
  std::vector<std::string> seen;
  platform::ObserverScope scope;
  AccountEvents() {
    scope.add(CLUserLogin, platform::Value(), [this](const platform::Notification& n) {
      seen.push_back("login " + n.object.toString());
    });
    scope.add(CLUserLogout, platform::Value(), [this](const platform::Notification& n) {
      seen.push_back(n.object.isNull() ? "logout" : "logout with object");
    });
  }
};

Dictionary userHeaders(const std::string& uid, const std::string& points = "120", const std::string& setting = "500",
                       const std::string& bank = "12.5") {
  return Dictionary{{"X-VNTCLIENT-UID", uid},
                    {"X-VNTCLIENT-UNAME64", "QWRhIFN0csO2bQ=="},  // "Ada Ström"
                    {"X-VNTCLIENT-UAVATAR", "https://www.varnholt.com/images_avatars/" + uid + ".png"},
                    {"X-VNTCLIENT-POINTS", points},
                    {"X-VNTCLIENT-POINTSETTING", setting},
                    {"X-VNTCLIENT-BANK", bank}};
}

class CLUserManagerTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    manager = std::make_shared<CLUserManager>();
    manager->awakeFromNib();
  }
  std::shared_ptr<CLUserManager> manager;
};

TEST_F(CLUserManagerTest, StartsSignedOutAndIsShared) {
  EXPECT_EQ(CLUserManager::sharedManager(), manager);
  EXPECT_FALSE(manager->isLoggedIn());
  const CLUserDisplay& d = manager->display();
  EXPECT_EQ(d.nameTitle, "Sign In or Sign Up");
  EXPECT_EQ(d.nameRightPad, 20);
  EXPECT_EQ(d.rewardsTitle, "POINTS");
  EXPECT_EQ(d.walletTitle, "WALLET");
  EXPECT_FALSE(d.rewardsShown);
  EXPECT_FALSE(d.walletShown);
  EXPECT_TRUE(d.avatarURL.empty());
}

TEST_F(CLUserManagerTest, SignInShowsTheAccountAndChangeOfUserSignsOutFirst) {
  AccountEvents events;
  platform::LogCapture log;
  manager->loginWithResponseHeadersDict(userHeaders("5"));
  manager->loginWithResponseHeadersDict(userHeaders("7"));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"login 5", "logout", "login 7"}));
  EXPECT_TRUE(log.contains("User 5 has logged IN"));
  EXPECT_TRUE(log.contains("User 5 has logged OUT"));
  EXPECT_EQ(manager->userID(), std::optional<std::string>("7"));
  EXPECT_TRUE(manager->autoLoginComplete());
  const CLUserDisplay& d = manager->display();
  EXPECT_TRUE(d.signedIn);
  EXPECT_EQ(d.nameTitle, "Ada Ström");
  EXPECT_EQ(d.avatarURL, "https://www.varnholt.com/images_avatars/7.png");
  EXPECT_TRUE(d.rewardsShown);
  EXPECT_TRUE(d.walletShown);
}

TEST_F(CLUserManagerTest, HeadersWithoutAUserSignNobodyIn) {
  for (const char* uid : {"", "0"}) {
    AccountEvents events;
    manager->loginWithResponseHeadersDict(userHeaders("5"));
    manager->loginWithResponseHeadersDict(userHeaders(uid));
    EXPECT_FALSE(manager->isLoggedIn()) << uid;
    EXPECT_EQ(events.seen, (std::vector<std::string>{"login 5", "logout"})) << uid;
  }
  AccountEvents events;
  manager->loginWithResponseHeadersDict(Dictionary{});
  manager->logout();  // signed out already: nothing to say
  EXPECT_TRUE(events.seen.empty());
}

TEST_F(CLUserManagerTest, RefreshOnlyForTheSameUser) {
  AccountEvents events;
  manager->updateWithResponseHeadersDict(userHeaders("7"));  // nobody signed in: a sign-in
  manager->updateWithResponseHeadersDict(userHeaders("9", "999"));
  EXPECT_EQ(manager->userID(), std::optional<std::string>("7"));
  EXPECT_EQ(manager->display().rewardsTitle, "120");
  Dictionary noUser = userHeaders("7", "999");
  noUser.remove("X-VNTCLIENT-UID");
  manager->updateWithResponseHeadersDict(noUser);
  EXPECT_EQ(manager->display().rewardsTitle, "120");
  manager->updateWithResponseHeadersDict(userHeaders("7", "300"));
  EXPECT_EQ(manager->display().rewardsTitle, "300");
  EXPECT_EQ(events.seen, (std::vector<std::string>{"login 7"}));
}

TEST_F(CLUserManagerTest, NameFromBase64) {
  struct Case {
    const char* name64;
    const char* title;
  } cases[] = {
      {"Qm9i", "Bob"},
      {"not base64!", "Bob"},  // the title stays
      {"/w==", "My Account"},  // bytes that are not UTF-8
      {"", "My Account"},
  };
  manager->loginWithResponseHeadersDict(userHeaders("7"));
  for (const Case& c : cases) {
    Dictionary h = userHeaders("7");
    h.set("X-VNTCLIENT-UNAME64", c.name64);
    manager->updateWithResponseHeadersDict(h);
    EXPECT_EQ(manager->display().nameTitle, c.title) << c.name64;
  }
}

TEST_F(CLUserManagerTest, RewardsTable) {
  struct Case {
    const char* points;
    const char* setting;
    const char* title;
    bool pointsLine;
    const char* line;
    double progress;
    const char* text;
    int offsetY;
  } cases[] = {
      {"-5", "500", "0", true, "0 Points", 0.0, "500 points away from earning a $25 USD reward!", 0},
      {"120", "500", "120", true, "120 Points", 0.24, "380 points away from earning a $25 USD reward!", 0},
      {"600", "500", "600", true, "600 Points", 1.0, "You have earned enough points for a reward!", 0},
      {"500", "500", "500", true, "500 Points", 1.0, "You have earned enough points for a reward!", 0},
      {"10", "0", "10", false, "", 0, "The Rewards Program will begin with your next purchase.", 10},
      {"10", "", "10", false, "", 0, "The Rewards Program will begin with your next purchase.", 10},
      {"10", "-1", "10", false, "", 0, "Rewards are not available at this time.", 10},
      {"lots", "x", "0", false, "", 0, "The Rewards Program will begin with your next purchase.", 10},
  };
  for (const Case& c : cases) {
    CLUserDisplay d;
    CLUserManager::rewardsDisplay(c.points, c.setting, d);
    EXPECT_TRUE(d.rewardsShown);
    EXPECT_EQ(d.rewardsTitle, c.title) << c.points << "/" << c.setting;
    EXPECT_EQ(d.rewardsRightPad, 6);
    EXPECT_EQ(d.pointsLineShown, c.pointsLine) << c.points << "/" << c.setting;
    if (c.pointsLine) {
      EXPECT_EQ(d.pointsLine, c.line);
      EXPECT_DOUBLE_EQ(d.progress, c.progress);
    }
    EXPECT_EQ(d.rewardsText, c.text) << c.points << "/" << c.setting;
    EXPECT_EQ(d.rewardsTextOffsetY, c.offsetY);
  }
}

TEST_F(CLUserManagerTest, WalletTable) {
  struct Case {
    const char* balance;
    const char* title;
    const char* text;
  } cases[] = {
      {"0", "0", "Your wallet balance is $0 USD. The balance can be applied to future purchases."},
      {"-3", "0", "Your wallet balance is $0 USD. The balance can be applied to future purchases."},
      {"12.5", "12.50", "Your wallet balance is $12.50 USD. The balance can be applied to future purchases."},
      {"10.00", "10.00", "Your wallet balance is $10.00 USD. The balance can be applied to future purchases."},
      // Cents stay right for large balances.
      {"250000.07", "250000.07", "Your wallet balance is $250000.07 USD. The balance can be applied to future purchases."},
      {"abc", "0", "Your wallet balance is $0 USD. The balance can be applied to future purchases."},
  };
  for (const Case& c : cases) {
    CLUserDisplay d;
    CLUserManager::walletDisplay(c.balance, d);
    EXPECT_TRUE(d.walletShown);
    EXPECT_EQ(d.walletTitle, c.title) << c.balance;
    EXPECT_EQ(d.walletText, c.text) << c.balance;
  }
}

TEST_F(CLUserManagerTest, AvatarOnlyFromTheStore) {
  struct Case {
    const char* url;
    bool shown;
  } cases[] = {
      {"https://www.varnholt.com/images_avatars/7.png", true},
      {"http://img.varnholt.com/a.png", true},
      {"file:///etc/passwd", false},
      {"https://evil.example/7.png", false},
      {"https://evilvarnholt.com/7.png", false},
      {"ftp://www.varnholt.com/7.png", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CLUserManager::isAcceptableAvatarURL(c.url), c.shown) << c.url;
  manager->loginWithResponseHeadersDict(userHeaders("7"));
  Dictionary h = userHeaders("7");
  h.set("X-VNTCLIENT-UAVATAR", "file:///etc/passwd");
  manager->updateWithResponseHeadersDict(h);
  EXPECT_EQ(manager->display().avatarURL, "https://www.varnholt.com/images_avatars/7.png");
}

TEST(CLUserManagerLayout, ButtonsStandLeftwardsFromTheAnchor) {
  CLLoginButtonFrames f =
      CLLayoutLoginButtons(CLRect{500, 4, 32, 32}, CLRect{0, 0, 120, 22}, CLRect{0, 3, 60, 22}, CLRect{0, 3, 50, 22});
  EXPECT_EQ(f.name, (CLRect{380, 4, 120, 22}));
  EXPECT_EQ(f.menu, f.name);
  EXPECT_EQ(f.wallet, (CLRect{320, 3, 60, 22}));
  EXPECT_EQ(f.rewards, (CLRect{270, 3, 50, 22}));
}

TEST(CLUserManagerLayout, MouseDownRule) {
  struct Case {
    bool visible, rewardsOn, inRewards, walletOn, inWallet, close;
  } cases[] = {
      {false, false, false, false, false, false}, {true, true, true, false, false, false},
      {true, true, false, false, false, true},    {true, false, true, true, false, true},
      {true, false, false, true, true, false},    {true, true, false, false, true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CLShouldCloseAttachedWindows(c.visible, c.rewardsOn, c.inRewards, c.walletOn, c.inWallet), c.close);
}

// The account following the local store's sign-in and sign-out answers.
class CLUserManagerStoreTest : public testsupport::StoreClientTest {
 protected:
  void SetUp() override {
    StoreClientTest::SetUp();
    manager = std::make_shared<CLUserManager>();
    manager->awakeFromNib();
  }
  std::shared_ptr<CLUserManager> manager;
};

TEST_F(CLUserManagerStoreTest, FollowsSignInAndSignOut) {
  AccountEvents events;
  CLURLResponse in = storeGet("/signin?user=7");
  in.saveCookies();
  std::optional<Dictionary> h = in.allHeaderFieldsClean();
  ASSERT_TRUE(h);
  ASSERT_TRUE(XAPICheckResponse(*h, "userlogin", "userloggedin", std::string("")));
  manager->loginWithResponseHeadersDict(*h);
  EXPECT_EQ(manager->userID(), std::optional<std::string>("7"));
  EXPECT_EQ(manager->display().nameTitle, "Ada Ström");
  EXPECT_EQ(manager->display().walletTitle, "12.50");
  EXPECT_EQ(manager->display().avatarURL, store.httpBase() + "/images_avatars/7.png");

  // The session cookie now goes with the sign-in check, which the store answers signed in.
  manager->sendLoginCheck();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return events.seen.size() >= 3; }));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"login 7", "logout", "login 7"}));

  CLURLResponse out = storeGet("/signout");
  std::optional<Dictionary> oh = out.allHeaderFieldsClean();
  ASSERT_TRUE(oh);
  ASSERT_TRUE(XAPICheckResponse(*oh, "userlogout", "usernotloggedin", std::string("")));
  manager->logout();
  EXPECT_FALSE(manager->isLoggedIn());
  EXPECT_EQ(platform::CookieStorage::shared().cookieHeaderForURL(store.httpsBase() + "/"), "");

  // Signed out on the store: the check signs nobody in.
  manager->sendLoginCheck();
  testsupport::runMainLoopUntil([&] { return !store.requests().empty() && manager->autoLoginComplete(); }, 2);
  testsupport::runMainLoopUntil([] { return false; }, 0.3);
  EXPECT_FALSE(manager->isLoggedIn());
  EXPECT_EQ(events.seen.back(), "logout");
}

TEST_F(CLUserManagerStoreTest, SignInCheckFollowsRedirectsWithTheirCookies) {
  storeGet("/signin?user=5");
  store.switches().set(teststore::kSwitchXAPIRedirect, 2);
  AccountEvents events;
  manager->sendLoginCheck();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !events.seen.empty(); }));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"login 5"}));
  size_t xapiRequests = 0;
  for (const auto& r : store.requests()) xapiRequests += r.path == teststore::kXAPIPath;
  EXPECT_EQ(xapiRequests, 3u);
  EXPECT_NE(platform::CookieStorage::shared().cookieHeaderForURL(store.httpsBase() + "/").find("vntredirect=1"),
            std::string::npos);
}

TEST_F(CLUserManagerStoreTest, FailedCheckSignsOut) {
  manager->loginWithResponseHeadersDict(userHeaders("7"));
  store.switches().set(teststore::kSwitchDropConnections, 1);
  AccountEvents events;
  manager->sendLoginCheck();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !events.seen.empty(); }));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"logout"}));
  EXPECT_FALSE(manager->isLoggedIn());
}

}  // namespace
