#include "library/CLSteamDownloadSheet.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

#include "core/NSImageEx.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/Strings.h"
#include "platform/ui/SheetHost.h"
#include "platform/ui/WindowLayout.h"

namespace {

constexpr const char* kLayoutName = "SteamDownload";
constexpr int kIconSize = 64;

}  // namespace

std::shared_ptr<CLSteamDownloadSheet> CLSteamDownloadSheet::create(Gtk::Window& mainWindow,
                                                                   const std::shared_ptr<CLSteamDownloader>& launcher) {
  std::shared_ptr<CLSteamDownloadSheet> sheet(new CLSteamDownloadSheet(mainWindow));
  if (launcher) {
    launcher->setSteamDownloadWindow(sheet);
    if (sheet->mCancelButton) {
      std::weak_ptr<CLSteamDownloader> weak = launcher;
      Gtk::Button* button = sheet->mCancelButton;
      button->signal_clicked().connect([weak, button] {
        if (auto l = weak.lock()) l->onActionSteamDownloadCancel(button);
      });
    }
  }
  return sheet;
}

CLSteamDownloadSheet::CLSteamDownloadSheet(Gtk::Window& mainWindow) : mainWindow_(mainWindow.gobj()) {
  CL_ASSERT_MAIN_THREAD();
  g_object_add_weak_pointer(G_OBJECT(mainWindow_), reinterpret_cast<gpointer*>(&mainWindow_));
  builder_ = platform::ui::loadWindowLayout(kLayoutName);
  if (!builder_) return;
  Gtk::Window* window = nullptr;
  builder_->get_widget("mSteamDownloadWindow", window);
  window_.reset(window);
  builder_->get_widget("mSteamDownloadIcon", mSteamDownloadIcon);
  builder_->get_widget("mSteamDownloadText", mSteamDownloadText);
  builder_->get_widget("mSteamDownloadProgressBar", mSteamDownloadProgressBar);
  builder_->get_widget("mCancelButton", mCancelButton);
  if (!window_ || !mSteamDownloadIcon || !mSteamDownloadText || !mSteamDownloadProgressBar || !mCancelButton) {
    platform::ui::logWindowLayoutIncomplete(kLayoutName);
    window_.reset();
    mSteamDownloadIcon = nullptr;
    mSteamDownloadText = nullptr;
    mSteamDownloadProgressBar = nullptr;
    mCancelButton = nullptr;
    return;
  }
  mCancelButton->set_label(CLLocalizedString("Cancel"));
}

CLSteamDownloadSheet::~CLSteamDownloadSheet() {
  pulse_.disconnect();
  if (window_ && mainWindow_) platform::ui::SheetHost::forWindow(*Glib::wrap(mainWindow_)).endSheet(*window_);
  window_.reset();
  if (mainWindow_) g_object_remove_weak_pointer(G_OBJECT(mainWindow_), reinterpret_cast<gpointer*>(&mainWindow_));
}

void CLSteamDownloadSheet::setIcon(const std::string& imageName) {
  if (!mSteamDownloadIcon) return;
  NSImageEx::ImageRef image = NSImageEx::resourceImageNamed(imageName);
  if (!image || !image->pixbuf()) {
    mSteamDownloadIcon->clear();
    return;
  }
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(image->pixbuf(), kIconSize, kIconSize, GDK_INTERP_BILINEAR);
  if (scaled) mSteamDownloadIcon->set(Glib::wrap(scaled));
}

void CLSteamDownloadSheet::setText(const std::string& text) {
  if (mSteamDownloadText) mSteamDownloadText->set_text(text);
}

void CLSteamDownloadSheet::setIndeterminate(bool indeterminate) {
  indeterminate_ = indeterminate;
  updatePulse();
}

void CLSteamDownloadSheet::setDoubleValue(double percent) {
  if (!mSteamDownloadProgressBar || indeterminate_) return;
  mSteamDownloadProgressBar->set_fraction(std::clamp(percent / 100.0, 0.0, 1.0));
}

void CLSteamDownloadSheet::startAnimation() {
  animating_ = true;
  updatePulse();
}

void CLSteamDownloadSheet::stopAnimation() {
  animating_ = false;
  updatePulse();
}

// The bar pulses only while it is indeterminate and animated; once it has a
// size it shows the fraction received.
void CLSteamDownloadSheet::updatePulse() {
  const bool pulse = indeterminate_ && animating_ && mSteamDownloadProgressBar;
  if (pulse == pulse_.connected()) return;
  if (!pulse) {
    pulse_.disconnect();
    if (mSteamDownloadProgressBar) mSteamDownloadProgressBar->set_fraction(0);
    return;
  }
  Gtk::ProgressBar* bar = mSteamDownloadProgressBar;
  pulse_ = Glib::signal_timeout().connect(
      [bar] {
        bar->pulse();
        return true;
      },
      kPulseInterval);
}

void CLSteamDownloadSheet::beginSheet() {
  CL_ASSERT_MAIN_THREAD();
  if (!window_ || !mainWindow_) return;
  if (platform::ui::SheetHost::forWindow(*Glib::wrap(mainWindow_)).beginSheet(*window_)) return;
  // Another sheet is attached: the progress shows as a panel over the window.
  CLLog("A sheet is already attached; the progress is shown as a panel");
  window_->set_transient_for(*Glib::wrap(mainWindow_));
  window_->set_modal(true);
  window_->present();
}

void CLSteamDownloadSheet::endSheet() {
  CL_ASSERT_MAIN_THREAD();
  if (!window_) return;
  if (mainWindow_) platform::ui::SheetHost::forWindow(*Glib::wrap(mainWindow_)).endSheet(*window_);
  window_->hide();
}
