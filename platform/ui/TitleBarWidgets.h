// The main window's custom title-bar controls: buttons drawn from cap images
// with a title (and an icon), a plain image view and a thin progress bar. They
// draw themselves with cairo and Pango, in the client's font ("Lucida Grande",
// else DejaVu Sans), so they look the same under every theme.
#pragma once

#include <gtkmm.h>

#include <string>

namespace platform::ui {

// The client's title-bar font family list.
inline constexpr const char* kTitleBarFontFamily = "Lucida Grande,DejaVu Sans";

// A bundle image by resource name (PNG or SVG), or null.
Glib::RefPtr<Gdk::Pixbuf> bundleImage(const std::string& name);

// An on/off button drawn from a left cap, a right cap and the title between
// them; it is lit while on.
class TitleBarButton : public Gtk::ToggleButton {
 public:
  static constexpr int kHeight = 22;

  TitleBarButton();
  void setLeftCapWithName(const std::string& name);
  void setRightCapWithName(const std::string& name);
  const std::string& leftCapName() const { return leftCapName_; }
  const std::string& rightCapName() const { return rightCapName_; }

  // Sets the title and makes the button exactly as wide as the title plus both
  // paddings (plus the icon, for buttons with one).
  void setTitleAndSizeWidthToFit(const std::string& title, int leftPad, int rightPad);
  std::string title() const { return title_; }
  // The width the button asked for.
  int fittedWidth() const { return width_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  // Room the content before the title takes (the icon).
  virtual int leadingWidth() const { return 0; }
  virtual void drawLeading(const Cairo::RefPtr<Cairo::Context>&, double /*x*/) {}
  int titleWidth(const std::string& title);

 private:
  Glib::RefPtr<Pango::Layout> layoutFor(const std::string& text);
  std::string leftCapName_, rightCapName_;
  Glib::RefPtr<Gdk::Pixbuf> leftCap_, rightCap_;
  std::string title_;
  int leftPad_ = 8;
  int width_ = 0;
};

class TitleBarButtonWithImage : public TitleBarButton {
 public:
  void setImageWithName(const std::string& name);

 protected:
  int leadingWidth() const override;
  void drawLeading(const Cairo::RefPtr<Cairo::Context>& cr, double x) override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> image_;
};

// Shows an image at its own size and redraws when it changes.
class SimpleImageView : public Gtk::DrawingArea {
 public:
  void setImage(const Glib::RefPtr<Gdk::Pixbuf>& image);
  Glib::RefPtr<Gdk::Pixbuf> image() const { return image_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> image_;
};

// A thin bar filled to a fraction.
class ProgressView : public Gtk::DrawingArea {
 public:
  ProgressView();
  void setPercentComplete(double fraction);
  double percentComplete() const { return fraction_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double fraction_ = 0;
};

}  // namespace platform::ui
