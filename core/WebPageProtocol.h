// The store's web-page protocol: requests on the store's "xapi.php" endpoint,
// loaded in a web view (so the store's cookies in the pages go along) or sent
// on the store session, and the response headers in which the store answers.
// Which action a response triggers is the business of the main window and the
// download entry; this file holds the vocabulary they test and the check.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/CLURLResponse.h"
#include "platform/PageLoader.h"
#include "platform/URLError.h"
#include "platform/Value.h"

typedef struct _SoupMessage SoupMessage;

// Response headers (names as they stand after cleaning).
inline constexpr const char* kXAPIHeaderAction = "X-VNTCLIENT-ACTION";
inline constexpr const char* kXAPIHeaderResult = "X-VNTCLIENT-RESULT";
inline constexpr const char* kXAPIHeaderCallback = "X-VNTCLIENT-CALLBACK";
inline constexpr const char* kXAPIHeaderParameter = "X-VNTCLIENT-PARAMETER";
inline constexpr const char* kXAPIHeaderUID = "X-VNTCLIENT-UID";
inline constexpr const char* kXAPIHeaderUName64 = "X-VNTCLIENT-UNAME64";
inline constexpr const char* kXAPIHeaderUAvatar = "X-VNTCLIENT-UAVATAR";
inline constexpr const char* kXAPIHeaderPoints = "X-VNTCLIENT-POINTS";
inline constexpr const char* kXAPIHeaderPointSetting = "X-VNTCLIENT-POINTSETTING";
inline constexpr const char* kXAPIHeaderBank = "X-VNTCLIENT-BANK";
inline constexpr const char* kXAPIHeaderPID = "X-VNTCLIENT-PID";
inline constexpr const char* kXAPIHeaderTitle64 = "X-VNTCLIENT-TITLE64";
inline constexpr const char* kXAPIHeaderType = "X-VNTCLIENT-TYPE";
inline constexpr const char* kXAPIHeaderAppType = "X-VNTCLIENT-APPTYPE";
inline constexpr const char* kXAPIHeaderCPUReq = "X-VNTCLIENT-CPUREQ";
inline constexpr const char* kXAPIHeaderDemoIsFull = "X-VNTCLIENT-DEMOISFULL";
inline constexpr const char* kXAPIHeaderBoxshot = "X-VNTCLIENT-BOXSHOT";
inline constexpr const char* kXAPIHeaderOID = "X-VNTCLIENT-OID";

// The content type of protocol answers, whose body the main web view ignores.
inline constexpr const char* kXAPIContentType = "application/x-vntclient-api";

// Actions.
inline constexpr const char* kXAPIActionLoginRequired = "loginrequired";
inline constexpr const char* kXAPIActionUserLogin = "userlogin";
inline constexpr const char* kXAPIActionUserLogout = "userlogout";
inline constexpr const char* kXAPIActionUserUpdated = "userupdated";
inline constexpr const char* kXAPIActionCheckoutComplete = "checkoutcomplete";
inline constexpr const char* kXAPIActionLoginCheck = "logincheck";
inline constexpr const char* kXAPIActionDownloadFile = "downloadfile";
inline constexpr const char* kXAPIActionOrderInstall = "orderinstall";
inline constexpr const char* kXAPIActionAppLaunch = "applaunch";
inline constexpr const char* kXAPIActionErrored = "actionerrored";

// Results.
inline constexpr const char* kXAPIResultUserLoggedIn = "userloggedin";
inline constexpr const char* kXAPIResultUserNotLoggedIn = "usernotloggedin";
inline constexpr const char* kXAPIResultSaved = "saved";
inline constexpr const char* kXAPIResultOffline = "0";
inline constexpr const char* kXAPIResultOnline = "1";
inline constexpr const char* kXAPIResultUpdateRequired = "2";

// Callbacks. The first five are the game callbacks, whose answers must echo a
// non-empty parameter.
inline constexpr const char* kXAPICallbackInstallPurchasedDemo = "CLInstallPurchasedDemo";
inline constexpr const char* kXAPICallbackInstallPreOrderedGame = "CLInstallPreOrderedGame";
inline constexpr const char* kXAPICallbackReinstallGame = "CLReinstallGame";
inline constexpr const char* kXAPICallbackReinstallGameFromDMG = "CLReinstallGameFromDMG";
inline constexpr const char* kXAPICallbackGameManagerAction = "CLGameManagerAction";
inline constexpr const char* kXAPICallbackDebugLastOrder = "CLDebugLastOrder";

bool XAPIIsGameCallback(std::string_view callback);

// The request URLs on the store's HTTPS base. Every value is percent-escaped, so
// Base64 "+", "/" and "=" and any "&" or "#" arrive as they were sent.
std::string XAPIGeneralRequestURL(const std::string& action, const std::string& callback,
                                  const std::string& parameter);
std::string XAPIDownloadPurchaseRequestURL(const std::string& productID);

// Whether the response headers answer what a request expected. Answers NO
// while the client is offline, for an "actionerrored" action, and for any
// difference in action, result or (when one is expected) callback; then the
// parameter must be non-empty for a game callback and empty or missing for any
// other. All comparisons are exact.
bool XAPICheckResponse(const platform::Dictionary& headers, const std::string& expectedAction,
                       const std::string& expectedResult, const std::optional<std::string>& expectedCallback);

// Loads the general request in the web view's main frame (the shell's web view
// behind platform::PageLoader), with the User-Agent gUserAgentStr. Nothing
// happens while offline. Someone must read the view's responses, which is where
// the response headers are read.
void XAPIMakeRequestFromWebView(const std::string& action, const std::string& callback,
                                const std::string& parameter, platform::PageLoader& webView);
// Loads the purchase-download request; the store answers with a download redirect.
void XAPIMakeDownloadPurchaseRequestFromWebView(const std::string& productID, platform::PageLoader& webView);

class XAPIConnection;

// Who hears how a request sent with XAPIMakeRequestFromHTTP goes, on the main
// thread: any redirects, then the response and the body, or a failure.
class XAPIConnectionDelegate {
 public:
  virtual ~XAPIConnectionDelegate() = default;
  // A redirect to `newURL`: answer the URL to continue with, or none to stop.
  virtual std::optional<std::string> connectionWillSendRequest(XAPIConnection& connection,
                                                               const std::string& newURL,
                                                               const CLURLResponse& redirectResponse);
  virtual void connectionDidReceiveResponse(XAPIConnection& connection, const CLURLResponse& response) = 0;
  virtual void connectionDidReceiveData(XAPIConnection& connection, const platform::Data& data);
  virtual void connectionDidFinishLoading(XAPIConnection& connection);
  virtual void connectionDidFailWithError(XAPIConnection& connection, const platform::Error& error);
};

// One request on the store session. It keeps itself and its delegate alive
// until the exchange ends or it is cancelled; after cancel() the delegate hears
// nothing more.
class XAPIConnection : public std::enable_shared_from_this<XAPIConnection> {
 public:
  ~XAPIConnection();
  XAPIConnection(const XAPIConnection&) = delete;
  XAPIConnection& operator=(const XAPIConnection&) = delete;

  void cancel();
  const std::string& currentURL() const { return url_; }
  bool isRunning() const { return running_; }

 private:
  friend std::shared_ptr<XAPIConnection> XAPIMakeRequestFromHTTP(const std::string&, const std::string&,
                                                                 const std::string&,
                                                                 std::shared_ptr<XAPIConnectionDelegate>);
  XAPIConnection(std::string url, std::shared_ptr<XAPIConnectionDelegate> delegate);
  void send();
  static void sent_cb(void* source, void* result, void* self);
  void finished(SoupMessage* message, struct _GBytes* body, struct _GError* error);
  void end();

  std::string url_;
  std::shared_ptr<XAPIConnectionDelegate> delegate_;
  std::shared_ptr<XAPIConnection> self_;
  struct _GCancellable* cancellable_ = nullptr;
  SoupMessage* message_ = nullptr;
  int redirects_ = 0;
  bool running_ = false;
};

// Sends the general request on the store session with the User-Agent
// gUserAgentStr, outside any web view. None while offline.
std::shared_ptr<XAPIConnection> XAPIMakeRequestFromHTTP(const std::string& action, const std::string& callback,
                                                        const std::string& parameter,
                                                        std::shared_ptr<XAPIConnectionDelegate> delegate);
