#include "shell/CLUIController.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <mutex>
#include <sstream>

#include "core/CLBoxshotCache.h"
#include "core/CLCommon.h"
#include "core/CLConfigurationManager.h"
#include "core/CLGame.h"
#include "core/CLHelperRequests.h"
#include "core/CLUserManager.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLDownloadControllerInterface.h"
#include "library/CLLibraryNotifications.h"
#include "library/CLLocalControllerInterface.h"
#include "library/CLMetaControllerInterface.h"
#include "library/CLPreOrderControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/StoreSettings.h"
#include "platform/UserDefaults.h"
#include "platform/ui/CLScroller.h"
#include "platform/ui/SheetHost.h"
#include "platform/ui/TitleBarWidgets.h"
#include "platform/ui/WebCookieBridge.h"
#include "shell/CLAppDelegate.h"
#include "shell/CLCategorySource.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLMainViews.h"
#include "shell/CLManualWindowController.h"
#include "shell/CLPreferences.h"
#include "shell/CLPreferencesController.h"
#include "shell/CLScroller.h"
#include "shell/CLSoftwareUpdater.h"
#include "shell/CLUserAgent.h"
#include "shell/ClientBridge.h"

std::vector<std::string> gLinkWhiteList;

namespace {

constexpr double kSearchInterval = 0.75;
constexpr int kMainWebViewFontSize = 16;

void applyCSS(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The title bar's texture: loaded the first time a window is built, kept for
// the process.
const Glib::RefPtr<Gdk::Pixbuf>& titleBarTexture() {
  static const Glib::RefPtr<Gdk::Pixbuf> texture = platform::ui::bundleImage("tb_texture");
  return texture;
}

int gWebViewsBeingReleased = 0;

// The engine answers the cookie bridge's calls later, through objects that
// need the web context; the bridge, the view and the context go only once
// every call has been answered.
struct WebLeftovers {
  std::unique_ptr<platform::ui::WebCookieBridge> bridge;
  WebKitWebView* view;
  WebKitWebContext* context;
};

void releaseLeftovers(WebLeftovers* left) {
  left->bridge.reset();
  if (left->view) g_object_unref(left->view);
  if (left->context) g_object_unref(left->context);
  delete left;
  --gWebViewsBeingReleased;
}

void releaseWhenSettled(std::unique_ptr<platform::ui::WebCookieBridge> bridge, WebKitWebView* view,
                        WebKitWebContext* context) {
  auto* left = new WebLeftovers{std::move(bridge), view, context};
  ++gWebViewsBeingReleased;
  if (!left->bridge || left->bridge->pendingOperations() == 0) {
    releaseLeftovers(left);
    return;
  }
  g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* l = static_cast<WebLeftovers*>(data);
        if (l->bridge->pendingOperations() > 0) return G_SOURCE_CONTINUE;
        releaseLeftovers(l);
        return G_SOURCE_REMOVE;
      },
      left);
}

}  // namespace

std::vector<std::string> CLBuiltInLinkWhiteList() {
  const std::string domain = platform::storeDomain();
  std::vector<std::string> hosts = {domain, "www." + domain, "beta." + domain};
  std::stringstream others(VH_LINK_WHITELIST_HOSTS);
  for (std::string host; std::getline(others, host, ',');)
    if (!host.empty()) hosts.push_back(host);
  return hosts;
}

std::optional<Gdk::Rectangle> CLFirstLaunchFrame(int width, int height, const Gdk::Rectangle& workArea) {
  if (width <= workArea.get_width() && height <= workArea.get_height()) return std::nullopt;
  const int w = std::min(width, workArea.get_width());
  const int h = std::min(height, workArea.get_height());
  // The frame's origin is its bottom-left corner on the work area's bottom.
  return Gdk::Rectangle(0, workArea.get_y() + workArea.get_height() - h, w, h);
}

Gdk::Point CLSheetOrigin(const Gdk::Rectangle& titleBar, int sheetWidth) {
  return Gdk::Point(titleBar.get_x() + (titleBar.get_width() - sheetWidth) / 2,
                    titleBar.get_y() + titleBar.get_height());
}

// ---- Creation ----

CLUIController::CLUIController() {
  CL_ASSERT_MAIN_THREAD();
  static std::once_flag statusRows;
  std::call_once(statusRows, [] { CLGame::loadStatusImages(); });

  using platform::Notification;
  using platform::Value;
  auto observe = [this](const char* name, void (CLUIController::*handler)(const Notification&)) {
    observers_.add(name, Value(), [this, handler](const Notification& n) { (this->*handler)(n); });
  };
  observe(CLInstallFinish, &CLUIController::onInstallFinish);
  observe(CLUpdatesAvailable, &CLUIController::onUpdatesAvailable);
  for (const char* name : {CLPreOrdersUpdated, CLGameOrDemoAdded, CLLocalGameAdded, CLLocalGameRemoved, CLGameRemoved})
    observe(name, &CLUIController::updateMetaTables);
  observe(CLSoftwareUpdater::kDidFinishUpdateCycleNotification, &CLUIController::updateCheckComplete);
  observe(WebViewProgressStartedNotification, &CLUIController::webViewProgressStarted);
  observe(WebViewProgressFinishedNotification, &CLUIController::webViewProgressFinished);

  helperObserver_ = platform::DistributedNotificationCenter::defaultCenter().addObserver(
      kVNTHelperNotification, [this](const Notification& n) { onHelperNotification(n); });

  observe(CLApplicationShouldHandleReopen, &CLUIController::applicationShouldHandleReopen);
  observe(CLApplicationShouldTerminate, &CLUIController::applicationShouldTerminate);
  observe(NSApplicationWillTerminateNotification, &CLUIController::applicationWillTerminate);

  mSelectedView = -1;
  mCurrentView = -1;
  mWebViewRequestedURLStr.reset();
  mWebViewLoadedURLStr.reset();
  mMigrateTMB = false;
  gLinkWhiteList = CLBuiltInLinkWhiteList();
  mClientBridge = std::make_unique<ClientBridge>();
}

CLUIController::~CLUIController() {
  observers_.reset();
  platform::DistributedNotificationCenter::defaultCenter().removeObserver(helperObserver_);
  stopSearchTimer();
  for (sigc::connection& c : windowConnections_) c.disconnect();
  disconnectMainWebView();
  if (mL1WebView) g_signal_handlers_disconnect_by_data(mL1WebView, this);
  releaseWhenSettled(std::move(cookieBridge_), mL1WebView, webContext_);
}

int CLUIController::webViewsBeingReleased() { return gWebViewsBeingReleased; }

void CLUIController::setMainWebView(WebKitWebView* webView, WebKitWebContext* context) {
  CL_ASSERT(!mL1WebView && webView && context);
  mL1WebView = WEBKIT_WEB_VIEW(g_object_ref_sink(webView));
  webContext_ = WEBKIT_WEB_CONTEXT(g_object_ref(context));
}

void CLUIController::skipped(const char* controller, const char* operation) {
  if (skippedLogged_.insert(std::string(controller) + "." + operation).second)
    CLLog("CLUIController: there is no %s yet; %s is skipped", controller, operation);
}

// ---- The build ----

void CLUIController::awakeFromNib() {
  CL_ASSERT_MAIN_THREAD();
  CL_ASSERT(mMainWindow && mTitleBarView && mMainBase && mMyGamesContainer && mMainViewContainer && mL1WebView);

  // The main window stays hidden until the client goes online or offline.
  mMainWindow->hide();
  if (mXStartupWindow) mXStartupWindow->hide();
  if (mPartialDownloadConversionWindow) mPartialDownloadConversionWindow->hide();

  buildTitleBar();
  // Every window here may take the full screen and resizes freely, in steps
  // of one point.
  placeAtFirstLaunch();

  if (mSpinnieThingie)
    applyCSS(*mSpinnieThingie, "spinner { color: rgba(230, 231, 233, 1); } spinner:not(:checked) { opacity: 0; }");

  mMainBase->pack_start(*mMyGamesContainer, Gtk::PACK_EXPAND_WIDGET);
  mMyGamesContainer->show();

  mLastSearch.reset();
  std::weak_ptr<CLUIController> weakSelf = std::static_pointer_cast<CLUIController>(shared_from_this());
  mSearchTimer = platform::timers().schedule(kSearchInterval, true, [weakSelf] {
    if (auto self = weakSelf.lock()) self->searchCallback();
  });

  setUpMainWebView();
  putTablesIntoContainer();
  connectWindowDelegate();
  connectViewControls();
  buildMenuBar();

  // The launch chain runs once the layout has finished loading.
  platform::postToMain([weakSelf] {
    if (auto self = weakSelf.lock()) self->_applicationDidFinishLaunching();
  });
}

int CLUIController::titleBarHeight() const {
  if (!mTitleBarView) return 0;
  if (mTitleBarView->get_realized()) return mTitleBarView->get_allocated_height();
  int width = 0, height = 0;
  mTitleBarView->get_size_request(width, height);
  return std::max(height, 0);
}

void CLUIController::buildTitleBar() {
  // A header bar lends the window its own title: it carries the window's.
  mTitleBarView->set_title(mMainWindow->get_title());
  mMainWindow->set_titlebar(*mTitleBarView);
  // The bar is our texture, tiled; the theme draws only the buttons on it, in
  // light colours. The rules go to the screen so they reach the bar's buttons.
  static const bool styled = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(
        "headerbar.vh-main-titlebar { background: none; border: none; box-shadow: none; padding-top: 0; "
        "padding-bottom: 0; }\n"
        "headerbar.vh-main-titlebar button.titlebutton { color: rgb(230, 231, 233); }\n");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return true;
  }();
  (void)styled;
  mTitleBarView->get_style_context()->add_class("vh-main-titlebar");
  mTitleBarView->signal_draw().connect(
      [bar = mTitleBarView](const Cairo::RefPtr<Cairo::Context>& cr) {
        const Glib::RefPtr<Gdk::Pixbuf>& texture = titleBarTexture();
        if (!texture) return false;
        cr->save();
        cr->rectangle(0, 0, bar->get_allocated_width(), bar->get_allocated_height());
        cr->clip();
        Gdk::Cairo::set_source_pixbuf(cr, texture, 0, 0);
        cairo_pattern_set_extend(cairo_get_source(cr->cobj()), CAIRO_EXTEND_REPEAT);
        cr->paint();
        cr->restore();
        return false;
      },
      false);
  if (mTitleBarTitle) mTitleBarTitle->set(platform::ui::bundleImage("tb_logo"));
}

void CLUIController::placeAtFirstLaunch() {
  if (platform::UserDefaults::standardUserDefaults().boolForKey(AppFirstLaunch)) return;
  int width = 0, height = 0;
  mMainWindow->get_default_size(width, height);
  Glib::RefPtr<Gdk::Display> display = Gdk::Display::get_default();
  Glib::RefPtr<Gdk::Monitor> monitor = display ? display->get_primary_monitor() : Glib::RefPtr<Gdk::Monitor>();
  if (!monitor && display && display->get_n_monitors() > 0) monitor = display->get_monitor(0);
  if (!monitor) return;
  Gdk::Rectangle workArea;
  monitor->get_workarea(workArea);
  if (std::optional<Gdk::Rectangle> frame = CLFirstLaunchFrame(width, height, workArea)) {
    mMainWindow->set_default_size(frame->get_width(), frame->get_height());
    mMainWindow->move(frame->get_x(), frame->get_y());
  } else {
    mMainWindow->set_position(Gtk::WIN_POS_CENTER);
  }
}

void CLUIController::setUpMainWebView() {
  WebKitSettings* settings = webkit_web_view_get_settings(mL1WebView);
  webkit_web_context_set_cache_model(webContext_, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  webkit_settings_set_default_font_size(settings, kMainWebViewFontSize);
  // The pages' cookies and the store session's are one set before anything
  // asks the store.
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(webContext_);
  cookieBridge_ = std::make_unique<platform::ui::WebCookieBridge>(webkit_website_data_manager_get_cookie_manager(data));
  mainPageLoader_ = std::make_unique<platform::ui::WebViewPageLoader>(mL1WebView);
  mainPageLoader_->watchResources(CLBoxshotCache::pageResourceWatch());
  // Protocol answers are read in the policy decision, so the view has its
  // delegates from the start.
  connectMainWebView();
  mMainWindow->setWebView(mL1WebView);

  int major = 0, minor = 0, build = 0;
  GetWebKitVersion(*mainPageLoader_, &major, &minor, &build);
  Gtk::Widget* view = Glib::wrap(GTK_WIDGET(mL1WebView));
  view->show();
  mMainViewContainer->add(*view, CLMainViewPageName(0));
  if (CLScrollerAppliesToWebKitVersion(major, minor, build)) platform::ui::CLScroller::applyToWebView(mL1WebView);

  CLBuildUserAgents(settings, mAppDelegate ? mAppDelegate->hardwareSpecsAsString() : std::string());
}

void CLUIController::putTablesIntoContainer() {
  const std::pair<Gtk::Box*, int> tables[] = {{mTableDownloadView, 7}, {mTableProfileView, 3},  {mTableDemoView, 5},
                                              {mTableLocalView, 6},    {mTablePreOrderView, 4}, {mTableMiniMetaView, 2},
                                              {mTableMetaView, 1}};
  for (auto [view, number] : tables) {
    if (!view || view->get_parent()) continue;
    view->show();
    mMainViewContainer->add(*view, CLMainViewPageName(number));
  }
  // My Games is the one left showing.
  if (mTableMetaView) mMainViewContainer->set_visible_child(*mTableMetaView);
}

void CLUIController::connectWindowDelegate() {
  std::weak_ptr<CLUIController> weakSelf = std::static_pointer_cast<CLUIController>(shared_from_this());
  platform::ui::SheetHost::forWindow(*mMainWindow).setPlacement([weakSelf](Gtk::Window& sheet) {
    auto self = weakSelf.lock();
    return self ? self->windowWillPositionSheet(sheet) : std::nullopt;
  });
  windowConnections_.push_back(mMainWindow->signal_delete_event().connect([this](GdkEventAny*) {
    if (windowShouldClose()) {
      windowWillClose();
      // Closing only hides the main window; a reopen brings it back.
      mMainWindow->hide();
    }
    return true;
  }));
  windowConnections_.push_back(mMainWindow->signal_configure_event().connect(
      [this](GdkEventConfigure* event) {
        if (event->width != lastWidth_ || event->height != lastHeight_) {
          bool first = lastWidth_ == 0 && lastHeight_ == 0;
          lastWidth_ = event->width;
          lastHeight_ = event->height;
          if (!first) {
            windowWillResize(event->width, event->height);
            windowDidResize();
          }
        }
        return false;
      },
      false));
  windowConnections_.push_back(mMainWindow->signal_window_state_event().connect([this](GdkEventWindowState* event) {
    bool fullScreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (fullScreen_ && !fullScreen) {
      windowWillExitFullScreen();
      windowDidExitFullScreen();
    }
    fullScreen_ = fullScreen;
    return false;
  }));
}

// ---- Window delegate ----

std::optional<Gdk::Point> CLUIController::windowWillPositionSheet(Gtk::Window& sheet) {
  Gtk::Requisition minimum, natural;
  sheet.get_preferred_size(minimum, natural);
  int defaultWidth = 0, defaultHeight = 0;
  sheet.get_default_size(defaultWidth, defaultHeight);
  return sheetOrigin(std::max(natural.width, defaultWidth));
}

std::optional<Gdk::Point> CLUIController::sheetOrigin(int sheetWidth) {
  Glib::RefPtr<Gdk::Window> window = mMainWindow ? mMainWindow->get_window() : Glib::RefPtr<Gdk::Window>();
  if (!window || !mTitleBarView->get_realized()) return std::nullopt;
  int originX = 0, originY = 0, barX = 0, barY = 0;
  window->get_origin(originX, originY);
  mTitleBarView->translate_coordinates(*mMainWindow, 0, 0, barX, barY);
  return CLSheetOrigin(Gdk::Rectangle(originX + barX, originY + barY, mTitleBarView->get_allocated_width(),
                                      mTitleBarView->get_allocated_height()),
                       sheetWidth);
}

void CLUIController::windowWillExitFullScreen() { mMainWindow->present(); }

void CLUIController::windowDidExitFullScreen() {
  // The window's buttons stay as they are through full screen here; there is
  // nothing to enable again.
}

bool CLUIController::windowShouldClose() {
  if (mMultipleBinaryWindow && mMultipleBinaryWindow->get_visible()) {
    platform::ui::SheetHost::forWindow(*mMainWindow).endSheet(*mMultipleBinaryWindow);
    mMultipleBinaryWindow->hide();
  }
  return true;
}

void CLUIController::windowWillResize(int, int) {
  // The sidebar's animations stop while the window changes size.
  if (mCategorySource)
    mCategorySource->stopAnimation();
  else
    skipped("CLCategorySource", "stopAnimation");
}

void CLUIController::windowDidResize() {
  helpWindows(&CLLocalControllerInterface::updateHelpWindow, "updateHelpWindow");
  if (mUserManager) mUserManager->updateAttachedWindows();
}

void CLUIController::windowWillClose() {
  helpWindows(&CLLocalControllerInterface::hideHelpWindow, "hideHelpWindow");
  if (mUserManager) mUserManager->closeAttachedWindows();
}

void CLUIController::helpWindows(void (CLLocalControllerInterface::*operation)(), const char* name) {
  // The preferences view's help pop-over first, then the hand-added games'.
  if (!mPreferencesController)
    skipped("CLPreferencesController", name);
  else if (operation == &CLLocalControllerInterface::hideHelpWindow)
    mPreferencesController->hideHelpWindow();
  else
    mPreferencesController->updateHelpWindow();
  if (mLocalController)
    ((*mLocalController).*operation)();
  else
    skipped("CLLocalController", name);
}

// ---- What the game library asks ----

void CLUIController::hidePartialDownloadConversionWindow() {
  if (mPartialDownloadProgressIndicator) mPartialDownloadProgressIndicator->stop();
  if (mPartialDownloadConversionWindow) mPartialDownloadConversionWindow->hide();
}

bool CLUIController::isCloudGamesToggleOn() const { return mToggleCloudGames ? mToggleCloudGames->get_active() : true; }

// ---- Notifications ----

void CLUIController::onInstallFinish(const platform::Notification&) {}

void CLUIController::onUpdatesAvailable(const platform::Notification&) {}

void CLUIController::applicationShouldTerminate(const platform::Notification&) { handleQuit(); }

void CLUIController::applicationWillTerminate(const platform::Notification&) { stopSearchTimer(); }

void CLUIController::stopSearchTimer() {
  if (!mSearchTimer) return;
  platform::timers().cancel(mSearchTimer);
  mSearchTimer = 0;
}

// ---- Filled in by their own parts of the shell ----
// Each placeholder below goes when its part defines the operation in a file
// of its own.

