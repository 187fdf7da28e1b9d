#include "platform/ui/SmallViews.h"

#include <gtkmm/viewport.h>
#include <gtkmm/window.h>

namespace platform::ui {

// ---- CLHoverTextField ----

CLHoverTextField::CLHoverTextField() {
  set_visible_window(false);
  add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  add(label_);
  label_.show();
  signal_enter_notify_event().connect([this](GdkEventCrossing*) {
    mouseEntered();
    return false;
  });
  signal_leave_notify_event().connect([this](GdkEventCrossing* event) {
    // Moving onto the label inside is not leaving the field.
    if (event->detail != GDK_NOTIFY_INFERIOR) mouseExited();
    return false;
  });
}

void CLHoverTextField::show(const StyledText& text) {
  label_.set_text(text.text);
  Pango::AttrList attributes = text.attributes;
  label_.set_attributes(attributes);
}

void CLHoverTextField::setDefaultAttributedStringValue(const StyledText& text) {
  default_ = text;
  show(text);
}

void CLHoverTextField::setHoverAttributedStringValue(const StyledText& text) { hover_ = text; }

void CLHoverTextField::clearAttributes() {
  default_.reset();
  hover_.reset();
}

void CLHoverTextField::mouseEntered() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (hover_ && is_sensitive() && window && window->is_active()) show(*hover_);
}

void CLHoverTextField::mouseExited() {
  if (default_) show(*default_);
}

// ---- CLPointingButton ----

CLPointingButton::CLPointingButton() {
  signal_realize().connect([this] { resetCursor(); }, true);
  signal_state_flags_changed().connect([this](Gtk::StateFlags) { resetCursor(); });
}

CLPointingButton::CLPointingButton(const Glib::ustring& label) : CLPointingButton() { set_label(label); }

GdkWindow* CLPointingButton::eventWindow() const {
  GdkWindow* parent = const_cast<CLPointingButton*>(this)->gobj() ? gtk_widget_get_window(GTK_WIDGET(gobj())) : nullptr;
  if (!parent) return nullptr;
  // The button reads the pointer on an input-only window of its own, a child
  // of its parent's window whose user data is the button.
  for (GList* l = gdk_window_peek_children(parent); l; l = l->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
    if (owner == gobj()) return GDK_WINDOW(l->data);
  }
  return nullptr;
}

void CLPointingButton::resetCursor() {
  GdkWindow* window = eventWindow();
  if (!window) return;
  if (is_sensitive()) {
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), "pointer");
    gdk_window_set_cursor(window, cursor);
    if (cursor) g_object_unref(cursor);
  } else {
    gdk_window_set_cursor(window, nullptr);
  }
}

bool CLPointingButton::showsPointingCursor() const {
  GdkWindow* window = eventWindow();
  return window && gdk_window_get_cursor(window) != nullptr;
}

// ---- CLConstrainedClipView ----

CLConstrainedClipView::CLConstrainedClipView() {
  signal_scroll_event().connect([this](GdkEventScroll*) { return refusesScroll(); }, false);
  get_hadjustment()->signal_value_changed().connect([this] { valueChanged(); });
  get_vadjustment()->signal_value_changed().connect([this] { valueChanged(); });
}

Gtk::Widget* CLConstrainedClipView::documentView() {
  Gtk::Widget* child = get_child();
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(child)) return viewport->get_child();
  return child;
}

bool CLConstrainedClipView::contentIsInsensitive() {
  Gtk::Widget* content = documentView();
  return content && !content->is_sensitive();
}

std::pair<double, double> CLConstrainedClipView::constrainScrollPoint(double x, double y) {
  if (contentIsInsensitive()) return {get_hadjustment()->get_value(), get_vadjustment()->get_value()};
  return {x, y};
}

bool CLConstrainedClipView::refusesScroll() { return contentIsInsensitive(); }

void CLConstrainedClipView::valueChanged() {
  if (restoring_) return;
  if (!contentIsInsensitive()) {
    keptX_ = get_hadjustment()->get_value();
    keptY_ = get_vadjustment()->get_value();
    return;
  }
  // Put back whatever moved the content meanwhile (keys, the scroll bars).
  restoring_ = true;
  get_hadjustment()->set_value(keptX_);
  get_vadjustment()->set_value(keptY_);
  restoring_ = false;
}

}  // namespace platform::ui
