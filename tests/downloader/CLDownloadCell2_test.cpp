// Download jobs against the local store over real HTTPS and HTTP: product and
// download details, whole downloads of demos and purchases, every failure with
// its alert and report, retries and kills. Retry delays run a thousand times
// faster.
#include "downloader/CLDownloadCell2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/CLAlertManager.h"
#include "core/CLConfigurationManager.h"
#include "core/CLGlobals.h"
#include "core/CLUserManager.h"
#include "downloader/CLDownloadFolder.h"
#include "platform/DownloadSession.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/StoreSession.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "tests/fixtures/store/StoreDownloadJob.h"
#include "tests/fixtures/store/StoreDownloads.h"
#include "tests/fixtures/store/StoreXMLRPC.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

struct Heard {
  std::string name;
  std::vector<std::string> keys;
  std::string error;
  const void* object = nullptr;
};

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DownloadJobTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    teststore::StoreServer::Options options;
    options.cataloguePath = VH_TEST_STORE_CATALOGUE;
    store = std::make_unique<teststore::StoreServer>(options);
    std::string error;
    ASSERT_TRUE(store->start(&error)) << error;
    storeEnvironment = store->exportClientEnvironment();
    teststore::addCatalogueDownloads(*store);
    gOnline = true;
    platform::StoreSession::setUserAgent("VarnholtApp/2.4.50 (dGVzdA==)");
    platform::setTimerSource(platform::makeMainLoopTimerSource(0.001));
    platform::UserDefaults::resetStandardUserDefaults();
    CLConfigurationManager::resetDefaultManager();
    for (const auto& a : CLAlertManager::panelManager()->queuedAlerts()) alertsBefore.insert(a.get());
    platform::NotificationCenter::defaultCenter().addObserver(this, "", [this](const platform::Notification& n) {
      if (n.name.rfind("CLDownload", 0) != 0 || !n.object.objectAs<CLDownloadCell2>()) return;
      Heard h{n.name, n.userInfo.keys(), n.userInfo.get(CLError).toString(), n.object.object().get()};
      heard.push_back(h);
    });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_TRUE(testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; }, 10));
    account.reset();
    store->stop();
    platform::setTimerSource(nullptr);
    platform::StoreSession::setTimeoutForTesting(0);
    storeEnvironment.restore();
    unsetenv("VARNHOLT_LOCAL_DOWNLOAD_SERVER");
    gOnline = false;
    CLConfigurationManager::resetDefaultManager();
    platform::UserDefaults::resetStandardUserDefaults();
    TempHomeTest::TearDown();
  }

  void signIn(const std::string& userID) {
    account = std::make_shared<CLUserManager>();
    account->awakeFromNib();
    account->loginWithResponseHeadersDict(Dictionary{{kXAPIHeaderUID, userID}});
  }

  // Changes one product of the catalogue; `serve` makes its files exist.
  void editProduct(const std::string& productID, const Dictionary& changes, bool serve = true) {
    Dictionary root = store->catalogue().root();
    Array products = *root.get("Products").array();
    for (Value& v : products) {
      Dictionary* p = v.dictionary();
      if (p->get("ProductID").toString() != productID) continue;
      for (const auto& [k, value] : changes) p->set(k, value);
    }
    root.set("Products", products);
    store->catalogue().set(root);
    if (serve) teststore::addCatalogueDownloads(*store);
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Heard& h : heard) out.push_back(h.name);
    return out;
  }
  bool waitFor(const std::string& name, size_t count = 1, double seconds = 30) {
    return testsupport::runMainLoopUntil(
        [&] {
          auto all = names();
          return size_t(std::count(all.begin(), all.end(), name)) >= count;
        },
        seconds);
  }
  // Waits until every call has been answered, reports included.
  void settle() { ASSERT_TRUE(testsupport::runMainLoopUntil([] { return CLXMLRPCParser::liveCount() == 0; })); }

  std::vector<teststore::XMLRPCCall> calls(const std::string& method) const {
    std::vector<teststore::XMLRPCCall> out;
    for (auto& c : teststore::xmlrpcCalls(*store))
      if (c.method == "vnt_rpc." + method) out.push_back(c);
    return out;
  }
  std::vector<CLAlertContextRef> newAlerts() const {
    std::vector<CLAlertContextRef> out;
    for (const auto& a : CLAlertManager::panelManager()->queuedAlerts())
      if (!alertsBefore.count(a.get())) out.push_back(a);
    return out;
  }
  size_t fileRequests(const std::string& suffix) const {
    size_t n = 0;
    for (const auto& r : store->requests())
      if (r.path.ends_with(suffix)) ++n;
    return n;
  }

  std::string gamesFolder() const { return *CLConfigurationManager::defaultManager()->gamesDownloadDirectory(); }
  std::string demosFolder() const { return *CLConfigurationManager::defaultManager()->demosDownloadDirectory(); }

  // A job that has its record and waits to be started.
  // The product-details reply comes later, so the count is still the old one here.
  CLDownloadCell2Ref initialized(CLDownloadCell2Ref job) {
    auto all = names();
    EXPECT_TRUE(waitFor(CLDownloadInitialized, std::count(all.begin(), all.end(), CLDownloadInitialized) + 1));
    return job;
  }
  static bool hasChunkFile(const std::string& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec) && !fs::is_empty(folder, ec);
  }

  std::unique_ptr<teststore::StoreServer> store;
  testsupport::ScopedEnvironment storeEnvironment;
  std::shared_ptr<CLUserManager> account;
  std::vector<Heard> heard;
  std::set<const CLAlertManagerContextInfo*> alertsBefore;
};

const std::vector<std::string> kWholeDownload = {CLDownloadInitialized, CLDownloadStart, CLDownloadVerify,
                                                 CLDownloadFinish};
const std::vector<std::string> kRecordKeys = {CLProductDict, CLIsDemo};

}  // namespace

TEST_F(DownloadJobTest, DownloadsADemoWhole) {
  auto job = initialized(CLDownloadCell2::initWithProductID("1001"));
  ASSERT_TRUE(job->productDict());
  EXPECT_EQ(job->title(), "Harbour Lights");
  EXPECT_TRUE(job->isDemo());
  EXPECT_TRUE(job->isDownloadInitialized());
  EXPECT_EQ(job->expectedBytesEstimate(), int64_t{120} << 20);

  job->startDownload();
  ASSERT_TRUE(waitFor(CLDownloadFinish));
  settle();
  EXPECT_EQ(names(), kWholeDownload);
  for (const Heard& h : heard) {
    EXPECT_EQ(h.keys, kRecordKeys) << h.name;
    EXPECT_EQ(h.object, job.get());
  }
  EXPECT_TRUE(job->isDownloadFinish());
  EXPECT_EQ(job->productDict()->installDir(), "Harbour Lights");
  std::string path = demosFolder() + "/HarbourLightsDemo.dmg";
  EXPECT_EQ(job->productDict()->downloadPath(), path);
  EXPECT_EQ(fileText(path), teststore::downloadContent(teststore::catalogueDownloadSeed("1001/HarbourLightsDemo.dmg"),
                                                       0, teststore::kCatalogueDownloadBytes));
  EXPECT_EQ(job->expectedBytes(), int64_t(teststore::kCatalogueDownloadBytes));
  EXPECT_EQ(job->remainingBytes(), 0u);
  EXPECT_DOUBLE_EQ(job->percentComplete(), 1.0);

  ASSERT_EQ(calls("getProductDetails").size(), 1u);
  EXPECT_EQ(calls("getProductDetails")[0].parameters, (std::vector<std::string>{"1001"}));
  ASSERT_EQ(calls("getDownloadDetails").size(), 1u);
  EXPECT_EQ(calls("getDownloadDetails")[0].parameters, (std::vector<std::string>{"1001", ""}));
  ASSERT_EQ(calls("logUserAction").size(), 1u);
  EXPECT_EQ(calls("logUserAction")[0].parameters, (std::vector<std::string>{"Demo Downloaded", "1001"}));
  EXPECT_TRUE(calls("logDownloadFailure").empty());
  EXPECT_TRUE(newAlerts().empty());
}

TEST_F(DownloadJobTest, DownloadsAPurchaseWholeIntoTheGamesFolder) {
  signIn("42");
  auto job = initialized(CLDownloadCell2::initWithGameProductID("1001", 5));
  EXPECT_FALSE(job->isDemo());
  EXPECT_EQ(job->productDict()->metaIndex(), std::optional<int64_t>(5));
  job->startDownload();
  ASSERT_TRUE(waitFor(CLDownloadFinish));
  settle();
  EXPECT_EQ(names(), kWholeDownload);
  std::string path = gamesFolder() + "/HarbourLights.dmg";
  EXPECT_EQ(job->productDict()->downloadPath(), path);
  EXPECT_EQ(fs::file_size(path), teststore::kCatalogueDownloadBytes);
  EXPECT_FALSE(fs::exists(path + ".dl"));
  ASSERT_EQ(calls("getDownloadDetails").size(), 1u);
  EXPECT_EQ(calls("getDownloadDetails")[0].parameters, (std::vector<std::string>{"1001", "42"}));
  ASSERT_EQ(calls("logUserAction").size(), 1u);
  EXPECT_EQ(calls("logUserAction")[0].parameters, (std::vector<std::string>{"Game Downloaded", "1001"}));
}

TEST_F(DownloadJobTest, AFullDemoDownloadsTheDemoFileWithItsChecksum) {
  signIn("77");  // an account the store does not list counts as a buyer
  editProduct("1002", Dictionary{{"FullURL", "{https}/downloads/1002/Other.dmg"},
                                 {"DemoChecksum", "0123456789abcdef0123456789abcdef"},
                                 {"FullChecksum", "fedcba9876543210fedcba9876543210"}});
  auto job = initialized(CLDownloadCell2::initWithGameProductID("1002"));
  job->startDownload();
  ASSERT_TRUE(waitFor(CLDownloadStart));
  EXPECT_EQ(job->productDict()->md5Checksum(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(job->urlString(), store->httpsBase() + "/downloads/1002/CopperValleyRally.dmg");
  // The made-up digest cannot match: the file is checked against it too.
  ASSERT_TRUE(waitFor(CLDownloadFail));
  settle();
  EXPECT_EQ(calls("logMD5Failure").size(), 1u);
  EXPECT_EQ(fileRequests("/Other.dmg"), 0u);
}

TEST_F(DownloadJobTest, AnEmptyProductReplyDestroysAndARefusedOneDoesNothing) {
  Dictionary root = store->catalogue().root();
  root.set("Replies", Dictionary{{"getProductDetails", teststore::recordsDocument(Array{})}});
  store->catalogue().set(root);
  platform::LogCapture log;
  auto job = CLDownloadCell2::initWithGameProductID("1001");
  ASSERT_TRUE(waitFor(CLDownloadDestroy));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_TRUE(heard[0].keys.empty());
  EXPECT_EQ(heard[0].object, job.get());
  EXPECT_FALSE(job->productDict());
  EXPECT_TRUE(log.contains("Could not get download details for game (PID = 1001)"));

  heard.clear();
  auto unknown = CLDownloadCell2::initWithProductID("9999");  // the store answers an error record
  settle();
  auto other = CLDownloadCell2::initWithProductID("1001");  // the canned reply is empty again
  root.set("Replies", Dictionary{{"getProductDetails",
                                  teststore::recordsDocument(Array{Dictionary{{"ProductID", "1003"}}})}});
  store->catalogue().set(root);
  auto wrongProduct = CLDownloadCell2::initWithProductID("1001");
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{CLDownloadDestroy}));
  EXPECT_FALSE(unknown->productDict());
  EXPECT_FALSE(wrongProduct->productDict());
}

// Refusals and bad details end in Fail with the store's or the job's text, with
// neither an alert nor a report, and nothing is fetched.
TEST_F(DownloadJobTest, RefusedDetailsFailWithTheirTexts) {
  struct Case {
    const char* what;
    const char* productID;
    bool demo;
    Dictionary changes;
    bool errorRecord;
    std::string error;
    const char* logLine;
  };
  const std::string missingDemo =
      "The download for the demo failed with message: Could not retrieve download URL for demo. Please wait at "
      "least 1 hour before retrying the download.";
  const Case cases[] = {
      {"demo refused", "1001", true, {}, true,
       "The download for the demo failed with message: The store refused this request.",
       "Could not get download details for demo (PID = 1001 Message = The store refused this request.)"},
      {"game refused", "1001", false, {}, true,
       "The download for the game failed with message: The store refused this request.",
       "Could not get download details for game (PID = 1001 Message = The store refused this request.)"},
      {"not purchased", "1002", false, {}, false, "The download failed with message: ",
       "Could not get download details for game (PID = 1002 Message = )"},
      {"no demo URL", "1003", true, {{"DemoURL", ""}}, false, missingDemo,
       "Could not get download URL for demo (PID = 1003 Message = )"},
      {"not a URL", "1003", true, {{"DemoURL", "no url at all"}}, false, missingDemo,
       "The download URL of 1003 is not a URL"},
      {"several applications of type A", "1003", false, {{"AppType", "A"}, {"MultiBin", "1"}}, false,
       "Sorry, but The Lantern Keeper cannot be downloaded at this time because of a conflict issue (MultiBinA). "
       "Please contact Customer Support and let us know, and we'll resolve this probablem as quickly as possible.",
       ""},
  };
  signIn("42");  // owns 1001 and 1003, not 1002
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    heard.clear();
    store->clearRequests();
    if (!c.changes.empty()) editProduct(c.productID, c.changes);
    platform::LogCapture log;
    auto job = initialized(c.demo ? CLDownloadCell2::initWithProductID(c.productID)
                                  : CLDownloadCell2::initWithGameProductID(c.productID));
    if (c.errorRecord) store->switches().set(teststore::kSwitchXMLRPCErrorRecord, 1);
    job->startDownload();
    ASSERT_TRUE(waitFor(CLDownloadFail));
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{CLDownloadInitialized, CLDownloadFail}));
    EXPECT_EQ(heard.back().keys, (std::vector<std::string>{CLProductDict, CLIsDemo, CLError}));
    EXPECT_EQ(heard.back().error, c.error);
    if (*c.logLine) {
      EXPECT_TRUE(log.contains(c.logLine));
    }
    EXPECT_TRUE(job->isDownloadFail());
    EXPECT_FALSE(job->downloadFile());
    EXPECT_EQ(fileRequests(".dmg"), 0u);
    EXPECT_TRUE(newAlerts().empty());
    EXPECT_TRUE(calls("logDownloadFailure").empty());
    store->catalogue().load(VH_TEST_STORE_CATALOGUE);
  }
}

// Engine failures: an alert for the engine's own codes, none for connection
// errors; one report each, unless the debug switch says otherwise.
TEST_F(DownloadJobTest, DownloadFailuresShowTheirAlertAndAreReported) {
  struct Case {
    const char* what;
    std::string url;
    bool skipReport;
    std::string code;
    std::string alertTitle;   // "" for none
    std::string alertMessage;
  };
  const Case cases[] = {
      {"missing file", "{http}/downloads/none/Gone.dmg", false, "101", "Missing File",
       "The download server was contacted but the file \"Gone.dmg\" could not be found."},
      {"missing file, report switched off", "{http}/downloads/none/Gone.dmg", true, "", "Missing File",
       "The download server was contacted but the file \"Gone.dmg\" could not be found."},
      {"no server", "http://127.0.0.1:1/downloads/Nowhere.dmg", false, "-1004", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    heard.clear();
    store->clearRequests();
    alertsBefore.clear();
    for (const auto& a : CLAlertManager::panelManager()->queuedAlerts()) alertsBefore.insert(a.get());
    platform::UserDefaults::standardUserDefaults().setBool(c.skipReport, DebugSkipLogDownloadFailures);
    editProduct("1003", Dictionary{{"DemoURL", c.url}}, false);
    auto job = initialized(CLDownloadCell2::initWithProductID("1003"));
    job->startDownload();
    ASSERT_TRUE(waitFor(CLDownloadFail, 1, 60));
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{CLDownloadInitialized, CLDownloadStart, CLDownloadFail}));
    ASSERT_TRUE(job->downloadFile());
    EXPECT_TRUE(job->downloadFile()->isPaused());
    auto alerts = newAlerts();
    if (c.alertTitle.empty()) {
      EXPECT_TRUE(alerts.empty());
    } else {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0]->mTitle, c.alertTitle);
      EXPECT_EQ(alerts[0]->mMsg, c.alertMessage);
    }
    auto reports = calls("logDownloadFailure");
    if (c.skipReport) {
      EXPECT_TRUE(reports.empty());
    } else {
      ASSERT_EQ(reports.size(), 1u);
      const auto& p = reports[0].parameters;
      ASSERT_EQ(p.size(), 7u);
      EXPECT_EQ(p[0], "1003");
      EXPECT_EQ(p[1], "1");
      EXPECT_EQ(p[3], "1");
      EXPECT_EQ(p[4], c.code);
      EXPECT_EQ(p[5], c.alertTitle.empty() ? heard.back().error : c.alertMessage);
    }
    EXPECT_FALSE(heard.back().error.empty());

    // A second report for the same run (a late result of the engine) shows no
    // second alert, sends no second report and posts nothing.
    size_t heardBefore = heard.size();
    job->downloadFailed(*job->downloadFile(), platform::Error{"CLDownloadFile", 107, "late", ""});
    settle();
    EXPECT_EQ(newAlerts().size(), alerts.size());
    EXPECT_EQ(calls("logDownloadFailure").size(), reports.size());
    EXPECT_EQ(heard.size(), heardBefore);
  }
}

TEST_F(DownloadJobTest, AChecksumFailureIsReportedOnceWithTheJoinResult) {
  signIn("42");
  editProduct("1001", Dictionary{{"FullChecksum", "00000000000000000000000000000000"}});
  // Without a manifest only the store's digest checks the joined file.
  teststore::addDownload(*store, "1001/HarbourLights.dmg", {.size = 1500000, .seed = 3, .manifest = false});
  auto job = initialized(CLDownloadCell2::initWithGameProductID("1001"));
  platform::LogCapture log;
  job->startDownload();
  ASSERT_TRUE(waitFor(CLDownloadFail));
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{CLDownloadInitialized, CLDownloadStart, CLDownloadVerify,
                                               CLDownloadFail}));
  EXPECT_EQ(heard.back().error,
            "The checksum on the downloaded file did not pass.\n\nIf you have Anti-Virus software installed, try "
            "disabling it.");
  EXPECT_TRUE(log.contains("CLDownloadCell2 downloadEnd called with MD5 failure"));
  EXPECT_TRUE(log.contains("MD5 failure for 1001:  00000000000000000000000000000000  "));
  auto reports = calls("logMD5Failure");
  ASSERT_EQ(reports.size(), 1u);
  const auto& p = reports[0].parameters;
  ASSERT_EQ(p.size(), 9u);
  EXPECT_EQ(p[0], "1001");
  EXPECT_EQ(p[1], "3");
  EXPECT_EQ(p[2], store->httpsBase() + "/downloads/1001/HarbourLights.dmg");
  EXPECT_EQ(p[3], "0");
  EXPECT_EQ(p[4], "00000000000000000000000000000000");
  EXPECT_EQ(p[5].size(), 32u);
  EXPECT_EQ(p[6], "1500000,1500000,1500000");
  EXPECT_EQ(p[7], "0,0,0,0");
  EXPECT_EQ(p[8], "0,1");  // no join error; the last chunk read was chunk 1
  EXPECT_TRUE(newAlerts().empty());
}

TEST_F(DownloadJobTest, AFailedJobStartsAgainWhenTheStoreNamesTheSameURL) {
  editProduct("1003", Dictionary{{"DemoURL", "{http}/downloads/later/Lantern.dmg"}}, false);
  // The file is not there yet: the first attempt fails with 101.
  auto job = initialized(CLDownloadCell2::initWithProductID("1003"));
  job->startDownload();
  ASSERT_TRUE(waitFor(CLDownloadFail, 1, 60));
  auto first = job->downloadFile();
  teststore::addDownload(*store, "later/Lantern.dmg", {.size = 2000000, .seed = 9});

  job->startDownload();
  ASSERT_TRUE(waitFor(CLDownloadFinish, 1, 60));
  settle();
  EXPECT_EQ(names(), (std::vector<std::string>{CLDownloadInitialized, CLDownloadStart, CLDownloadFail,
                                               CLDownloadStart, CLDownloadVerify, CLDownloadFinish}));
  EXPECT_NE(job->downloadFile(), first);
  EXPECT_EQ(calls("getDownloadDetails").size(), 2u);
  EXPECT_EQ(fileText(demosFolder() + "/Lantern.dmg"), teststore::downloadContent(9, 0, 2000000));

  // A refusal that left the URL behind can be retried too.
  heard.clear();
  editProduct("1001", Dictionary{{"AppType", "A"}, {"MultiBin", "1"}});
  auto refused = initialized(CLDownloadCell2::initWithProductID("1001"));
  refused->startDownload();
  ASSERT_TRUE(waitFor(CLDownloadFail));
  refused->productDict()->setValueForKey("isMultipleBinary", Value(false));
  refused->resumeDownload();  // no download file: asks for the details again
  ASSERT_TRUE(waitFor(CLDownloadFinish, 1, 60));
}

TEST_F(DownloadJobTest, ResumeAfterAFailureCarriesOnWithTheSameFile) {
  editProduct("1003", Dictionary{{"DemoURL", "{http}/downloads/1003/LanternKeeperDemo.dmg"}});
  auto job = initialized(CLDownloadCell2::initWithProductID("1003"));
  // Every chunk request fails until the switch is cleared.
  store->switches().set(teststore::kSwitchCutMidBody, 1000);
  job->startDownload();
  ASSERT_TRUE(waitFor(CLDownloadFail, 1, 60));
  auto file = job->downloadFile();
  ASSERT_TRUE(file);
  store->switches().set(teststore::kSwitchCutMidBody, 0);
  job->resumeDownload();
  ASSERT_TRUE(waitFor(CLDownloadFinish, 1, 60));
  EXPECT_EQ(job->downloadFile(), file);
  EXPECT_EQ(names(), (std::vector<std::string>{CLDownloadInitialized, CLDownloadStart, CLDownloadFail,
                                               CLDownloadStart, CLDownloadVerify, CLDownloadFinish}));
}

TEST_F(DownloadJobTest, PauseAndResumeOnlyFromTheirStates) {
  auto job = initialized(CLDownloadCell2::initWithProductID("1001"));
  job->resumeDownload();  // Initialized: nothing
  job->pauseDownload();   // not started: nothing
  store->switches().set(teststore::kSwitchThrottle, 400000);
  job->startDownload();
  ASSERT_TRUE(waitFor(CLDownloadStart));
  job->resumeDownload();  // running: nothing
  job->pauseDownload();
  EXPECT_TRUE(job->isDownloadStop());
  EXPECT_TRUE(job->downloadFile()->isPaused());
  store->switches().set(teststore::kSwitchThrottle, 0);
  job->resumeDownload();
  ASSERT_TRUE(waitFor(CLDownloadFinish, 1, 60));
  EXPECT_EQ(names(), (std::vector<std::string>{CLDownloadInitialized, CLDownloadStart, CLDownloadStop,
                                               CLDownloadStart, CLDownloadVerify, CLDownloadFinish}));
}

TEST_F(DownloadJobTest, KillDeletesTheDownloadAndKillForRetryKeepsIt) {
  store->switches().set(teststore::kSwitchThrottle, 300000);
  auto job = initialized(CLDownloadCell2::initWithProductID("1001"));
  job->startDownload();
  std::string chunks = demosFolder() + "/HarbourLightsDemo.dmg.dl";
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return hasChunkFile(chunks); }, 30));
  job->killDownload();
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return !fs::exists(chunks); }));
  EXPECT_FALSE(job->downloadFile());
  EXPECT_EQ(job->productDict()->status(), CLStatusDownloadKill);
  testsupport::runMainLoopUntil([] { return false; }, 0.3);
  EXPECT_EQ(names(), (std::vector<std::string>{CLDownloadInitialized, CLDownloadStart, CLDownloadKill}));

  heard.clear();
  auto retry = initialized(CLDownloadCell2::initWithProductID("1001"));
  retry->startDownload();
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return hasChunkFile(chunks); }, 30));
  retry->killDownloadForRetry();
  EXPECT_EQ(retry->productDict()->status(), CLStatusDownloadKill);
  EXPECT_TRUE(retry->downloadFile()->isPaused());
  retry.reset();
  testsupport::runMainLoopUntil([] { return false; }, 0.3);
  EXPECT_TRUE(fs::exists(chunks));
}

TEST_F(DownloadJobTest, KillOfASavedJobDeletesOnlyAChunkFolderOfItsOwn) {
  auto record = CLGame::initWithProductID("1001", "Harbour Lights", false, "1", "", "Intel");
  std::string ours = gamesFolder() + "/HarbourLights.dmg";
  fs::create_directories(ours + ".dl");
  record->setDownloadPath(ours);
  record->setStatusFromStoredValue(CLStatusDownloadStop);
  auto job = CLDownloadCell2::initWithSavedProductDict(record, false, false);
  EXPECT_TRUE(job->isDownloadStop());
  EXPECT_TRUE(heard.empty());
  job->killDownload();
  EXPECT_FALSE(fs::exists(ours + ".dl"));
  EXPECT_EQ(names(), (std::vector<std::string>{CLDownloadKill}));

  auto elsewhere = CLGame::initWithProductID("1003", "The Lantern Keeper", false, "1", "", "Intel");
  std::string outside = tempPath("Elsewhere", true) + "/Keep.dmg";
  fs::create_directories(outside + ".dl");
  elsewhere->setDownloadPath(outside);
  CLDownloadCell2::initWithSavedProductDict(elsewhere, false, false)->killDownload();
  EXPECT_TRUE(fs::exists(outside + ".dl"));
}

TEST_F(DownloadJobTest, RepeatedDetailsStartOneFileAndUnsafeInstallFoldersAreRefused) {
  auto record = CLGame::initWithProductID("1001", "Harbour Lights", true, "1", "", "Intel");
  record->setInstallDir("Harbour Lights");
  auto job = CLDownloadCell2::initWithProductDict(record, true);
  EXPECT_EQ(names(), (std::vector<std::string>{CLDownloadInitialized}));
  Dictionary details{{"Purchased", "0"},
                     {"DemoIsFull", "0"},
                     {"DemoURL", teststore::downloadURL(*store, "1001/HarbourLightsDemo.dmg")},
                     {"DemoChecksum", ""},
                     {"InstallDir", "../../Elsewhere"},
                     {"ProductID", "1001"}};
  // Any live call object serves as the one the replies come through.
  auto call = CLXMLRPCParser::parserWithDictionary(Dictionary{{CLServerNameKey, CLXMLRPCServerURL()},
                                                              {CLServerFunctionNameKey, "vnt_rpc.getCatOverrides"}});
  ASSERT_TRUE(call);
  CLXMLRPCParser& parser = *call;
  platform::LogCapture log;
  job->didUpdateDataWithParser(parser, Array{details}, kCLMsgTypeDemoDownloadDetails);
  auto file = job->downloadFile();
  job->didUpdateDataWithParser(parser, Array{details}, kCLMsgTypeDemoDownloadDetails);
  EXPECT_EQ(job->downloadFile(), file);
  EXPECT_EQ(record->installDir(), "Harbour Lights");
  EXPECT_TRUE(log.contains("Install folder ../../Elsewhere for 1001 was not taken"));
  job->didUpdateDataWithParser(parser, Array{}, kCLMsgTypeDemoDownloadDetails);  // empty: nothing
  ASSERT_TRUE(waitFor(CLDownloadFinish));
  EXPECT_EQ(names(), kWholeDownload);

  job->didUpdateDataWithParser(parser, Array{}, 1099);
  auto alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->mTitle, "XML RPC Undefined Callback Code");
  EXPECT_EQ(alerts[0]->mMsg, "Object CLDownloadCell2 received undefined callback code = 1099");
  call.reset();
}

TEST_F(DownloadJobTest, SizesNeverGoNegativeOrOutOfRange) {
  auto record = CLGame::initWithProductID("1001", "Harbour Lights", false, "1", "", "Intel");
  record->setValueForKey("fullDownloadEstimate", Value(950));
  record->setValueForKey("demoDownloadEstimate", Value(-3));
  auto game = CLDownloadCell2::initWithProductDict(record, false);
  EXPECT_EQ(game->expectedBytesEstimate(), 996147200);
  EXPECT_EQ(game->expectedBytes(), 0);
  EXPECT_EQ(game->remainingBytes(), 0u);
  EXPECT_EQ(game->percentComplete(), 0.0);
  EXPECT_FALSE(game->isConnecting());
  auto demoRecord = CLGame::initWithProductID("1001", "Harbour Lights", true, "1", "", "Intel");
  demoRecord->setValueForKey("demoDownloadEstimate", Value(int64_t{1} << 50));
  auto demo = CLDownloadCell2::initWithProductDict(demoRecord, true);
  EXPECT_EQ(demo->expectedBytesEstimate(), (std::numeric_limits<int64_t>::max() >> 20) << 20);
}

TEST_F(DownloadJobTest, TheLocalDownloadServerSwitch) {
  // The local server is this store's download folder; its lists name the images.
  setenv("VARNHOLT_LOCAL_DOWNLOAD_SERVER", (store->httpBase() + "/downloads/local").c_str(), 1);
  Dictionary localList{{"1001", Array{"Harbour Lights", "3", "Local.dmg"}}};
  auto plist = platform::serializePropertyList(Value(localList), platform::PlistFormat::XML);
  ASSERT_TRUE(plist);
  std::string listText(plist->begin(), plist->end());
  store->addHandler("/downloads/local/VNT-Local-Demos.plist",
                    [listText](const teststore::Request&) { return teststore::Reply::text(listText); });
  teststore::addDownload(*store, "local/Demos/Local.dmg", {.size = 1200000, .seed = 4});
  platform::UserDefaults::standardUserDefaults().setBool(true, DebugAllowLocalDownloadServer);

  auto job = initialized(CLDownloadCell2::initWithProductID("1001"));
  job->startDownload();
  ASSERT_TRUE(waitFor(CLDownloadFinish));
  EXPECT_EQ(fs::file_size(demosFolder() + "/Local.dmg"), 1200000u);

  // A product the local lists do not know downloads from the store and is
  // added to the local list beside the downloads.
  platform::LogCapture log;
  auto other = initialized(CLDownloadCell2::initWithProductID("1003"));
  other->startDownload();
  ASSERT_TRUE(waitFor(CLDownloadFinish, 2));
  EXPECT_TRUE(log.contains("Unable to download a local copy of \"The Lantern Keeper\" (type = Demo, VersionInt = 1)"));
  auto written = platform::readPropertyListFile(demosFolder() + "/VNT-Local-Demos.plist");
  ASSERT_TRUE(written && written->dictionary());
  EXPECT_EQ(written->dictionary()->get("1003"), Value(Array{"The Lantern Keeper", "1", "???.dmg"}));
}
