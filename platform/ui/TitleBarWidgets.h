// The main window's custom title-bar controls: buttons drawn from a left cap,
// a stretched middle image and a right cap with a light title (and an icon),
// whose images follow the pointer and the pressed state by their names; a
// plain image view and a bar drawn from three images. They draw themselves
// with cairo and Pango, in the client's font ("Lucida Grande", else DejaVu
// Sans), so they look the same under every theme. The cells hold what a
// button shows and paint it on any cairo context; the buttons feed them the
// widget's state.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CellDrawing.h"

namespace platform::ui {

// The client's title-bar font family list.
inline constexpr const char* kTitleBarFontFamily = "Lucida Grande,DejaVu Sans";

// A bundle image by resource name (PNG or SVG), or null.
Glib::RefPtr<Gdk::Pixbuf> bundleImage(const std::string& name);

// An image with the resource name it was loaded by: the buttons find their
// hover and pressed images by name.
struct NamedImage {
  std::string name;
  PixbufRef image;
  explicit operator bool() const { return image != nullptr; }
  CellSize size() const { return pixbufSize(image); }
};

// Where a cell's images come from: the bundle unless a test says otherwise.
using ImageLoader = std::function<PixbufRef(const std::string& name)>;

// The hover image's name: the name with its "_0" replaced by "_3"; empty when
// the name has no "_0".
std::string hoverImageName(const std::string& name);

// The state images of a button's caps.
enum class CapSet { Normal, Pressed, Hover };
// "_0", "_1" or "_3".
const char* capSetSuffix(CapSet set);
// Pressed while the button is highlighted or shows a "_1" image, else hover
// while the pointer is over it, else normal.
CapSet titleBarCapSet(bool highlighted, const std::string& imageName, bool hovering);

// Where a three-piece button's pieces go: the middle image between the caps,
// each cap as high as the frame.
struct TitleBarButtonGeometry {
  CellRect middle, leftCap, rightCap;
};
TitleBarButtonGeometry titleBarButtonGeometry(const CellRect& frame, double leftCapWidth, double rightCapWidth);
// The title's frame: moved right by half the pads' difference (rounded down),
// so the title is centred between unequal pads.
CellRect titleBarTitleFrame(const CellRect& frame, double leftPad, double rightPad);
// A button fitted to content of that width plus both pads: as high as before,
// grown or shrunk to the left, so its right edge stays.
CellRect fitTitleBarButtonFrame(const CellRect& frame, double contentWidth, double leftPad, double rightPad);
// The icon of a button with an icon: 8 points in, centred vertically.
CellRect titleBarIconRect(const CellRect& frame, CellSize icon);

// A button's title: 11.5 points, centred, in 230, 230, 230.
std::vector<TextRun> titleBarTitle(const std::string& title);
// A title of a label word and a value ("POINTS 120"): the label at 9 points in
// 170, 173, 181 raised by 1 point, then the value after two spaces as a plain
// title; without a value the label alone. Words after the second are dropped.
std::vector<TextRun> valuedTitleBarTitle(const std::string& title);

// Swaps its image for its hover image while the pointer is over the enabled
// button; the image it started with is its "_0" image.
class CLHoverButtonCell {
 public:
  explicit CLHoverButtonCell(ImageLoader loader = {});
  virtual ~CLHoverButtonCell() = default;
  // Where the images the cell loads from now on come from.
  void setImageLoader(ImageLoader loader) { loader_ = std::move(loader); }

  // The named image becomes the default image and the one shown; its "_3"
  // sibling the hover image. A button without either has no hover look (and
  // a log line): the resource tests make sure every image has its sibling.
  void hoverButtonCellInit(const std::string& imageName);
  // The image shown while the button is highlighted (pressed or on); none
  // keeps the image.
  void setAlternateImageWithName(const std::string& imageName);

  void mouseEntered();
  void mouseExited();
  // Disabling shows the default image and ends hovering.
  void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }
  bool isHovering() const { return mIsHovering; }
  void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
  bool isHighlighted() const { return highlighted_; }

  // The image as the button shows it now.
  const NamedImage& image() const;
  const NamedImage& defaultImage() const { return mDefaultImage; }
  const NamedImage& hoverImage() const { return mHoverImage; }

 protected:
  NamedImage load(const std::string& name) const;

 private:
  ImageLoader loader_;
  NamedImage mDefaultImage;
  NamedImage mHoverImage;
  NamedImage alternateImage_;
  NamedImage current_;
  bool mIsHovering = false;
  bool enabled_ = true;
  bool highlighted_ = false;
};

// A title-bar button: the button's image stretched between a left and a
// right cap, each cap with a normal, a pressed and a hover image, and a title
// centred between the two pads.
class CLTitleBarButtonCell : public CLHoverButtonCell {
 public:
  using CLHoverButtonCell::CLHoverButtonCell;

  // Loads base name + "_0", "_1" and "_3".
  void setLeftCapWithName(const std::string& baseName);
  void setRightCapWithName(const std::string& baseName);
  void setLeftPad(double leftPad, double rightPad) {
    mLeftPad = leftPad;
    mRightPad = rightPad;
  }
  double leftPad() const { return mLeftPad; }
  double rightPad() const { return mRightPad; }
  const NamedImage& leftCap(CapSet set) const { return mLeftCap[static_cast<int>(set)]; }
  const NamedImage& rightCap(CapSet set) const { return mRightCap[static_cast<int>(set)]; }
  // The caps drawn now.
  CapSet capSet() const;

  void setAttributedTitle(std::vector<TextRun> title) { title_ = std::move(title); }
  const std::vector<TextRun>& attributedTitle() const { return title_; }

  // Image, then title.
  void drawWithFrame(cairo_t* cr, const CellRect& frame);
  virtual void drawImage(cairo_t* cr, const NamedImage& image, const CellRect& frame);
  void drawTitle(cairo_t* cr, const CellRect& frame);
  // The size of the image the cell fits around: the button's image here.
  virtual CellSize imageSize() const { return image().size(); }
  // The width of the content a fitted button holds: its title or its image
  // at the image's own size, whichever is wider.
  double contentWidth() const;

 private:
  NamedImage mLeftCap[3];
  NamedImage mRightCap[3];
  double mLeftPad = 0, mRightPad = 0;
  std::vector<TextRun> title_;
};

// A title-bar button with an icon before its title.
class CLTitleBarButtonWithImageCell : public CLTitleBarButtonCell {
 public:
  using CLTitleBarButtonCell::CLTitleBarButtonCell;

  void setImageWithName(const std::string& name);
  const NamedImage& icon() const { return mImage; }
  CellSize imageSize() const override { return mImage.size(); }
  // The button, then the icon at its own size.
  void drawImage(cairo_t* cr, const NamedImage& image, const CellRect& frame) override;

 private:
  NamedImage mImage;
};

// An on/off button of the title bar, drawn by its cell from "tb_button_mid"
// and the caps it is given. It is highlighted while pressed and while on.
class TitleBarButton : public Gtk::ToggleButton {
 public:
  static constexpr int kHeight = 22;

  TitleBarButton();
  void setLeftCapWithName(const std::string& name);
  void setRightCapWithName(const std::string& name);
  const std::string& leftCapName() const { return leftCapName_; }
  const std::string& rightCapName() const { return rightCapName_; }

  // The title in the title-bar look.
  virtual void setTitleInColor(const std::string& title);
  // Sets the title, sizes the button to it plus both paddings (keeping its
  // height, and its right edge in a Gtk::Fixed) and hands the pads to the cell.
  virtual void setTitleAndSizeWidthToFit(const std::string& title, int leftPad, int rightPad);
  std::string title() const { return title_; }
  // The width the button asked for.
  int fittedWidth() const { return width_; }

  CLTitleBarButtonCell& cell() { return *cell_; }
  const CLTitleBarButtonCell& cell() const { return *cell_; }

 protected:
  explicit TitleBarButton(std::unique_ptr<CLTitleBarButtonCell> cell);

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;

 private:
  // Hands the widget's sensitivity and pressed state to the cell.
  void stateFlagsChanged();
  std::unique_ptr<CLTitleBarButtonCell> cell_;
  std::string leftCapName_, rightCapName_;
  std::string title_;
  int width_ = 0;
};

// A title-bar button whose title is a label and a value.
class ValuedTitleBarButton : public TitleBarButton {
 public:
  void setTitleInColor(const std::string& title) override;
};

class TitleBarButtonWithImage : public TitleBarButton {
 public:
  TitleBarButtonWithImage();
  void setImageWithName(const std::string& name);
  // As a plain button's, with the left pad widened by the icon's width.
  void setTitleAndSizeWidthToFit(const std::string& title, int leftPad, int rightPad) override;

  CLTitleBarButtonWithImageCell& imageCell() { return static_cast<CLTitleBarButtonWithImageCell&>(cell()); }
};

// Shows an image at its own size and redraws when it changes.
class SimpleImageView : public Gtk::DrawingArea {
 public:
  void setImage(const Glib::RefPtr<Gdk::Pixbuf>& image);
  Glib::RefPtr<Gdk::Pixbuf> image() const { return image_; }
  // Scaled, the image fills the whole view; otherwise it is drawn at its own
  // size in the view's bottom-left corner and clipped at the view's edges.
  // Takes effect at the next redraw.
  void setDrawScaled(bool drawScaled) { drawScaled_ = drawScaled; }
  bool drawScaled() const { return drawScaled_; }
  // Paints the image into a view of that size, as the view draws itself.
  void drawImage(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> image_;
  bool drawScaled_ = false;
};

// Where the progress bar's pieces go: the track at its own size, centred
// vertically at the bounds' left edge; at 0 only a 2-point left piece; else a
// 4-point left piece, the stretched middle (none below 4 points) and a
// 4-point right piece.
struct ProgressViewGeometry {
  CellRect track, left, middle, right;
};
ProgressViewGeometry progressViewGeometry(const CellRect& bounds, CellSize track, double fraction);

// A thin bar filled to a fraction, drawn from "tbl_globalprogress_back" and
// the "tb_rewards_progress" pieces.
class ProgressView : public Gtk::DrawingArea {
 public:
  struct Images {
    PixbufRef track, left, middle, right;
  };

  ProgressView();
  // Stores the fraction (kept within 0 ... 1); the bar shows it when it is
  // next drawn.
  void setPercentComplete(double fraction);
  double percentComplete() const { return fraction_; }

  static void drawBar(cairo_t* cr, const CellRect& bounds, double fraction, const Images& images);
  // The four images, loaded once.
  static const Images& images();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double fraction_ = 0;
};

// The names the system gives these controls; the sign-in button and the
// valued button's cell add nothing of their own.
using CLTitleBarButton = TitleBarButton;
using CLValuedTitleBarButton = ValuedTitleBarButton;
using CLTitleBarButtonWithImage = TitleBarButtonWithImage;
using CLLoginButton = TitleBarButton;
using CLValuedTitleBarButtonCell = CLTitleBarButtonCell;
using CLLoginButtonCell = CLTitleBarButtonCell;
using CLProgressView = ProgressView;

}  // namespace platform::ui
