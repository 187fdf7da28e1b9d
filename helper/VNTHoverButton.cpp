#include "helper/VNTHoverButton.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

VNTHoverButton::VNTHoverButton() {
  set_relief(Gtk::RELIEF_NONE);
  set_can_focus(false);
  add(image_);
  image_.show();
  // Only the picture shows: no frame, no theme background in any state.
  auto css = Gtk::CssProvider::create();
  css->load_from_data("button { background: none; border: none; box-shadow: none; padding: 0; min-width: 0;"
                      " min-height: 0; outline: none; }");
  get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

VNTHoverButton::~VNTHoverButton() {
  hover_.reset();
  idle_.reset();
  down_.reset();
}

void VNTHoverButton::show(const Glib::RefPtr<Gdk::Pixbuf>& image) {
  if (image) image_.set(image);
  else image_.clear();
}

void VNTHoverButton::setIdleImage(Glib::RefPtr<Gdk::Pixbuf> image) {
  idle_ = std::move(image);
  if (!mouseIn_) show(idle_);
}

void VNTHoverButton::setHoverImage(Glib::RefPtr<Gdk::Pixbuf> image) {
  hover_ = std::move(image);
  if (mouseIn_) show(hover_);
}

void VNTHoverButton::setDownImage(Glib::RefPtr<Gdk::Pixbuf> image) { down_ = std::move(image); }

bool VNTHoverButton::on_button_press_event(GdkEventButton* event) {
  show(down_);
  return Gtk::Button::on_button_press_event(event);
}

bool VNTHoverButton::on_button_release_event(GdkEventButton* event) {
  show(mouseIn_ ? hover_ : idle_);
  return Gtk::Button::on_button_release_event(event);
}

bool VNTHoverButton::on_enter_notify_event(GdkEventCrossing* event) {
  mouseIn_ = true;
  // A button still held from a press inside shows the button pressed again.
  bool held = event && (event->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK));
  show(held ? down_ : hover_);
  return Gtk::Button::on_enter_notify_event(event);
}

bool VNTHoverButton::on_leave_notify_event(GdkEventCrossing* event) {
  mouseIn_ = false;
  show(idle_);
  return Gtk::Button::on_leave_notify_event(event);
}
