// The script object the store pages of the main web view find as
// window.ClientBridge. Its one function, setOpenChatWindow(), asks that the
// page's next pop-up window opens as the chat window; pages can call nothing
// else on it and read nothing from it.
//
// The web engine runs page scripts in another process, so the object is a small
// script of ours, put into the top frame before the page's own scripts run, that
// posts a message back to this object. The engine offers the message channel to
// every frame, embedded ones of other sites too, so a message counts only when
// it carries the key that our script alone holds (a frame of another site
// cannot reach into the top frame's script) and names a store page as its
// sender.
#pragma once

#include <string>
#include <string_view>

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
  // A message that came on the channel: sets the flag when it is our script's,
  // sent from a store page.
  void receivedMessage(std::string_view message);

  // Offers the object to the top frame of the pages shown through this user
  // content manager, until the bridge goes away.
  void attachTo(WebKitUserContentManager* manager);

  // The page script that defines window.ClientBridge, sending `key` with its
  // messages.
  static std::string scriptSource(const std::string& key);
  // The channel its messages come by.
  static constexpr const char* kMessageHandlerName = "varnholtClientBridge";

 private:
  // Made anew for each bridge; never leaves the process but into our script.
  const std::string key_ = makeKey();
  static std::string makeKey();

  WebKitUserContentManager* manager_ = nullptr;
  unsigned long handler_ = 0;
};
