// The launch chain's parts that need no window: the update feed and our check
// of it against the local store, the start-up probe's transport, the probe's
// result, the offline panel, the home page decision and the leftovers going
// online removes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/CLCommon.h"
#include "core/CLConfigurationManager.h"
#include "core/WebPageProtocol.h"
#include "platform/CookieStorage.h"
#include "platform/NotificationCenter.h"
#include "platform/Timers.h"
#include "platform/Workspace.h"
#include "shell/CLAnalyticsFiles.h"
#include "shell/CLAppLaunchProbe.h"
#include "shell/CLLaunchChain.h"
#include "shell/CLSoftwareUpdater.h"
#include "shell/CLUpdateCheck.h"
#include "tests/core/StoreClientTest.h"
#include "tests/fixtures/store/StorePages.h"
#include "tests/fixtures/store/StoreWebProtocol.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::Dictionary;

namespace {

void writeBytes(const std::string& path, size_t size) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << std::string(size, 'x');
}

// ---- The feed ----

TEST(UpdateFeed, OnlyOurFormatGivesAnItem) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<CLUpdateItem> item;
  } cases[] = {
      {"whole", "<?xml version=\"1.0\"?><clientupdate><version>2.4.51</version><shortVersion>2.4.51 beta</shortVersion>"
                "<page>https://example.test/app</page></clientupdate>",
       CLUpdateItem{"2.4.51", "2.4.51 beta", "https://example.test/app"}},
      {"no short version, spaces around", "<clientupdate>\n <version> 2.5 </version>\n</clientupdate>",
       CLUpdateItem{"2.5", "2.5", ""}},
      {"other elements passed over, the first version kept",
       "<clientupdate><notes><version>9</version></notes><version>2.6</version><version>3.0</version></clientupdate>",
       CLUpdateItem{"2.6", "2.6", ""}},
      {"no version", "<clientupdate><page>https://example.test/app</page></clientupdate>", std::nullopt},
      {"another document", "<rss><version>2.6</version></rss>", std::nullopt},
      {"a web page", "<html><body>Update service moved</body></html>", std::nullopt},
      {"not XML", "version=2.6", std::nullopt},
      {"cut short", "<clientupdate><version>2.6</version>", std::nullopt},
      {"a control character", "<clientupdate><version>2.6&#10;</version><page>a&#13;b</page></clientupdate>",
       std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CLParseUpdateFeed(c.text), c.item);
  }
}

// ---- The probe's result ----

TEST(AppLaunchResult, TheLeadingIntegerOfTheResultHeader) {
  struct Case {
    std::optional<std::string> header;
    int result;
  } cases[] = {{std::nullopt, 0}, {"0", 0},          {"1", 1},           {"2", 2},
               {"7", 7},          {"-3", -3},        {"online", 0},      {"", 0},
               {"2 please", 2},   {"12abc", 12},     {"99999999999", 2147483647}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.value_or("(none)"));
    Dictionary headers{{kXAPIHeaderAction, "applaunch"}};
    if (c.header) headers.set(kXAPIHeaderResult, *c.header);
    EXPECT_EQ(CLAppLaunchResult(headers), c.result);
  }
}

// ---- Panels ----

TEST(LaunchPanels, TheOfflineTextCarriesTheErrorAsText) {
  platform::AlertContent plain = CLOfflineAlert(std::nullopt);
  EXPECT_EQ(plain.title, "VarnholtWeb Is Currently Unavailable");
  EXPECT_EQ(plain.message,
            "The Varnholt is temporarily unavailable. Please enjoy playing your currently installed Games and Demos.");
  EXPECT_EQ(plain.defaultButton, "OK");
  EXPECT_FALSE(plain.alternateButton);

  platform::Error error = platform::urlError(platform::kURLErrorTimedOut);
  error.localizedDescription = "Odd %@ text %d 100%";
  EXPECT_EQ(CLOfflineAlert(error).message,
            "The Varnholt is temporarily unavailable (Odd %@ text %d 100%). Please enjoy playing your currently "
            "installed Games and Demos.");
}

TEST(LaunchPanels, UpdateRequiredNamesTheClientPage) {
  testsupport::ScopedEnvironment env;
  env.set("VARNHOLT_STORE_HTTP_URL", "http://store.example:8080");
  EXPECT_EQ(CLUpdateRequiredPage(), "http://store.example:8080/app");
  platform::AlertContent panel = CLUpdateRequiredAlert();
  EXPECT_EQ(panel.title, "Software Update Required");
  EXPECT_EQ(panel.message,
            "This version of the Varnholt app is now several revisions behind and must be updated.\n\n"
            "Please visit http://store.example:8080/app to download the latest version.");
  EXPECT_EQ(panel.defaultButton, "VarnholtWeb");
  EXPECT_EQ(panel.alternateButton, "Quit");
  // Escape and the close button stand for the last button, Quit.
  EXPECT_FALSE(panel.cancelButton);
}

TEST(LaunchPanels, TheUpdatePageOpensOnlyForWebAddresses) {
  std::vector<std::string> opened;
  platform::Workspace::setURLOpenerForTesting([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  for (const char* url : {"https://store.example/app", "http://store.example/app", "", "file:///etc/passwd",
                          "javascript:alert(1)", "https://user:pw@store.example/app", "mailto:a@b.example"})
    CLOpenPageInBrowser(url);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://store.example/app", "http://store.example/app"}));
  platform::Workspace::setURLOpenerForTesting(nullptr);
}

// ---- Going online ----

TEST(GoingOnline, TheHomePageLoadsOnlyWhenNothingElseWasShown) {
  struct Case {
    bool myGames, downloads;
    std::optional<std::string> requested;
    bool loads;
  } cases[] = {{false, false, std::nullopt, true},
               {true, false, std::nullopt, false},
               {false, true, std::nullopt, false},
               {false, false, "https://store.example/news/", false},
               {true, true, "https://store.example/news/", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.myGames << c.downloads << c.requested.has_value());
    EXPECT_EQ(CLShouldLoadStoreHomePage(c.myGames, c.downloads, c.requested), c.loads);
  }
}

class LeftoversTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    CLConfigurationManager::resetDefaultManager();
  }
  void TearDown() override {
    CLConfigurationManager::resetDefaultManager();
    TempHomeTest::TearDown();
  }
};

TEST_F(LeftoversTest, TheDataFolderGoesUpTo9999Bytes) {
  EXPECT_EQ(CLLeftoverDataFolderPath(), std::string(getenv("XDG_DATA_HOME")) + "/Varnholt");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, size_t>> files;
    bool removed;
  } cases[] = {
      {"empty", {}, true},
      {"9,999 bytes in two files", {{"a", 5000}, {"sub/b", 4999}}, true},
      {"10,000 bytes", {{"a", 5000}, {"sub/b", 5000}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = tempPath(std::string("case-") + c.name + "/Varnholt", true);
    for (const auto& [name, size] : c.files) writeBytes(folder + "/" + name, size);
    CLRemoveSmallLeftoverFolder(folder);
    EXPECT_EQ(!fs::exists(folder), c.removed);
  }

  // A link inside is removed as a link: what it points at stays, and its size
  // does not count.
  const std::string kept = tempPath("kept", true);
  writeBytes(kept + "/big", 50000);
  const std::string linked = tempPath("linked/Varnholt", true);
  fs::create_directory_symlink(kept, linked + "/elsewhere");
  CLRemoveSmallLeftoverFolder(linked);
  EXPECT_FALSE(fs::exists(linked));
  EXPECT_TRUE(fs::exists(kept + "/big"));

  // Not a folder: a link to a small folder, or a file of that name, stays.
  const std::string small = tempPath("small", true);
  const std::string linkPlace = tempPath("links", true) + "/Varnholt";
  fs::create_directory_symlink(small, linkPlace);
  CLRemoveSmallLeftoverFolder(linkPlace);
  EXPECT_TRUE(fs::is_symlink(linkPlace));
  EXPECT_TRUE(fs::is_directory(small));
  const std::string file = tempPath("files", true) + "/Varnholt";
  writeBytes(file, 10);
  CLRemoveSmallLeftoverFolder(file);
  EXPECT_TRUE(fs::exists(file));
  // Nothing there: nothing happens.
  CLRemoveSmallLeftoverFolder(tempPath("missing/Varnholt"));
}

TEST_F(LeftoversTest, TheAnalyticsFilesGoTheMachineIdentityStays) {
  auto folders = CLConfigurationManager::defaultManager();
  const std::string queue = *folders->webKitCacheDirectory() + "/" + kCLAnalyticsQueueFileName;
  const std::string identity = *folders->metricsDirectory() + "/" + kCLAnalyticsIdentityFileName;
  const std::string machine = *folders->metricsDirectory() + "/User.identity";
  for (const std::string& f : {queue, identity, machine}) writeBytes(f, 10);
  CLRemoveMetricsFiles();
  EXPECT_FALSE(fs::exists(queue));
  EXPECT_FALSE(fs::exists(identity));
  EXPECT_TRUE(fs::exists(machine));
  // Already gone: nothing to do, nothing reported.
  CLRemoveMetricsFiles();
}

// ---- Against the local store ----

class LaunchStoreTest : public testsupport::StoreClientTest {
 protected:
  void TearDown() override {
    platform::setTimerSource(nullptr);
    StoreClientTest::TearDown();
  }
  size_t requestsTo(const std::string& path) {
    size_t n = 0;
    for (const teststore::Request& r : store.requests())
      if (r.path == path) ++n;
    return n;
  }
};

TEST_F(LaunchStoreTest, TheCheckComparesTheOfferedVersionWithOurs) {
  struct Case {
    int64_t feed;
    int httpStatus;
    CLUpdateCheck::Outcome outcome;
  } cases[] = {
      {0, 0, CLUpdateCheck::Outcome::NotFound},                          // "2.4.50": ours
      {51, 0, CLUpdateCheck::Outcome::Found},                            // "2.4.51"
      {9, 0, CLUpdateCheck::Outcome::NotFound},                          // "2.4.9" is older
      {teststore::kUpdateFeedBroken, 0, CLUpdateCheck::Outcome::Failed},  // not a feed
      {51, 500, CLUpdateCheck::Outcome::Failed},                         // the store fails
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.feed << " " << c.httpStatus);
    store.switches().set(teststore::kSwitchUpdateFeed, c.feed);
    store.switches().set(teststore::kSwitchHTTPStatus, c.httpStatus);
    std::vector<std::string> heard;
    std::optional<CLUpdateItem> item;
    platform::ObserverScope observers;
    observers.add(CLSoftwareUpdater::kDidFinishUpdateCycleNotification, platform::Value(),
                  [&](const platform::Notification&) { heard.push_back("ended"); });
    std::vector<std::pair<std::string, std::string>> compared;
    auto check = CLUpdateCheck::checkInBackground(
        [&](const std::string& a, const std::string& b) {
          compared.emplace_back(a, b);
          return CompareVersionStrings(a, b);
        },
        [&](CLUpdateCheck::Outcome outcome, const CLUpdateItem* i) {
          heard.push_back(outcome == c.outcome ? "outcome" : "wrong outcome");
          if (i) item = *i;
        });
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return heard.size() == 2; }));
    // The outcome comes first, then the notice that the check ended.
    EXPECT_EQ(heard, (std::vector<std::string>{"outcome", "ended"}));
    if (c.outcome == CLUpdateCheck::Outcome::Failed) {
      EXPECT_FALSE(item);
      continue;
    }
    ASSERT_TRUE(item);
    EXPECT_EQ(compared, (std::vector<std::pair<std::string, std::string>>{{"2.4.50", item->version}}));
    EXPECT_EQ(item->page, store.httpsBase() + "/app");
  }
  EXPECT_EQ(requestsTo(teststore::kUpdateFeedPath), std::size(cases));
}

TEST_F(LaunchStoreTest, ACancelledCheckSaysNothing) {
  store.switches().set(teststore::kSwitchSlowMilliseconds, 300);
  int heard = 0;
  platform::ObserverScope observers;
  observers.add(CLSoftwareUpdater::kDidFinishUpdateCycleNotification, platform::Value(),
                [&](const platform::Notification&) { ++heard; });
  auto check = CLUpdateCheck::checkInBackground(nullptr, [&](CLUpdateCheck::Outcome, const CLUpdateItem*) { ++heard; });
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return requestsTo(teststore::kUpdateFeedPath) == 1; }));
  // Letting go of the handle cancels the check.
  check.reset();
  testsupport::runMainLoopUntil([] { return false; }, 0.6);
  EXPECT_EQ(heard, 0);
}

TEST_F(LaunchStoreTest, TheProbeFollowsRedirectsAndReadsTheAnswer) {
  store.switches().set(teststore::kSwitchXAPIRedirect, 2);
  std::vector<std::string> heard;
  std::optional<Dictionary> headers;
  CLAppLaunchProbe::Callbacks callbacks;
  callbacks.willRedirect = [&](const CLURLResponse& r) { heard.push_back("redirect " + std::to_string(r.HTTPstatusCode())); };
  callbacks.didReceiveResponse = [&](const CLURLResponse& r) {
    heard.push_back("response");
    headers = r.allHeaderFieldsClean();
  };
  callbacks.didFinishLoading = [&] { heard.push_back("finished"); };
  callbacks.didFailWithError = [&](const platform::Error&) { heard.push_back("failed"); };
  auto probe = CLAppLaunchProbe::send(XAPIGeneralRequestURL("applaunch", "", ""), callbacks);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return heard.size() == 4; }));
  EXPECT_EQ(heard, (std::vector<std::string>{"redirect 302", "redirect 302", "response", "finished"}));
  ASSERT_TRUE(headers);
  EXPECT_EQ(headers->get(kXAPIHeaderAction), platform::Value("applaunch"));
  EXPECT_EQ(headers->get(kXAPIHeaderResult), platform::Value("1"));
  // Each request carried the client's User-Agent; the cookie a redirect set
  // went along with the next one.
  std::vector<teststore::Request> sent = store.requests();
  ASSERT_EQ(sent.size(), 3u);
  for (const teststore::Request& r : sent) {
    EXPECT_EQ(r.path, "/api_clientapp/xapi.php");
    EXPECT_EQ(r.queryParameters.at("appaction"), "applaunch");
    EXPECT_EQ(r.header("User-Agent"), gUserAgentStr);
  }
  EXPECT_NE(sent[2].header("Cookie").find("vntredirect=1"), std::string::npos);
}

TEST_F(LaunchStoreTest, AnAttemptTimesOutByTheTimerSource) {
  auto manual = std::make_shared<platform::ManualTimerSource>();
  platform::setTimerSource(manual);
  store.switches().set(teststore::kSwitchSlowMilliseconds, 60000);
  std::optional<platform::Error> failure;
  bool other = false;
  CLAppLaunchProbe::Callbacks callbacks;
  callbacks.didReceiveResponse = [&](const CLURLResponse&) { other = true; };
  callbacks.didFailWithError = [&](const platform::Error& e) { failure = e; };
  auto probe = CLAppLaunchProbe::send(XAPIGeneralRequestURL("applaunch", "", ""), callbacks);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return store.requests().size() == 1; }));
  manual->advance(9.9);
  testsupport::runMainLoopUntil([] { return false; }, 0.2);
  EXPECT_FALSE(failure);
  manual->advance(0.1);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return failure.has_value(); }));
  EXPECT_EQ(failure->domain, platform::kURLErrorDomain);
  EXPECT_EQ(failure->code, platform::kURLErrorTimedOut);
  EXPECT_FALSE(other);
  EXPECT_EQ(manual->pendingCount(), 0u);
}

}  // namespace
