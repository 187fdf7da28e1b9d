// Installing an account game while nobody is signed in goes through the main
// window's store web view: a real web view, whose page loads reach the local
// store, asks for the store's sign-in page, which calls back with the product;
// once signed in, the same product's account download starts.
#include "library/CLPreOrderController.h"

#include <gtest/gtest.h>

#include "core/WebPageProtocol.h"
#include "tests/library/ListFakes.h"
#include "tests/library/ListTestSupport.h"
#include "tests/library/StoreWebViewTestSupport.h"

using platform::Dictionary;

namespace {

class PreOrderWebViewTest : public listtest::StoreWebViewTest {
 protected:
  PreOrderWebViewTest() : StoreWebViewTest(4) {}
  void TearDown() override {
    EXPECT_TRUE(testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; }));
    list.reset();
    StoreWebViewTest::TearDown();
  }

  std::shared_ptr<listtest::FakeTableView> table = std::make_shared<listtest::FakeTableView>();
  std::shared_ptr<listtest::FakeDownloadList> downloads = std::make_shared<listtest::FakeDownloadList>();
  std::shared_ptr<CLPreOrderController> list;
};

TEST_F(PreOrderWebViewTest, SignedOutInstallAsksForTheSignInAndTheCallBackInstallsThatRecord) {
  list = std::make_shared<CLPreOrderController>();
  list->setTableView(table);
  list->setUIController(ui);
  list->setDownloadController(downloads);
  list->awakeFromNib();

  // A record of the account that signed in last; its file is read again at sign-in.
  {
    Dictionary reply{{"ProductID", "1003"}, {"Title", "The Lantern Keeper"}, {"InstallReady", "1"}};
    CLGameRef game = CLGame::initWithXMLRPCDictionary(reply);
    game->setIsAccountGame(true);
    listtest::TestList file(*CLConfigurationManager::defaultManager()->preOrdersPlistDirectory() + "/PreOrders.plist",
                            "PreOrdersTableViewDataType");
    file.setItems({game});
    file.saveProfile();
    list->installWithProductDict(game);
  }
  ASSERT_TRUE(waitForRequest());
  EXPECT_EQ(protocolRequests(), std::vector<std::string>{"loginrequired CLInstallPreOrderedGame 1003"});
  EXPECT_EQ(ui->switches, std::vector<std::string>{"0"});
  EXPECT_TRUE(downloads->calls.empty());

  // The store's answer signs the user in, and the main window asks for the product.
  account->loginWithResponseHeadersDict(Dictionary{{kXAPIHeaderUID, "42"}});
  list->installWithProductID("1003");
  EXPECT_EQ(downloads->calls, std::vector<std::string>{"downloadFromAccount 1003"});
  EXPECT_EQ(protocolRequests().size(), 1u);
}

}  // namespace
