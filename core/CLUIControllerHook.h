// What the game lists ask of the main window controller: which view is shown,
// switching views, the store web view, the manual window, the partial-download
// conversion window, the cloud check box, and the reply to the older product's
// migration request, which the controller receives for the lists.
//
// The controller lives in the shell, a higher layer, and registers itself here
// when the main window layout makes it. Until then (and in programs and tests
// without a main window) sharedController() answers a stand-in that logs every
// call and does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/CLXMLRPCParser.h"

namespace platform {
class PageLoader;
}

// Posted on the default notification centre, with no object, when the
// application is about to terminate. Downloads pause and installer images are
// detached on it.
inline constexpr const char* NSApplicationWillTerminateNotification = "NSApplicationWillTerminateNotification";

// The message type of the older product's migration request; its reply goes to
// the main window controller as an XML-RPC delegate, which hands it on to the
// list named in the call's userInfo.
inline constexpr int32_t kCLMsgTypeMultiProductDetails = 1015;
// The userInfo key of that request naming the list its reply is for: the
// list's class name as CLXMLRPCDelegateClassName gives it.
inline constexpr const char* kCLMigrationControllerKey = "CLMigrationController";

class CLUIControllerHook : public CLXMLRPCParserDelegate {
 public:
  ~CLUIControllerHook() override = default;

  // The number of the main view shown, -1 before the first switch.
  virtual int currentView() const = 0;
  // Shows view 0 to 8; view 0 loads the URL when one is given (only while online).
  virtual void switchMainView(int view, const std::optional<std::string>& url, bool fromSidebar) = 0;
  // The store web view the lists load web-page protocol requests in, or none.
  virtual platform::PageLoader* defaultWebView() const = 0;
  // Opens the manual window on the URL; an empty URL does nothing.
  virtual void showManualWindowForURLString(const std::string& url) = 0;
  // Stops the conversion window's spinner and hides it; harmless when hidden.
  virtual void hidePartialDownloadConversionWindow() = 0;
  // The cloud check box of the main window: NO hides the account games in My Games.
  virtual bool isCloudGamesToggleOn() const = 0;
  // The migration reply (type 1015) arrives through the XML-RPC delegate's
  // didUpdateData(data, type, userInfo), which the controller answers.

  // The registered controller, or the logging stand-in. Held weakly: a
  // controller that goes away is replaced by the stand-in again.
  static std::shared_ptr<CLUIControllerHook> sharedController();
  static void setSharedController(const std::shared_ptr<CLUIControllerHook>& controller);
  static bool hasSharedController();
};
