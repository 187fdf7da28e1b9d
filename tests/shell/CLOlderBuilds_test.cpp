// Older copies of the client: the offer's list, the search on folders made for
// the test, and the answer through the alert queue with real moves to the Trash.
#include "shell/CLOlderBuilds.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/CLAlertManager.h"
#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/library/PollingWait.h"
#include "tests/support/ScriptedAlertWindow.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::AlertButton;

namespace {

constexpr const char* kOwnID = "com.varnholt.Client2";

std::string copyAt(const std::string& folder, const std::string& name, const std::string& version,
                   const std::string& identifier = kOwnID) {
  return testimages::makeGameBundle(folder, {.name = name, .identifier = identifier, .version = version});
}

// The change time of a new file, for ordering copies by when they were made.
double changeTime(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return static_cast<double>(st.st_ctim.tv_sec) + st.st_ctim.tv_nsec / 1e9;
}

// Waits until the file system's clock has moved past `path`'s time, so that
// what is made next is younger.
void waitForTheClockToPass(const std::string& path, const std::string& scratch) {
  const double then = changeTime(path);
  for (int i = 0; i < 100000; ++i) {
    std::ofstream(scratch) << i;
    if (changeTime(scratch) > then) return;
  }
}

std::vector<std::string> names(const std::vector<CLClientCopy>& copies) {
  std::vector<std::string> out;
  for (const CLClientCopy& c : copies) out.push_back(fs::path(c.path).filename().string());
  return out;
}

}  // namespace

TEST(CLOlderBuildsOffer, ListsOnlyCopiesOlderThanOurs) {
  struct Case {
    const char* what;
    std::string own;
    std::vector<CLClientCopy> copies;
    std::vector<std::string> paths;  // empty: no offer
  } cases[] = {
      {"nothing found", "2.4.50", {}, {}},
      {"equal and higher", "2.4.50", {{"/a/Same.app", "2.4.50", "2.4.50"}, {"/a/New.app", "2.4.51", "2.4.51"}}, {}},
      // "2.4.9" is older than "2.4.50" taken part by part.
      {"older", "2.4.50", {{"/a/Old.app", "2.4.9", "2.4.9"}, {"/a/New.app", "2.4.51", "2.4.51"}}, {"/a/Old.app"}},
      {"no version on the copy", "2.4.50", {{"/a/Odd.app", "", "1.0"}, {"/a/Old.app", "2.3", "2.3"}}, {"/a/Old.app"}},
      {"no version of our own", "", {{"/a/Old.app", "2.3", "2.3"}}, {}},
      {"no path", "2.4.50", {{"", "2.3", "2.3"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<CLOlderBuildsOffer> offer = CLOlderBuildsOfferFor(c.own, c.own, c.copies);
    if (c.paths.empty()) {
      EXPECT_FALSE(offer);
      continue;
    }
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->paths, c.paths);
  }
}

TEST(CLOlderBuildsOffer, NamesSixCopiesAndCountsTheRest) {
  std::vector<CLClientCopy> copies;
  for (int i = 1; i <= 8; ++i)
    copies.push_back({"/b/Varnholt " + std::to_string(i) + ".app", "2.3." + std::to_string(i), "2.3 (" + std::to_string(i) + ")"});
  std::optional<CLOlderBuildsOffer> offer = CLOlderBuildsOfferFor("2.4.50", "2.4.50 beta", copies);
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->paths.size(), 8u);
  EXPECT_EQ(offer->title, "You are currently running Varnholt version 2.4.50 beta");
  EXPECT_EQ(offer->message,
            "The following older versions of this software were found on your Mac:\n\n"
            "Varnholt 1 v2.3 (1)\nVarnholt 2 v2.3 (2)\nVarnholt 3 v2.3 (3)\nVarnholt 4 v2.3 (4)\n"
            "Varnholt 5 v2.3 (5)\nVarnholt 6 v2.3 (6)\n(2 more)\n\n"
            "We recommend that you always run the latest version of the Varnholt app. Would you like to move these "
            "older versions to the Trash now?");
  // Six exactly: no count line.
  copies.resize(6);
  offer = CLOlderBuildsOfferFor("2.4.50", "2.4.50", copies);
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->message.find("more)"), std::string::npos);
}

class OlderBuildsTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    platform::UserDefaults::resetStandardUserDefaults();
    roots = {tempPath("Downloads", true), tempPath("Volume", true)};
    running = copyAt(tempPath("Running", true), "Varnholt", "2.4.50");
    packageLists = tempPath("dpkg-info", true);
  }
  void TearDown() override {
    platform::UserDefaults::resetStandardUserDefaults();
    TempHomeTest::TearDown();
  }
  CLOlderBuildsSearch search() { return CLOlderBuildsSearch{kOwnID, roots, running, packageLists}; }

  std::vector<std::string> roots;
  std::string running;
  std::string packageLists;
};

TEST_F(OlderBuildsTest, FindsTheCopiesBelowTheRootsOldestFirst) {
  const std::string downloads = roots[0], volume = roots[1];
  // Made in this order, so "Zed" is the oldest whatever the names say.
  const std::string zed = copyAt(downloads + "/unpacked", "Zed", "2.4.9");
  waitForTheClockToPass(zed, tempPath("tick"));
  const std::string alpha = copyAt(volume, "Alpha", "2.4.51");
  waitForTheClockToPass(alpha, tempPath("tick"));
  copyAt(downloads, "Same", "2.4.50");
  copyAt(downloads, "Blank", "");
  copyAt(downloads, "Other", "1.0", "com.example.other");
  // A copy owned by a package, the running copy seen through a root and a
  // link to a copy outside the roots are all left out.
  const std::string packaged = copyAt(volume + "/pkg", "Packaged", "2.0");
  std::ofstream(packageLists + "/varnholt.list") << "/pkg\n" << packaged << "\n";
  fs::create_directory_symlink(fs::path(running).parent_path(), volume + "/running-link");
  const std::string elsewhere = copyAt(tempPath("Elsewhere", true), "Far", "1.0");
  fs::create_directory_symlink(elsewhere, downloads + "/Far.app");
  roots.push_back(fs::path(running).parent_path().string());

  std::vector<CLClientCopy> copies = CLFindClientCopies(search());
  std::vector<std::string> found = names(copies);
  ASSERT_GE(found.size(), 2u);
  EXPECT_EQ(found[0], "Zed.app");
  EXPECT_EQ(found[1], "Alpha.app");
  std::sort(found.begin() + 2, found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"Zed.app", "Alpha.app", "Blank.app", "Same.app"}));
  EXPECT_EQ(copies[0].version, "2.4.9");
  EXPECT_EQ(copies[0].shortVersion, "2.4.9");
}

class OlderBuildsAnswerTest : public OlderBuildsTest {
 protected:
  void SetUp() override {
    OlderBuildsTest::SetUp();
    window = std::make_shared<testsupport::ScriptedAlertWindow>();
    alerts = std::make_shared<CLAlertManager>();
    alerts->setMainWindow(window);
    alerts->awakeFromNib();
  }
  void TearDown() override {
    alerts.reset();
    OlderBuildsTest::TearDown();
  }
  // Starts a search and waits until it gathered.
  void searchAndWait() {
    bool gathered = false;
    query = CLOlderBuildsQuery::start([&] { gathered = true; }, search());
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return gathered; }));
    testsupport::drainMainLoop();
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const platform::AlertContent& c : window->shown) out.push_back(c.title);
    return out;
  }

  std::shared_ptr<testsupport::ScriptedAlertWindow> window;
  std::shared_ptr<CLAlertManager> alerts;
  std::shared_ptr<CLOlderBuildsQuery> query;
};

TEST_F(OlderBuildsAnswerTest, OnlyTheRunningCopyAndNewerOnesAskNothing) {
  roots.push_back(fs::path(running).parent_path().string());
  copyAt(roots[0], "Newer", "2.4.51");
  searchAndWait();
  EXPECT_TRUE(window->shown.empty());
  EXPECT_TRUE(alerts->queuedAlerts().empty());
}

TEST_F(OlderBuildsAnswerTest, TheAnswerMovesTheOlderCopiesAndSaysSo) {
  // GLib reads the data folder once per process; with another test's folder
  // cached the Trash is one that no longer exists.
  if (std::string(g_get_user_data_dir()) != std::string(std::getenv("XDG_DATA_HOME")))
    GTEST_SKIP() << "GLib keeps another process-wide data folder";
  struct Case {
    const char* what;
    bool silenced;
    AlertButton answer;
    bool oneGoneMeanwhile;   // a copy vanished before the answer: its move fails
    bool moved;
    const char* report;      // the alert after the moves; "" none
  } cases[] = {
      {"moved", false, AlertButton::Default, false, true, "Move Complete"},
      {"cancelled", false, AlertButton::Alternate, false, false, ""},
      {"a move fails", false, AlertButton::Default, true, true, "error"},
      // The queue answers a silenced offer at once: moved without a word.
      {"silenced", true, AlertButton::Default, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window->shown.clear();
    platform::UserDefaults::standardUserDefaults().setBool(c.silenced, RemindMoveOldBuildsToTrash);
    const std::string first = copyAt(roots[0], "Varnholt 2.3", "2.3");
    const std::string second = copyAt(roots[1], "Varnholt 2.4", "2.4.1");
    const std::string newer = copyAt(roots[1], "Varnholt 3", "3.0");
    searchAndWait();
    if (!c.silenced) {
      ASSERT_EQ(window->shown.size(), 1u);
      const platform::AlertContent& sheet = window->shown[0];
      EXPECT_EQ(sheet.title, "You are currently running Varnholt version " + platform::Bundle::mainBundle().shortVersion());
      EXPECT_NE(sheet.message.find("Varnholt 2.3 v2.3\nVarnholt 2.4 v2.4.1\n\n"), std::string::npos);
      EXPECT_EQ(sheet.defaultButton, "Move to Trash");
      EXPECT_EQ(sheet.alternateButton, std::optional<std::string>("Cancel"));
      EXPECT_FALSE(sheet.otherButton);
      EXPECT_TRUE(sheet.suppressionTitle);
    }
    if (c.oneGoneMeanwhile) fs::remove_all(first);
    if (!c.silenced) window->press(c.answer);
    // The moves end when the copies are gone, and a report comes after them.
    if (c.moved) {
      ASSERT_TRUE(listtest::waitUntilPolled([&] { return !fs::exists(second); }));
      if (*c.report) {
        ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return window->shown.size() == 2; }));
      }
    }
    testsupport::runMainLoopUntil([] { return false; }, 0.2);
    EXPECT_EQ(fs::exists(second), !c.moved);
    EXPECT_TRUE(fs::exists(newer));
    const std::vector<std::string> shown = titles();
    if (!*c.report) {
      EXPECT_EQ(shown.size(), c.silenced ? 0u : 1u);
    } else {
      ASSERT_EQ(shown.size(), 2u);
      if (std::string(c.report) == "error") {
        EXPECT_NE(shown[1], "Move Complete");
        EXPECT_FALSE(shown[1].empty());
      } else {
        EXPECT_EQ(shown[1], c.report);
        EXPECT_EQ(window->shown[1].message, "All older versions of the Varnholt app have been moved to the Trash.");
      }
      window->press(AlertButton::Default);
    }
    // The next case starts from empty folders.
    for (const std::string& root : roots) {
      fs::remove_all(root);
      fs::create_directories(root);
    }
    testsupport::drainMainLoop();
  }
}
