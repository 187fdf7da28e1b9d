#include "shell/ClientBridge.h"

#include <webkit2/webkit2.h>

#include "platform/Assert.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/ProcessState.h"
#include "platform/URL.h"

bool gOpenChatWindow = false;

namespace {

const platform::ProcessStateReset kReset([] { gOpenChatWindow = false; });

void message_cb(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  // Anything but text is no message of our script's.
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* message = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  static_cast<ClientBridge*>(self)->receivedMessage(message ? message : "");
  g_free(message);
}

}  // namespace

std::string ClientBridge::makeKey() {
  gchar* key = g_uuid_string_random();
  std::string out = key;
  g_free(key);
  return out;
}

std::string ClientBridge::scriptSource(const std::string& key) {
  // The message channel is taken while the document starts, before any page
  // script could replace it; the page's address is read when the page calls,
  // from its location, which page scripts cannot redefine (a string: nothing
  // a page could replace runs to build the message). The engine may
  // keep a window, and this object with it, from its first empty document to
  // the page that replaces it, so an address taken at the start could name
  // "about:blank". The object is frozen and cannot be redefined, so a page
  // finds exactly the one function. The message is "<key> <page address>".
  // Windows opened by script get none: the engine gives a pop-up its opener's
  // page scripts, and only the main web view's pages may route the next pop-up.
  return platform::format(
      "(function() {\n"
      "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
      "  var channel = handlers && handlers.%@;\n"
      "  if (!channel || window.ClientBridge) return;\n"
      "  var opened = true;\n"
      "  try { opened = !!window.top.opener; } catch (e) {}\n"
      "  if (opened) return;\n"
      "  var post = channel.postMessage.bind(channel);\n"
      "  var location = window.location;\n"
      "  var bridge = Object.freeze({ setOpenChatWindow: function() { post('%@ ' + location.href); } });\n"
      "  Object.defineProperty(window, 'ClientBridge', { value: bridge, writable: false, configurable: false });\n"
      "})();\n",
      kMessageHandlerName, key);
}

void ClientBridge::receivedMessage(std::string_view message) {
  CL_ASSERT_MAIN_THREAD();
  const size_t space = message.find(' ');
  if (space == std::string_view::npos || message.substr(0, space) != key_) {
    CLLog("ClientBridge: a message from a frame that is not a store page's is ignored");
    return;
  }
  const std::string_view page = message.substr(space + 1);
  if (!platform::isStoreHost(page)) {
    CLLog("ClientBridge: a message from %@, not a store page, is ignored", std::string(page));
    return;
  }
  setOpenChatWindow();
}

void ClientBridge::attachTo(WebKitUserContentManager* manager) {
  CL_ASSERT_MAIN_THREAD();
  CL_ASSERT(manager && !manager_);
  manager_ = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager));
  const std::string signal = std::string("script-message-received::") + kMessageHandlerName;
  handler_ = g_signal_connect(manager_, signal.c_str(), G_CALLBACK(message_cb), this);
  webkit_user_content_manager_register_script_message_handler(manager_, kMessageHandlerName);
  WebKitUserScript* script =
      webkit_user_script_new(scriptSource(key_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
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
