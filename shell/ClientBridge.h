// The script object the store pages of the main web view find as
// window.ClientBridge. Its one function, setOpenChatWindow(), asks that the
// page's next pop-up window opens as the chat window; pages can call nothing
// else on it and read nothing from it.
//
// The web engine runs page scripts in another process, so the object is a small
// script of ours, put into every frame before the page's own scripts run, that
// posts a message back to this object.
#pragma once

#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

// YES when the next pop-up of a store page goes to the chat window. Main
// thread only.
extern bool gOpenChatWindow;

class ClientBridge {
 public:
  ClientBridge() = default;
  ~ClientBridge();
  ClientBridge(const ClientBridge&) = delete;
  ClientBridge& operator=(const ClientBridge&) = delete;

  void setOpenChatWindow() { gOpenChatWindow = true; }

  // Offers the object to every frame of the pages shown through this user
  // content manager, until the bridge goes away.
  void attachTo(WebKitUserContentManager* manager);

  // The page script that defines window.ClientBridge.
  static std::string scriptSource();
  // The channel its messages come by.
  static constexpr const char* kMessageHandlerName = "varnholtClientBridge";

 private:
  WebKitUserContentManager* manager_ = nullptr;
  unsigned long handler_ = 0;
};
