// The windows store pages open by script. A page of the main web view opens
// its pop-up in the script sheet (CLJSSheetController); a page of the sheet
// that opens yet another gets this separate window, with a textured title bar
// that shows the page's title. Each controller owns the web views it made and
// closes them all, the last made first, when its window closes. Main thread
// only.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Value.h"

typedef struct _WebKitWebView WebKitWebView;
class CLUIController;

// Every pop-up's web view starts at this size.
inline constexpr int kCLJSWebViewWidth = 640;
inline constexpr int kCLJSWebViewHeight = 480;

// A pop-up web view related to `opener` (its session and its script's window
// object), with settings of its own (the secondary User-Agent; pages may open
// windows) and an empty user content manager, so none of the main view's page
// scripts reach it. Its progress drives the main window's spinner. The caller
// holds the one reference.
WebKitWebView* CLMakeJSPopUpWebView(WebKitWebView* opener);

// The web views one pop-up window made, in the order made.
class CLJSWebViewList {
 public:
  explicit CLJSWebViewList(void* owner) : owner_(owner) {}
  CLJSWebViewList(const CLJSWebViewList&) = delete;
  CLJSWebViewList& operator=(const CLJSWebViewList&) = delete;

  // Takes the view's reference.
  void add(WebKitWebView* view) { views_.push_back(view); }
  bool contains(const WebKitWebView* view) const;
  bool empty() const { return views_.empty(); }
  const std::vector<WebKitWebView*>& views() const { return views_; }
  // Closes every view, the last made first: the owner's handlers go, the view
  // leaves its box and is destroyed.
  void closeAll();

 private:
  void* owner_;
  std::vector<WebKitWebView*> views_;
};

// Puts `view` as the only content of `box`, in place of what it showed.
void CLShowInBox(Gtk::Box& box, WebKitWebView* view);
// Leaves `box` empty.
void CLEmptyBox(Gtk::Box& box);

// What the sheet and the separate window share: the pop-up web views they
// make and own, and the engine's requests of those views' pages.
class CLJSPopUpController : public platform::Object {
 public:
  void setUIController(CLUIController* ui) { mUIController = ui; }
  const std::vector<WebKitWebView*>& webViews() const { return mJSWebViews.views(); }
  // The window the pages are shown in.
  virtual Gtk::Window* window() const = 0;

 protected:
  CLJSPopUpController() = default;
  // A new pop-up view, shown in `box` in place of the page it showed.
  WebKitWebView* makeWebView(WebKitWebView* opener, Gtk::Box& box);

  // A window.open in one of the pages: the view for it, or null for none.
  virtual WebKitWebView* popUpFrom(WebKitWebView* sender) = 0;
  // One of the pages asks to be shown.
  virtual void showPage(WebKitWebView* view) = 0;
  // The page sets its window's frame.
  virtual void setFrame(int width, int height) = 0;
  // Whether a page's window.close closes the window now, and doing so.
  virtual bool isOpen() const = 0;
  virtual void closeByPage() = 0;

  CLUIController* mUIController = nullptr;
  CLJSWebViewList mJSWebViews{this};

 private:
  static GtkWidget* create_cb(WebKitWebView* sender, void* action, void* self);
  static void readyToShow_cb(WebKitWebView* view, void* self);
  static void close_cb(WebKitWebView* view, void* self);
  static void geometry_cb(void* properties, void* pspec, void* self);
  static int loadFailed_cb(WebKitWebView* view, int event, char* uri, void* error, void* self);
};

class CLJSWindowController : public CLJSPopUpController {
 public:
  // The window's content whenever it opens; the page may change it.
  static constexpr int kMaxContentWidth = kCLJSWebViewWidth;
  static constexpr int kMaxContentHeight = kCLJSWebViewHeight;

  CLJSWindowController();
  ~CLJSWindowController() override;
  CLJSWindowController(const CLJSWindowController&) = delete;
  CLJSWindowController& operator=(const CLJSWindowController&) = delete;

  // The title bar, the size and place.
  void awakeFromNib();

  // A web view for a pop-up of a page in the script sheet (while the sheet is
  // attached) or in this window; it replaces the page shown. The window shows
  // once the page asks for it.
  WebKitWebView* createWebViewWithRequest(WebKitWebView* opener);
  // Hides the window and closes every web view it made.
  void closeJSWindow();

  Gtk::Window* window() const override { return mJSWindow.get(); }
  std::string title() const { return mJSWindowTitle ? std::string(mJSWindowTitle->get_text()) : std::string(); }

 private:
  WebKitWebView* popUpFrom(WebKitWebView* sender) override { return createWebViewWithRequest(sender); }
  void showPage(WebKitWebView* view) override;
  void setFrame(int width, int height) override;
  bool isOpen() const override { return mJSWindow->get_visible(); }
  void closeByPage() override { closeJSWindow(); }
  static void title_cb(WebKitWebView* view, void* pspec, void* self);

  std::unique_ptr<Gtk::Window> mJSWindow;
  Gtk::Label* mJSWindowTitle = nullptr;
  Gtk::Box* mJSWindowBox = nullptr;
};
