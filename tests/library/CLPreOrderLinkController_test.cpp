// The link controller without windows: the sheet's snapshot and height, the
// link from it, the unlink, the quiet forms' refusals, and its table's data,
// with the real hand-added list and a fake pre-orders list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/CLConfigurationManager.h"
#include "platform/UserDefaults.h"
#include "tests/library/LocalListTestSupport.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

class PreOrderLinkTest : public listtest::LocalListTest {
 protected:
  void SetUp() override {
    LocalListTest::SetUp();
    local = list->addLocalGame(makeApp("Harbour Lights"), std::nullopt, std::nullopt, false);
    ASSERT_TRUE(local);
    table->reloads = 0;
  }
  // The pre-orders list with `n` account games, 1001 upwards, titled "Game 1" ...
  void accountGames(int n) {
    std::vector<CLGameRef> games;
    for (int i = 1; i <= n; ++i) games.push_back(accountGame(std::to_string(1000 + i), "Game " + std::to_string(i)));
    preOrders->setItems(games);
  }
  // The link of the first hand-added game as its file holds it.
  std::string savedLink() const {
    for (const CLGameRef& g : saved())
      if (g->appPath() == local->appPath()) return g->localCloudLinkedProductID();
    return "(not saved)";
  }

  CLGameRef local;
};

TEST_F(PreOrderLinkTest, TheSheetShowsTheAccountGamesAsTheyWereAtMostEightRowsTall) {
  struct Case {
    int games;
    int rows;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{8, 8}, Case{20, 8}}) {
    SCOPED_TRACE(std::to_string(c.games) + " account games");
    accountGames(c.games);
    const int reloads = linkTable->reloads;
    link->linkOrUnlinkWithLocalProductDict(local);
    ASSERT_TRUE(linkView->shown);
    EXPECT_TRUE(link->isLinkSheetOpen());
    EXPECT_EQ(link->localProductDict(), local);
    EXPECT_EQ(link->numberOfRowsInTableView(), c.games);
    EXPECT_GT(linkTable->reloads, reloads);
    // Header 17, rows of 50 with 1 between them, and the buttons' 41.
    EXPECT_EQ(linkView->heights.back(), 17 + c.rows * 51 + 41);
    EXPECT_EQ(link->getContentHeightForRowCount(c.rows), 17 + c.rows * 51);

    // Opened only from idle: a second request changes nothing.
    CLGameRef other = list->addLocalGame(makeApp("Other " + std::to_string(c.games)), std::nullopt, std::nullopt, false);
    link->linkOrUnlinkWithLocalProductDict(other);
    EXPECT_EQ(link->localProductDict(), local);
    EXPECT_EQ(linkView->heights.size(), 1u);

    // The snapshot is the list as it was: later changes do not show.
    preOrders->setItems({});
    EXPECT_EQ(link->numberOfRowsInTableView(), c.games);

    link->onLinkWindowClose(Value());
    EXPECT_FALSE(linkView->shown);
    EXPECT_FALSE(link->isLinkSheetOpen());
    EXPECT_EQ(link->localProductDict(), nullptr);
    EXPECT_EQ(link->numberOfRowsInTableView(), 0);
    linkView->heights.clear();
  }
  EXPECT_TRUE(local->localCloudLinkedProductID().empty());
  EXPECT_TRUE(preOrders->calls.empty());
  EXPECT_TRUE(newAlerts().empty());

  // A sheet that cannot be shown leaves the controller idle.
  linkView->shown = true;
  link->linkOrUnlinkWithLocalProductDict(local);
  EXPECT_FALSE(link->isLinkSheetOpen());
}

TEST_F(PreOrderLinkTest, TheLinkButtonLinksTheSelectedGameAndTheSheetClosesEitherWay) {
  accountGames(3);
  // No row selected: nothing is linked, the sheet closes.
  link->linkOrUnlinkWithLocalProductDict(local);
  linkTable->selected = -1;
  link->onActionLink(Value());
  EXPECT_FALSE(linkView->shown);
  EXPECT_TRUE(local->localCloudLinkedProductID().empty());
  EXPECT_TRUE(preOrders->calls.empty());

  link->linkOrUnlinkWithLocalProductDict(local);
  linkTable->selected = 1;
  link->onActionLink(Value());
  EXPECT_FALSE(linkView->shown);
  EXPECT_FALSE(link->isLinkSheetOpen());
  EXPECT_EQ(local->localCloudLinkedProductID(), "1002");
  EXPECT_EQ(savedLink(), "1002");
  EXPECT_TRUE(list->containsLinkedGameWithProductID("1002"));
  EXPECT_EQ(preOrders->calls, (std::vector<std::string>{"updatePreOrders"}));
  EXPECT_EQ(newAlerts(), (std::vector<std::string>{"Link Complete | Harbour Lights is now linked to Game 2. The game will "
                                                   "only appear as an Add Your Own game and will no longer appear as "
                                                   "part of the Cloud list."}));

  // Unlinking needs no sheet.
  preOrders->calls.clear();
  table->reloads = 0;
  link->linkOrUnlinkWithLocalProductDict(local);
  EXPECT_FALSE(linkView->shown);
  EXPECT_TRUE(local->localCloudLinkedProductID().empty());
  EXPECT_EQ(savedLink(), "");
  EXPECT_EQ(table->reloads, 1);
  EXPECT_EQ(preOrders->calls, (std::vector<std::string>{"updatePreOrders"}));
  EXPECT_EQ(newAlerts(), (std::vector<std::string>{"Unlink Complete | Harbour Lights is no longer linked. The game will "
                                                   "appear as an Add Your Own game as well as part of the Cloud list."}));
}

TEST_F(PreOrderLinkTest, SilencedRemindersAreSkippedButTheLinkIsMade) {
  accountGames(1);
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  defaults.setBool(true, RemindCloudLinked);
  defaults.setBool(true, RemindCloudUnlinked);
  link->linkOrUnlinkWithLocalProductDict(local);
  linkTable->selected = 0;
  link->onActionLink(Value());
  EXPECT_EQ(local->localCloudLinkedProductID(), "1001");
  link->linkOrUnlinkWithLocalProductDict(local);
  EXPECT_TRUE(local->localCloudLinkedProductID().empty());
  EXPECT_TRUE(newAlerts().empty());
}

TEST_F(PreOrderLinkTest, TheSheetStillOffersAProductLinkedSinceWhileTheQuietLinkRefusesIt) {
  accountGames(2);
  CLGameRef other = list->addLocalGame(makeApp("Other"), std::nullopt, std::nullopt, false);
  link->linkOrUnlinkWithLocalProductDict(local);
  // Meanwhile another hand-added game takes product 1001.
  link->linkQuietly(preOrders->copyItems()[0], other);
  EXPECT_EQ(other->localCloudLinkedProductID(), "1001");
  linkTable->selected = 0;
  link->onActionLink(Value());
  EXPECT_EQ(local->localCloudLinkedProductID(), "1001");

  // The quiet link refuses what is linked already.
  local->setLocalCloudLinkedProductID("");
  link->linkQuietly(preOrders->copyItems()[0], local);
  EXPECT_TRUE(local->localCloudLinkedProductID().empty());
}

TEST_F(PreOrderLinkTest, TheQuietFormsRefuseSilently) {
  accountGames(2);
  CLGameRef linkedAccount = accountGame("1003", "Carries A Link");
  linkedAccount->setLocalCloudLinkedProductID("1001");
  CLGameRef noProduct = accountGame("", "No Product");
  CLGameRef taken = list->addLocalGame(makeApp("Taken"), std::nullopt, std::nullopt, false);
  taken->setLocalCloudLinkedProductID("1002");
  table->reloads = 0;
  struct Case {
    const char* name;
    CLGameRef account;
    CLGameRef localGame;
  };
  const Case refusals[] = {
      {"no account game", nullptr, local},
      {"no hand-added game", preOrders->copyItems()[0], nullptr},
      {"an account game that carries a link", linkedAccount, local},
      {"an account game without a product", noProduct, local},
      {"a product linked already", preOrders->copyItems()[1], local},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    link->linkQuietly(c.account, c.localGame);
    EXPECT_TRUE(local->localCloudLinkedProductID().empty());
    EXPECT_TRUE(preOrders->calls.empty());
  }
  // Unlinking an unlinked game does nothing either.
  link->unlinkQuietlyWithLocalProductDict(local);
  link->unlinkQuietlyWithLocalProductDict(nullptr);
  EXPECT_TRUE(preOrders->calls.empty());
  EXPECT_EQ(table->reloads, 0);

  link->linkQuietly(preOrders->copyItems()[0], local);
  EXPECT_EQ(local->localCloudLinkedProductID(), "1001");
  EXPECT_EQ(savedLink(), "1001");
  EXPECT_EQ(preOrders->calls, (std::vector<std::string>{"updatePreOrders"}));
  link->unlinkQuietlyWithLocalProductDict(local);
  EXPECT_TRUE(local->localCloudLinkedProductID().empty());
  EXPECT_EQ(savedLink(), "");
  EXPECT_EQ(table->reloads, 1);
  EXPECT_EQ(preOrders->calls, (std::vector<std::string>{"updatePreOrders", "updatePreOrders"}));
  EXPECT_TRUE(newAlerts().empty());
}

TEST_F(PreOrderLinkTest, TheTableShowsTitlesAndBoxShotsThatAreThereAndNeverSorts) {
  const std::string images = *CLConfigurationManager::defaultManager()->imageCacheDirectory();
  std::ofstream(images + "/harbour_m.png") << "png";
  preOrders->setItems({accountGame("1001", "Harbour", "", "harbour.jpg"), accountGame("1002", "Missing", "", "sky.jpg"),
                       accountGame("1003", "Outside", "", "../harbour.jpg"), accountGame("1004", "None")});
  link->linkOrUnlinkWithLocalProductDict(local);
  EXPECT_EQ(link->objectValueForTableColumn("title", 0), "Harbour");
  EXPECT_EQ(link->objectValueForTableColumn("title", 3), "None");
  EXPECT_EQ(link->objectValueForTableColumn("image", 0), std::nullopt);
  EXPECT_EQ(link->objectValueForTableColumn("title", 4), std::nullopt);
  EXPECT_EQ(link->objectValueForTableColumn("title", -1), std::nullopt);

  auto image = link->imageCellForRow(0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->path, images + "/harbour_m.png");
  EXPECT_EQ(image->badge, "tbl_cloud_badge");
  for (int row : {1, 2, 3, 4}) {
    SCOPED_TRACE(row);
    EXPECT_FALSE(link->imageCellForRow(row));
  }

  linkTable->selected = 2;
  link->didClickTableColumn("title");
  EXPECT_EQ(linkTable->selected, -1);
  EXPECT_EQ(linkTable->deselects, 1);

  // A double click links only when it hit the selected row.
  linkTable->selected = 1;
  linkTable->clicked = 2;
  link->onDoubleClick(Value());
  EXPECT_TRUE(link->isLinkSheetOpen());
  linkTable->clicked = 1;
  link->onDoubleClick(Value());
  EXPECT_FALSE(link->isLinkSheetOpen());
  EXPECT_EQ(local->localCloudLinkedProductID(), "1002");
}

}  // namespace
