// How rows enter the downloads list: the store's redirects of web downloads,
// the items of an order, the requests Varnholt Helper hands over, and the
// downloads left under way when the client last quit.
//
// Everything here comes from outside: headers of a store response, records of
// an order reply, a request file, a profile file. A product ID becomes a job
// only when it is an identifier (CLIsProductIdentifier); anything else is
// logged and dropped, so a bad response never reaches a job maker, and none of
// it ever stops the program.
#include <algorithm>

#include "core/CLAlertManager.h"
#include "core/CLCommon.h"
#include "core/CLProductIdentifier.h"
#include "core/CLUserManager.h"
#include "core/NSStringExtensions.h"
#include "core/WebPageProtocol.h"
#include "library/CLAlertsTable.h"
#include "library/CLDownloadController.h"
#include "platform/Log.h"
#include "platform/SafePath.h"
#include "platform/Strings.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// Alert texts, looked up by their own wording: titles, texts and "OK" in
// "Alerts"; "Resume" and "Maybe Later" in the main table.
constexpr const char* kCurrentlyDownloadingText = "This game is currently downloading.";
constexpr const char* kDemoDownloadedText =
    "The demo for this game has already been downloaded. Go to \"My Games - Demos\" to play it.";
constexpr const char* kPurchasedText =
    "This game has already been purchased and downloaded. Go to \"My Games - Purchases\" to play it.";
constexpr const char* kCloudLinkedText =
    "This game is already installed and has been Cloud Linked to your account. Go to \"My Games - Locals\" to play "
    "it.\n\nIf you want to download and install the game from the Cloud, you'll first need to locate it in My Games "
    "and use the Action menu to either \"Remove Game\" or \"Unlink from Cloud Game\".";
constexpr const char* kPowerPCTitle = "PowerPC Not Supported";
constexpr const char* kPowerPCText =
    "This game requires a PowerPC processor and cannot be played on your Mac (which has an Intel processor).";
constexpr const char* kPreOrderDownloadingTitle = "Pre-Order Downloading";
constexpr const char* kPreOrderDownloadingText =
    "This game is currently downloading. Please wait until the download is complete and the game is installed.";
constexpr const char* kOrderDetailsUnavailableTitle = "Order Details Unavailable";
constexpr const char* kOrderDetailsUnavailableText =
    "The order information could not be retrieved for this game (%@).";
constexpr const char* kClientTitle = "Varnholt";
constexpr const char* kResumeText =
    "You have one or more downloads in progress. Do you want to resume all downloads?";

std::string text(std::string_view key) { return CLLocalizedString(key); }

// A header's or a reply field's text; none when it is missing.
std::optional<std::string> field(const Dictionary& d, const char* name) {
  const Value* v = d.find(name);
  if (!v || v->isNull()) return std::nullopt;
  return v->toString();
}

// The fly-in's box-shot name. The sidebar makes a path of it, so a name that
// is not one plain file name is dropped: the fly-in then shows no image.
std::optional<std::string> boxshotName(const Dictionary& headers) {
  std::optional<std::string> name = field(headers, kXAPIHeaderBoxshot);
  if (name && !name->empty() && !platform::isSafeFileNameComponent(*name)) {
    CLLog("CLDownloadController ignoring the box-shot name %@", *name);
    return std::string();
  }
  return name;
}

bool isIdentifierOrLog(const std::string& productID, const char* from) {
  if (CLIsProductIdentifier(productID)) return true;
  CLLog("CLDownloadController ignoring %s: the product ID %@ is not an identifier", from, productID);
  return false;
}

}  // namespace

// ---------------------------------------------------------------- admission

bool CLDownloadController::shouldDownload(const std::string& productID, const std::string& title,
                                          const std::string& cpuReq, bool isDemo, bool* pushDemo) {
  if (pushDemo) *pushDemo = false;
  auto demos = demoController();
  auto purchases = profileController();
  auto locals = localController();
  auto holds = [&](const auto& list) { return list && list->containsGameWithProductID(productID); };

  const char* refusal = nullptr;
  if (containsGameWithProductID(productID)) {
    refusal = kCurrentlyDownloadingText;
  } else if (isDemo) {
    if (holds(demos))
      refusal = kDemoDownloadedText;
    else if (holds(purchases))
      refusal = kPurchasedText;
  } else if (holds(purchases)) {
    refusal = kPurchasedText;
  } else if (demos && demos->containsReadyGameWithProductID(productID)) {
    // The caller may turn the installed demo into the purchase instead.
    if (pushDemo) *pushDemo = true;
  } else if (locals && locals->containsLinkedGameWithProductID(productID)) {
    refusal = kCloudLinkedText;
  }
  if (refusal) {
    CLQueueAlertSheet(title, CLAlertsText(refusal), CLAlertsText("OK"));
    return false;
  }
  if (cpuReq == "ppc" && !IsRosettaAvailable()) {
    CLQueueAlertSheet(CLAlertsText(kPowerPCTitle), CLAlertsText(kPowerPCText), CLAlertsText("OK"));
    return false;
  }
  return true;
}

void CLDownloadController::addJob(const CLDownloadJobRef& job) {
  {
    std::lock_guard lock(_itemsLock);
    appendRow(job);
  }
  reloadTables();
}

void CLDownloadController::addGameJob(const std::string& productID, std::optional<int64_t> metaIndex) {
  addJob(metaIndex ? jobMaker().initWithGameProductID(productID, *metaIndex)
                   : jobMaker().initWithGameProductID(productID));
}

// ---------------------------------------------------------------- web downloads

bool CLDownloadController::decidePolicyForMIMEType(const std::string& mimeType) {
  return mimeType == kCLDiskImageMIMEType;
}

void CLDownloadController::downloadDidReceiveResponse(const CLURLResponse& response) { response.saveCookies(); }

void CLDownloadController::downloadWillSendRequest(const CLURLResponse& redirectResponse) {
  redirectResponse.saveCookies();
  // Protocol headers are in here only when the store sent them over HTTPS.
  std::optional<Dictionary> headers = redirectResponse.allHeaderFieldsClean();
  if (!headers || headers->empty()) return;
  std::optional<std::string> action = field(*headers, kXAPIHeaderAction);
  if (action == kXAPIActionDownloadFile)
    storeDownloadFile(*headers);
  else if (action == kXAPIActionOrderInstall)
    storeOrderInstall(*headers);
  else
    CLLog("CLDownloadController willSendRequest unknown action %@", action ? Value(*action) : Value());
}

void CLDownloadController::storeDownloadFile(const Dictionary& headers) {
  if (!field(headers, kXAPIHeaderUID).value_or("").empty())
    if (auto account = CLUserManager::sharedManager()) account->updateWithResponseHeadersDict(headers);

  std::optional<std::string> productID = field(headers, kXAPIHeaderPID);
  std::optional<std::string> title64 = field(headers, kXAPIHeaderTitle64);
  if (!productID) {
    CLLog("CLDownloadController ignoring a store download without a product ID");
    return;
  }
  if (!isIdentifierOrLog(*productID, "a store download")) return;
  std::optional<std::string> title = title64 ? NSStringExtensions::stringWithBase64String(*title64) : std::nullopt;
  if (!title) {
    CLLog("CLDownloadController ignoring a store download of %@ without a readable title", *productID);
    return;
  }
  const std::string cpuReq = field(headers, kXAPIHeaderCPUReq).value_or("");
  const bool isDemo = field(headers, kXAPIHeaderType) == "demo";

  bool pushDemo = false;
  if (!shouldDownload(*productID, *title, cpuReq, isDemo, &pushDemo)) return;
  if (pushDemo && headers.get(kXAPIHeaderDemoIsFull).toBool())
    if (auto demos = demoController(); demos && demos->pushDemoToMyGamesWithProductID(*productID)) return;

  addJob(isDemo ? jobMaker().initWithProductID(*productID) : jobMaker().initWithGameProductID(*productID));
  categorySource()->animateBoxshotWithName(boxshotName(headers));
}

void CLDownloadController::storeOrderInstall(const Dictionary& headers) {
  const std::string userID = field(headers, kXAPIHeaderUID).value_or("");
  const std::string orderID = field(headers, kXAPIHeaderOID).value_or("");
  if (userID.empty() || orderID.empty()) {
    CLLog("CLDownloadController ignoring an order install without %s", userID.empty() ? "user" : "order");
    return;
  }
  requestOrderDetails(userID, orderID, kCLMsgTypeOrderDetails,
                      Dictionary{{CLUserID, Value(userID)}, {CLOrderID, Value(orderID)}});
  categorySource()->animateBoxshotWithName(boxshotName(headers));
  if (auto account = CLUserManager::sharedManager()) account->updateWithResponseHeadersDict(headers);
}

// ---------------------------------------------------------------- orders

void CLDownloadController::requestOrderDetails(const std::string& userID, const std::string& orderID, int32_t type,
                                               Dictionary userInfo) {
  auto self = std::dynamic_pointer_cast<CLDownloadController>(selfRef());
  CLXMLRPCParser::parserWithDictionary(Dictionary{{CLServerNameKey, CLXMLRPCServerURL()},
                                                  {CLServerFunctionNameKey, "vnt_rpc.getOrderDetails"},
                                                  {CLFunctionParameterNameKey, Array{userID, orderID}}},
                                       self, type, Value(std::move(userInfo)));
}

void CLDownloadController::downloadFromAccount(const CLGameRef& game) {
  if (!game) return;
  const std::string productID = game->productID();
  if (containsGameWithProductID(productID)) {
    CLQueueAlertSheet(CLAlertsText(kPreOrderDownloadingTitle), CLAlertsText(kPreOrderDownloadingText), CLAlertsText("OK"));
    return;
  }
  auto account = CLUserManager::sharedManager();
  const std::string userID = account && account->userID() ? *account->userID() : std::string();
  const std::string orderID = game->orderID();
  if (userID.empty() || orderID.empty()) return;
  Dictionary userInfo{{CLUserID, Value(userID)}, {CLPreOrderProductID, Value(productID)}, {CLOrderID, Value(orderID)}};
  if (std::optional<int64_t> position = game->metaIndex()) userInfo.set(CLMetaIndex, Value(*position));
  requestOrderDetails(userID, orderID, kCLMsgTypeAccountOrderDetails, std::move(userInfo));
}

bool CLDownloadController::didUpdateData(const Array& data, int32_t type, const Value& userInfo) {
  if (type != kCLMsgTypeOrderDetails && type != kCLMsgTypeAccountOrderDetails) {
    CLXMLRPCUndefinedCallbackCode(*this, type);
    return true;
  }
  const Dictionary* info = userInfo.dictionary();
  orderDetailsReply(data, type, info ? *info : Dictionary{});
  return true;
}

void CLDownloadController::orderDetailsReply(const Array& data, int32_t type, const Dictionary& userInfo) {
  if (data.empty()) return;
  if (const Dictionary* first = data[0].dictionary();
      first && CLCheckServerResult(*first, CLAlertsText(kOrderDetailsUnavailableTitle), CLAlertsText(kOrderDetailsUnavailableText),
                                   field(userInfo, CLOrderID)))
    return;

  std::optional<std::string> accountProductID;
  if (type == kCLMsgTypeAccountOrderDetails) accountProductID = field(userInfo, CLPreOrderProductID).value_or("");
  std::optional<int64_t> metaIndex;
  if (const Value* position = userInfo.find(CLMetaIndex); position && position->isInteger())
    metaIndex = position->toInt();

  std::vector<std::string> setAside;
  for (const Value& item : data) {
    const Dictionary* record = item.dictionary();
    std::optional<std::string> productID = record ? field(*record, "ProductID") : std::nullopt;
    std::optional<std::string> title = record ? field(*record, "Title") : std::nullopt;
    if (accountProductID && productID != accountProductID) continue;
    if (!productID || !title) {
      CLLog("CLDownloadController ignoring an order item without %s", productID ? "Title" : "ProductID");
      continue;
    }
    if (!isIdentifierOrLog(*productID, "an order item")) continue;
    bool pushDemo = false;
    if (!shouldDownload(*productID, *title, field(*record, "CPUReq").value_or(""), false, &pushDemo)) continue;
    if (pushDemo && record->get("DemoIsFull").toInt() == 1) {
      setAside.push_back(*productID);
      continue;
    }
    addGameJob(*productID, metaIndex);
  }
  // Installed demos that are the full game become the purchase; a demos list
  // that declines gets the download after all.
  for (const std::string& productID : setAside) {
    auto demos = demoController();
    if (!demos || !demos->pushDemoToMyGamesWithProductID(productID)) addGameJob(productID, metaIndex);
  }
}

// ---------------------------------------------------------------- helper requests

void CLDownloadController::downloadWithProductID(const std::string& productID) {
  if (productID.empty() || !isIdentifierOrLog(productID, "a helper request")) return;
  auto purchases = profileController();
  auto demos = demoController();
  const char* refusal = nullptr;
  if (containsGameWithProductID(productID))
    refusal = kCurrentlyDownloadingText;
  else if (purchases && purchases->containsGameWithProductID(productID))
    refusal = kPurchasedText;
  else if (demos && demos->containsGameWithProductID(productID))
    refusal = kDemoDownloadedText;
  if (refusal) {
    CLQueueAlertSheet(CLAlertsText(kClientTitle), CLAlertsText(refusal), CLAlertsText("OK"));
    return;
  }
  addJob(jobMaker().initWithProductID(productID));
}

// ---------------------------------------------------------------- partial downloads

bool CLDownloadController::askToResume() const {
  CLAlertManagerContextInfo info;
  info.mTitle = CLAlertStoredText(CLAlertsText(kClientTitle));
  info.mMsg = CLAlertStoredText(CLAlertsText(kResumeText));
  info.mDefButton = text("Resume");
  info.mAltButton = text("Maybe Later");
  auto panels = CLAlertManager::panelManager()->window();
  std::optional<platform::AlertResult> answer = panels ? panels->runModal(CLAlertManager::contentFor(info)) : std::nullopt;
  if (!answer) {
    CLLog("No alert panel could be shown for \"%@\"; the downloads stay paused", info.mTitle);
    return false;
  }
  return answer->button == platform::AlertButton::Default;
}

void CLDownloadController::resumePartialDownloads() {
  struct Groups {
    std::vector<CLGameRef> paused, queued;
  };
  // A second going-online in one launch finds rows already there; only records
  // without one get a row.
  auto sort = [this](const std::shared_ptr<CLDefaultTableControllerInterface>& list) {
    Groups groups;
    if (!list) return groups;
    for (const CLGameRef& game : list->copyItems()) {
      const bool downloading = game->isDownloadStart();
      if (!downloading && !game->isDownloadStop() && !game->isDownloadInitialized()) continue;
      if (containsGameWithProductID(game->productID())) continue;
      if (!isIdentifierOrLog(game->productID(), "a saved download")) continue;
      if (downloading) game->setStatus(CLStatusDownloadStop);
      (game->isDownloadInitialized() ? groups.queued : groups.paused).push_back(game);
    }
    return groups;
  };
  const Groups demos = sort(demoController());
  const Groups games = sort(profileController());
  if (demos.paused.empty() && demos.queued.empty() && games.paused.empty() && games.queued.empty()) return;

  readDownloadBytesFree();
  const bool resume = downloadBytesFree() > kStartLimit && askToResume();

  std::lock_guard lock(_itemsLock);
  resumeWithArray(games.paused, false, resume);
  resumeWithArray(demos.paused, true, resume);
  resumeWithArray(games.queued, false, resume);
  resumeWithArray(demos.queued, true, resume);
}

void CLDownloadController::resumeWithArray(const std::vector<CLGameRef>& records, bool isDemo, bool resume) {
  std::lock_guard lock(_itemsLock);
  for (const CLGameRef& game : records) {
    const bool active = mActiveDownloads.size() < kMaxActiveDownloads;
    CLDownloadJobRef job = jobMaker().initWithSavedProductDict(game, isDemo, active && resume);
    appendRow(job);
    if (active) mActiveDownloads.push_back(job);
  }
}
