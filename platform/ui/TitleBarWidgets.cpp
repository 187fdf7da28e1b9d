#include "platform/ui/TitleBarWidgets.h"

#include <algorithm>
#include <cmath>

#include "platform/Bundle.h"
#include "platform/Log.h"

namespace platform::ui {
namespace {

constexpr CellColor kTitleColor = CellColor::fromBytes(230, 230, 230);
constexpr CellColor kLabelColor = CellColor::fromBytes(170, 173, 181);
constexpr double kTitleSize = 11.5;
constexpr double kLabelSize = 9;
// The middle piece of every title-bar button, and its pressed image.
constexpr const char* kButtonImage = "tb_button_mid_0";
constexpr const char* kButtonPressedImage = "tb_button_mid_1";

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> splitAtSpaces(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t space = s.find(' ', start);
    parts.push_back(s.substr(start, space == std::string::npos ? std::string::npos : space - start));
    if (space == std::string::npos) return parts;
    start = space + 1;
  }
}

CellRect allocationFrame(Gtk::Widget& widget) {
  return {0, 0, static_cast<double>(widget.get_allocated_width()), static_cast<double>(widget.get_allocated_height())};
}

}  // namespace

Glib::RefPtr<Gdk::Pixbuf> bundleImage(const std::string& name) {
  std::string path = platform::Bundle::mainBundle().pathForImageResource(name);
  if (path.empty()) return {};
  try {
    return Gdk::Pixbuf::create_from_file(path);
  } catch (const Glib::Error&) {
    return {};
  }
}

std::string hoverImageName(const std::string& name) {
  size_t at = name.find("_0");
  if (at == std::string::npos) return {};
  std::string hover = name;
  hover.replace(at, 2, "_3");
  return hover;
}

const char* capSetSuffix(CapSet set) {
  switch (set) {
    case CapSet::Normal: return "_0";
    case CapSet::Pressed: return "_1";
    case CapSet::Hover: return "_3";
  }
  return "_0";
}

CapSet titleBarCapSet(bool highlighted, const std::string& imageName, bool hovering) {
  if (highlighted || endsWith(imageName, "_1")) return CapSet::Pressed;
  return hovering ? CapSet::Hover : CapSet::Normal;
}

TitleBarButtonGeometry titleBarButtonGeometry(const CellRect& f, double l, double r) {
  return {{f.x + l, f.y, f.width - (l + r), f.height}, {f.x, f.y, l, f.height}, {f.maxX() - r, f.y, r, f.height}};
}

CellRect titleBarTitleFrame(const CellRect& frame, double leftPad, double rightPad) {
  if (leftPad == rightPad) return frame;
  return frame.offsetBy(std::floor((leftPad - rightPad) / 2), 0);
}

CellRect fitTitleBarButtonFrame(const CellRect& frame, double contentWidth, double leftPad, double rightPad) {
  double width = contentWidth + leftPad + rightPad;
  return {frame.x - (width - frame.width), frame.y, width, frame.height};
}

CellRect titleBarIconRect(const CellRect& frame, CellSize icon) {
  return {frame.x + 8, frame.y + std::floor(frame.height / 2 - icon.height / 2), icon.width, icon.height};
}

std::vector<TextRun> titleBarTitle(const std::string& title) {
  return {{title, {{kTitleSize, false}, kTitleColor, PANGO_ALIGN_CENTER}}};
}

std::vector<TextRun> valuedTitleBarTitle(const std::string& title) {
  std::vector<std::string> words = splitAtSpaces(title);
  std::vector<TextRun> runs{{words[0], {{kLabelSize, false}, kLabelColor, PANGO_ALIGN_CENTER}, 1.0}};
  if (words.size() > 1) runs.push_back(titleBarTitle("  " + words[1]).front());
  return runs;
}

// CLHoverButtonCell

CLHoverButtonCell::CLHoverButtonCell(ImageLoader loader) : loader_(std::move(loader)) {}

NamedImage CLHoverButtonCell::load(const std::string& name) const {
  if (name.empty()) return {};
  return {name, loader_ ? loader_(name) : bundlePixbuf(name)};
}

void CLHoverButtonCell::hoverButtonCellInit(const std::string& imageName) {
  mDefaultImage = load(imageName);
  mHoverImage = load(hoverImageName(imageName));
  current_ = mDefaultImage;
  mIsHovering = false;
  if (!mDefaultImage)
    CLLog("Button image %@ is missing; the button has no image", imageName);
  else if (!mHoverImage)
    CLLog("Button image %@ has no hover image", imageName);
}

void CLHoverButtonCell::setAlternateImageWithName(const std::string& imageName) { alternateImage_ = load(imageName); }

void CLHoverButtonCell::mouseEntered() {
  if (mHoverImage && enabled_) current_ = mHoverImage;
  mIsHovering = true;
}

void CLHoverButtonCell::mouseExited() {
  current_ = mDefaultImage;
  mIsHovering = false;
}

void CLHoverButtonCell::setEnabled(bool enabled) {
  if (!enabled) {
    current_ = mDefaultImage;
    mIsHovering = false;
  }
  enabled_ = enabled;
}

const NamedImage& CLHoverButtonCell::image() const {
  return highlighted_ && alternateImage_ ? alternateImage_ : current_;
}

// CLTitleBarButtonCell

void CLTitleBarButtonCell::setLeftCapWithName(const std::string& baseName) {
  for (CapSet set : {CapSet::Normal, CapSet::Pressed, CapSet::Hover})
    mLeftCap[static_cast<int>(set)] = load(baseName + capSetSuffix(set));
}

void CLTitleBarButtonCell::setRightCapWithName(const std::string& baseName) {
  for (CapSet set : {CapSet::Normal, CapSet::Pressed, CapSet::Hover})
    mRightCap[static_cast<int>(set)] = load(baseName + capSetSuffix(set));
}

CapSet CLTitleBarButtonCell::capSet() const { return titleBarCapSet(isHighlighted(), image().name, isHovering()); }

void CLTitleBarButtonCell::drawWithFrame(cairo_t* cr, const CellRect& frame) {
  drawImage(cr, image(), frame);
  drawTitle(cr, frame);
}

void CLTitleBarButtonCell::drawImage(cairo_t* cr, const NamedImage& image, const CellRect& frame) {
  // The caps' widths are those of their normal images, whatever set is drawn.
  const double l = leftCap(CapSet::Normal).size().width, r = rightCap(CapSet::Normal).size().width;
  TitleBarButtonGeometry g = titleBarButtonGeometry(frame, l, r);
  drawPixbuf(cr, image.image, g.middle);
  CapSet set = titleBarCapSet(isHighlighted(), image.name, isHovering());
  drawPixbuf(cr, leftCap(set).image, g.leftCap);
  drawPixbuf(cr, rightCap(set).image, g.rightCap);
}

void CLTitleBarButtonCell::drawTitle(cairo_t* cr, const CellRect& frame) {
  if (title_.empty()) return;
  CellRect titleFrame = titleBarTitleFrame(frame, mLeftPad, mRightPad);
  std::vector<TextRun> runs = title_;
  // A disabled button's title is drawn dimmed, as the platform's are.
  if (!isEnabled())
    for (TextRun& run : runs) run.attributes.color.alpha *= 0.5;
  // One line, centred in the title's frame.
  LayoutPtr layout = attributedTextLayout(cr, runs);
  CellSize size = layoutSize(layout.get());
  drawLayout(cr, layout.get(), titleFrame.x + (titleFrame.width - size.width) / 2,
             titleFrame.y + std::floor(titleFrame.height / 2 - size.height / 2), kTitleColor);
}

double CLTitleBarButtonCell::contentWidth() const {
  LayoutPtr layout = attributedTextLayout(nullptr, title_);
  return std::max(layoutSize(layout.get()).width, imageSize().width);
}

// CLTitleBarButtonWithImageCell

void CLTitleBarButtonWithImageCell::setImageWithName(const std::string& name) { mImage = load(name); }

void CLTitleBarButtonWithImageCell::drawImage(cairo_t* cr, const NamedImage& image, const CellRect& frame) {
  CLTitleBarButtonCell::drawImage(cr, image, frame);
  drawPixbuf(cr, mImage.image, titleBarIconRect(frame, mImage.size()));
}

// TitleBarButton

TitleBarButton::TitleBarButton() : TitleBarButton(std::make_unique<CLTitleBarButtonCell>()) {}

TitleBarButton::TitleBarButton(std::unique_ptr<CLTitleBarButtonCell> cell) : cell_(std::move(cell)) {
  set_relief(Gtk::RELIEF_NONE);
  set_can_focus(false);
  set_size_request(-1, kHeight);
  cell_->hoverButtonCellInit(kButtonImage);
  cell_->setAlternateImageWithName(kButtonPressedImage);
  signal_state_flags_changed().connect([this](Gtk::StateFlags) { stateFlagsChanged(); });
}

void TitleBarButton::setLeftCapWithName(const std::string& name) {
  if (name == leftCapName_) return;
  leftCapName_ = name;
  cell_->setLeftCapWithName(name);
  queue_draw();
}

void TitleBarButton::setRightCapWithName(const std::string& name) {
  if (name == rightCapName_) return;
  rightCapName_ = name;
  cell_->setRightCapWithName(name);
  queue_draw();
}

void TitleBarButton::setTitleInColor(const std::string& title) {
  title_ = title;
  cell_->setAttributedTitle(titleBarTitle(title));
  queue_draw();
}

void TitleBarButton::setTitleAndSizeWidthToFit(const std::string& title, int leftPad, int rightPad) {
  setTitleInColor(title);
  auto* fixed = dynamic_cast<Gtk::Fixed*>(get_parent());
  int requestedWidth = 0, requestedHeight = 0;
  get_size_request(requestedWidth, requestedHeight);
  CellRect before{fixed ? static_cast<double>(fixed->child_property_x(*this).get_value()) : 0,
                  fixed ? static_cast<double>(fixed->child_property_y(*this).get_value()) : 0,
                  static_cast<double>(std::max(requestedWidth, 0)),
                  static_cast<double>(requestedHeight > 0 ? requestedHeight : kHeight)};
  CellRect after = fitTitleBarButtonFrame(before, std::ceil(cell_->contentWidth()), leftPad, rightPad);
  width_ = static_cast<int>(after.width);
  set_size_request(width_, static_cast<int>(after.height));
  if (fixed) fixed->move(*this, static_cast<int>(after.x), static_cast<int>(after.y));
  cell_->setLeftPad(leftPad, rightPad);
  queue_draw();
}

bool TitleBarButton::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cell_->drawWithFrame(cr->cobj(), allocationFrame(*this));
  return true;
}

bool TitleBarButton::on_enter_notify_event(GdkEventCrossing* event) {
  cell_->mouseEntered();
  queue_draw();
  return Gtk::ToggleButton::on_enter_notify_event(event);
}

bool TitleBarButton::on_leave_notify_event(GdkEventCrossing* event) {
  cell_->mouseExited();
  queue_draw();
  return Gtk::ToggleButton::on_leave_notify_event(event);
}

void TitleBarButton::stateFlagsChanged() {
  Gtk::StateFlags flags = get_state_flags();
  if (cell_->isEnabled() != is_sensitive()) cell_->setEnabled(is_sensitive());
  // Held down, or a toggle that is on.
  cell_->setHighlighted((flags & (Gtk::STATE_FLAG_ACTIVE | Gtk::STATE_FLAG_CHECKED)) != Gtk::StateFlags(0));
  queue_draw();
}

void ValuedTitleBarButton::setTitleInColor(const std::string& title) {
  TitleBarButton::setTitleInColor(title);
  cell().setAttributedTitle(valuedTitleBarTitle(title));
}

TitleBarButtonWithImage::TitleBarButtonWithImage() : TitleBarButton(std::make_unique<CLTitleBarButtonWithImageCell>()) {}

void TitleBarButtonWithImage::setImageWithName(const std::string& name) {
  imageCell().setImageWithName(name);
  queue_draw();
}

void TitleBarButtonWithImage::setTitleAndSizeWidthToFit(const std::string& title, int leftPad, int rightPad) {
  TitleBarButton::setTitleAndSizeWidthToFit(title, leftPad + static_cast<int>(imageCell().icon().size().width),
                                            rightPad);
}

// SimpleImageView

void SimpleImageView::setImage(const Glib::RefPtr<Gdk::Pixbuf>& image) {
  image_ = image;
  if (image_) set_size_request(image_->get_width(), image_->get_height());
  queue_draw();
}

void SimpleImageView::drawImage(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) const {
  if (!image_ || width <= 0 || height <= 0) return;
  cr->save();
  cr->rectangle(0, 0, width, height);
  cr->clip();
  if (drawScaled_) {
    cr->scale(double(width) / image_->get_width(), double(height) / image_->get_height());
    Gdk::Cairo::set_source_pixbuf(cr, image_, 0, 0);
    // Stretched edges keep the image's own edge pixels.
    cairo_pattern_set_extend(cairo_get_source(cr->cobj()), CAIRO_EXTEND_PAD);
  } else {
    // The bottom-left corner, as an image at the origin of an upward view sits.
    Gdk::Cairo::set_source_pixbuf(cr, image_, 0, height - image_->get_height());
  }
  cr->paint();
  cr->restore();
}

bool SimpleImageView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  drawImage(cr, get_allocated_width(), get_allocated_height());
  return true;
}

// ProgressView

ProgressViewGeometry progressViewGeometry(const CellRect& b, CellSize t, double fraction) {
  fraction = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
  ProgressViewGeometry g;
  g.track = {b.x, b.y + std::floor(b.height / 2 - t.height / 2), t.width, t.height};
  const double x = g.track.x, y = g.track.y, h = t.height;
  if (fraction == 0) {
    g.left = {x + 1, y, 2, h};
    return g;
  }
  int fill = progressFillWidth(fraction, t.width);
  if (fill < 4) fill = 0;
  g.left = {x + 1, y, 4, h};
  if (fill != 0) g.middle = {x + 5, y, static_cast<double>(fill), h};
  g.right = {x + 5 + fill, y, 4, h};
  return g;
}

ProgressView::ProgressView() { set_size_request(-1, static_cast<int>(pixbufSize(images().track).height)); }

void ProgressView::setPercentComplete(double fraction) {
  fraction_ = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
}

void ProgressView::drawBar(cairo_t* cr, const CellRect& bounds, double fraction, const Images& images) {
  ProgressViewGeometry g = progressViewGeometry(bounds, pixbufSize(images.track), fraction);
  drawPixbuf(cr, images.track, g.track);
  drawPixbuf(cr, images.left, g.left);
  drawPixbuf(cr, images.middle, g.middle);
  drawPixbuf(cr, images.right, g.right);
}

const ProgressView::Images& ProgressView::images() {
  static const Images images{bundlePixbuf("tbl_globalprogress_back"), bundlePixbuf("tb_rewards_progress_left"),
                             bundlePixbuf("tb_rewards_progress_mid"), bundlePixbuf("tb_rewards_progress_right")};
  return images;
}

bool ProgressView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  drawBar(cr->cobj(), allocationFrame(*this), fraction_, images());
  return true;
}

}  // namespace platform::ui
