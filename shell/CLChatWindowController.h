// The chat window: a free-standing window that takes the pop-up a store page
// opens once it asked for the chat. One chat view exists at a time; a second
// pop-up while it is open is refused. The page decides the window's size, the
// client its place (centred). Main thread only.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "platform/Value.h"

typedef struct _WebKitWebView WebKitWebView;

class CLChatWindowController : public platform::Object {
 public:
  static constexpr int kWebViewWidth = 640;
  static constexpr int kWebViewHeight = 480;
  // The window's content whenever a chat begins; the page may change it.
  static constexpr int kMaxContentWidth = 640;
  static constexpr int kMaxContentHeight = 480;

  CLChatWindowController();
  ~CLChatWindowController() override;
  CLChatWindowController(const CLChatWindowController&) = delete;
  CLChatWindowController& operator=(const CLChatWindowController&) = delete;

  // The title bar, the size and place.
  void awakeFromNib();

  // The web view for a page's pop-up, related to the page's view `opener`
  // (its process and session); null while a chat is open. The window shows
  // once the page asks for it.
  WebKitWebView* createWebViewWithRequest(WebKitWebView* opener);
  // Hides the window and discards the chat's web view.
  void closeChatWindow();

  Gtk::Window* window() const { return mChatWindow.get(); }
  WebKitWebView* webView() const { return mWebView; }
  std::string title() const { return mChatWindowTitle ? std::string(mChatWindowTitle->get_text()) : std::string(); }

 private:
  static void readyToShow_cb(WebKitWebView* view, void* self);
  static void close_cb(WebKitWebView* view, void* self);
  static void title_cb(WebKitWebView* view, void* pspec, void* self);
  static void geometry_cb(void* properties, void* pspec, void* self);
  static int decidePolicy_cb(WebKitWebView* view, void* decision, int type, void* self);

  std::unique_ptr<Gtk::Window> mChatWindow;
  Gtk::Label* mChatWindowTitle = nullptr;
  Gtk::Box* mChatWindowBox = nullptr;
  WebKitWebView* mWebView = nullptr;
};
