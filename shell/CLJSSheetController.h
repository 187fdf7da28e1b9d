// The script sheet: a store page's pop-up shown in a sheet on the main window,
// with a close button under the page. A page in the sheet that opens yet
// another gets the separate window (CLJSWindowController). Closing the sheet
// closes every web view it made, the last made first, and the separate window.
// Main thread only.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "platform/Value.h"
#include "shell/CLJSWindowController.h"

class CLJSSheetController : public CLJSPopUpController {
 public:
  // The sheet's size whenever it opens: the page's area and the close bar
  // under it. The page may change it.
  static constexpr int kCloseBarHeight = 40;
  static constexpr int kMaxContentWidth = 640;
  static constexpr int kMaxContentHeight = 480 + kCloseBarHeight;

  CLJSSheetController();
  ~CLJSSheetController() override;
  CLJSSheetController(const CLJSSheetController&) = delete;
  CLJSSheetController& operator=(const CLJSSheetController&) = delete;

  // The outlets, set before awakeFromNib.
  void setMainWindow(Gtk::Window* window) { mMainWindow = window; }
  void setJSWindowController(std::shared_ptr<CLJSWindowController> controller) {
    mJSWindowController = std::move(controller);
  }
  // The sheet's size; hears when the main window's sheets end.
  void awakeFromNib();

  // A web view for a pop-up of the main web view, shown in the sheet in place
  // of the page it showed. The engine loads the request into it; the sheet
  // begins once the page asks to be shown.
  WebKitWebView* createWebViewWithRequest(WebKitWebView* opener);
  // Ends the sheet and closes every web view it made, then the separate
  // window. Only while the sheet is attached.
  void closeJSSheet();
  // The close button.
  void onCloseJSSheet();

  bool isSheetAttached() const;
  // Whether the user may resize the sheet: until its page sets its size.
  bool isResizable() const { return !frameFixed_; }
  Gtk::Window* window() const override { return mJSSheet.get(); }
  Gtk::Button* closeButton() const { return mCloseButton; }

 private:
  WebKitWebView* popUpFrom(WebKitWebView* sender) override;
  void showPage(WebKitWebView* view) override;
  void setFrame(int width, int height) override;
  bool isOpen() const override { return isSheetAttached(); }
  void closeByPage() override { closeJSSheet(); }
  // Begins the sheet now, or once the window's other sheet has ended.
  void beginSheetWhenFree();
  void windowDidResize(int width);

  Gtk::Window* mMainWindow = nullptr;
  std::unique_ptr<Gtk::Window> mJSSheet;
  Gtk::Box* mJSSheetBox = nullptr;
  Gtk::Button* mCloseButton = nullptr;
  std::shared_ptr<CLJSWindowController> mJSWindowController;
  bool waitingForHost_ = false;
  bool frameFixed_ = false;
  int lastWidth_ = 0;
};
