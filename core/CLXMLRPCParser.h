// One XML-RPC call to the store: made with a request dictionary, sent at once,
// its reply text turned into an array of server records and handed to the
// delegate on the main thread with the message type the caller chose. Calls
// without a delegate are reports whose replies nobody reads. No call is made
// while the client is offline.
//
// The reply text is a small XML document: each "Record" element becomes a
// dictionary of its children's texts, each "MetaRecord" an array of such
// dictionaries, in document order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"
#include "platform/XMLRPCClient.h"

class CLGame;
class CLXMLRPCParser;

// Keys of the request dictionary.
inline constexpr const char* CLServerNameKey = "CLServerNameKey";                      // endpoint URL
inline constexpr const char* CLServerFunctionNameKey = "CLServerFunctionNameKey";      // "vnt_rpc.<method>"
inline constexpr const char* CLFunctionParameterNameKey = "CLFunctionParameterNameKey";  // array, one value, or absent

// The store's XML-RPC endpoint: the store's HTTPS base followed by
// "/api_clientapp/xmlrpcapi.php".
std::string CLXMLRPCServerURL();

// What a call's delegate may answer. Every message is optional: the defaults
// answer false ("not answered") and the call tries the next one. A delegate
// answers true from the messages it handles.
class CLXMLRPCParserDelegate {
 public:
  virtual ~CLXMLRPCParserDelegate() = default;

  // The caller's own selector, named when the call was made; userInfo is null
  // for a call made without one.
  virtual bool performXMLRPCSelector(std::string_view selector, const platform::Array& data, int32_t type,
                                     const platform::Value* userInfo);

  virtual bool didUpdateData(const platform::Array& data, int32_t type);
  virtual bool didUpdateData(const platform::Array& data, int32_t type, const platform::Value& userInfo);
  virtual bool didUpdateDataWithParser(CLXMLRPCParser& parser, const platform::Array& data, int32_t type);
  virtual bool didUpdateDataWithParser(CLXMLRPCParser& parser, const platform::Array& data, int32_t type,
                                       const platform::Value& userInfo);
  // After a network failure with no re-sends left.
  virtual bool failedToUpdateDataWithParser(CLXMLRPCParser& parser);
};

using CLXMLRPCDelegateRef = std::shared_ptr<CLXMLRPCParserDelegate>;

// The class name log lines show for a delegate ("(null)" for none).
std::string CLXMLRPCDelegateClassName(const CLXMLRPCParserDelegate* delegate);

// What every receiver does with a message type it does not handle: the log
// line "XML RPC Undefined Callback Code: ..." and a critical alert.
void CLXMLRPCUndefinedCallbackCode(const CLXMLRPCParserDelegate& receiver, int32_t type);

class CLXMLRPCParser : public platform::Object, public platform::XMLRPCConnectionDelegate {
 public:
  // The makers: each answers the new call (already sent), or null while offline.
  static std::shared_ptr<CLXMLRPCParser> parserWithDictionary(const platform::Dictionary& dict);
  static std::shared_ptr<CLXMLRPCParser> parserWithDictionary(const platform::Dictionary& dict,
                                                              CLXMLRPCDelegateRef delegate, int32_t msgType);
  static std::shared_ptr<CLXMLRPCParser> parserWithDictionary(const platform::Dictionary& dict,
                                                              CLXMLRPCDelegateRef delegate, int32_t msgType,
                                                              platform::Value userInfo);
  static std::shared_ptr<CLXMLRPCParser> parserWithDictionary(const platform::Dictionary& dict,
                                                              CLXMLRPCDelegateRef delegate, int32_t msgType,
                                                              platform::Value userInfo, int32_t retryCount);
  static std::shared_ptr<CLXMLRPCParser> parserWithDictionary(const platform::Dictionary& dict,
                                                              CLXMLRPCDelegateRef delegate,
                                                              const std::string& selector, int32_t msgType);
  static std::shared_ptr<CLXMLRPCParser> parserWithDictionary(const platform::Dictionary& dict,
                                                              CLXMLRPCDelegateRef delegate,
                                                              const std::string& selector, int32_t msgType,
                                                              platform::Value userInfo);
  // The designated initialiser behind all of them. Main thread only.
  static std::shared_ptr<CLXMLRPCParser> initWithDictionary(const platform::Dictionary& dict,
                                                            CLXMLRPCDelegateRef delegate,
                                                            const std::string& selector, int32_t msgType,
                                                            platform::Value userInfo, int32_t retryCount);

  ~CLXMLRPCParser() override;

  // Every live call whose delegate is this object forgets it: no callback and no
  // failure message reaches it any more.
  static void removeDelegateFromAllParsers(const CLXMLRPCParserDelegate* object);
  // Logs the live count and answers whether any call is alive.
  static bool hasActiveRequest();
  static int32_t liveCount();

  const CLXMLRPCDelegateRef& delegate() const { return delegate_; }
  void setDelegate(CLXMLRPCDelegateRef delegate) { delegate_ = std::move(delegate); }
  const std::string& selector() const { return selector_; }
  void setSelector(const std::string& selector) { selector_ = selector; }
  const platform::Value& userInfo() const { return userInfo_; }
  void setUserInfo(platform::Value userInfo) { userInfo_ = std::move(userInfo); }
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(const std::string& identifier) { identifier_ = identifier; }

  int32_t msgType() const { return mCallbackCode; }
  uint32_t callNumber() const { return mIDNum; }
  // The parsed reply; null until a reply parsed.
  const std::optional<platform::Array>& data() const { return mArr; }

  // The reply text as records: in document order, a dictionary per "Record" and
  // an array of dictionaries per "MetaRecord". Answers nothing, with the
  // parser's error code, for text that does not parse.
  static std::optional<platform::Array> recordsFromReplyText(std::string text, int* errorCode);

  std::string description() const override;

  // The XML-RPC client's messages.
  void requestDidReceiveResponse(platform::XMLRPCRequest& request, const platform::XMLRPCResponse* response) override;
  void requestDidFailWithError(platform::XMLRPCRequest& request, const platform::Error& error) override;
  bool requestCanAuthenticateAgainstProtectionSpace(platform::XMLRPCRequest& request,
                                                    const std::string& realm) override;
  void requestDidReceiveAuthenticationChallenge(platform::XMLRPCRequest& request, const std::string& realm) override;
  void requestDidCancelAuthenticationChallenge(platform::XMLRPCRequest& request, const std::string& realm) override;

  CLXMLRPCParser();  // use the makers

 private:
  void sendRequest(const platform::Dictionary& dict);
  bool parseXMLData(const platform::Value& value);
  void makeCallback();

  CLXMLRPCDelegateRef delegate_;
  std::string selector_;
  platform::Value userInfo_;
  std::string identifier_;
  std::optional<platform::Array> mArr;
  int32_t mCallbackCode = -1;
  int32_t mRetryCount = 0;
  std::optional<platform::Dictionary> mRetryDict;
  uint32_t mIDNum = 0;
};

// Is a server record an error ("result" below 0)? For an error with a title, an
// alert is queued: the title, the format filled with the argument (or "") and
// the record's "message" (or ""), and "OK".
bool CLCheckServerResult(const platform::Dictionary& record, const std::optional<std::string>& title,
                         const std::string& format, const std::optional<std::string>& argument);

// The game-launch report, sent after a game's application was launched; entry
// is the launched application's entry of a game with several, or null.
void CLLogGameLaunch(const CLGame& game, const platform::Dictionary* entry);
