// The news window and what both news windows share: the content of an item,
// the placement in the chosen corner of the main screen, the fade-in, and the
// buttons that close the window, follow the item's link and report to the
// store.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <glib.h>
#include <sigc++/connection.h>

#include "helper/VNTNewsManager.h"

namespace Gtk {
class Window;
class Image;
class Label;
class CheckButton;
}  // namespace Gtk
namespace NSImageEx {
class Image;
}

struct VNTRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const VNTRect&) const = default;
};

// Where a window of `width` x `height` goes on the main screen, in the
// toolkit's coordinates (y grows downwards). `screen` is the monitor's frame,
// `visible` the part of it that panels leave free, `menuBarHeight` the height
// kept free at the top (22 when 0: there is no menu bar across the screen);
// the margin is 10. Corner 1 is bottom right, 2 bottom left, 3 top left, any
// other value top right.
VNTRect VNTNewsWindowFrame(int64_t corner, const VNTRect& screen, const VNTRect& visible, int width, int height,
                           int menuBarHeight = 0);

// The news-off check box over the window's check button.
class VNTNewsCheckButton : public VNTNewsCheckBox {
 public:
  // `action` runs when the user changes the box.
  VNTNewsCheckButton(Gtk::CheckButton& button, std::function<void()> action);
  ~VNTNewsCheckButton() override;
  bool isTicked() const override;
  void setTicked(bool ticked) override;

 private:
  Gtk::CheckButton& button_;
  sigc::connection toggled_;
};

class VNTHelperWindowController : public VNTNewsWindow {
 public:
  // The background of the news window.
  static constexpr double kBackgroundRed = 0.28515625, kBackgroundGreen = 0.390625, kBackgroundBlue = 0.50390625,
                          kBackgroundAlpha = 0.8;

  VNTHelperWindowController();
  ~VNTHelperWindowController() override;
  VNTHelperWindowController(const VNTHelperWindowController&) = delete;
  VNTHelperWindowController& operator=(const VNTHelperWindowController&) = delete;

  // Makes the window. Needs the toolkit.
  virtual void awakeFromNib();

  void setNewsManager(VNTNewsManager* manager) { mNewsManager_ = manager; }
  void setDisableCheckBox(VNTNewsCheckBox* box) { mDisableCheckBox_ = box; }
  // The news window's own check button (the one news-off box); null in the
  // promotion window.
  Gtk::CheckButton* checkButton() const { return checkButton_; }
  Gtk::Window* window() const { return window_.get(); }

  void finishNewsNotification();
  void clickCancel();
  virtual void clickOK();
  void loadContent(const VNTNewsItem& item) override;
  void showNewsItem() override;
  bool isVisible() const override;

  const VNTNewsItem& mCurrentNewsItem() const { return mCurrentNewsItem_; }
  void setMCurrentNewsItem(VNTNewsItem item) { mCurrentNewsItem_ = std::move(item); }

 protected:
  // Loads the picture at `url`; `keep`: a failed load leaves the one shown.
  void loadImage(const std::string& url, bool keep);
  void setImage(const std::shared_ptr<NSImageEx::Image>& image);
  bool newsDisabled() const { return mDisableCheckBox_ && mDisableCheckBox_->isTicked(); }
  void fadeIn();

  std::unique_ptr<Gtk::Window> window_;
  Gtk::Image* mImage_ = nullptr;
  Gtk::Label* mBody_ = nullptr;
  Gtk::CheckButton* checkButton_ = nullptr;
  VNTNewsManager* mNewsManager_ = nullptr;
  VNTNewsItem mCurrentNewsItem_;
  // The news item whose content the window was last given (its picture, if
  // any, is the one shown).
  std::optional<int64_t> pictureItemID_;
  VNTNewsCheckBox* mDisableCheckBox_ = nullptr;

 private:
  void place();
  std::shared_ptr<VNTRequest> imageRequest_;
  bool showWhenLoaded_ = false;
  guint fadeTick_ = 0;
};
