#include "shell/CLGesturedWindow.h"

#include <webkit2/webkit2.h>

#include <cmath>

#include "core/CLUIControllerHook.h"
#include "platform/Format.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

std::string CLMouseDownEvent::description() const {
  return platform::format("left mouse-down at %.1f, %.1f (click %d)", x, y, clickCount);
}

CLGestureNavigation CLSwipeNavigation(int currentView, double deltaX) {
  if (currentView != 0 || deltaX == 0) return CLGestureNavigation::None;
  return deltaX > 0 ? CLGestureNavigation::Back : CLGestureNavigation::Forward;
}

bool CLTwoFingerGestureMayBegin(int currentView, bool twoFingerGesturesAllowed) {
  return currentView == 0 && twoFingerGesturesAllowed;
}

CLGestureNavigation CLTwoFingerNavigation(double scrollX) {
  // Both fingers travelled as far as the scroll did; their travels add up.
  // The driver has already turned the direction round for natural scrolling,
  // so it is not turned again here.
  const double sum = 2 * scrollX / kCLTouchpadScrollUnitsPerWidth;
  if (std::fabs(sum) < kCLTwoFingerThreshold) return CLGestureNavigation::None;
  return sum > 0 ? CLGestureNavigation::Forward : CLGestureNavigation::Back;
}

CLGesturedWindow::CLGesturedWindow() { windowInit(); }

CLGesturedWindow::CLGesturedWindow(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>&) : Gtk::Window(cobject) {
  windowInit();
}

CLGesturedWindow::~CLGesturedWindow() { forgetWebView(); }

void CLGesturedWindow::windowInit() {
  // Seen on the way down to the clicked widget, and left unclaimed, so the
  // widget still gets its click afterwards.
  mouseDown_ = Gtk::GestureMultiPress::create(*this);
  mouseDown_->set_button(GDK_BUTTON_PRIMARY);
  mouseDown_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  mouseDown_->signal_pressed().connect([this](int clickCount, double x, double y) { sendEvent(clickCount, x, y); });
}

void CLGesturedWindow::sendEvent(int clickCount, double x, double y) {
  platform::NotificationCenter::defaultCenter().post(
      NSLeftMouseDown,
      platform::Value(std::make_shared<CLMouseDownEvent>(x, y, clickCount, gtk_get_current_event_time())));
}

void CLGesturedWindow::setWebView(WebKitWebView* webView) {
  forgetWebView();
  mWebView = webView;
  if (!mWebView) return;
  g_object_add_weak_pointer(G_OBJECT(mWebView), reinterpret_cast<gpointer*>(&mWebView));
  gtk_widget_add_events(GTK_WIDGET(mWebView), GDK_SMOOTH_SCROLL_MASK | GDK_TOUCHPAD_GESTURE_MASK);
  // Connected ahead of the view's own handlers, which take every scroll.
  g_signal_connect(mWebView, "scroll-event", G_CALLBACK(webViewScroll_cb), this);
  g_signal_connect(mWebView, "event", G_CALLBACK(webViewEvent_cb), this);
}

void CLGesturedWindow::forgetWebView() {
  if (!mWebView) return;
  g_signal_handlers_disconnect_by_data(mWebView, this);
  g_object_remove_weak_pointer(G_OBJECT(mWebView), reinterpret_cast<gpointer*>(&mWebView));
  mWebView = nullptr;
}

int CLGesturedWindow::currentView() const {
  std::shared_ptr<CLUIControllerHook> controller = mUIController.lock();
  return controller ? controller->currentView() : -1;
}

void CLGesturedWindow::navigate(CLGestureNavigation where) {
  if (!mWebView) return;
  if (where == CLGestureNavigation::Back) webkit_web_view_go_back(mWebView);
  if (where == CLGestureNavigation::Forward) webkit_web_view_go_forward(mWebView);
}

void CLGesturedWindow::swipeWithEvent(double deltaX) { navigate(CLSwipeNavigation(currentView(), deltaX)); }

bool CLGesturedWindow::recognizeTwoFingerGestures() const {
  platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
  if (defaults.objectForKey(AppleEnableSwipeNavigateWithScrolls).isNull()) return true;
  return defaults.boolForKey(AppleEnableSwipeNavigateWithScrolls);
}

void CLGesturedWindow::beginGestureWithEvent() {
  if (!CLTwoFingerGestureMayBegin(currentView(), recognizeTwoFingerGestures())) return;
  mTwoFingersTravel = 0.0;
}

void CLGesturedWindow::addGestureScroll(double deltaX) {
  if (mTwoFingersTravel) *mTwoFingersTravel += deltaX;
}

void CLGesturedWindow::endGestureWithEvent() {
  if (!mTwoFingersTravel) return;
  double travel = *mTwoFingersTravel;
  mTwoFingersTravel.reset();
  navigate(CLTwoFingerNavigation(travel));
}

gboolean CLGesturedWindow::webViewScroll_cb(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto* self = static_cast<CLGesturedWindow*>(data);
  GdkDevice* source = gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(event));
  // A two-finger scroll comes as smooth scrolling from the touchpad; a wheel
  // never navigates.
  if (event->direction != GDK_SCROLL_SMOOTH || !source || gdk_device_get_source(source) != GDK_SOURCE_TOUCHPAD)
    return FALSE;
  if (!self->isInTwoFingerGesture()) self->beginGestureWithEvent();
  self->addGestureScroll(event->delta_x);
  if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(event))) self->endGestureWithEvent();
  return FALSE;
}

gboolean CLGesturedWindow::webViewEvent_cb(GtkWidget*, GdkEvent* event, gpointer data) {
  if (event->type != GDK_TOUCHPAD_SWIPE) return FALSE;
  auto* self = static_cast<CLGesturedWindow*>(data);
  const GdkEventTouchpadSwipe& swipe = event->touchpad_swipe;
  switch (swipe.phase) {
    case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN: self->swipeX_ = self->swipeY_ = 0; break;
    case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE:
      self->swipeX_ += swipe.dx;
      self->swipeY_ += swipe.dy;
      break;
    case GDK_TOUCHPAD_GESTURE_PHASE_END:
      // A swipe to the left has a positive horizontal delta; a mostly
      // vertical swipe has none.
      if (std::fabs(self->swipeX_) > std::fabs(self->swipeY_)) self->swipeWithEvent(-self->swipeX_);
      self->swipeX_ = self->swipeY_ = 0;
      break;
    case GDK_TOUCHPAD_GESTURE_PHASE_CANCEL: self->swipeX_ = self->swipeY_ = 0; break;
  }
  return FALSE;
}
