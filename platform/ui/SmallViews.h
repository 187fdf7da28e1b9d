// Small views the window layouts use in place of the plain toolkit ones: a
// label that changes its look while the pointer is over it, a button that
// shows the pointing-hand cursor while it can be pressed, a scrolled window
// that does not scroll while its content is insensitive, and a container laid
// out from its top. Main thread only.
#pragma once

#include <gdk/gdk.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <pangomm/attrlist.h>

#include <optional>
#include <string>

namespace platform::ui {

// A text with its look, as a label shows it.
struct StyledText {
  std::string text;
  Pango::AttrList attributes;
};

// A label showing one styled text normally and another while the pointer is
// over it, the window is active and the field is sensitive.
class CLHoverTextField : public Gtk::EventBox {
 public:
  CLHoverTextField();

  // Kept and shown at once.
  void setDefaultAttributedStringValue(const StyledText& text);
  // Kept; shown on the next entry of the pointer.
  void setHoverAttributedStringValue(const StyledText& text);
  // Forgets both; the field keeps showing what it shows.
  void clearAttributes();

  // What the crossing events run (public, so a test can call them).
  void mouseEntered();
  void mouseExited();

  Gtk::Label& label() { return label_; }
  std::string shownText() const { return label_.get_text(); }

 private:
  void show(const StyledText& text);

  Gtk::Label label_;
  std::optional<StyledText> default_, hover_;
};

// A button that shows the pointing-hand cursor over itself while sensitive;
// the cursor follows a change of sensitivity at once, without the pointer
// moving.
class CLPointingButton : public Gtk::Button {
 public:
  CLPointingButton();
  explicit CLPointingButton(const Glib::ustring& label);

  // Whether the button's own input window carries the pointing cursor now.
  bool showsPointingCursor() const;

  // The input window the button receives its pointer events on.
  GdkWindow* eventWindow() const;

 private:
  void resetCursor();
};

// A scrolled window whose content stays where it is while the content (the
// document view) is insensitive: wheel scrolls are swallowed and any other
// change of the scroll position is put back.
class CLConstrainedClipView : public Gtk::ScrolledWindow {
 public:
  CLConstrainedClipView();

  // The content: the scrolled window's child, or the child of its viewport.
  Gtk::Widget* documentView();
  // Where a scroll to (x, y) may go: there, unless the content is insensitive;
  // then where the view is now.
  std::pair<double, double> constrainScrollPoint(double x, double y);
  // What a wheel scroll runs: true when it was refused.
  bool refusesScroll();

 private:
  bool contentIsInsensitive();
  void valueChanged();

  double keptX_ = 0, keptY_ = 0;
  bool restoring_ = false;
};

// A plain container whose children are placed from its top-left corner, as
// every toolkit container already is.
class CLFlippedView : public Gtk::Fixed {
 public:
  bool isFlipped() const { return true; }
};

}  // namespace platform::ui
