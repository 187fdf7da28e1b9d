#include "core/CLXMLRPCParser.h"

#include <cxxabi.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <typeinfo>

#include "core/CLAlertManager.h"
#include "core/CLGame.h"
#include "core/CLGlobals.h"
#include "platform/Assert.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/StoreSettings.h"
#include "platform/XMLTree.h"
#include "platform/Strings.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// Touched on the main thread only.
int32_t gLiveCount = 0;
uint32_t gNextCallNumber = 0;

constexpr const char* kCallbackErrorText =
    "mUserInfo is missing or mDelegate does not respond to appropriate selector.";

std::string alertsText(const char* key) { return CLLocalizedString(key, "Alerts"); }

}  // namespace

std::string CLXMLRPCServerURL() { return platform::storeHTTPSBase() + "/api_clientapp/xmlrpcapi.php"; }

// ---------------------------------------------------------------- delegate defaults

bool CLXMLRPCParserDelegate::performXMLRPCSelector(std::string_view, const Array&, int32_t, const Value*) {
  return false;
}
bool CLXMLRPCParserDelegate::didUpdateData(const Array&, int32_t) { return false; }
bool CLXMLRPCParserDelegate::didUpdateData(const Array&, int32_t, const Value&) { return false; }
bool CLXMLRPCParserDelegate::didUpdateDataWithParser(CLXMLRPCParser&, const Array&, int32_t) { return false; }
bool CLXMLRPCParserDelegate::didUpdateDataWithParser(CLXMLRPCParser&, const Array&, int32_t, const Value&) {
  return false;
}
bool CLXMLRPCParserDelegate::failedToUpdateDataWithParser(CLXMLRPCParser&) { return false; }

std::string CLXMLRPCDelegateClassName(const CLXMLRPCParserDelegate* delegate) {
  if (!delegate) return "(null)";
  const char* mangled = typeid(*delegate).name();
  int status = 0;
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : mangled;
  std::free(name);
  // The class's own name, as the store's log lines have always shown it.
  if (size_t colon = out.rfind("::"); colon != std::string::npos && out.find('<') == std::string::npos)
    out = out.substr(colon + 2);
  return out;
}

void CLXMLRPCUndefinedCallbackCode(const CLXMLRPCParserDelegate& receiver, int32_t type) {
  std::string text =
      platform::format("Object %@ received undefined callback code = %d", CLXMLRPCDelegateClassName(&receiver), type);
  CLLog("XML RPC Undefined Callback Code: %@", text);
  CLQueueAlertSheetExt("XML RPC Undefined Callback Code", text, alertsText("OK"), std::nullopt, std::nullopt, nullptr,
                       "", Value(), true);
}

// ---------------------------------------------------------------- making a call

CLXMLRPCParser::CLXMLRPCParser() = default;

std::shared_ptr<CLXMLRPCParser> CLXMLRPCParser::parserWithDictionary(const Dictionary& dict) {
  return initWithDictionary(dict, nullptr, "", -1, Value(), 0);
}

std::shared_ptr<CLXMLRPCParser> CLXMLRPCParser::parserWithDictionary(const Dictionary& dict,
                                                                     CLXMLRPCDelegateRef delegate, int32_t msgType) {
  return initWithDictionary(dict, std::move(delegate), "", msgType, Value(), 0);
}

std::shared_ptr<CLXMLRPCParser> CLXMLRPCParser::parserWithDictionary(const Dictionary& dict,
                                                                     CLXMLRPCDelegateRef delegate, int32_t msgType,
                                                                     Value userInfo) {
  return initWithDictionary(dict, std::move(delegate), "", msgType, std::move(userInfo), 0);
}

std::shared_ptr<CLXMLRPCParser> CLXMLRPCParser::parserWithDictionary(const Dictionary& dict,
                                                                     CLXMLRPCDelegateRef delegate, int32_t msgType,
                                                                     Value userInfo, int32_t retryCount) {
  return initWithDictionary(dict, std::move(delegate), "", msgType, std::move(userInfo), retryCount);
}

std::shared_ptr<CLXMLRPCParser> CLXMLRPCParser::parserWithDictionary(const Dictionary& dict,
                                                                     CLXMLRPCDelegateRef delegate,
                                                                     const std::string& selector, int32_t msgType) {
  return initWithDictionary(dict, std::move(delegate), selector, msgType, Value(), 0);
}

std::shared_ptr<CLXMLRPCParser> CLXMLRPCParser::parserWithDictionary(const Dictionary& dict,
                                                                     CLXMLRPCDelegateRef delegate,
                                                                     const std::string& selector, int32_t msgType,
                                                                     Value userInfo) {
  return initWithDictionary(dict, std::move(delegate), selector, msgType, std::move(userInfo), 0);
}

std::shared_ptr<CLXMLRPCParser> CLXMLRPCParser::initWithDictionary(const Dictionary& dict,
                                                                   CLXMLRPCDelegateRef delegate,
                                                                   const std::string& selector, int32_t msgType,
                                                                   Value userInfo, int32_t retryCount) {
  CL_ASSERT_MAIN_THREAD();
  // Offline nothing is made, so neither the live count nor the call numbers move.
  if (!gOnline) return nullptr;
  auto parser = std::make_shared<CLXMLRPCParser>();
  parser->mCallbackCode = -1;
  ++gLiveCount;
  parser->mIDNum = gNextCallNumber++;
  parser->delegate_ = std::move(delegate);
  parser->selector_ = selector;
  parser->mCallbackCode = msgType;
  parser->userInfo_ = std::move(userInfo);
  parser->mRetryCount = retryCount;
  if (retryCount > 0) parser->mRetryDict = dict;
  parser->sendRequest(dict);
  return parser;
}

CLXMLRPCParser::~CLXMLRPCParser() {
  identifier_.clear();
  delegate_.reset();
  userInfo_ = Value();
  mArr.reset();
  mRetryDict.reset();
  --gLiveCount;
}

std::string CLXMLRPCParser::description() const {
  return platform::format("<CLXMLRPCParser %u type %d>", mIDNum, mCallbackCode);
}

void CLXMLRPCParser::sendRequest(const Dictionary& dict) {
  std::string method = dict.get(CLServerFunctionNameKey).toString();
  std::string shortName = method.size() > 8 ? method.substr(8) : std::string();
  CLLog("[XR %d] Calling %-22s  (callback code: %d  delegate: %@)", mIDNum, shortName, mCallbackCode,
        CLXMLRPCDelegateClassName(delegate_.get()));

  auto request = std::make_shared<platform::XMLRPCRequest>(dict.get(CLServerNameKey).toString());
  const Value* parameters = dict.find(CLFunctionParameterNameKey);
  if (!parameters || parameters->isNull())
    request->setMethod(method);
  else if (const Array* list = parameters->array())
    request->setMethod(method, *list);
  else
    request->setMethod(method, *parameters);
  request->setUserAgent(gUserAgentStr);
  request->setTimeoutInterval(60);

  // The connection holds this call until its exchange has ended.
  auto self = std::static_pointer_cast<CLXMLRPCParser>(shared_from_this());
  identifier_ = platform::XMLRPCConnectionManager::sharedManager().spawnConnection(request, self);
}

// ---------------------------------------------------------------- replies

void CLXMLRPCParser::requestDidReceiveResponse(platform::XMLRPCRequest&, const platform::XMLRPCResponse* response) {
  if (!response) return;
  if (response->isFault()) {
    CLQueueAlertSheet(platform::format(alertsText("Connection Error %d"), response->faultCode().toInt()),
                      platform::format(alertsText("An error occurred while connecting to the Server (%@)"),
                                       response->faultString()),
                      alertsText("OK"));
    return;
  }
  if (!delegate_) return;
  if (response->parseFailed()) {
    // A body that is not an XML-RPC response at all is treated like reply text
    // that does not parse.
    CLLog("[XR %d]  *** Parse Error ***", mIDNum);
    CLLog("An error occurred while parsing the XML data (code = %d)", response->parseErrorCode());
    CLQueueAlertSheet(alertsText("Connection Parse Error"),
                      alertsText("An error occurred while processing data from the Server."), alertsText("OK"));
    return;
  }
  if (response->object().isNull()) return;
  if (parseXMLData(response->object())) makeCallback();
}

namespace {

// A child with text (or with nothing at all) gives its text; a child that holds
// only elements (and perhaps blank space between them) has no text value and is
// skipped.
bool hasTextValue(xmlNodePtr node) {
  bool hasElements = false;
  for (xmlNodePtr c = node->children; c; c = c->next) {
    bool text = c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE;
    if (text && !platform::isBlankXMLText(c->content)) return true;
    if (c->type == XML_ENTITY_REF_NODE) return true;
    if (c->type == XML_ELEMENT_NODE) hasElements = true;
  }
  return !hasElements;
}

std::string nodeName(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }

Dictionary recordDictionary(xmlNodePtr record) {
  Dictionary d;
  for (xmlNodePtr c = record->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || !hasTextValue(c)) continue;
    xmlChar* text = xmlNodeGetContent(c);
    std::string value(text ? reinterpret_cast<const char*>(text) : "");
    xmlFree(text);
    // Every record ends up in a list file, which holds UTF-8 text only.
    if (!platform::isPropertyListText(nodeName(c)) || !platform::isPropertyListText(value)) {
      CLLog("[XR] a record's %@ is not UTF-8 text and was left out", nodeName(c));
      continue;
    }
    d.set(nodeName(c), std::move(value));
  }
  return d;
}

void walk(xmlNodePtr node, Array& out) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    std::string name = nodeName(node);
    if (name == "Record") {
      out.push_back(recordDictionary(node));
    } else if (name == "MetaRecord") {
      Array meta;
      for (xmlNodePtr c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && nodeName(c) == "Record") meta.push_back(recordDictionary(c));
      out.push_back(std::move(meta));
    } else {
      walk(node->children, out);
    }
  }
}

}  // namespace

std::optional<Array> CLXMLRPCParser::recordsFromReplyText(std::string text, int* errorCode) {
  // A carriage-return reference at the end of a line stands for the line end
  // itself; keep one, not both.
  static constexpr std::string_view kCRLF = "&#13;\n";
  for (size_t at = text.find(kCRLF); at != std::string::npos; at = text.find(kCRLF, at + 5))
    text.replace(at, kCRLF.size(), "&#13;");

  if (errorCode) *errorCode = 0;
  // Records never declare a document type; one that does could define
  // entities, and a few kilobytes of those expand into gigabytes of text.
  if (text.find("<!DOCTYPE") != std::string::npos || text.find("<!ENTITY") != std::string::npos) {
    if (errorCode) *errorCode = XML_ERR_ENTITY_NOT_STARTED;
    return std::nullopt;
  }
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return std::nullopt;
  // The recovering parser, with no network and no entity loading.
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                    XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
  if (!root || doc->intSubset) {
    if (errorCode) *errorCode = ctxt->errNo ? ctxt->errNo : root ? XML_ERR_ENTITY_NOT_STARTED : XML_ERR_DOCUMENT_EMPTY;
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return std::nullopt;
  }
  Array out;
  walk(root, out);
  xmlFreeDoc(doc);
  xmlFreeParserCtxt(ctxt);
  return out;
}

bool CLXMLRPCParser::parseXMLData(const Value& value) {
  if (mArr) return false;  // each call parses at most once
  const std::string* text = value.string();
  if (!text) return false;
  int code = 0;
  std::optional<Array> records = recordsFromReplyText(*text, &code);
  if (!records) {
    CLLog("[XR %d]  *** Parse Error ***", mIDNum);
    CLLog("An error occurred while parsing the XML data (code = %d)", code);
    CLQueueAlertSheet(alertsText("Connection Parse Error"),
                      alertsText("An error occurred while processing data from the Server."), alertsText("OK"));
    return false;
  }
  mArr = std::move(*records);
  return true;
}

void CLXMLRPCParser::makeCallback() {
  if (!delegate_ || !mArr) return;
  // The delegate may drop its last reference to itself while it is told.
  CLXMLRPCDelegateRef d = delegate_;
  const Array& data = *mArr;
  std::string className = CLXMLRPCDelegateClassName(d.get());
  bool answered = false;
  if (!userInfo_.isNull()) {
    CLLog("[XR %d] Returning with userInfo         (callback code: %d  delegate: %@)", mIDNum, mCallbackCode,
          className);
    answered = (!selector_.empty() && d->performXMLRPCSelector(selector_, data, mCallbackCode, &userInfo_)) ||
               d->didUpdateData(data, mCallbackCode, userInfo_) ||
               d->didUpdateDataWithParser(*this, data, mCallbackCode, userInfo_);
  } else {
    CLLog("[XR %d] Returning                       (callback code: %d  delegate: %@)", mIDNum, mCallbackCode,
          className);
    answered = (!selector_.empty() && d->performXMLRPCSelector(selector_, data, mCallbackCode, nullptr)) ||
               d->didUpdateData(data, mCallbackCode) || d->didUpdateDataWithParser(*this, data, mCallbackCode);
  }
  if (!answered) {
    CLLog("XML RPC Callback Error: %@", kCallbackErrorText);
    CLQueueAlertSheetExt("XML RPC Callback Error", kCallbackErrorText, alertsText("OK"), std::nullopt, std::nullopt,
                         nullptr, "", Value(), true);
  }
}

// ---------------------------------------------------------------- failures

void CLXMLRPCParser::requestDidFailWithError(platform::XMLRPCRequest& request, const platform::Error& error) {
  CLLog("[XR %d]  *** FAILURE ***  (method = %@)", mIDNum, request.method());
  CLLog("An error occurred while making the XML RPC request (code = %d  desc = %@)", error.code,
        error.localizedDescription);
  if (!error.failureReason.empty()) CLLog("   reas = %@", error.failureReason);
  if (mRetryCount > 0 && mRetryDict) {
    CLLog("[XR %d]  *** RETRY ***  (method = %@)", mIDNum, request.method());
    --mRetryCount;
    Dictionary dict = *mRetryDict;
    if (mRetryCount == 0) mRetryDict.reset();
    sendRequest(dict);
    return;
  }
  if (CLXMLRPCDelegateRef d = delegate_) d->failedToUpdateDataWithParser(*this);
}

bool CLXMLRPCParser::requestCanAuthenticateAgainstProtectionSpace(platform::XMLRPCRequest&, const std::string&) {
  CLLog("canAuthenticateAgainstProtectionSpace");
  return false;
}

void CLXMLRPCParser::requestDidReceiveAuthenticationChallenge(platform::XMLRPCRequest&, const std::string&) {
  CLLog("didReceiveAuthenticationChallenge");
}

void CLXMLRPCParser::requestDidCancelAuthenticationChallenge(platform::XMLRPCRequest&, const std::string&) {
  CLLog("didCancelAuthenticationChallenge");
}

// ---------------------------------------------------------------- class operations

void CLXMLRPCParser::removeDelegateFromAllParsers(const CLXMLRPCParserDelegate* object) {
  auto& manager = platform::XMLRPCConnectionManager::sharedManager();
  for (const std::string& id : manager.activeConnectionIdentifiers()) {
    auto connection = manager.connectionForIdentifier(id);
    if (!connection) continue;
    auto parser = std::dynamic_pointer_cast<CLXMLRPCParser>(connection->delegate());
    if (parser && parser->delegate_.get() == object) parser->delegate_.reset();
  }
}

bool CLXMLRPCParser::hasActiveRequest() {
  CLLog("[XR] active requests = %d", gLiveCount);
  return gLiveCount > 0;
}

int32_t CLXMLRPCParser::liveCount() { return gLiveCount; }

// ---------------------------------------------------------------- helpers

bool CLCheckServerResult(const Dictionary& record, const std::optional<std::string>& title,
                         const std::string& format, const std::optional<std::string>& argument) {
  if (record.get("result").toInt() >= 0) return false;
  if (title) {
    const Value* message = record.find("message");
    CLQueueAlertSheet(*title,
                      platform::format(format, argument.value_or(""), message ? message->toString() : std::string()),
                      alertsText("OK"));
  }
  return true;
}

void CLLogGameLaunch(const CLGame& game, const Dictionary* entry) {
  auto orBlank = [](const std::string& s) { return s.empty() ? std::string(" ") : s; };
  Array parameters;
  if (!game.productID().empty()) {
    if (entry) {
      parameters = Array{game.productID(), orBlank(entry->get(CLMultiAppBundleID).toString()), "0", "1", "0"};
    } else {
      parameters = Array{game.productID(), orBlank(game.bundleID()), game.isDemoReady() ? "1" : "0", "0", "0"};
    }
  } else if (!game.localCloudLinkedProductID().empty()) {
    parameters = Array{game.localCloudLinkedProductID(), orBlank(game.bundleID()), "0", "0", "1"};
  } else {
    return;
  }
  CLXMLRPCParser::parserWithDictionary(Dictionary{{CLServerNameKey, CLXMLRPCServerURL()},
                                                  {CLServerFunctionNameKey, "vnt_rpc.logGameLaunch"},
                                                  {CLFunctionParameterNameKey, parameters}});
}
