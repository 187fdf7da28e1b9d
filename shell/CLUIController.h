// The controller of the client's main window. The main window layout
// ("Morvalen", shell/CLMorvalenLayout.h) makes it together with the game
// library's lists, the downloads list, the signed-in account and the sidebar,
// connects them to its outlets and then wakes it: init registers every
// observer, awakeFromNib builds the window and queues the launch chain. It is
// also the window's delegate (closing, resizing, full screen, where sheets
// appear) and what the game library asks of the main window
// (CLUIControllerHook).
//
// The launch chain, going online or offline and the older product's
// migration live in CLUIControllerLaunch.cpp, CLUIControllerOnline.cpp and
// CLUIControllerMigration.cpp; the views, page requests and commands in
// CLUIControllerViews.cpp, the search in CLUIControllerSearch.cpp, the
// helper's requests in CLUIControllerHelperRequests.cpp, quitting, the menus
// and the window commands in CLUIControllerQuit.cpp and
// CLUIControllerMenus.cpp. The steps of going online that later parts fill in
// are grouped at the end of CLUIControllerOnline.cpp; each logs that it was
// not handled until its own file defines it. Main thread only.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/CLURLResponse.h"
#include "core/CLUIControllerHook.h"
#include "platform/Actions.h"
#include "platform/AlertPresenter.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/WebViewPageLoader.h"
#include "platform/Timers.h"
#include "platform/URLError.h"
#include "platform/Value.h"
#include "shell/CLUIControllerCommands.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitFileChooserRequest WebKitFileChooserRequest;

struct CLWebDataSource;
struct CLUIControllerWebView;
struct CLMainWebViewState;

class CLAppDelegate;
class CLGesturedWindow;
class ClientBridge;
class CLUserManager;
class CLDownloadControllerInterface;
class CLDemoControllerInterface;
class CLProfileControllerInterface;
class CLPreOrderControllerInterface;
class CLLocalControllerInterface;
class CLMetaControllerInterface;
// Parts of the shell that come with their own windows and views.
class CLCategorySource;
class CLPreferencesController;
class CLBackgroundUpdater;
class CLOlderBuildsQuery;
class CLJSSheetController;
class CLJSWindowController;
class CLChatWindowController;
class CLManualWindowController;
// The launch chain's own pieces.
class CLAppLaunchProbe;
class CLUpdateCheck;
struct CLUpdateItem;
class CLFeedbackReporterDelegate;

namespace platform::ui {
class WebCookieBridge;
}

// The URL prefixes the main web view may show in place: the built-in hosts
// until the store's own list replaces them. Main thread only.
extern std::vector<std::string> gLinkWhiteList;
// The eight built-in hosts: the store's domain, its "www" and beta hosts, then
// the test host, two of the support forum and two of the help desk (settings
// of the build).
std::vector<std::string> CLBuiltInLinkWhiteList();

// Posted (object: the web view) when a web view of the client starts loading
// and when it has finished.
inline constexpr const char* WebViewProgressStartedNotification = "WebViewProgressStartedNotification";
inline constexpr const char* WebViewProgressFinishedNotification = "WebViewProgressFinishedNotification";

// The main window's placement at a first launch: too large for the screen's
// work area, it is shrunk to fit and put at x 0 with its bottom on the work
// area's bottom; otherwise it is centred (none).
std::optional<Gdk::Rectangle> CLFirstLaunchFrame(int width, int height, const Gdk::Rectangle& workArea);
// Where a sheet of `sheetWidth` goes in a window whose title bar lies at
// `titleBar` (root coordinates): centred across the bar, its top edge on the
// bar's bottom edge.
Gdk::Point CLSheetOrigin(const Gdk::Rectangle& titleBar, int sheetWidth);

class CLUIController : public platform::Object, public CLUIControllerHook {
 public:
  // Creation: every observer, the view numbers, the link whitelist and the
  // script object. The first one made also builds the game status rows.
  CLUIController();
  ~CLUIController() override;

  // ---- Controllers (outlets). Lists not built yet are null. ----
  CLAppDelegate* mAppDelegate = nullptr;
  std::shared_ptr<CLCategorySource> mCategorySource;
  std::shared_ptr<CLDownloadControllerInterface> mDownloadController;
  std::shared_ptr<CLDemoControllerInterface> mDemoController;
  std::shared_ptr<CLProfileControllerInterface> mProfileController;
  std::shared_ptr<CLPreOrderControllerInterface> mPreOrderController;
  std::shared_ptr<CLLocalControllerInterface> mLocalController;
  std::shared_ptr<CLMetaControllerInterface> mMetaController;
  std::shared_ptr<CLMetaControllerInterface> mMiniMetaController;
  std::shared_ptr<CLPreferencesController> mPreferencesController;
  // The signed-in account (its controls are in the title bar).
  std::shared_ptr<CLUserManager> mUserManager;

  // ---- Views of the main window (outlets; the layout owns them). ----
  Gtk::Box* mMainBase = nullptr;
  Gtk::HeaderBar* mTitleBarView = nullptr;
  Gtk::Image* mTitleBarTitle = nullptr;
  Gtk::SearchEntry* mSearchFieldText = nullptr;
  Gtk::Button* mWebViewBack = nullptr;
  Gtk::Button* mWebViewForward = nullptr;
  Gtk::Spinner* mSpinnieThingie = nullptr;
  Gtk::Spinner* mSpinnieThingie2 = nullptr;
  Gtk::ToggleButton* mLoginNameBtn = nullptr;
  Gtk::Box* mMyGamesContainer = nullptr;
  Gtk::Stack* mMainViewContainer = nullptr;
  Gtk::Box* mTableDownloadView = nullptr;
  Gtk::Box* mTableProfileView = nullptr;
  Gtk::Box* mTableLocalView = nullptr;
  Gtk::Box* mTableDemoView = nullptr;
  Gtk::Box* mTableMetaView = nullptr;
  Gtk::Box* mTableMiniMetaView = nullptr;
  Gtk::Box* mPreferencesView = nullptr;
  Gtk::ToggleButton* mToggleCloudGames = nullptr;
  Gtk::Button* mAddLocalGames = nullptr;

  // ---- Windows and their parts (outlets). Those not built yet are null. ----
  CLGesturedWindow* mMainWindow = nullptr;
  Gtk::Window* mAddLocalGameWindow = nullptr;
  Gtk::Box* mTablePreOrderView = nullptr;
  Gtk::Window* mMultipleBinaryWindow = nullptr;
  WebKitWebView* mL1WebView = nullptr;
  Gtk::Window* mAboutVNT = nullptr;
  Gtk::Label* mAboutCopyright = nullptr;
  Gtk::Label* mAboutVersion = nullptr;
  Gtk::Label* mAboutBuild = nullptr;
  Gtk::Window* mXStartupWindow = nullptr;
  Gtk::Spinner* mXStartupProgressIndicator = nullptr;
  Gtk::Window* mPartialDownloadConversionWindow = nullptr;
  Gtk::Spinner* mPartialDownloadProgressIndicator = nullptr;
  std::shared_ptr<CLBackgroundUpdater> mBackgroundUpdater;
  Gtk::Window* mBackgroundUpdaterWindow = nullptr;
  Gtk::Window* mJSSheet = nullptr;
  std::shared_ptr<CLJSSheetController> mJSSheetController;
  Gtk::Window* mJSWindow = nullptr;
  std::shared_ptr<CLJSWindowController> mJSWindowController;
  Gtk::Window* mChatWindow = nullptr;
  std::shared_ptr<CLChatWindowController> mChatWindowController;
  Gtk::Window* mManualWindow = nullptr;
  std::shared_ptr<CLManualWindowController> mManualWindowController;

  // The main web view's context (its cache in the client's web cache folder,
  // its cookies bridged to the store session). Set with the web view.
  void setMainWebView(WebKitWebView* webView, WebKitWebContext* context);
  WebKitWebContext* webContext() const { return webContext_; }
  // Web views of controllers that went away, still waiting for the engine to
  // answer their cookie calls before they are released.
  static int webViewsBeingReleased();

  // ---- The build. ----
  void awakeFromNib();
  // The main window's title-bar height (the title-bar view's height).
  int titleBarHeight() const;

  // ---- Window delegate of mMainWindow. ----
  // The sheet's top-left corner: dropping from just below the title bar.
  std::optional<Gdk::Point> windowWillPositionSheet(Gtk::Window& sheet);
  // Where a sheet `sheetWidth` wide goes; nothing before the window is shown.
  std::optional<Gdk::Point> sheetOrigin(int sheetWidth);
  void windowWillExitFullScreen();
  void windowDidExitFullScreen();
  bool windowShouldClose();
  void windowWillResize(int width, int height);
  void windowDidResize();
  void windowWillClose();

  // ---- What the game library asks (CLUIControllerHook). ----
  int currentView() const override { return mCurrentView; }
  void switchMainView(int view, const std::optional<std::string>& url, bool fromSidebar) override;
  platform::PageLoader* defaultWebView() const override { return mainPageLoader_.get(); }
  void showManualWindowForURLString(const std::string& url) override;
  void hidePartialDownloadConversionWindow() override;
  bool isCloudGamesToggleOn() const override;
  using CLUIControllerHook::didUpdateData;
  bool didUpdateData(const platform::Array& data, int32_t type, const platform::Value& userInfo) override;

  // ---- The store web view (CLUIControllerWebView.cpp). ----
  // The reply of the link whitelist request (1008) replaces gLinkWhiteList;
  // any other type is the caller's mistake, logged with a critical alert.
  bool didUpdateData(const platform::Array& data, int32_t type) override;
  // The web-page protocol: carries out the first row of the protocol table
  // that the headers answer (nothing for none, or no headers).
  void parseResponseHeadersClientAction(const std::optional<platform::Dictionary>& headers,
                                        const CLWebDataSource& dataSource);
  // Requests a page in the main web view's main frame; one from the sidebar
  // carries "CLURLFromSidebar" "1" and does not move the sidebar again when it
  // starts. Answers false, loading nothing, for text that is no URL.
  bool loadRequestInMainWebView(const std::string& url, bool fromSidebar);
  // The page-load spinner; the first two may be called on any thread.
  void spinnieThingieStartSpinnin();
  void spinnieThingieStopSpinnin();
  void _spinnieThingieStartSpinnin();
  void _spinnieThingieStopSpinnin();
  // Lets the spinner follow a web view of the client: its loads post
  // WebViewProgressStartedNotification and WebViewProgressFinishedNotification.
  static void watchWebViewProgress(WebKitWebView* webView);
  // The last store page that finished loading in the main frame.
  const std::optional<std::string>& webViewLoadedURLStr() const { return mWebViewLoadedURLStr; }

  // ---- Notifications observed from creation on. ----
  void onInstallFinish(const platform::Notification& notification);
  void onUpdatesAvailable(const platform::Notification& notification);
  void updateMetaTables(const platform::Notification& notification);
  void updateCheckComplete(const platform::Notification& notification);
  void webViewProgressStarted(const platform::Notification& notification);
  void webViewProgressFinished(const platform::Notification& notification);
  void onHelperNotification(const platform::Notification& notification);
  void applicationShouldHandleReopen(const platform::Notification& notification);
  void applicationShouldTerminate(const platform::Notification& notification);
  void applicationWillTerminate(const platform::Notification& notification);

  // ---- The launch chain (CLUIControllerLaunch.cpp), queued at the end of the build. ----
  // Starts the helper, then sends the start-up probe (or, with
  // DebugSkipAppLaunch, decides at once).
  void _applicationDidFinishLaunching();
  // The probe connection's delegate.
  void connectionWillSendRequest(const CLURLResponse& redirectResponse);
  void connectionDidReceiveResponse(const CLURLResponse& response);
  void connectionDidFinishLoading();
  void connectionDidFailWithError(const platform::Error& error);
  // The start-up progress window, 5 s after the probe went out unless it has
  // ended; its Cancel button makes the attempt in flight the last one.
  void displayXStartupWindow();
  void onXStartupCancel();
  // The update check at launch and its answers; the comparison of two versions
  // compares the build version with the second (offered) one.
  void checkForUpdatesAtLaunch();
  void updaterDidFindValidUpdate(const CLUpdateItem& item);
  void updaterDidNotFindUpdate();
  int compareVersion(const std::string& first, const std::string& second) const;
  // The decision on the probe's result; runs once.
  void appLaunch();

  // ---- Online and offline (CLUIControllerOnline.cpp); each runs once and shows the window. ----
  void goOnline();
  void goOffline(const std::optional<platform::Error>& error);
  // The feedback dialog's two questions.
  platform::Dictionary feedbackReportCustomParameters() const;
  platform::Dictionary feedbackReportAnonymizedPreferences(const platform::Dictionary& preferences) const;

  // ---- The older sibling product's migration (CLUIControllerMigration.cpp). ----
  // The offer, at a first launch.
  void migrateTMB();
  // A migration request that failed on the network ends its part as a reply would.
  bool failedToUpdateDataWithParser(CLXMLRPCParser& parser) override;

  // ---- Steps of going online that their own parts fill in (end of CLUIControllerOnline.cpp). ----
  // The store's link whitelist request (type 1008).
  void requestLinkWhiteList();
  // The sidebar's entries; YES when the sidebar selected its My Games group.
  bool createSidebarItemList(bool online);
  // One pass over the helper's request files; YES when it showed the Downloads view.
  bool processExternalNotificationFiles(bool showDownloads);
  // The store's home page in the main web view.
  void loadStoreHomePage();
  // The background update checker's daily timer.
  void startBackgroundUpdateTimer();
  // The search for older copies of the client (CLUIControllerUpdates.cpp).
  void queryForOlderBuilds();
  // The search while it runs; null before and after.
  std::shared_ptr<CLOlderBuildsQuery> mOlderBuildsQuery;

  // ---- Views, page requests and commands (CLUIControllerViews.cpp). ----
  // Puts the main web view into the main area when it is the chosen kind of view.
  void switchToWebView();
  // Requests a page in the main web view (nothing offline or without an
  // address; a repeat of the address asked for is skipped until a store page
  // has loaded).
  void updateWebView(const std::string& url, bool fromSidebar);
  // The account and help commands: each shows a store page in view 0.
  void onLogin();
  void onLogout();
  void onWishlist();
  void onReviews();
  void onOrderHistory();
  void onAccount();
  // Asks the store again at once: pre-orders, demo prices, demo and purchase versions.
  void onSyncAccount();
  // Handed to the sidebar.
  void onPreferences();
  void onVNTHelp();
  void onVNTForum();
  // The main window became key: refreshes that are due, help pop-overs hidden.
  void windowDidBecomeKey();
  // The cloud toggle: the My Games list shown follows it; the defaults are written.
  void onToggleCloudGames();

  // ---- The search (CLUIControllerSearch.cpp). ----
  // The search timer's tick.
  void searchCallback();
  // The search field's action: searches the text even when it was searched before.
  void onSearch();

  // ---- Quitting (CLUIControllerQuit.cpp). ----
  // The quit decision once the launch is complete: a warning while games
  // install or download, else the application terminates.
  void handleQuit();
  // A quit command of the main window's menus.
  void onQuit();
  // The answer of either quit warning: [return code]; 0 ("Quit") terminates,
  // any other code lets the next request warn again.
  void onQuitAlertResponse(const platform::Value& answer);
  // What asking the application to terminate does; unset, the application
  // delegate's terminate. Tests set their own.
  std::function<void()> terminateApplication;

  // ---- Menus and window commands (CLUIControllerMenus.cpp). ----
  // The menu bar above the window's content, its items on the window's "win"
  // actions. Their state follows validateMenuItem, run again whenever one of
  // its inputs changes (launch, a sheet, online, sign-in, full screen, the
  // window shown).
  void buildMenuBar();
  CLMenuItemState validateMenuItem(const std::string& title) const;
  void validateMenuItems();
  // The items' titles as shown, in menu order, and the action behind one.
  std::vector<std::string> menuItemTitles() const;
  Glib::RefPtr<Gio::SimpleAction> menuAction(const std::string& title) const;
  void onMainWindow();
  void onToggleFullScreen();
  // Closes (or hides) the key one of the main window and its secondary windows.
  void closeChildWindowView();
  void onAboutAction();
  void onShowReleaseNotes();
  void onShowEULA();
  // The feedback dialog: the user's text, saved with the logs.
  void onVNTFeedback();
  // Saves a report with the feedback parameters in the logs folder; its path.
  std::optional<std::string> writeFeedbackReport(const std::string& report);
  // The feedback dialog while it runs, else null.
  Gtk::Dialog* feedbackDialog() const { return feedbackDialog_; }

  // The answers of alerts and other messages sent by name.
  bool respondsToAction(std::string_view name) const override;
  bool performAction(std::string_view name, const platform::Value& argument) override;

  // ---- State. ----
  bool launchChainComplete() const { return mLaunchChainComplete; }
  int selectedView() const { return mSelectedView; }
  bool isSearchTimerRunning() const { return mSearchTimer != 0; }
  const std::optional<std::string>& lastSearch() const { return mLastSearch; }
  bool migrateTMBAccepted() const { return mMigrateTMB; }
  bool xStartupComplete() const { return mXStartupComplete; }
  int xStartupRetryCount() const { return mXStartupRetryCount; }
  bool updateCheckAtLaunchComplete() const { return mUpdateCheckComplete; }
  bool passedResumePartialDownloadsCheck() const { return mHackPassedResumePartialDownloadsCheck; }
  const std::optional<std::string>& webViewRequestedURL() const { return mWebViewRequestedURLStr; }
  const platform::Dictionary& appLaunchResponseHeaders() const { return mAppLaunchResponseHeaders; }

 protected:
  // A call to a controller the layout did not make (its class is not built
  // yet): logged once per operation, then passed over.
  void skipped(const char* controller, const char* operation);

  platform::Dictionary mAppLaunchResponseHeaders;
  bool mHackPassedResumePartialDownloadsCheck = false;
  bool mLaunchChainComplete = false;
  std::optional<std::string> mWebViewRequestedURLStr;
  std::optional<std::string> mWebViewLoadedURLStr;
  std::optional<std::string> mRemovePreference;
  std::optional<std::string> mReinstallPreference;
  platform::TimerId mSearchTimer = 0;
  std::optional<std::string> mLastSearch;
  int mSelectedView = -1;
  int mCurrentView = -1;
  int mXStartupRetryCount = 0;
  bool mXStartupComplete = false;
  bool mUpdateCheckComplete = false;
  bool mMigrateTMB = false;
  std::unique_ptr<ClientBridge> mClientBridge;
  // The controller's lock; a pass over the helper's requests holds it throughout.
  std::recursive_mutex mLock;

 private:
  friend struct CLUIControllerWebView;
  // The main web view's delegates: connected with the view, let go before the
  // view and its context are.
  void connectMainWebView();
  void disconnectMainWebView();
  // The sidebar selects the category of the page the main frame loads.
  void updateSidebarWithURL(const std::string& url);
  void updateBackForward();
  // A page's file field: an open panel as a sheet of the main window.
  void runOpenPanel(WebKitFileChooserRequest* request);
  // Runs the operation on a later pass of the main loop, unless the
  // controller is gone by then. Any thread.
  void postToMainWhileAlive(void (CLUIController::*operation)());

  void buildTitleBar();
  void placeAtFirstLaunch();
  void setUpMainWebView();
  void putTablesIntoContainer();
  void connectWindowDelegate();
  // The search field, the cloud toggle, becoming key, the account's commands
  // and the main web view's failed loads.
  void connectViewControls();
  // The operation on the My Games list of the view (1 or 2); nothing for other views.
  void withMyGamesList(int view, void (CLMetaControllerInterface::*operation)(), const char* name);
  // The refreshes a view's lists make when their last request is old enough.
  void refreshIfDue(bool preOrders, bool pricing, bool demoVersions, bool purchaseVersions);
  void stopSearchTimer();
  // Hides the main window and asks the application to terminate.
  void quitApplication();
  static const platform::ActionTable<CLUIController>& actionTable();
  CLMenuState menuState() const;
  void buildAboutBox();
  struct MenuEntry {
    std::string title;
    Glib::RefPtr<Gio::SimpleAction> action;
    Glib::RefPtr<Gio::Menu> section;  // the menu part the item sits in, at `position`
    int position;
    const char* accelerator;  // none: null
  };
  std::vector<MenuEntry> menuItems_;
  Glib::RefPtr<Gio::SimpleActionGroup> menuActions_;
  Glib::RefPtr<Gio::Menu> menuModel_;
  Gtk::MenuBar* menuBar_ = nullptr;
  std::unique_ptr<Gtk::Window> aboutBox_;
  Gtk::Dialog* feedbackDialog_ = nullptr;
  // Moves or hides the help pop-overs of the preferences and the hand-added games.
  void helpWindows(void (CLLocalControllerInterface::*operation)(), const char* name);

  // The launch chain's own steps.
  std::optional<platform::AlertResult> runPanel(const platform::AlertContent& content);
  void startHelper();
  void sendAppLaunchProbe();
  void hideXStartupWindow();
  void offerUpdate(const CLUpdateItem& item);
  void updateRequired();
  // A part of the migration, the purchases' or the demos': YES when the list
  // sent its request.
  bool startTMBMigrationPart(bool purchases);
  // A part's reply (or failure) has come, for the list of that userInfo.
  void tmbMigrationPartEnded(const platform::Value& userInfo);

  std::shared_ptr<CLAppLaunchProbe> appLaunchProbe_;
  std::shared_ptr<CLUpdateCheck> updateCheck_;
  platform::TimerId xStartupWindowTimer_ = 0;
  bool xStartupCancelConnected_ = false;
  bool observingUpdateCheckEnded_ = true;
  bool appLaunchDone_ = false;
  // A migration reply is awaited; the helper's requests wait for it.
  bool tmbMigrationWaiting_ = false;
  std::shared_ptr<CLFeedbackReporterDelegate> feedbackDelegate_;

  WebKitWebContext* webContext_ = nullptr;
  std::unique_ptr<platform::ui::WebCookieBridge> cookieBridge_;
  // The main web view as the lists and the protocol requests see it.
  std::unique_ptr<platform::ui::WebViewPageLoader> mainPageLoader_;
  // What the main web view's delegates remember between the engine's reports.
  std::shared_ptr<CLMainWebViewState> webViewState_;
  platform::ObserverScope observers_;
  platform::DistributedNotificationCenter::Token helperObserver_ = 0;
  std::vector<sigc::connection> windowConnections_;
  int lastWidth_ = 0, lastHeight_ = 0;
  bool fullScreen_ = false;
  std::set<std::string> skippedLogged_;
};
