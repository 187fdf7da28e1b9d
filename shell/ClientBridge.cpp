#include "shell/ClientBridge.h"

#include <webkit2/webkit2.h>

#include "platform/Assert.h"
#include "platform/Format.h"
#include "platform/ProcessState.h"

bool gOpenChatWindow = false;

namespace {

const platform::ProcessStateReset kReset([] { gOpenChatWindow = false; });

void message_cb(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
  static_cast<ClientBridge*>(self)->setOpenChatWindow();
}

}  // namespace

std::string ClientBridge::scriptSource() {
  // The message channel is taken while the document starts, before any page
  // script could replace it. The object is frozen and cannot be redefined, so
  // a page finds exactly the one function. Windows opened by script get none:
  // the engine gives a pop-up its opener's page scripts, and only the main
  // web view's pages may route the next pop-up.
  return platform::format(
      "(function() {\n"
      "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
      "  var channel = handlers && handlers.%@;\n"
      "  if (!channel || window.ClientBridge) return;\n"
      "  var opened = true;\n"
      "  try { opened = !!window.top.opener; } catch (e) {}\n"
      "  if (opened) return;\n"
      "  var post = channel.postMessage.bind(channel);\n"
      "  var bridge = Object.freeze({ setOpenChatWindow: function() { post(true); } });\n"
      "  Object.defineProperty(window, 'ClientBridge', { value: bridge, writable: false, configurable: false });\n"
      "})();\n",
      kMessageHandlerName);
}

void ClientBridge::attachTo(WebKitUserContentManager* manager) {
  CL_ASSERT_MAIN_THREAD();
  CL_ASSERT(manager && !manager_);
  manager_ = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager));
  const std::string signal = std::string("script-message-received::") + kMessageHandlerName;
  handler_ = g_signal_connect(manager_, signal.c_str(), G_CALLBACK(message_cb), this);
  webkit_user_content_manager_register_script_message_handler(manager_, kMessageHandlerName);
  WebKitUserScript* script =
      webkit_user_script_new(scriptSource().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager_, script);
  webkit_user_script_unref(script);
}

ClientBridge::~ClientBridge() {
  if (!manager_) return;
  g_signal_handler_disconnect(manager_, handler_);
  webkit_user_content_manager_unregister_script_message_handler(manager_, kMessageHandlerName);
  g_object_unref(manager_);
}
