// Installing a bought demo's full game goes through the main window's store web
// view: a real web view, whose page loads reach the local store, asks for the
// store's sign-in page when nobody is signed in and for the purchase's
// download when someone is.
#include "library/CLDemoController.h"

#include <gtest/gtest.h>

#include "core/WebPageProtocol.h"
#include "downloader/CLDownloadCell2.h"
#include "tests/library/ListTestSupport.h"
#include "tests/library/StoreWebViewTestSupport.h"

using platform::Dictionary;

namespace {

class DemoWebViewTest : public listtest::StoreWebViewTest {
 protected:
  DemoWebViewTest() : StoreWebViewTest(5) {}
  void TearDown() override {
    list.reset();
    StoreWebViewTest::TearDown();
  }

  void makeList(std::vector<CLGameRef> items) {
    list = std::make_shared<CLDemoController>();
    list->setTableView(table);
    list->setUIController(ui);
    for (const CLGameRef& g : items)
      list->onDownloadInitialized(platform::Notification{
          CLDownloadInitialized, platform::Value(), Dictionary{{CLProductDict, platform::Value(g)}, {CLIsDemo, true}}});
  }

  std::shared_ptr<listtest::FakeTableView> table = std::make_shared<listtest::FakeTableView>();
  std::shared_ptr<CLDemoController> list;
};

CLGameRef boughtDemo(const std::string& productID) {
  CLGameRef g = listtest::makeGame(productID, "Harbour Lights", CLStatusDemoReady.data());
  g->setIsPurchasedDemo(true);
  g->setIsInstallReady(true);
  return g;
}

TEST_F(DemoWebViewTest, SignedOutTheStoresSignInPageIsAskedToCallBack) {
  makeList({boughtDemo("1001")});
  list->installPurchasedDemo("1001");
  ASSERT_TRUE(waitForRequest());
  EXPECT_EQ(protocolRequests(), std::vector<std::string>{"loginrequired CLInstallPurchasedDemo 1001"});
  EXPECT_EQ(ui->switches, std::vector<std::string>{"0"});
}

TEST_F(DemoWebViewTest, SignedInTheFullGameIsAskedForAsAPurchasesDownload) {
  account->loginWithResponseHeadersDict(Dictionary{{kXAPIHeaderUID, "7"}});
  makeList({boughtDemo("1001")});
  // Through the row action of a purchased demo, as its status button sends it.
  table->selected = 0;
  list->sendAction("onActionInstallPurchasedDemo:", platform::Value());
  ASSERT_TRUE(waitForRequest());
  EXPECT_EQ(protocolRequests(), std::vector<std::string>{"downloadfile purchase 1001"});
  EXPECT_TRUE(ui->switches.empty());
}

TEST_F(DemoWebViewTest, WithoutABoughtDemoOfTheProductNothingIsAsked) {
  CLGameRef notBought = listtest::makeGame("1003", "The Lantern Keeper", CLStatusDemoReady.data());
  makeList({notBought});
  // A load starts at once: the view's address is the request's from the call on.
  for (const char* productID : {"1003", "1001"}) list->installPurchasedDemo(productID);
  EXPECT_EQ(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view)), nullptr);
  EXPECT_TRUE(ui->switches.empty());

  notBought->setIsPurchasedDemo(true);
  list->installPurchasedDemo("1003");
  EXPECT_NE(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view)), nullptr);
  ASSERT_TRUE(waitForRequest());
  EXPECT_EQ(protocolRequests(), std::vector<std::string>{"loginrequired CLInstallPurchasedDemo 1003"});
}

}  // namespace
