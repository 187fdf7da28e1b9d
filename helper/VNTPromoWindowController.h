// The promotion window's controller: a borderless window showing the store's
// picture with a close button and an action button that hands the promotion
// to the client or to the browser.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "helper/VNTHelperWindowController.h"

class VNTHoverButton;

class VNTPromoWindowController : public VNTHelperWindowController {
 public:
  VNTPromoWindowController();
  ~VNTPromoWindowController() override;

  void awakeFromNib() override;
  void clickOK() override;
  void loadContent(const VNTNewsItem& item) override;

  // Where the client lies, for promotions handed to it.
  void setClientPath(std::function<std::optional<std::string>()> path) { clientPath_ = std::move(path); }

  VNTHoverButton* closeButton() const { return mCloseButton_; }
  VNTHoverButton* promoButton() const { return mPromoButton_; }

 private:
  VNTHoverButton* mCloseButton_ = nullptr;
  VNTHoverButton* mPromoButton_ = nullptr;
  std::function<std::optional<std::string>()> clientPath_;
};
