// The manual window: a free-standing window that shows a game's manual (a web
// page or document at the record's manual address) in a web view of its own.
// Closing it only hides it; the page stays loaded. Main thread only.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "platform/Value.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
class CLUIController;

class CLManualWindowController : public platform::Object {
 public:
  static constexpr int kContentWidth = 872;
  static constexpr int kContentHeight = 720;

  // The window and its web view, in `context` (null: the default one).
  explicit CLManualWindowController(WebKitWebContext* context);
  ~CLManualWindowController() override;
  CLManualWindowController(const CLManualWindowController&) = delete;
  CLManualWindowController& operator=(const CLManualWindowController&) = delete;

  void setUIController(CLUIController* ui) { mUIController = ui; }
  // The title bar, the size and place, the image-drawn scroll bars on an
  // engine that takes them, and the load handlers.
  void awakeFromNib();

  // An empty or unusable address opens nothing.
  void openManualWindowWithString(const std::string& address);
  void openManualWindowWithURL(const std::string& url);
  void closeManualWindow();

  Gtk::Window* window() const { return mManualWindow.get(); }
  WebKitWebView* webView() const { return mWebView; }

 private:
  static int loadFailed_cb(WebKitWebView*, int, const char*, void*, void* self);

  std::unique_ptr<Gtk::Window> mManualWindow;
  Gtk::Label* mManualWindowTitle = nullptr;
  Gtk::Box* mManualWindowBox = nullptr;
  WebKitWebView* mWebView = nullptr;
  CLUIController* mUIController = nullptr;
};
