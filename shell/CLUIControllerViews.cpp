// The main window's views: switching between the store web view and the
// lists, requesting store pages in the web view, the account and help
// commands, and what the window does when it becomes key, when the library
// changes while My Games is shown, when the user reopens the client and when
// the cloud toggle is used. Main thread only.
#include <webkit2/webkit2.h>

#include "core/CLCategorySourceHook.h"
#include "core/CLGlobals.h"
#include "core/CLUserManager.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLLocalControllerInterface.h"
#include "library/CLMetaControllerInterface.h"
#include "library/CLPreOrderControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/StoreSettings.h"
#include "platform/URL.h"
#include "platform/UserDefaults.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLMainViews.h"
#include "shell/CLManualWindowController.h"
#include "shell/CLPreferences.h"
#include "shell/CLPreferencesController.h"
#include "shell/CLUIController.h"
#include "shell/CLUserTitleBar.h"

namespace {

void writeDefaults() { platform::UserDefaults::standardUserDefaults().synchronize(); }

// An address as the web engine reports it back: default port dropped, an
// empty path made "/". Text that is no URL stays as it is.
std::string normalisedAddress(const std::string& address) {
  GUri* uri = g_uri_parse(address.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), nullptr);
  if (!uri) return address;
  gchar* text = g_uri_to_string(uri);
  std::string normalised = text;
  g_free(text);
  g_uri_unref(uri);
  return normalised;
}

// The list views show the cloud toggle; My Games and the hand-added games
// the button for adding a game by hand.
bool showsCloudToggle(int view) { return view >= 1 && view <= 6; }
bool showsAddLocalButton(int view) { return view == 1 || view == 6; }

}  // namespace

// ---- Rules ----

const char* CLMainViewPageName(int view) {
  static const char* const pages[kCLMainViewCount] = {"web",    "meta",   "minimeta",  "purchases",  "preorders",
                                                      "demos",  "locals", "downloads", "preferences"};
  return view >= 0 && view < kCLMainViewCount ? pages[view] : nullptr;
}

// ---- Switching views ----

void CLUIController::switchMainView(int view, const std::optional<std::string>& url, bool fromSidebar) {
  CL_ASSERT_MAIN_THREAD();
  const char* page = CLMainViewPageName(view);
  if (!page || !mMainViewContainer) {
    CLLog("CLUIController: there is no main view %d; nothing is switched", view);
    return;
  }
  if (mCurrentView == 8 && view != 8) {
    writeDefaults();
    if (mPreferencesController)
      mPreferencesController->hideHelpWindow();
    else
      skipped("CLPreferencesController", "hideHelpWindow");
  }

  if (view == 0) {
    if (url) {
      updateWebView(*url, fromSidebar);
    } else {
      mSelectedView = 0;
      switchToWebView();
    }
  } else {
    // A list is brought up to date before it shows.
    withMyGamesList(view, &CLMetaControllerInterface::rebuildItemsList, "rebuildItemsList");
    if (view == 8) {
      if (mPreferencesController)
        mPreferencesController->scrollToTop();
      else
        skipped("CLPreferencesController", "scrollToTop");
      if (mPreferencesView && !mPreferencesView->get_parent()) {
        mPreferencesView->show();
        mMainViewContainer->add(*mPreferencesView, page);
      }
    }
    if (Gtk::Widget* child = mMainViewContainer->get_child_by_name(page)) mMainViewContainer->set_visible_child(*child);
    mSelectedView = 1;
    // The lists ask the store again only for the view shown, so the view
    // counts as shown before they are asked.
    mCurrentView = view;
    switch (view) {
      case 1: refreshIfDue(true, true, true, true); break;
      case 2: refreshIfDue(true, false, false, true); break;
      case 3: refreshIfDue(false, false, false, true); break;
      case 4: refreshIfDue(true, false, false, false); break;
      case 5: refreshIfDue(false, true, true, false); break;
      default: break;
    }
  }

  if (fromSidebar && mSearchFieldText) mSearchFieldText->set_text("");

  if (view != 0) {
    if (mWebViewBack) mWebViewBack->set_sensitive(false);
    if (mWebViewForward) mWebViewForward->set_sensitive(false);
  } else if (mCurrentView == 0 && mL1WebView) {
    // Back in the web view, the buttons follow its page history again.
    if (mWebViewBack) mWebViewBack->set_sensitive(webkit_web_view_can_go_back(mL1WebView));
    if (mWebViewForward) mWebViewForward->set_sensitive(webkit_web_view_can_go_forward(mL1WebView));
  }
  if (mToggleCloudGames) mToggleCloudGames->set_visible(showsCloudToggle(view));
  if (mAddLocalGames) mAddLocalGames->set_visible(showsAddLocalButton(view));
}

void CLUIController::switchToWebView() {
  CL_ASSERT_MAIN_THREAD();
  if (mSelectedView != 0 || mCurrentView == 0 || !mMainViewContainer) return;
  if (Gtk::Widget* web = mMainViewContainer->get_child_by_name(CLMainViewPageName(0)))
    mMainViewContainer->set_visible_child(*web);
  mCurrentView = 0;
}

void CLUIController::refreshIfDue(bool preOrders, bool pricing, bool demoVersions, bool purchaseVersions) {
  if (preOrders) {
    if (mPreOrderController)
      mPreOrderController->updatePreOrdersFromGUI();
    else
      skipped("CLPreOrderController", "updatePreOrdersFromGUI");
  }
  if (pricing || demoVersions) {
    if (!mDemoController) {
      skipped("CLDemoController", "updatePricingFromGUI");
    } else {
      if (pricing) mDemoController->updatePricingFromGUI();
      if (demoVersions) mDemoController->updateSoftwareFromGUI();
    }
  }
  if (purchaseVersions) {
    if (mProfileController)
      mProfileController->updateSoftwareFromGUI();
    else
      skipped("CLProfileController", "updateSoftwareFromGUI");
  }
}

// ---- Pages in the main web view ----

void CLUIController::updateWebView(const std::string& url, bool fromSidebar) {
  CL_ASSERT_MAIN_THREAD();
  if (!gOnline || url.empty()) return;
  mSelectedView = 0;
  switchToWebView();
  // That address was asked for already and no store page has loaded since.
  if (!mWebViewLoadedURLStr && mWebViewRequestedURLStr == url) return;
  mWebViewRequestedURLStr = url;
  loadRequestInMainWebView(url, fromSidebar);
}

void CLUIController::showManualWindowForURLString(const std::string& url) {
  if (url.empty()) return;
  if (mManualWindowController)
    mManualWindowController->openManualWindowWithString(url);
  else
    skipped("CLManualWindowController", "openManualWindowWithString");
}

// ---- Account and help commands ----

void CLUIController::onLogin() {
  const bool signedIn = mUserManager && mUserManager->isLoggedIn();
  switchMainView(0, platform::storeHTTPSBase() + (signedIn ? "/myaccount/" : "/myaccount-signin/"), false);
}

void CLUIController::onLogout() { switchMainView(0, platform::storeHTTPSBase() + "/myaccount-signout/", false); }

void CLUIController::onWishlist() { switchMainView(0, platform::storeHTTPSBase() + "/myaccount-wishlist/", false); }

void CLUIController::onReviews() { switchMainView(0, platform::storeHTTPSBase() + "/myaccount-reviews/", false); }

void CLUIController::onOrderHistory() { switchMainView(0, platform::storeHTTPSBase() + "/myaccount-orders/", false); }

void CLUIController::onAccount() { switchMainView(0, platform::storeHTTPSBase() + "/myaccount/", false); }

void CLUIController::onSyncAccount() {
  if (mPreOrderController)
    mPreOrderController->updatePreOrders();
  else
    skipped("CLPreOrderController", "updatePreOrders");
  if (mDemoController) {
    mDemoController->updatePricing();
    mDemoController->updateSoftware();
  } else {
    skipped("CLDemoController", "updatePricing");
  }
  if (mProfileController)
    mProfileController->updateSoftware();
  else
    skipped("CLProfileController", "updateSoftware");
}

void CLUIController::onPreferences() { CLCategorySourceHook::sharedSource()->onShowPreferences(platform::Value()); }

void CLUIController::onVNTHelp() { CLCategorySourceHook::sharedSource()->onShowVNTHelp(platform::Value()); }

void CLUIController::onVNTForum() { CLCategorySourceHook::sharedSource()->onShowVNTForum(platform::Value()); }

// ---- The window and the library ----

void CLUIController::windowDidBecomeKey() {
  refreshIfDue(true, true, true, true);
  helpWindows(&CLLocalControllerInterface::hideHelpWindow, "hideHelpWindow");
  if (mUserManager) mUserManager->closeAttachedWindows();
}

void CLUIController::withMyGamesList(int view, void (CLMetaControllerInterface::*operation)(), const char* name) {
  const std::shared_ptr<CLMetaControllerInterface>* list =
      view == 1 ? &mMetaController : view == 2 ? &mMiniMetaController : nullptr;
  if (!list) return;
  if (*list)
    ((**list).*operation)();
  else
    skipped(view == 1 ? "CLMetaController" : "CLMiniMetaController", name);
}

void CLUIController::updateMetaTables(const platform::Notification&) {
  withMyGamesList(mCurrentView, &CLMetaControllerInterface::rebuildItemsList, "rebuildItemsList");
}

void CLUIController::applicationShouldHandleReopen(const platform::Notification&) {
  CL_ASSERT_MAIN_THREAD();
  if (mMainWindow) mMainWindow->present();
}

void CLUIController::onToggleCloudGames() {
  withMyGamesList(mCurrentView, &CLMetaControllerInterface::toggleCloudGames, "toggleCloudGames");
  writeDefaults();
}

// ---- Connections ----

void CLUIController::connectViewControls() {
  if (mSearchFieldText) windowConnections_.push_back(mSearchFieldText->signal_activate().connect([this] { onSearch(); }));
  if (mToggleCloudGames)
    windowConnections_.push_back(mToggleCloudGames->signal_toggled().connect([this] {
      // The toggle's state is the user's choice of showing cloud games.
      platform::UserDefaults::standardUserDefaults().setBool(mToggleCloudGames->get_active(), ShowCloudGames);
      onToggleCloudGames();
    }));
  windowConnections_.push_back(mMainWindow->property_is_active().signal_changed().connect([this] {
    if (mMainWindow->is_active()) windowDidBecomeKey();
  }));

  if (mUserManager) {
    std::weak_ptr<CLUIController> weakSelf = std::static_pointer_cast<CLUIController>(shared_from_this());
    mUserManager->setShowAccountPage([weakSelf] {
      if (auto self = weakSelf.lock()) self->onAccount();
    });
    // "My Account" reaches onAccount through the account's own button above.
    if (auto* titleBar = dynamic_cast<CLUserTitleBar*>(mUserManager->view()))
      titleBar->setMenuHandler([weakSelf](const std::string& item) {
        auto self = weakSelf.lock();
        if (!self) return;
        if (item == "Sign Out")
          self->onLogout();
        else if (item == "Sign In or Sign Up")
          self->onLogin();
      });
  }

  // A first page that fails to load may be asked for again: the repeat of a
  // request is skipped only while that request may still succeed. The
  // failure of a load that a later request replaced says nothing about the
  // later one.
  g_signal_connect(mL1WebView, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* failingURI, GError*, gpointer data) -> gboolean {
                     auto* self = static_cast<CLUIController*>(data);
                     if (!self->mWebViewLoadedURLStr && self->mWebViewRequestedURLStr && failingURI &&
                         normalisedAddress(failingURI) == normalisedAddress(*self->mWebViewRequestedURLStr))
                       self->mWebViewRequestedURLStr.reset();
                     return FALSE;
                   }),
                   this);
}
