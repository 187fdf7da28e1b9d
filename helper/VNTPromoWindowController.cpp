#include "helper/VNTPromoWindowController.h"

#include <gtkmm.h>

#include "core/NSImageEx.h"
#include "helper/ExternalNotificationFile.h"
#include "helper/VNTHoverButton.h"
#include "helper/VNTPromoWindow.h"
#include "helper/VNTRequest.h"
#include "platform/Log.h"
#include "platform/StoreSettings.h"
#include "platform/Workspace.h"

namespace {

Glib::RefPtr<Gdk::Pixbuf> bundleImage(const char* name) {
  auto image = NSImageEx::resourceImageNamed(name);
  return image && image->pixbuf() ? Glib::wrap(image->pixbuf(), true) : Glib::RefPtr<Gdk::Pixbuf>();
}

}  // namespace

VNTPromoWindowController::VNTPromoWindowController() = default;
VNTPromoWindowController::~VNTPromoWindowController() = default;

void VNTPromoWindowController::awakeFromNib() {
  window_ = std::make_unique<VNTPromoWindow>();
  auto* overlay = Gtk::manage(new Gtk::Overlay());
  mImage_ = Gtk::manage(new Gtk::Image());
  mImage_->set_size_request(300, 200);
  overlay->add(*mImage_);
  mCloseButton_ = Gtk::manage(new VNTHoverButton());
  mCloseButton_->set_halign(Gtk::ALIGN_END);
  mCloseButton_->set_valign(Gtk::ALIGN_START);
  mCloseButton_->set_margin_top(6);
  mCloseButton_->set_margin_end(6);
  mPromoButton_ = Gtk::manage(new VNTHoverButton());
  mPromoButton_->set_halign(Gtk::ALIGN_CENTER);
  mPromoButton_->set_valign(Gtk::ALIGN_END);
  mPromoButton_->set_margin_bottom(12);
  overlay->add_overlay(*mCloseButton_);
  overlay->add_overlay(*mPromoButton_);
  window_->add(*overlay);
  overlay->show_all();
  mCloseButton_->signal_clicked().connect([this] { clickCancel(); });
  mPromoButton_->signal_clicked().connect([this] { clickOK(); });

  mCloseButton_->setIdleImage(bundleImage("btn-close-normal"));
  mCloseButton_->setHoverImage(bundleImage("btn-close-hover"));
  mCloseButton_->setDownImage(bundleImage("btn-close-pressed"));
  mPromoButton_->setIdleImage(bundleImage("btn-action-normal"));
  mPromoButton_->setHoverImage(bundleImage("btn-action-hover"));
  mPromoButton_->setDownImage(bundleImage("btn-action-pressed"));
}

void VNTPromoWindowController::loadContent(const VNTNewsItem& item) {
  mCurrentNewsItem_ = item;
  if (!window_ || !item) return;
  setImage(nullptr);
  if (const platform::Value* image = item->find(kVNTImage)) {
    // A path on the store's host only: anything else could name another host.
    std::string path = image->toString();
    if (!path.empty() && path[0] == '/' && path.compare(0, 2, "//") != 0)
      loadImage(platform::storeHTTPBase() + path, false);
    else
      CLLog("VNTPromoWindowController: picture %@ is not a path on the store", path);
  }
}

void VNTPromoWindowController::clickOK() {
  if (mCurrentNewsItem_) {
    const platform::Dictionary& item = *mCurrentNewsItem_;
    const platform::Value* location = item.find(kVNTLocationURL);
    if (item.get(kVNTDestination).toString() == "vntapp") {
      if (location) {
        const platform::Value* product = item.find(kVNTProductID);
        std::string productID = product && !product->isNull() ? product->toString() : "-1";
        platform::Dictionary request;
        request.set(productID, platform::Value(location->toString()));
        SetupDataForClient(request, kRequestTypeLocationURL);
        launchClient(clientPath_ ? clientPath_() : std::nullopt);
      }
    } else if (location) {
      std::string url = location->toString();
      if (VNTIsWebURL(url))
        platform::Workspace::openURL(url);
      else
        CLLog("VNTPromoWindowController: not opening %@, not a web address", url);
    }
  }
  if (newsDisabled()) VNTSendReport("disabled");
  VNTSendReport("clicked");
  finishNewsNotification();
}
