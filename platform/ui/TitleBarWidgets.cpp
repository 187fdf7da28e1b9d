#include "platform/ui/TitleBarWidgets.h"

#include <algorithm>

#include "platform/Bundle.h"

namespace platform::ui {

Glib::RefPtr<Gdk::Pixbuf> bundleImage(const std::string& name) {
  std::string path = platform::Bundle::mainBundle().pathForImageResource(name);
  if (path.empty()) return {};
  try {
    return Gdk::Pixbuf::create_from_file(path);
  } catch (const Glib::Error&) {
    return {};
  }
}

TitleBarButton::TitleBarButton() {
  set_relief(Gtk::RELIEF_NONE);
  set_can_focus(false);
  set_size_request(-1, kHeight);
}

void TitleBarButton::setLeftCapWithName(const std::string& name) {
  if (name == leftCapName_) return;
  leftCapName_ = name;
  leftCap_ = bundleImage(name);
  queue_draw();
}

void TitleBarButton::setRightCapWithName(const std::string& name) {
  if (name == rightCapName_) return;
  rightCapName_ = name;
  rightCap_ = bundleImage(name);
  queue_draw();
}

Glib::RefPtr<Pango::Layout> TitleBarButton::layoutFor(const std::string& text) {
  Glib::RefPtr<Pango::Layout> layout = create_pango_layout(text);
  Pango::FontDescription font;
  font.set_family(kTitleBarFontFamily);
  font.set_weight(Pango::WEIGHT_BOLD);
  font.set_absolute_size(11 * PANGO_SCALE);
  layout->set_font_description(font);
  return layout;
}

int TitleBarButton::titleWidth(const std::string& title) {
  int w = 0, h = 0;
  layoutFor(title)->get_pixel_size(w, h);
  return w;
}

void TitleBarButton::setTitleAndSizeWidthToFit(const std::string& title, int leftPad, int rightPad) {
  title_ = title;
  leftPad_ = leftPad;
  width_ = leftPad + leadingWidth() + titleWidth(title) + rightPad;
  set_size_request(width_, kHeight);
  queue_draw();
}

bool TitleBarButton::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  const double lw = leftCap_ ? leftCap_->get_width() : 0;
  const double rw = rightCap_ ? rightCap_->get_width() : 0;
  // The middle: the same face the caps have.
  Cairo::RefPtr<Cairo::LinearGradient> face = Cairo::LinearGradient::create(0, 0, 0, h);
  bool lit = get_active();
  face->add_color_stop_rgb(0, lit ? 0.30 : 0.42, lit ? 0.34 : 0.45, lit ? 0.40 : 0.50);
  face->add_color_stop_rgb(1, lit ? 0.16 : 0.24, lit ? 0.18 : 0.26, lit ? 0.21 : 0.29);
  cr->rectangle(lw, 0.5, std::max(0.0, w - lw - rw), h - 1);
  cr->set_source(face);
  cr->fill_preserve();
  cr->set_source_rgb(0.16, 0.18, 0.21);
  cr->set_line_width(1);
  cr->stroke();
  if (leftCap_) {
    Gdk::Cairo::set_source_pixbuf(cr, leftCap_, 0, 0);
    cr->paint();
  }
  if (rightCap_) {
    Gdk::Cairo::set_source_pixbuf(cr, rightCap_, w - rw, 0);
    cr->paint();
  }
  drawLeading(cr, leftPad_);
  Glib::RefPtr<Pango::Layout> layout = layoutFor(title_);
  int tw = 0, th = 0;
  layout->get_pixel_size(tw, th);
  cr->move_to(leftPad_ + leadingWidth(), (h - th) / 2);
  cr->set_source_rgba(1, 1, 1, get_sensitive() ? 1.0 : 0.5);
  layout->show_in_cairo_context(cr);
  return true;
}

void TitleBarButtonWithImage::setImageWithName(const std::string& name) {
  image_ = bundleImage(name);
  queue_draw();
}

int TitleBarButtonWithImage::leadingWidth() const { return image_ ? image_->get_width() + 4 : 0; }

void TitleBarButtonWithImage::drawLeading(const Cairo::RefPtr<Cairo::Context>& cr, double x) {
  if (!image_) return;
  Gdk::Cairo::set_source_pixbuf(cr, image_, x, (get_allocated_height() - image_->get_height()) / 2);
  cr->paint();
}

void SimpleImageView::setImage(const Glib::RefPtr<Gdk::Pixbuf>& image) {
  image_ = image;
  if (image_) set_size_request(image_->get_width(), image_->get_height());
  queue_draw();
}

bool SimpleImageView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!image_) return true;
  Gdk::Cairo::set_source_pixbuf(cr, image_, 0, 0);
  cr->paint();
  return true;
}

ProgressView::ProgressView() { set_size_request(-1, 8); }

void ProgressView::setPercentComplete(double fraction) {
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  queue_draw();
}

bool ProgressView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  cr->rectangle(0.5, 0.5, w - 1, h - 1);
  cr->set_source_rgb(0.85, 0.87, 0.89);
  cr->fill_preserve();
  cr->set_source_rgb(0.60, 0.64, 0.68);
  cr->set_line_width(1);
  cr->stroke();
  cr->rectangle(1, 1, std::max(0.0, (w - 2) * fraction_), h - 2);
  cr->set_source_rgb(70 / 255.0, 140 / 255.0, 0);
  cr->fill();
  return true;
}

}  // namespace platform::ui
