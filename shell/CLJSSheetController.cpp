#include "shell/CLJSSheetController.h"

#include <webkit2/webkit2.h>

#include <algorithm>

#include "core/CLAlertManager.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "platform/ui/SheetHost.h"
#include "shell/CLUIController.h"

CLJSSheetController::CLJSSheetController() {
  mJSSheet = std::make_unique<Gtk::Window>();
  mJSSheet->set_title("Varnholt");
  mJSSheet->set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
  mJSSheet->set_deletable(false);
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  mJSSheetBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  content->pack_start(*mJSSheetBox, Gtk::PACK_EXPAND_WIDGET);
  auto* bar = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  bar->set_size_request(-1, kCloseBarHeight);
  mCloseButton = Gtk::manage(new Gtk::Button(CLLocalizedString("Close")));
  mCloseButton->set_valign(Gtk::ALIGN_CENTER);
  mCloseButton->set_margin_end(12);
  mCloseButton->signal_clicked().connect([this] { onCloseJSSheet(); });
  bar->pack_end(*mCloseButton, Gtk::PACK_SHRINK);
  content->pack_start(*bar, Gtk::PACK_SHRINK);
  content->show_all();
  mJSSheet->add(*content);
}

CLJSSheetController::~CLJSSheetController() {
  mJSWebViews.closeAll();
  mJSSheet.reset();
}

void CLJSSheetController::awakeFromNib() {
  CL_ASSERT_MAIN_THREAD();
  mJSSheet->set_default_size(kMaxContentWidth, kMaxContentHeight);
  mJSSheet->resize(kMaxContentWidth, kMaxContentHeight);
  // The window system's close closes the sheet as its button does.
  mJSSheet->signal_delete_event().connect([this](GdkEventAny*) {
    onCloseJSSheet();
    return true;
  });
  // Kept centred under the main window's title bar whatever its size.
  mJSSheet->signal_configure_event().connect(
      [this](GdkEventConfigure* event) {
        if (event->width != lastWidth_) {
          lastWidth_ = event->width;
          windowDidResize(event->width);
        }
        return false;
      },
      false);
  if (!mMainWindow) return;
  std::weak_ptr<platform::Object> weak = shared_from_this();
  platform::ui::SheetHost::forWindow(*mMainWindow).addSheetEndedObserver([weak, this] {
    if (!weak.lock() || !waitingForHost_) return;
    // After whoever ended their sheet has had the chance to show the next
    // one of theirs (the alert queue does so at once).
    Glib::signal_idle().connect_once([weak, this] {
      if (weak.lock() && waitingForHost_) beginSheetWhenFree();
    });
  });
}

bool CLJSSheetController::isSheetAttached() const {
  if (!mMainWindow) return false;
  const platform::ui::SheetHost& host = platform::ui::SheetHost::forWindow(*mMainWindow);
  return host.hasSheet() && host.sheet() == mJSSheet->gobj();
}

WebKitWebView* CLJSSheetController::createWebViewWithRequest(WebKitWebView* opener) {
  CL_ASSERT_MAIN_THREAD();
  return makeWebView(opener, *mJSSheetBox);
}

void CLJSSheetController::beginSheetWhenFree() {
  waitingForHost_ = false;
  if (!mMainWindow || mJSWebViews.empty() || isSheetAttached()) return;
  platform::ui::SheetHost& host = platform::ui::SheetHost::forWindow(*mMainWindow);
  if (host.hasSheet()) {
    CLLog("The script sheet waits until the main window's sheet has ended");
    waitingForHost_ = true;
    return;
  }
  host.beginSheet(*mJSSheet);
}

void CLJSSheetController::closeJSSheet() {
  CL_ASSERT_MAIN_THREAD();
  if (!isSheetAttached()) return;
  platform::ui::SheetHost::forWindow(*mMainWindow).endSheet(*mJSSheet);
  mJSSheet->hide();
  if (auto alerts = CLAlertManager::existingManager()) alerts->showQueuedAlertSheet();
  GdkGeometry free{};
  gtk_window_set_geometry_hints(mJSSheet->gobj(), nullptr, &free, GdkWindowHints(0));
  frameFixed_ = false;
  mJSSheet->set_default_size(kMaxContentWidth, kMaxContentHeight);
  mJSSheet->resize(kMaxContentWidth, kMaxContentHeight);
  CLEmptyBox(*mJSSheetBox);
  mJSWebViews.closeAll();
  if (mJSWindowController) mJSWindowController->closeJSWindow();
}

void CLJSSheetController::onCloseJSSheet() { closeJSSheet(); }

// The page sets its window's frame: the sheet takes the size and keeps it
// until it closes.
void CLJSSheetController::setFrame(int width, int height) {
  for (WebKitWebView* view : mJSWebViews.views())
    if (gtk_widget_get_parent(GTK_WIDGET(view)))
      gtk_widget_set_size_request(GTK_WIDGET(view), width, std::max(1, height - kCloseBarHeight));
  // The window's own size rather than a fixed one: a fixed window takes the
  // page's natural size, which is not the one asked for.
  GdkGeometry fixed{};
  fixed.min_width = fixed.max_width = width;
  fixed.min_height = fixed.max_height = height;
  gtk_window_set_geometry_hints(mJSSheet->gobj(), nullptr, &fixed,
                                GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  frameFixed_ = true;
  mJSSheet->set_default_size(width, height);
  mJSSheet->resize(width, height);
  mJSSheet->queue_draw();
  windowDidResize(width);
}

void CLJSSheetController::windowDidResize(int width) {
  if (!mUIController || !isSheetAttached()) return;
  if (std::optional<Gdk::Point> at = mUIController->sheetOrigin(width)) mJSSheet->move(at->get_x(), at->get_y());
}

// A window.open in one of the sheet's pages: the sheet's first page, else the
// separate window; none while the sheet is not on the main window.
WebKitWebView* CLJSSheetController::popUpFrom(WebKitWebView* sender) {
  if (!isSheetAttached()) return nullptr;
  if (mJSWebViews.empty()) return createWebViewWithRequest(sender);
  return mJSWindowController ? mJSWindowController->createWebViewWithRequest(sender) : nullptr;
}

void CLJSSheetController::showPage(WebKitWebView*) { beginSheetWhenFree(); }
