// The XML-RPC call object against the local store over real HTTPS.
#include "core/CLXMLRPCParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "core/CLAlertManager.h"
#include "core/CLGame.h"
#include "core/CLGlobals.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/StoreSession.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/fixtures/store/StoreXMLRPC.h"
#include "tests/support/TestSupport.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// Which callbacks a delegate answers, and what it heard.
struct Answers {
  bool selector = false;
  bool two = false;
  bool three = false;
  bool parserTwo = false;
  bool parserThree = false;
  bool failed = false;
};

class RecordingDelegate : public CLXMLRPCParserDelegate {
 public:
  explicit RecordingDelegate(Answers answers) : answers_(answers) {}

  bool performXMLRPCSelector(std::string_view selector, const Array& data, int32_t type,
                             const Value* userInfo) override {
    if (!answers_.selector || selector != "mySelector") return false;
    return record(userInfo ? "selector3" : "selector2", data, type, userInfo);
  }
  bool didUpdateData(const Array& data, int32_t type) override {
    return answers_.two && record("two", data, type, nullptr);
  }
  bool didUpdateData(const Array& data, int32_t type, const Value& userInfo) override {
    return answers_.three && record("three", data, type, &userInfo);
  }
  bool didUpdateDataWithParser(CLXMLRPCParser& parser, const Array& data, int32_t type) override {
    parserIdentifier = parser.identifier();
    return answers_.parserTwo && record("parserTwo", data, type, nullptr);
  }
  bool didUpdateDataWithParser(CLXMLRPCParser& parser, const Array& data, int32_t type,
                               const Value& userInfo) override {
    parserIdentifier = parser.identifier();
    return answers_.parserThree && record("parserThree", data, type, &userInfo);
  }
  bool failedToUpdateDataWithParser(CLXMLRPCParser&) override {
    if (!answers_.failed) return false;
    ++failures;
    return true;
  }

  std::vector<std::string> calls;
  Array lastData;
  int32_t lastType = 0;
  Value lastUserInfo;
  std::string parserIdentifier;
  int failures = 0;

 private:
  bool record(const char* name, const Array& data, int32_t type, const Value* userInfo) {
    calls.push_back(name);
    lastData = data;
    lastType = type;
    lastUserInfo = userInfo ? *userInfo : Value();
    return true;
  }
  Answers answers_;
};

Dictionary request(const std::string& method, Value parameters = Value()) {
  Dictionary d{{CLServerNameKey, CLXMLRPCServerURL()}, {CLServerFunctionNameKey, "vnt_rpc." + method}};
  if (!parameters.isNull()) d.set(CLFunctionParameterNameKey, std::move(parameters));
  return d;
}

class XMLRPCParserTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    teststore::StoreServer::Options options;
    options.cataloguePath = VH_TEST_STORE_CATALOGUE;
    store_ = std::make_unique<teststore::StoreServer>(options);
    std::string error;
    ASSERT_TRUE(store_->start(&error)) << error;
    storeEnvironment_ = store_->exportClientEnvironment();
    gOnline = true;
    platform::StoreSession::setUserAgent("VarnholtApp/2.4.50 (dGVzdA==)");
    for (const auto& a : CLAlertManager::panelManager()->queuedAlerts()) alertsBefore_.insert(a.get());
  }
  void TearDown() override {
    // Every call of the test has ended before the store goes away.
    EXPECT_TRUE(testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; }, 10));
    store_->stop();
    platform::StoreSession::setTimeoutForTesting(0);
    storeEnvironment_.restore();
    gOnline = false;
    TempHomeTest::TearDown();
  }

  // The alerts queued since the test began (nothing is shown in these tests, so
  // they stay queued), latest last unless one is critical.
  std::vector<CLAlertContextRef> newAlertEntries() const {
    std::vector<CLAlertContextRef> out;
    for (const auto& a : CLAlertManager::panelManager()->queuedAlerts())
      if (!alertsBefore_.count(a.get())) out.push_back(a);
    return out;
  }
  std::vector<std::pair<std::string, std::string>> newAlerts() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& a : newAlertEntries()) out.emplace_back(a->mTitle, a->mMsg);
    return out;
  }

  // Runs the loop until the call of this delegate has ended (no call alive).
  bool waitForCalls() {
    return testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; }, 15);
  }

  std::unique_ptr<teststore::StoreServer> store_;
  testsupport::ScopedEnvironment storeEnvironment_;
  std::set<const CLAlertManagerContextInfo*> alertsBefore_;
};

// ---------------------------------------------------------------- reply text

TEST(XMLRPCReplyText, RecordsAndMetaRecordsInDocumentOrder) {
  int code = -1;
  auto records = CLXMLRPCParser::recordsFromReplyText(
      "<Records><Record><A>1</A></Record><Other><Record><A>2</A><B></B></Record></Other>"
      "<MetaRecord><Record><C>x</C></Record><Skip>no</Skip><Record><C>y</C></Record><Record/></MetaRecord>"
      "</Records>",
      &code);
  ASSERT_TRUE(records);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(records->size(), 3u);
  EXPECT_EQ((*records)[0], Value(Dictionary{{"A", "1"}}));
  EXPECT_EQ((*records)[1], Value(Dictionary{{"A", "2"}, {"B", ""}}));
  ASSERT_TRUE((*records)[2].array());
  EXPECT_EQ(*(*records)[2].array(), (Array{Dictionary{{"C", "x"}}, Dictionary{{"C", "y"}}, Dictionary{}}));
}

TEST(XMLRPCReplyText, ChildValues) {
  struct Case {
    const char* record;
    Dictionary expected;
  } cases[] = {
      {"<Record><T>a&#13;\nb</T></Record>", Dictionary{{"T", "a\rb"}}},  // one line end, not two
      {"<Record><T></T><U/></Record>", Dictionary{{"T", ""}, {"U", ""}}},
      {"<Record><T> </T></Record>", Dictionary{{"T", " "}}},
      {"<Record><Nested><X>1</X></Nested><T>t</T></Record>", Dictionary{{"T", "t"}}},
      {"<Record><Nested>\n  <X>1</X>\n</Nested></Record>", Dictionary{}},
      {"<Record><T>Tom &amp; Jerry</T></Record>", Dictionary{{"T", "Tom & Jerry"}}},
      {"<Record><T><![CDATA[<b>]]></T></Record>", Dictionary{{"T", "<b>"}}},
  };
  for (const Case& c : cases) {
    auto records = CLXMLRPCParser::recordsFromReplyText(std::string("<R>") + c.record + "</R>", nullptr);
    ASSERT_TRUE(records) << c.record;
    ASSERT_EQ(records->size(), 1u) << c.record;
    EXPECT_EQ((*records)[0], Value(c.expected)) << c.record;
  }
}

TEST(XMLRPCReplyText, ChildrenThatAreNotUTF8TextAreLeftOut) {
  // A record goes into a list file, which holds UTF-8 text only; what the
  // recovering parser keeps of a damaged reply need not be such text.
  struct Case {
    const char* record;
    Dictionary kept;
    const char* line;
  } cases[] = {
      {"<Record><T>\xff\xfe</T><U>u</U></Record>", Dictionary{{"U", "u"}}, "a record's T is not UTF-8 text"},
      {"<Record><P\xb7\t\x10\t>\xff\xff\xff" "D</Record>", Dictionary{}, "a record's P\xb7 is not UTF-8 text"},
      {"<Record><d><P\xb7\t\t\t\t\t\t\x10\t>\xff\xff\xff" "D@D", Dictionary{}, "a record's d is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    platform::LogCapture log;
    auto records = CLXMLRPCParser::recordsFromReplyText(std::string("<R>") + c.record + "</R>", nullptr);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ((*records)[0], Value(c.kept));
    EXPECT_TRUE(log.contains(c.line));
    EXPECT_TRUE(platform::serializePropertyList(Value(*records), platform::PlistFormat::Binary));
  }
}

TEST(XMLRPCReplyText, TextThatDoesNotParse) {
  for (const char* text : {"", "not xml at all", "   "}) {
    int code = 0;
    EXPECT_FALSE(CLXMLRPCParser::recordsFromReplyText(text, &code)) << text;
    EXPECT_NE(code, 0) << text;
  }
  // A document type could define entities that expand a small reply into a
  // huge field: any reply holding one is a parse failure.
  std::string laughs = "<!DOCTYPE R [<!ENTITY a \"" + std::string(100000, 'a') + "\">";
  laughs += "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>";
  laughs += "<R><Record><T>&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;</T></Record></R>";
  for (const std::string& text : {laughs, std::string("<!DOCTYPE R><R><Record><T>x</T></Record></R>")}) {
    int code = 0;
    EXPECT_FALSE(CLXMLRPCParser::recordsFromReplyText(text, &code)) << text.substr(0, 40);
    EXPECT_NE(code, 0);
  }
  // The recovering parser keeps what it can of a damaged document.
  auto records = CLXMLRPCParser::recordsFromReplyText("<R><Record><T>Tom & Jerry</T></Record>", nullptr);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  EXPECT_TRUE((*records)[0].dictionary()->contains("T"));
}

// ---------------------------------------------------------------- calls

TEST_F(XMLRPCParserTest, OfflineMakesNoCall) {
  gOnline = false;
  auto delegate = std::make_shared<RecordingDelegate>(Answers{.two = true});
  int32_t live = CLXMLRPCParser::liveCount();
  platform::LogCapture log;
  EXPECT_EQ(CLXMLRPCParser::parserWithDictionary(request("getLinkWhiteList"), delegate, 1008), nullptr);
  EXPECT_EQ(CLXMLRPCParser::parserWithDictionary(request("logUserAction", Array{"App Launched", ""})), nullptr);
  EXPECT_EQ(CLXMLRPCParser::liveCount(), live);
  testsupport::runMainLoopUntil([] { return false; }, 0.2);
  EXPECT_TRUE(store_->requests().empty());
  EXPECT_TRUE(log.lines().empty());

  // The numbers taken afterwards follow on without a gap.
  gOnline = true;
  auto a = CLXMLRPCParser::parserWithDictionary(request("getLinkWhiteList"), delegate, 1008);
  auto b = CLXMLRPCParser::parserWithDictionary(request("getLinkWhiteList"), delegate, 1008);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(b->callNumber(), a->callNumber() + 1);
  a.reset();
  b.reset();
  ASSERT_TRUE(waitForCalls());
}

TEST_F(XMLRPCParserTest, CallGoesOverHTTPSWithUserAgentParametersAndLogLines) {
  auto delegate = std::make_shared<RecordingDelegate>(Answers{.two = true});
  platform::LogCapture log;
  auto parser = CLXMLRPCParser::parserWithDictionary(request("getProductPrices", "1001,1002"), delegate, 1016);
  ASSERT_TRUE(parser);
  uint32_t n = parser->callNumber();
  EXPECT_EQ(CLXMLRPCParser::liveCount(), 1);
  EXPECT_TRUE(CLXMLRPCParser::hasActiveRequest());
  EXPECT_TRUE(log.contains("[XR] active requests = 1"));
  EXPECT_FALSE(parser->identifier().empty());
  parser.reset();  // the connection keeps the call alive
  ASSERT_TRUE(waitForCalls());

  EXPECT_EQ(delegate->calls, std::vector<std::string>{"two"});
  EXPECT_EQ(delegate->lastType, 1016);
  EXPECT_EQ(delegate->lastData,
            (Array{Dictionary{{"ProductID", "1001"}, {"SalePrice", "9.99"}, {"RegularPrice", "14.99"}},
                   Dictionary{{"ProductID", "1002"}, {"SalePrice", "19.99"}, {"RegularPrice", "19.99"}}}));
  EXPECT_TRUE(log.contains(platform::format(
      "[XR %d] Calling getProductPrices        (callback code: 1016  delegate: RecordingDelegate)", n)));
  EXPECT_TRUE(log.contains(platform::format(
      "[XR %d] Returning                       (callback code: 1016  delegate: RecordingDelegate)", n)));
  EXPECT_FALSE(CLXMLRPCParser::hasActiveRequest());

  auto calls = teststore::xmlrpcCalls(*store_);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "vnt_rpc.getProductPrices");
  EXPECT_EQ(calls[0].parameters, std::vector<std::string>{"1001,1002"});
  EXPECT_EQ(calls[0].userAgent, gUserAgentStr);
  EXPECT_TRUE(store_->requests()[0].https);
  EXPECT_TRUE(newAlerts().empty());
}

TEST_F(XMLRPCParserTest, ParameterShapes) {
  // A list, one value, and none at all.
  CLXMLRPCParser::parserWithDictionary(request("getDownloadDetails", Array{"1001", ""}));
  CLXMLRPCParser::parserWithDictionary(request("getProductDetails", "1002"));
  CLXMLRPCParser::parserWithDictionary(request("getCatOverrides"));
  ASSERT_TRUE(waitForCalls());
  auto calls = teststore::xmlrpcCalls(*store_);
  ASSERT_EQ(calls.size(), 3u);
  std::map<std::string, std::vector<std::string>> byMethod;
  for (const auto& c : calls) byMethod[c.method] = c.parameters;
  EXPECT_EQ(byMethod["vnt_rpc.getDownloadDetails"], (std::vector<std::string>{"1001", ""}));
  EXPECT_EQ(byMethod["vnt_rpc.getProductDetails"], std::vector<std::string>{"1002"});
  EXPECT_TRUE(byMethod["vnt_rpc.getCatOverrides"].empty());
}

TEST_F(XMLRPCParserTest, CallbackFamilies) {
  struct Case {
    const char* name;
    Answers answers;
    bool withUserInfo;
    bool withSelector;
    std::vector<std::string> expectedCalls;  // empty: the callback error
  } cases[] = {
      {"two-argument", {.two = true, .three = true}, false, false, {"two"}},
      {"userInfo", {.two = true, .three = true}, true, false, {"three"}},
      {"with parser", {.parserTwo = true}, false, false, {"parserTwo"}},
      {"with parser and userInfo", {.two = true, .parserThree = true}, true, false, {"parserThree"}},
      {"selector first", {.selector = true, .two = true}, false, true, {"selector2"}},
      {"selector with userInfo", {.selector = true, .three = true}, true, true, {"selector3"}},
      {"selector not answered falls through", {.three = true}, true, true, {"three"}},
      {"userInfo never reaches two-argument callbacks", {.two = true, .parserTwo = true}, true, false, {}},
      {"no userInfo never reaches userInfo callbacks", {.three = true, .parserThree = true}, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto delegate = std::make_shared<RecordingDelegate>(c.answers);
    Value userInfo = c.withUserInfo ? Value(Dictionary{{"CLUserID", "42"}}) : Value();
    auto before = newAlertEntries();
    platform::LogCapture log;
    if (c.withSelector)
      CLXMLRPCParser::parserWithDictionary(request("getOrderDetails", Array{"42", "5001"}), delegate, "mySelector",
                                           1010, userInfo);
    else
      CLXMLRPCParser::parserWithDictionary(request("getOrderDetails", Array{"42", "5001"}), delegate, 1010,
                                           userInfo);
    ASSERT_TRUE(waitForCalls());
    EXPECT_EQ(delegate->calls, c.expectedCalls);
    EXPECT_TRUE(log.contains(c.withUserInfo ? "Returning with userInfo" : "Returning                       "));
    auto alertsNow = newAlertEntries();
    if (c.expectedCalls.empty()) {
      ASSERT_EQ(alertsNow.size(), before.size() + 1);
      CLAlertContextRef added;
      for (const auto& a : alertsNow)
        if (std::find(before.begin(), before.end(), a) == before.end()) added = a;
      ASSERT_TRUE(added);
      EXPECT_EQ(added->mTitle, "XML RPC Callback Error");
      EXPECT_EQ(added->mMsg, "mUserInfo is missing or mDelegate does not respond to appropriate selector.");
      EXPECT_TRUE(added->mIsCritical);
      EXPECT_TRUE(log.contains("XML RPC Callback Error: mUserInfo is missing or mDelegate does not respond to "
                               "appropriate selector."));
    } else {
      EXPECT_EQ(alertsNow.size(), before.size());
      EXPECT_EQ(delegate->lastType, 1010);
      EXPECT_EQ(delegate->lastUserInfo, userInfo);
      ASSERT_EQ(delegate->lastData.size(), 1u);
      EXPECT_EQ(delegate->lastData[0].dictionary()->get("Title").toString(), "Harbour Lights");
    }
  }
}

TEST_F(XMLRPCParserTest, ParserCallbacksSeeTheCallsIdentifier) {
  auto delegate = std::make_shared<RecordingDelegate>(Answers{.parserTwo = true});
  auto parser = CLXMLRPCParser::parserWithDictionary(request("getProductDetails", "1001"), delegate, 1012);
  ASSERT_TRUE(parser);
  std::string id = parser->identifier();
  auto ids = platform::XMLRPCConnectionManager::sharedManager().activeConnectionIdentifiers();
  EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end());
  parser.reset();
  ASSERT_TRUE(waitForCalls());
  EXPECT_EQ(delegate->parserIdentifier, id);
  EXPECT_TRUE(platform::XMLRPCConnectionManager::sharedManager().activeConnectionIdentifiers().empty());
}

TEST_F(XMLRPCParserTest, FaultsAndBadReplies) {
  struct Case {
    const char* name;
    const char* storeSwitch;
    bool report;                 // made without a delegate
    const char* expectedTitle;   // nullptr: no alert
    const char* expectedMessage;
    const char* expectedLog;
  } cases[] = {
      {"fault", teststore::kSwitchXMLRPCFault, false, "Connection Error 4",
       "An error occurred while connecting to the Server (The store could not answer this call.)", nullptr},
      {"fault on a report", teststore::kSwitchXMLRPCFault, true, "Connection Error 4", nullptr, nullptr},
      {"body that is not XML", teststore::kSwitchXMLRPCGarbage, false, "Connection Parse Error",
       "An error occurred while processing data from the Server.", " *** Parse Error ***"},
      {"reply text that is not XML", teststore::kSwitchXMLRPCBadInner, false, "Connection Parse Error", nullptr,
       "An error occurred while parsing the XML data (code = "},
      {"report reply never parsed", teststore::kSwitchXMLRPCGarbage, true, nullptr, nullptr, nullptr},
      {"value that is not text", teststore::kSwitchXMLRPCNonText, false, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_->switches().set(c.storeSwitch, 1);
    auto delegate = std::make_shared<RecordingDelegate>(Answers{.two = true, .failed = true});
    size_t alerts = newAlerts().size();  // none of these is critical, so new ones come last
    platform::LogCapture log;
    if (c.report)
      CLXMLRPCParser::parserWithDictionary(request("logUserAction", Array{"App Launched", ""}));
    else
      CLXMLRPCParser::parserWithDictionary(request("getLinkWhiteList"), delegate, 1008);
    ASSERT_TRUE(waitForCalls());
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(delegate->failures, 0);
    auto now = newAlerts();
    if (c.expectedTitle) {
      ASSERT_EQ(now.size(), alerts + 1);
      EXPECT_EQ(now.back().first, c.expectedTitle);
      if (c.expectedMessage) {
        EXPECT_EQ(now.back().second, c.expectedMessage);
      }
    } else {
      EXPECT_EQ(now.size(), alerts);
    }
    if (c.expectedLog) {
      EXPECT_TRUE(log.contains(c.expectedLog));
    }
  }
}

TEST_F(XMLRPCParserTest, ErrorRecordReachesTheDelegate) {
  store_->switches().set(teststore::kSwitchXMLRPCErrorRecord, 1);
  auto delegate = std::make_shared<RecordingDelegate>(Answers{.two = true});
  CLXMLRPCParser::parserWithDictionary(request("getAccountPurchases", "42"), delegate, 1001);
  ASSERT_TRUE(waitForCalls());
  ASSERT_EQ(delegate->lastData.size(), 1u);
  const Dictionary& record = *delegate->lastData[0].dictionary();
  EXPECT_TRUE(CLCheckServerResult(record, "Purchases", "Could not read %@: %@", std::nullopt));
  auto now = newAlerts();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].first, "Purchases");
  EXPECT_EQ(now[0].second, std::string("Could not read : ") + teststore::kErrorRecordMessage);
}

TEST_F(XMLRPCParserTest, CheckServerResult) {
  EXPECT_TRUE(CLCheckServerResult(Dictionary{{"result", "-3"}, {"message", "x"}}, std::nullopt, "%@ %@", "a"));
  EXPECT_FALSE(CLCheckServerResult(Dictionary{{"result", "0"}}, "T", "%@ %@", "a"));
  EXPECT_FALSE(CLCheckServerResult(Dictionary{{"Title", "no result"}}, "T", "%@ %@", "a"));
  EXPECT_TRUE(newAlerts().empty());
  EXPECT_TRUE(CLCheckServerResult(Dictionary{{"result", "-1"}}, "T", "%@ (%@)", "a"));
  ASSERT_EQ(newAlerts().size(), 1u);
  EXPECT_EQ(newAlerts()[0].second, "a ()");
}

TEST_F(XMLRPCParserTest, NetworkFailureWithAndWithoutResends) {
  struct Case {
    const char* name;
    int drops;
    int retries;
    bool answersFailure;
    int expectedFailures;
    bool expectedCallback;
  } cases[] = {
      {"no re-sends", 1, 0, true, 1, false},
      {"failure not answered", 1, 0, false, 0, false},
      {"one re-send recovers", 1, 1, true, 0, true},
      {"re-sends used up", 3, 2, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_->clearRequests();
    store_->switches().set(teststore::kSwitchDropConnections, c.drops);
    auto delegate = std::make_shared<RecordingDelegate>(Answers{.two = true, .three = true, .failed = c.answersFailure});
    platform::LogCapture log;
    auto parser =
        CLXMLRPCParser::parserWithDictionary(request("getCatOverrides"), delegate, 1020, Value(), c.retries);
    ASSERT_TRUE(parser);
    uint32_t n = parser->callNumber();
    parser.reset();
    ASSERT_TRUE(waitForCalls());
    EXPECT_EQ(delegate->failures, c.expectedFailures);
    EXPECT_EQ(delegate->calls.size(), c.expectedCallback ? 1u : 0u);
    EXPECT_TRUE(log.contains(platform::format("[XR %d]  *** FAILURE ***  (method = vnt_rpc.getCatOverrides)", n)));
    EXPECT_TRUE(log.contains("An error occurred while making the XML RPC request (code = -"));
    EXPECT_EQ(log.count(platform::format("[XR %d]  *** RETRY ***  (method = vnt_rpc.getCatOverrides)", n)),
              static_cast<size_t>(std::min(c.drops, c.retries)));
    EXPECT_EQ(store_->requests().size(), static_cast<size_t>(std::min(c.drops, c.retries) + 1));
    EXPECT_TRUE(newAlerts().empty());
    store_->switches().clear();
  }
}

TEST_F(XMLRPCParserTest, OtherNetworkFailures) {
  auto delegate = std::make_shared<RecordingDelegate>(Answers{.two = true, .failed = true});
  platform::LogCapture log;

  // An HTTP error status is a failure, not a reply.
  store_->switches().set(teststore::kSwitchHTTPStatus, 500);
  CLXMLRPCParser::parserWithDictionary(request("getCatOverrides"), delegate, 1020);
  ASSERT_TRUE(waitForCalls());
  EXPECT_EQ(delegate->failures, 1);
  EXPECT_TRUE(log.contains("(code = -1011"));
  store_->switches().clear();

  // A reply slower than the time-out.
  platform::StoreSession::setTimeoutForTesting(1);
  store_->switches().set(teststore::kSwitchSlowMilliseconds, 2500);
  CLXMLRPCParser::parserWithDictionary(request("getCatOverrides"), delegate, 1020);
  ASSERT_TRUE(waitForCalls());
  EXPECT_EQ(delegate->failures, 2);
  EXPECT_TRUE(log.contains("(code = -1001"));
  store_->switches().clear();
  platform::StoreSession::setTimeoutForTesting(0);

  // Nobody listening.
  std::string closed = store_->httpsBase();
  store_->stop();
  Dictionary d = request("getCatOverrides");
  d.set(CLServerNameKey, closed + "/api_clientapp/xmlrpcapi.php");
  CLXMLRPCParser::parserWithDictionary(d, delegate, 1020);
  ASSERT_TRUE(waitForCalls());
  EXPECT_EQ(delegate->failures, 3);
  EXPECT_TRUE(log.contains("(code = -1004"));
  EXPECT_TRUE(delegate->calls.empty());
  EXPECT_TRUE(newAlerts().empty());
}

TEST_F(XMLRPCParserTest, LoginRequestsAreDeclinedAndBadAddressesFail) {
  store_->addHandler(teststore::kXMLRPCPath, [](const teststore::Request&) {
    teststore::Reply r = teststore::Reply::text("login first", 401);
    r.headers.emplace_back("WWW-Authenticate", "Basic realm=\"store\"");
    return r;
  });
  auto delegate = std::make_shared<RecordingDelegate>(Answers{.two = true, .failed = true});
  platform::LogCapture log;
  CLXMLRPCParser::parserWithDictionary(request("getCatOverrides"), delegate, 1020);
  ASSERT_TRUE(waitForCalls());
  EXPECT_TRUE(log.contains("canAuthenticateAgainstProtectionSpace"));
  EXPECT_TRUE(log.contains("didCancelAuthenticationChallenge"));
  EXPECT_FALSE(log.contains("didReceiveAuthenticationChallenge"));
  EXPECT_EQ(delegate->failures, 1);
  EXPECT_EQ(teststore::xmlrpcCalls(*store_).size(), 1u);  // no second try with credentials

  Dictionary d = request("getCatOverrides");
  d.set(CLServerNameKey, "not a URL");
  CLXMLRPCParser::parserWithDictionary(d, delegate, 1020);
  ASSERT_TRUE(waitForCalls());
  EXPECT_EQ(delegate->failures, 2);
  EXPECT_TRUE(log.contains("(code = -1000"));
  EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(XMLRPCParserTest, StoreCertificateIsOnlyTrustedThroughTheCAFileSetting) {
  storeEnvironment_.unset("VARNHOLT_CA_FILE");
  auto delegate = std::make_shared<RecordingDelegate>(Answers{.two = true, .failed = true});
  CLXMLRPCParser::parserWithDictionary(request("getCatOverrides"), delegate, 1020);
  ASSERT_TRUE(waitForCalls());
  EXPECT_EQ(delegate->failures, 1);
  EXPECT_TRUE(delegate->calls.empty());
  EXPECT_TRUE(teststore::xmlrpcCalls(*store_).empty());
}

TEST_F(XMLRPCParserTest, DelegateRemovedWhileItsCallIsInFlight) {
  store_->switches().set(teststore::kSwitchSlowMilliseconds, 300);
  auto removed = std::make_shared<RecordingDelegate>(Answers{.two = true, .failed = true});
  auto kept = std::make_shared<RecordingDelegate>(Answers{.two = true});
  std::weak_ptr<RecordingDelegate> watch = removed;
  auto first = CLXMLRPCParser::parserWithDictionary(request("getCatOverrides"), removed, 1020);
  CLXMLRPCParser::parserWithDictionary(request("getCatOverrides"), kept, 1020);
  // A failing call of the same delegate hears nothing either.
  Dictionary d = request("getCatOverrides");
  d.set(CLServerNameKey, "https://127.0.0.1:1/api_clientapp/xmlrpcapi.php");
  CLXMLRPCParser::parserWithDictionary(d, removed, 1020);

  CLXMLRPCParser::removeDelegateFromAllParsers(removed.get());
  EXPECT_EQ(first->delegate(), nullptr);
  first.reset();
  removed.reset();
  EXPECT_TRUE(watch.expired());  // the calls no longer hold it
  ASSERT_TRUE(waitForCalls());
  EXPECT_EQ(kept->calls, std::vector<std::string>{"two"});
  EXPECT_TRUE(newAlerts().empty());
}

TEST_F(XMLRPCParserTest, RepliesLargerThanTheLibraryDefault) {
  Array many;
  std::string title(1000, 'x');
  for (int i = 0; i < 800; ++i) many.push_back(Dictionary{{"ProductID", std::to_string(i)}, {"Title", title}});
  Dictionary root = store_->catalogue().root();
  root.set("Replies", Dictionary{{"getMultiProductDetails", teststore::recordsDocument(many)}});
  store_->catalogue().set(root);
  auto delegate = std::make_shared<RecordingDelegate>(Answers{.three = true});
  CLXMLRPCParser::parserWithDictionary(request("getMultiProductDetails", ""), delegate, 1015,
                                       Value(Dictionary{{"CLMigrationController", "x"}}));
  ASSERT_TRUE(waitForCalls());
  ASSERT_EQ(delegate->lastData.size(), 800u);
  EXPECT_EQ(delegate->lastData[799].dictionary()->get("ProductID").toString(), "799");
}

TEST_F(XMLRPCParserTest, RepliesBeyondTheBoundFailWithoutBeingHeld) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n";
  struct Case {
    const char* name;
    std::string raw;
  } cases[] = {
      // A length beyond the bound is refused before any of the body is read.
      {"stated length", head + "Content-Length: 1099511627776\r\n\r\n<methodResponse>"},
      // Without a length, reading stops once the bound is passed.
      {"endless body", head + "\r\n" + std::string(platform::XMLRPCConnectionManager::kMaxReplyBytes + 1024, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_->addHandler(teststore::kXMLRPCPath, [raw = c.raw](const teststore::Request&) {
      teststore::Reply reply;
      reply.raw = raw;
      return reply;
    });
    auto delegate = std::make_shared<RecordingDelegate>(Answers{.two = true, .failed = true});
    platform::LogCapture log;
    CLXMLRPCParser::parserWithDictionary(request("getLinkWhiteList"), delegate, 1008);
    ASSERT_TRUE(waitForCalls());
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(delegate->failures, 1);
    EXPECT_TRUE(log.contains("The reply is larger than any the store sends."));
    EXPECT_TRUE(newAlerts().empty());
  }
}

TEST_F(XMLRPCParserTest, UndefinedCallbackCode) {
  RecordingDelegate receiver(Answers{});
  platform::LogCapture log;
  CLXMLRPCUndefinedCallbackCode(receiver, 1234);
  EXPECT_TRUE(log.contains(
      "XML RPC Undefined Callback Code: Object RecordingDelegate received undefined callback code = 1234"));
  auto now = newAlerts();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0], std::make_pair(std::string("XML RPC Undefined Callback Code"),
                                   std::string("Object RecordingDelegate received undefined callback code = 1234")));
}

TEST_F(XMLRPCParserTest, GameLaunchReport) {
  auto store = CLGame::initWithProductID("1001", "Harbour Lights", false, "1", "", "");
  store->setBundleID("com.example.harbour");
  auto demo = CLGame::initWithProductID("1003", "The Lantern Keeper", true, "1", "", "");
  demo->setStatus(CLStatusDemoReady);
  auto linked = CLGame::initAsLocalWithAppPath("/Applications/Linked.app", "Linked", "");
  linked->setLocalCloudLinkedProductID("1002");
  auto local = CLGame::initAsLocalWithAppPath("/Applications/Mine.app", "Mine", "");
  Dictionary entry{{std::string(CLMultiAppBundleID), "com.example.second"}};
  Dictionary emptyEntry{{std::string(CLMultiAppBundleID), ""}};

  struct Case {
    const char* name;
    const CLGame* game;
    const Dictionary* entry;
    std::vector<std::string> expected;  // empty: nothing sent
  } cases[] = {
      {"store game", store.get(), nullptr, {"1001", "com.example.harbour", "0", "0", "0"}},
      {"entry of several", store.get(), &entry, {"1001", "com.example.second", "0", "1", "0"}},
      {"entry without bundle ID", store.get(), &emptyEntry, {"1001", " ", "0", "1", "0"}},
      {"ready demo", demo.get(), nullptr, {"1003", " ", "1", "0", "0"}},
      {"linked hand-added game", linked.get(), nullptr, {"1002", " ", "0", "0", "1"}},
      {"hand-added game", local.get(), nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_->clearRequests();
    CLLogGameLaunch(*c.game, c.entry);
    ASSERT_TRUE(waitForCalls());
    auto calls = teststore::xmlrpcCalls(*store_);
    if (c.expected.empty()) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "vnt_rpc.logGameLaunch");
    EXPECT_EQ(calls[0].parameters, c.expected);
  }
  EXPECT_TRUE(newAlerts().empty());
}

}  // namespace
