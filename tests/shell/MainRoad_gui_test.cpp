// The client's main road in one process, against the local store: the start-up
// the program runs, online with the store's home page, a sign-in from the page,
// a demo from the page downloaded and installed (its box shot flying to My
// Games), and the demo in My Games chosen in the sidebar.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "core/CLCategorySourceHook.h"
#include "core/CLGlobals.h"
#include "core/CLUserManager.h"
#include "core/CLXMLRPCParser.h"
#include "downloader/CLDownloadCell2.h"
#include "library/CLLibraryNotifications.h"
#include "library/CLMetaController.h"
#include "platform/CookieStorage.h"
#include "platform/NotificationCenter.h"
#include "platform/StoreSession.h"
#include "shell/CLAppDelegate.h"
#include "shell/CLCategorySource.h"
#include "shell/CLCategorySourceTables.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLMainWindowLoader.h"
#include "shell/CLMorvalenLayout.h"
#include "shell/CLPreferences.h"
#include "shell/CLUIController.h"
#include "shell/CLUserTitleBar.h"
#include "tests/fixtures/store/StoreDownloadJob.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/shell/MainWindowTestSupport.h"
#include "tests/support/WidgetSearch.h"

namespace {

using platform::Value;

class MainRoadTest : public shelltest::MainWindowLayoutTest {
 protected:
  void SetUp() override {
    MainWindowLayoutTest::SetUp();
    // The demos are real disk images with a game inside, as the store program serves them.
    ASSERT_FALSE(teststore::addCatalogueDownloads(store, tempPath("store-images", true)).empty());
    // As the run command starts the program, with the licence agreed to.
    defaults().setArgumentDomain({{DebugSkipMoveOffer, "YES"}, {DebugSkipEULA, "YES"}, {VNTHelper, "NO"}});
    // The program's loader, keeping the layout where the test can reach it.
    CLSetMainWindowLoader([this](CLAppDelegate& owner) {
      layout = CLLoadMorvalenLayout(owner, CLStandardMorvalenMakers());
      ui = layout ? layout->uiController.get() : nullptr;
    });
    platform::CookieStorage::shared().deleteAllCookies();
    for (const char* name : {CLUserLogin, CLDownloadFinish, CLInstallFinish})
      notices.add(name, Value(), [this](const platform::Notification& n) { seen.push_back(n.name); });
  }
  void TearDown() override {
    notices.reset();
    testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; });
    MainWindowLayoutTest::TearDown();
    platform::CookieStorage::shared().deleteAllCookies();
  }

  bool saw(const std::string& name) const { return std::find(seen.begin(), seen.end(), name) != seen.end(); }
  WebKitWebView* webView() const { return layout->uiController->mL1WebView; }
  bool pageLoaded(const char* title) const {
    const char* shown = webkit_web_view_get_title(webView());
    return !webkit_web_view_is_loading(webView()) && shown && std::string(shown) == title;
  }
  void clickInPage(const std::string& id) {
    const std::string script = "document.getElementById('" + id + "').click()";
    webkit_web_view_evaluate_javascript(webView(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  // A click of the first mouse button in the middle of a table's row.
  static void clickRow(Gtk::TreeView& table, int row) {
    Gdk::Rectangle cell;
    table.get_cell_area(Gtk::TreeModel::Path(std::to_string(row)), *table.get_column(0), cell);
    const double x = cell.get_x() + cell.get_width() / 2.0, y = cell.get_y() + cell.get_height() / 2.0;
    testsupport::sendButton(table, GDK_BUTTON_PRESS, x, y);
    testsupport::sendButton(table, GDK_BUTTON_RELEASE, x, y);
  }
  CLSidebarTable& sidebarTable(int table) {
    CLCategorySource& source = *layout->categorySource;
    CLSidebarTableInterface* t = table == kCLSidebarParentTable ? source.parentTableView() : source.childTableView(table);
    return dynamic_cast<CLSidebarTable&>(*t);
  }

  platform::ObserverScope notices;
  std::vector<std::string> seen;
};

TEST_F(MainRoadTest, FromTheHomePageToADemoInMyGames) {
  delegate->applicationWillFinishLaunching();
  delegate->applicationDidFinishLaunching();
  ASSERT_TRUE(layout);

  // Online: the window shows the store's home page, the sidebar its store group.
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return pageLoaded("VarnholtWeb"); }, 30));
  EXPECT_TRUE(gOnline);
  EXPECT_TRUE(layout->mainWindow->get_visible());
  EXPECT_EQ(layout->mainWindow->get_title(), "Varnholt");
  EXPECT_EQ(ui->mMainViewContainer->get_visible_child_name(), "web");
  EXPECT_EQ(CLCategorySourceHook::sharedSource(), layout->categorySource);
  CLSidebarTable& parents = sidebarTable(kCLSidebarParentTable);
  EXPECT_EQ(parents.view().get_model()->children().size(), 3u);
  EXPECT_EQ(parents.selectedRow(), 0);
  // The child table's header row is half as tall again as the rows below it.
  CLSidebarTable& storeRows = sidebarTable(1);
  Gdk::Rectangle header, row;
  storeRows.view().get_background_area(Gtk::TreeModel::Path("0"), *storeRows.view().get_column(0), header);
  storeRows.view().get_background_area(Gtk::TreeModel::Path("1"), *storeRows.view().get_column(0), row);
  EXPECT_EQ(header.get_height() - row.get_height(), CLSidebarTables::kChildRowHeight / 2);

  // The page's sign-in link: user 5, by name in the title bar.
  clickInPage("signin");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return saw(CLUserLogin); }, 20));
  EXPECT_EQ(CLUserManager::sharedManager()->userID(), std::optional<std::string>("5"));
  EXPECT_EQ(layout->titleBar->mLoginNameBtn.title(), "Bea Holm");

  // The demo link: its box shot flies to My Games, the overall-progress row
  // comes up while it downloads, and it is downloaded to the end and installed.
  auto sidebar = std::dynamic_pointer_cast<CLSidebarTables>(layout->categorySource->views());
  ASSERT_TRUE(sidebar);
  bool flew = false, progressShown = false;
  // Every reply of the store held back a little, so the download runs for a
  // while and not between two counts of the progress row.
  store.switches().set(teststore::kSwitchSlowMilliseconds, 400);
  clickInPage("demo-1001");
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [&] {
        flew |= sidebar->animatedBoxshotView().get_visible();
        progressShown |= sidebar->globalProgressBackground().get_visible();
        return saw(CLDownloadFinish);
      },
      60));
  store.switches().set(teststore::kSwitchSlowMilliseconds, 0);
  ASSERT_TRUE(testsupport::runMainLoopUntil(
      [&] {
        progressShown |= sidebar->globalProgressBackground().get_visible();
        return saw(CLInstallFinish) && !sidebar->animatedBoxshotView().get_visible();
      },
      60));
  EXPECT_TRUE(flew);
  EXPECT_TRUE(progressShown);
  EXPECT_EQ(layout->categorySource->myGamesBadgeValue(), 1u);

  // My Games chosen in the sidebar shows the demo's row.
  clickRow(parents.view(), 1);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return ui->mMainViewContainer->get_visible_child_name() == "meta"; }));
  EXPECT_EQ(parents.selectedRow(), 1);
  bool found = false;
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
    for (const CLGameRef& game : std::dynamic_pointer_cast<CLMetaController>(layout->metaController)->copyItems())
      if (game->productID() == "1001") found = true;
    return found;
  }));
  auto* table = testsupport::findWidget<Gtk::TreeView>(*ui->mTableMetaView, [](Gtk::TreeView&) { return true; });
  ASSERT_TRUE(table);
  EXPECT_GE(table->get_model()->children().size(), 1u);
}

}  // namespace
