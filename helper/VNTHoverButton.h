// A button drawn only by its picture, which follows the pointer: the idle
// image, the hover image while the pointer is over it, the pressed image while
// it is held down.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/image.h>

class VNTHoverButton : public Gtk::Button {
 public:
  VNTHoverButton();
  ~VNTHoverButton() override;

  void setIdleImage(Glib::RefPtr<Gdk::Pixbuf> image);
  void setHoverImage(Glib::RefPtr<Gdk::Pixbuf> image);
  void setDownImage(Glib::RefPtr<Gdk::Pixbuf> image);
  Glib::RefPtr<Gdk::Pixbuf> mIdleImage() const { return idle_; }
  Glib::RefPtr<Gdk::Pixbuf> mHoverImage() const { return hover_; }
  Glib::RefPtr<Gdk::Pixbuf> mDownImage() const { return down_; }
  bool mMouseIn() const { return mouseIn_; }
  // The picture shown now.
  Glib::RefPtr<Gdk::Pixbuf> shownImage() { return image_.get_pixbuf(); }

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;

 private:
  void show(const Glib::RefPtr<Gdk::Pixbuf>& image);

  Gtk::Image image_;
  Glib::RefPtr<Gdk::Pixbuf> hover_, idle_, down_;
  bool mouseIn_ = false;
};
