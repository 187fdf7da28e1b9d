// The lists reach each other through their interfaces; a list class is its
// table-controller base plus its interface, and the base's answers serve the
// interface.
#include <gtest/gtest.h>

#include "library/CLDemoControllerInterface.h"
#include "library/CLDownloadControllerInterface.h"
#include "tests/library/ListFakes.h"

namespace {

class ListInterfacesTest : public listtest::ListTest {};

TEST_F(ListInterfacesTest, AListAnswersItsInterfaceWithItsTableControllerBase) {
  auto demos = std::make_shared<listtest::FakeDemoList>(profilePath("Demos.plist"), "DemoTableViewDataType");
  CLGameRef ready = listtest::makeGame("1001", "Demo", CLStatusDemoReady.data());
  demos->setItems({ready, listtest::makeGame("1002", "Later", CLStatusDownloadStart.data())});

  // What the downloads list and the pre-orders list hold: the demos interface.
  std::shared_ptr<CLDemoControllerInterface> asDemos = demos;
  std::shared_ptr<CLSuperProfileInterface> asLibrary = demos;
  std::shared_ptr<CLDefaultTableControllerInterface> asList = demos;
  EXPECT_EQ(asList->countItems(), 2u);
  EXPECT_TRUE(asList->containsProductDict(*ready));
  EXPECT_TRUE(asList->containsGameWithProductID("1002"));
  EXPECT_EQ(asList->copyItems()[0], ready);
  EXPECT_TRUE(asLibrary->containsReadyGameWithProductID("1001"));
  EXPECT_FALSE(asLibrary->containsReadyGameWithProductID("1002"));
  asList->saveProfile();
  demos->loadProfile();
  EXPECT_EQ(titles(*demos), (std::vector<std::string>{"Demo", "Later"}));

  EXPECT_FALSE(asDemos->pushDemoToMyGamesWithProductID("1001"));
  demos->answer = true;
  EXPECT_TRUE(asDemos->setPurchasedDemo("1001", true));
  asLibrary->playWithProductDict(ready);
  EXPECT_EQ(demos->calls, (std::vector<std::string>{"pushDemoToMyGamesWithProductID 1001",
                                                    "setPurchasedDemo 1001 ready", "playWithProductDict 1001"}));
  // The interface pointer and the controller are one object.
  EXPECT_EQ(std::dynamic_pointer_cast<CLDefaultTableController>(asDemos), demos);
}

TEST_F(ListInterfacesTest, TheDownloadsListIsFoundThroughItsRegistration) {
  EXPECT_EQ(CLDownloadControllerInterface::sharedController(), nullptr);
  auto downloads = std::make_shared<listtest::FakeDownloadList>();
  downloads->rows = {"1001"};
  CLDownloadListHook::setSharedController(downloads);
  EXPECT_EQ(CLDownloadControllerInterface::sharedController(), downloads);
  // The game records' status rows ask the same registration.
  EXPECT_TRUE(CLDownloadListHook::listContainsProductID("1001"));
  EXPECT_TRUE(CLDownloadControllerInterface::sharedController()->retryWithProductDict(
      listtest::makeGame("1001", "Alpha", CLStatusDownloadFail.data())));
  EXPECT_EQ(downloads->calls, std::vector<std::string>{"retryWithProductDict 1001"});
  // Held weakly: a list that goes away is no longer found.
  downloads.reset();
  EXPECT_EQ(CLDownloadControllerInterface::sharedController(), nullptr);
  CLDownloadListHook::setSharedController(nullptr);
}

}  // namespace
