// The client's main window. On top of the window with its tall custom title
// bar it adds touchpad navigation in the store pages (a swipe, or a two-finger
// horizontal scroll, goes back or forward in the main web view while the web
// page view is shown), and tells the whole program of every left mouse-down in
// the window before the click reaches its view, so pop-overs and help windows
// can close.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/Value.h"
#include "platform/ui/LeftMouseDown.h"

typedef struct _WebKitWebView WebKitWebView;
class CLUIControllerHook;

// The main window posts NSLeftMouseDown (platform/ui/LeftMouseDown.h) for
// every left mouse-down, before the click reaches its view. Object: the event.

// Whether a two-finger horizontal scroll navigates; absent means YES.
inline constexpr const char* AppleEnableSwipeNavigateWithScrolls = "AppleEnableSwipeNavigateWithScrolls";

// The mouse-down, as the notification carries it: where in the window (its
// coordinates), which click of a run, and when.
class CLMouseDownEvent : public platform::Object {
 public:
  CLMouseDownEvent(double x, double y, int clickCount, uint32_t time)
      : x(x), y(y), clickCount(clickCount), time(time) {}
  std::string description() const override;
  double x, y;
  int clickCount;
  uint32_t time;
};

enum class CLGestureNavigation { None, Back, Forward };

// A swipe while `currentView` is shown. `deltaX` is positive for a swipe to
// the left, which goes back; 0 does nothing. Only the web page view (0)
// navigates.
CLGestureNavigation CLSwipeNavigation(int currentView, double deltaX);
// Whether a two-finger gesture is followed at all: only over the web page
// view, and only while such gestures are allowed.
bool CLTwoFingerGestureMayBegin(int currentView, bool twoFingerGesturesAllowed);
// The end of a two-finger gesture whose horizontal scroll added up to
// `scrollX` (the touchpad's scroll units, natural scrolling already applied by
// the input driver). The fingers' travel is measured in widths of the pad; a
// total below the threshold does nothing, rightwards goes forward, leftwards
// back.
CLGestureNavigation CLTwoFingerNavigation(double scrollX);
// The fingers' summed travel, in widths of the pad, that navigates.
inline constexpr double kCLTwoFingerThreshold = 0.2;
// Scroll units one finger's travel across the whole pad gives on this
// platform's touchpad driver (calibration of the threshold above).
inline constexpr double kCLTouchpadScrollUnitsPerWidth = 10.0;

class CLGesturedWindow : public Gtk::Window {
 public:
  CLGesturedWindow();
  // Made by the window layout (Gtk::Builder::get_widget_derived).
  CLGesturedWindow(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
  ~CLGesturedWindow() override;

  // Outlets: the main window controller, and the main web view, whose scroll
  // and swipe events are read before the page gets them.
  std::weak_ptr<CLUIControllerHook> mUIController;
  void setWebView(WebKitWebView* webView);
  WebKitWebView* webView() const { return mWebView; }

  // A touchpad swipe; `deltaX` as for CLSwipeNavigation.
  void swipeWithEvent(double deltaX);
  // The preference "AppleEnableSwipeNavigateWithScrolls": absent is YES.
  bool recognizeTwoFingerGestures() const;
  // The start and the end of a two-finger scroll on the touchpad; the scroll
  // in between adds to the gesture's travel.
  void beginGestureWithEvent();
  void addGestureScroll(double deltaX);
  void endGestureWithEvent();
  bool isInTwoFingerGesture() const { return mTwoFingersTravel.has_value(); }

 private:
  void windowInit();
  int currentView() const;
  void navigate(CLGestureNavigation where);
  // A left mouse-down anywhere in the window, seen in the capture phase.
  void sendEvent(int clickCount, double x, double y);
  static gboolean webViewScroll_cb(GtkWidget* view, GdkEventScroll* event, gpointer self);
  static gboolean webViewEvent_cb(GtkWidget* view, GdkEvent* event, gpointer self);
  void forgetWebView();

  WebKitWebView* mWebView = nullptr;
  // The horizontal scroll of the two-finger gesture under way; none outside one.
  std::optional<double> mTwoFingersTravel;
  double swipeX_ = 0, swipeY_ = 0;
  Glib::RefPtr<Gtk::GestureMultiPress> mouseDown_;
};
