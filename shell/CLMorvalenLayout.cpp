#include "shell/CLMorvalenLayout.h"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "core/CLAlertManager.h"
#include "core/CLCategorySourceHook.h"
#include "core/CLConfigurationManager.h"
#include "core/CLDownloadListHook.h"
#include "core/CLGameManagerHook.h"
#include "core/CLSharedPreferences.h"
#include "core/CLUIControllerHook.h"
#include "core/CLUserManager.h"
#include "core/CLXMLRPCParser.h"
#include "shell/CLUserTitleBar.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLDownloadControllerInterface.h"
#include "library/CLLocalControllerInterface.h"
#include "library/CLMetaControllerInterface.h"
#include "library/CLPreOrderControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "platform/Assert.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertSheetPresenter.h"
#include "shell/CLAppDelegate.h"
#include "shell/CLCategorySource.h"
#include "shell/CLChatWindowController.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLJSSheetController.h"
#include "shell/CLManualWindowController.h"
#include "shell/CLPreferences.h"
#include "shell/CLUIController.h"

namespace {

// The web views' one context: its cache (and the pages' stored data) in the
// client's web cache folder, which a reset clears. Without that folder the
// pages keep nothing on disk.
WebKitWebContext* makeWebContext() {
  std::optional<std::string> cache = CLConfigurationManager::defaultManager()->webKitCacheDirectory();
  WebKitWebsiteDataManager* data = nullptr;
  if (cache) {
    const std::string stored = *cache + "/WebsiteData";
    data = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-cache-directory",
                                                    cache->c_str(), "base-data-directory", stored.c_str(), nullptr));
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return context;
}

template <class W>
W* outlet(CLMorvalenLayout& layout, const char* name, std::vector<std::string>& missing) {
  W* widget = nullptr;
  layout.builder->get_widget(name, widget);
  if (!widget) missing.push_back(name);
  return widget;
}

// Makes one object of the game library, the sidebar, the preferences or the
// game manager with its maker, or leaves it null and says so.
template <class T>
void make(const CLMorvalenMaker<T>& maker, CLMorvalenLayout& layout, Gtk::Box* view, const char* className,
          std::shared_ptr<T>& made, std::vector<std::function<void()>>& awake) {
  if (!maker) {
    CLLog("%@: %s is not built yet; its view is left empty", std::string(kCLMainWindowLayoutName), className);
    return;
  }
  CLMorvalenObject<T> object = maker(layout, view);
  made = std::move(object.object);
  if (object.awakeFromNib) awake.push_back(std::move(object.awakeFromNib));
}

}  // namespace

CLMorvalenLayout::CLMorvalenLayout() = default;

CLMorvalenLayout::~CLMorvalenLayout() {
  // The account's controls leave the title bar before the window goes, and
  // the objects that fill the window's views go before it. The main window
  // controller goes after the window: it holds the web view and its context,
  // which must outlive the view.
  titleBar.reset();
  kept.clear();
  preOrderLinkController.reset();
  removeLocalGameSheet.reset();
  alertManager.reset();
  backgroundUpdater.reset();
  gameManager.reset();
  preferencesController.reset();
  categorySource.reset();
  metaController.reset();
  miniMetaController.reset();
  preOrderController.reset();
  localController.reset();
  demoController.reset();
  profileController.reset();
  downloadController.reset();
  partialDownloadConversionWindow.reset();
  xStartupWindow.reset();
  mainWindow.reset();
  // Calls still in flight answer nobody: the controller goes with the window.
  if (uiController) CLXMLRPCParser::removeDelegateFromAllParsers(uiController.get());
  uiController.reset();
  userManager.reset();
  sharedPreferences.reset();
  builder.reset();
}

std::unique_ptr<CLMorvalenLayout> CLLoadMorvalenLayout(CLAppDelegate& owner, const CLMorvalenMakers& makers) {
  CL_ASSERT_MAIN_THREAD();
  const std::string name = kCLMainWindowLayoutName;
  const std::string path = platform::Bundle::mainBundle().pathForResource(name, "ui", "ui");
  if (path.empty()) {
    CLLog("Unable to load the window layout %@: no such resource", name);
    return nullptr;
  }
  auto layout = std::make_unique<CLMorvalenLayout>();
  layout->owner = &owner;
  try {
    layout->builder = Gtk::Builder::create_from_file(path);
  } catch (const Glib::Error& e) {
    CLLog("Unable to load the window layout %@: %@", name, std::string(e.what()));
    return nullptr;
  }

  // The layout's own objects.
  std::vector<std::string> missing;
  CLGesturedWindow* window = nullptr;
  layout->builder->get_widget_derived("mMainWindow", window);
  layout->mainWindow.reset(window);
  if (!window) missing.push_back("mMainWindow");
  layout->xStartupWindow.reset(outlet<Gtk::Window>(*layout, "mXStartupWindow", missing));
  layout->partialDownloadConversionWindow.reset(
      outlet<Gtk::Window>(*layout, "mPartialDownloadConversionWindow", missing));

  auto ui = std::make_shared<CLUIController>();
  layout->uiController = ui;
  ui->mAppDelegate = &owner;
  ui->mMainWindow = window;
  ui->mMainBase = outlet<Gtk::Box>(*layout, "mMainBase", missing);
  ui->mTitleBarView = outlet<Gtk::HeaderBar>(*layout, "mTitleBarView", missing);
  ui->mTitleBarTitle = outlet<Gtk::Image>(*layout, "mTitleBarTitle", missing);
  ui->mSearchFieldText = outlet<Gtk::SearchEntry>(*layout, "mSearchFieldText", missing);
  ui->mWebViewBack = outlet<Gtk::Button>(*layout, "mWebViewBack", missing);
  ui->mWebViewForward = outlet<Gtk::Button>(*layout, "mWebViewForward", missing);
  ui->mSpinnieThingie = outlet<Gtk::Spinner>(*layout, "mSpinnieThingie", missing);
  ui->mSpinnieThingie2 = outlet<Gtk::Spinner>(*layout, "mSpinnieThingie2", missing);
  ui->mMyGamesContainer = outlet<Gtk::Box>(*layout, "mMyGamesContainer", missing);
  ui->mMainViewContainer = outlet<Gtk::Stack>(*layout, "mMainViewContainer", missing);
  ui->mTableDownloadView = outlet<Gtk::Box>(*layout, "mTableDownloadView", missing);
  ui->mTableProfileView = outlet<Gtk::Box>(*layout, "mTableProfileView", missing);
  ui->mTableLocalView = outlet<Gtk::Box>(*layout, "mTableLocalView", missing);
  ui->mTableDemoView = outlet<Gtk::Box>(*layout, "mTableDemoView", missing);
  ui->mTableMetaView = outlet<Gtk::Box>(*layout, "mTableMetaView", missing);
  ui->mTableMiniMetaView = outlet<Gtk::Box>(*layout, "mTableMiniMetaView", missing);
  ui->mTablePreOrderView = outlet<Gtk::Box>(*layout, "mTablePreOrderView", missing);
  ui->mPreferencesView = outlet<Gtk::Box>(*layout, "mPreferencesView", missing);
  ui->mToggleCloudGames = outlet<Gtk::ToggleButton>(*layout, "mToggleCloudGames", missing);
  ui->mAddLocalGames = outlet<Gtk::Button>(*layout, "mAddLocalGames", missing);
  ui->mXStartupWindow = layout->xStartupWindow.get();
  ui->mXStartupProgressIndicator = outlet<Gtk::Spinner>(*layout, "mXStartupProgressIndicator", missing);
  ui->mPartialDownloadConversionWindow = layout->partialDownloadConversionWindow.get();
  ui->mPartialDownloadProgressIndicator = outlet<Gtk::Spinner>(*layout, "mPartialDownloadProgressIndicator", missing);
  Gtk::Box* accountPlace = outlet<Gtk::Box>(*layout, "mTitleBarAccount", missing);
  layout->sidebarView = outlet<Gtk::Box>(*layout, "mSidebarContent", missing);
  if (!missing.empty()) {
    std::string names;
    for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
    CLLog("Unable to load the window layout %@: missing %@", name, names);
    return nullptr;
  }
  window->mUIController = ui;
  // The lower layers reach the main window from now on.
  CLUIControllerHook::setSharedController(ui);

  // The account, its controls at the title bar's end.
  layout->userManager = std::make_shared<CLUserManager>();
  layout->titleBar = std::make_unique<CLUserTitleBar>(*window, layout->userManager);
  accountPlace->pack_end(*layout->titleBar, Gtk::PACK_SHRINK);
  ui->mUserManager = layout->userManager;
  ui->mLoginNameBtn = &layout->titleBar->mLoginNameBtn;

  layout->sharedPreferences = std::make_shared<CLSharedPreferences>();
  layout->alertManager = std::make_shared<CLAlertManager>();
  // Sheets need a window on screen: the queue gets the main window once it is
  // first shown (going online or offline shows it); until then alerts wait.
  auto sheets = std::make_shared<platform::ui::AlertSheetPresenter>(*window);
  auto firstShown = std::make_shared<sigc::connection>();
  *firstShown = window->signal_map().connect(
      [weakAlerts = std::weak_ptr<CLAlertManager>(layout->alertManager), sheets, firstShown] {
        firstShown->disconnect();
        if (auto alerts = weakAlerts.lock()) {
          alerts->setMainWindow(sheets);
          alerts->showQueuedAlertSheet();
        }
      });

  // The cloud toggle follows the user's choice.
  ui->mToggleCloudGames->set_active(platform::UserDefaults::standardUserDefaults().boolForKey(ShowCloudGames));

  std::vector<std::function<void()>> awake;
  make(makers.downloadController, *layout, ui->mTableDownloadView, "CLDownloadController", layout->downloadController,
       awake);
  make(makers.profileController, *layout, ui->mTableProfileView, "CLProfileController", layout->profileController,
       awake);
  make(makers.demoController, *layout, ui->mTableDemoView, "CLDemoController", layout->demoController, awake);
  make(makers.localController, *layout, ui->mTableLocalView, "CLLocalController", layout->localController, awake);
  make(makers.preOrderController, *layout, ui->mTablePreOrderView, "CLPreOrderController", layout->preOrderController,
       awake);
  make(makers.miniMetaController, *layout, ui->mTableMiniMetaView, "CLMiniMetaController", layout->miniMetaController,
       awake);
  make(makers.metaController, *layout, ui->mTableMetaView, "CLMetaController", layout->metaController, awake);
  make(makers.categorySource, *layout, layout->sidebarView, "CLCategorySource", layout->categorySource, awake);
  make(makers.preferencesController, *layout, ui->mPreferencesView, "CLPreferencesController",
       layout->preferencesController, awake);
  make(makers.gameManager, *layout, nullptr, "CLGameManager", layout->gameManager, awake);
  make(makers.backgroundUpdater, *layout, nullptr, "CLBackgroundUpdater", layout->backgroundUpdater, awake);

  ui->mDownloadController = layout->downloadController;
  ui->mProfileController = layout->profileController;
  ui->mDemoController = layout->demoController;
  ui->mLocalController = layout->localController;
  ui->mPreOrderController = layout->preOrderController;
  ui->mMiniMetaController = layout->miniMetaController;
  ui->mMetaController = layout->metaController;
  ui->mCategorySource = layout->categorySource;
  ui->mPreferencesController = layout->preferencesController;
  ui->mBackgroundUpdater = layout->backgroundUpdater;
  if (layout->downloadController) CLDownloadListHook::setSharedController(layout->downloadController);
  if (layout->gameManager) CLGameManagerHook::setSharedManager(layout->gameManager);
  if (layout->categorySource) CLCategorySourceHook::setSharedSource(layout->categorySource);

  WebKitWebContext* context = makeWebContext();
  ui->setMainWebView(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr)), context);
  // The secondary windows, with the manual's pages in the main view's session.
  ui->mManualWindowController = std::make_shared<CLManualWindowController>(context);
  ui->mManualWindowController->setUIController(ui.get());
  ui->mManualWindow = ui->mManualWindowController->window();
  ui->mChatWindowController = std::make_shared<CLChatWindowController>();
  ui->mChatWindow = ui->mChatWindowController->window();
  ui->mJSWindowController = std::make_shared<CLJSWindowController>();
  ui->mJSWindowController->setUIController(ui.get());
  ui->mJSWindow = ui->mJSWindowController->window();
  ui->mJSSheetController = std::make_shared<CLJSSheetController>();
  ui->mJSSheetController->setMainWindow(window);
  ui->mJSSheetController->setUIController(ui.get());
  ui->mJSSheetController->setJSWindowController(ui->mJSWindowController);
  ui->mJSSheet = ui->mJSSheetController->window();
  g_object_unref(context);

  // Woken in order: the account and the alert queue, the main window (its web
  // view's cookies and User-Agents are set before anyone asks the store), then
  // what the makers made.
  layout->userManager->awakeFromNib();
  layout->alertManager->awakeFromNib();
  ui->awakeFromNib();
  ui->mManualWindowController->awakeFromNib();
  ui->mChatWindowController->awakeFromNib();
  ui->mJSWindowController->awakeFromNib();
  ui->mJSSheetController->awakeFromNib();
  for (const std::function<void()>& wake : awake) wake();
  return layout;
}
