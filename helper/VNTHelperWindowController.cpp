#include "helper/VNTHelperWindowController.h"

#include <gtkmm.h>

#include <fmt/format.h>

#include <algorithm>

#include "core/NSImageEx.h"
#include "core/CLSharedPreferences.h"
#include "helper/VNTRequest.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

namespace {

constexpr int kMargin = 10;
constexpr int kDefaultMenuBarHeight = 22;
constexpr double kFadeSeconds = 0.25;
// The fade runs to this value; everything above 1 shows fully opaque.
constexpr double kFadeTarget = 1.5;

std::string textOr(const platform::Dictionary& item, const char* key, const char* fallback) {
  const platform::Value* v = item.find(key);
  return v && !v->isNull() ? v->toString() : fallback;
}

}  // namespace

VNTRect VNTNewsWindowFrame(int64_t corner, const VNTRect& screen, const VNTRect& visible, int width, int height,
                           int menuBarHeight) {
  const int m = menuBarHeight ? menuBarHeight : kDefaultMenuBarHeight;
  // The rule is stated with the origin at the screen's bottom left and y
  // growing upwards; the visible frame is taken there first.
  const int vx = visible.x - screen.x;
  const int vy = (screen.y + screen.height) - (visible.y + visible.height);
  const int right = (vx != 0 ? screen.width : visible.width) - width - kMargin;
  const int left = (vx != 0 ? vx : 0) + kMargin;
  const int bottom = (vy != 0 ? vy : 0) + kMargin;
  const int top = screen.height - m - height - kMargin;
  int x = right, y = top;
  switch (corner) {
    case 1: x = right, y = bottom; break;
    case 2: x = left, y = bottom; break;
    case 3: x = left, y = top; break;
    default: break;
  }
  return VNTRect{screen.x + x, screen.y + screen.height - (y + height), width, height};
}

VNTNewsCheckButton::VNTNewsCheckButton(Gtk::CheckButton& button, std::function<void()> action) : button_(button) {
  toggled_ = button_.signal_toggled().connect([action = std::move(action)] {
    if (action) action();
  });
}

VNTNewsCheckButton::~VNTNewsCheckButton() { toggled_.disconnect(); }

bool VNTNewsCheckButton::isTicked() const { return button_.get_active(); }

void VNTNewsCheckButton::setTicked(bool ticked) {
  toggled_.block();
  button_.set_active(ticked);
  toggled_.unblock();
}

VNTHelperWindowController::VNTHelperWindowController() = default;

VNTHelperWindowController::~VNTHelperWindowController() {
  if (imageRequest_) imageRequest_->cancel();
  if (window_ && fadeTick_) window_->remove_tick_callback(fadeTick_);
}

void VNTHelperWindowController::awakeFromNib() {
  window_ = std::make_unique<Gtk::Window>(Gtk::WINDOW_TOPLEVEL);
  window_->set_title("Varnholt");
  window_->set_resizable(false);
  if (auto visual = window_->get_screen()->get_rgba_visual())
    gtk_widget_set_visual(GTK_WIDGET(window_->gobj()), visual->gobj());

  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
  box->set_border_width(14);
  mImage_ = Gtk::manage(new Gtk::Image());
  mBody_ = Gtk::manage(new Gtk::Label());
  mBody_->set_line_wrap(true);
  mBody_->set_max_width_chars(48);
  mBody_->set_width_chars(40);
  mBody_->set_xalign(0);
  mBody_->set_selectable(false);
  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  checkButton_ = Gtk::manage(new Gtk::CheckButton("Don't show news"));
  auto* close = Gtk::manage(new Gtk::Button("Close"));
  auto* ok = Gtk::manage(new Gtk::Button("OK"));
  buttons->pack_start(*checkButton_, true, true);
  buttons->pack_end(*ok, false, false);
  buttons->pack_end(*close, false, false);
  box->pack_start(*mImage_, false, false);
  box->pack_start(*mBody_, true, true);
  box->pack_end(*buttons, false, false);
  window_->add(*box);
  box->show_all();
  close->signal_clicked().connect([this] { clickCancel(); });
  ok->signal_clicked().connect([this] { clickOK(); });
  // The window manager's close button closes the item, as Close does.
  window_->signal_delete_event().connect([this](GdkEventAny*) {
    clickCancel();
    return true;
  });

  auto css = Gtk::CssProvider::create();
  css->load_from_data(fmt::format("window {{ background-color: rgba({}%, {}%, {}%, {}); }} label {{ color: white; }}",
                                  kBackgroundRed * 100, kBackgroundGreen * 100, kBackgroundBlue * 100,
                                  kBackgroundAlpha));
  window_->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  mBody_->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

bool VNTHelperWindowController::isVisible() const {
  return showWhenLoaded_ || (window_ && window_->get_visible());
}

void VNTHelperWindowController::setImage(const std::shared_ptr<NSImageEx::Image>& image) {
  if (!mImage_) return;
  if (image && image->pixbuf())
    mImage_->set(Glib::wrap(image->pixbuf(), true));
  else
    mImage_->clear();
}

void VNTHelperWindowController::loadImage(const std::string& url, bool keep) {
  if (imageRequest_) imageRequest_->cancel();
  if (!VNTIsWebURL(url)) {
    CLLog("VNTHelperWindowController: picture %@ is not a web address", url);
    if (!keep) setImage(nullptr);
    return;
  }
  imageRequest_ = VNTRequest::get(url, [this, keep](const std::optional<platform::Data>& body) {
    auto image = body ? NSImageEx::Image::imageWithData(*body) : nullptr;
    if (image || !keep) setImage(image);
    if (showWhenLoaded_) {
      showWhenLoaded_ = false;
      place();
    }
  });
}

void VNTHelperWindowController::loadContent(const VNTNewsItem& item) {
  // A picture that does not load keeps the one shown only while that is the
  // same item's: another item's picture would stand under this item's text.
  const std::optional<int64_t> id = item ? VNTItemID(item->get(kVNTNewsID)) : std::nullopt;
  const bool sameItem = id && id == pictureItemID_;
  mCurrentNewsItem_ = item;
  if (!window_ || !item) return;
  pictureItemID_ = id;
  if (!sameItem) setImage(nullptr);
  mBody_->set_text(textOr(*item, kVNTBody, "Info Missing"));
  window_->set_title(textOr(*item, kVNTTitle, "Varnholt"));
  if (const platform::Value* image = item->find(kVNTImage)) loadImage(image->toString(), true);
}

void VNTHelperWindowController::showNewsItem() {
  if (!window_) return;
  // The window comes up once its picture has arrived (or failed).
  if (imageRequest_ && imageRequest_->isRunning()) {
    showWhenLoaded_ = true;
    return;
  }
  place();
}

void VNTHelperWindowController::place() {
  int64_t corner = 0;
  if (auto shared = platform::UserDefaults::standardUserDefaults().persistentDomainForName(VH_SHARED_DOMAIN))
    corner = shared->get(VNTHelperNewsScreenCorner).toInt();
  auto display = Gdk::Display::get_default();
  Glib::RefPtr<Gdk::Monitor> monitor = display ? display->get_primary_monitor() : Glib::RefPtr<Gdk::Monitor>();
  if (!monitor && display) monitor = display->get_monitor(0);
  Gdk::Rectangle geometry(0, 0, 1024, 768), work(0, 0, 1024, 768);
  if (monitor) {
    monitor->get_geometry(geometry);
    monitor->get_workarea(work);
  }
  Gtk::Requisition minimum, natural;
  window_->get_preferred_size(minimum, natural);
  int width = std::max(natural.width, 1), height = std::max(natural.height, 1);
  VNTRect frame = VNTNewsWindowFrame(
      corner, VNTRect{geometry.get_x(), geometry.get_y(), geometry.get_width(), geometry.get_height()},
      VNTRect{work.get_x(), work.get_y(), work.get_width(), work.get_height()}, width, height);
  window_->resize(width, height);
  window_->move(frame.x, frame.y);
  window_->set_keep_above(true);
  window_->set_opacity(0);
  window_->present();
  fadeIn();
}

void VNTHelperWindowController::fadeIn() {
  if (fadeTick_) window_->remove_tick_callback(fadeTick_);
  const gint64 start = g_get_monotonic_time();
  fadeTick_ = window_->add_tick_callback([this, start](const Glib::RefPtr<Gdk::FrameClock>&) {
    double t = static_cast<double>(g_get_monotonic_time() - start) / 1e6 / kFadeSeconds;
    double alpha = std::min(1.0, kFadeTarget * std::min(t, 1.0));
    window_->set_opacity(alpha);
    if (alpha < 1.0) return true;
    fadeTick_ = 0;
    return false;
  });
}

void VNTHelperWindowController::finishNewsNotification() {
  showWhenLoaded_ = false;
  if (imageRequest_) imageRequest_->cancel();
  if (mCurrentNewsItem_) mCurrentNewsItem_->set(kVNTNewsItemDisplayEnd, platform::Value("yes"));
  if (window_) {
    if (fadeTick_) window_->remove_tick_callback(fadeTick_);
    fadeTick_ = 0;
    window_->hide();
  }
  mCurrentNewsItem_.reset();
  if (mNewsManager_) mNewsManager_->updateNewsPrefs();
}

void VNTHelperWindowController::clickCancel() {
  if (newsDisabled()) VNTSendReport("disabled");
  VNTSendReport("closed");
  finishNewsNotification();
}

void VNTHelperWindowController::clickOK() {
  if (mCurrentNewsItem_) {
    if (const platform::Value* link = mCurrentNewsItem_->find(kVNTLaunchURL)) {
      std::string url = link->toString();
      if (VNTIsWebURL(url))
        platform::Workspace::openURL(url);
      else
        CLLog("VNTHelperWindowController: not opening %@, not a web address", url);
    }
  }
  finishNewsNotification();
}
