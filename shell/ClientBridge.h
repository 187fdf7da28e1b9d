// The script object the store pages of the main web view find as
// window.ClientBridge. Its one function asks that the page's next pop-up
// window opens as the chat window.
#pragma once

// YES when the next pop-up of a store page goes to the chat window. Main
// thread only.
extern bool gOpenChatWindow;

class ClientBridge {
 public:
  void setOpenChatWindow() { gOpenChatWindow = true; }
};
