// The move-to-Applications offer: when it is made, what it says, and the move
// itself on real folders.
#include "shell/CLMoveToApplications.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "platform/PropertyList.h"
#include "shell/CLPreferences.h"
#include "tests/shell/ShellTestSupport.h"

namespace fs = std::filesystem;
using platform::AlertButton;
using platform::AlertResult;

namespace {

class MoveOfferTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    panels = std::make_shared<shelltest::ScriptedPanels>();
    userApps = home() + "/Applications";
    localApps = tempPath("opt", true);
  }

  // A bundle in `folder` and the environment of a client started from it.
  // Without a name ending in ".app" the program lies bare in that folder, the
  // way it is started from a build or an unpacked archive.
  CLMoveToApplications::Environment envFor(const std::string& folder, const std::string& name = "Varnholt.app",
                                           const std::string& identifier = VH_CLIENT_ID) {
    std::string bundle = folder + "/" + name;
    fs::create_directories(bundle + "/Contents/MacOS");
    std::ofstream(bundle + "/Contents/MacOS/Varnholt") << "program";
    platform::Dictionary info;
    info.set("CFBundleExecutable", platform::Value("Varnholt"));
    if (!identifier.empty()) info.set("CFBundleIdentifier", platform::Value(identifier));
    platform::writePropertyListFile(platform::Value(info), bundle + "/Contents/Info.plist");
    CLMoveToApplications::Environment env;
    env.bundlePath = bundle;
    env.userApplications = userApps;
    env.localApplications = localApps;
    env.downloadsFolder = home() + "/Downloads";
    env.isReadOnlyMount = [this](const std::string& path) { return path.starts_with(readOnlyRoot()); };
    env.isWritable = [this](const std::string& path) { return !unwritable.count(path); };
    env.panels = panels;
    return env;
  }
  std::string readOnlyRoot() const { return tempPath("media"); }

  std::shared_ptr<shelltest::ScriptedPanels> panels;
  std::string userApps, localApps;
  std::set<std::string> unwritable;
};

TEST_F(MoveOfferTest, WhenTheOfferIsMade) {
  using Outcome = CLMoveToApplications::Outcome;
  struct Case {
    const char* name;
    std::string folder;
    bool skipFlag;
    bool dontAskAgain;
    bool offered;
  };
  const Case cases[] = {
      {"from the build folder", tempPath("build"), false, false, true},
      {"already in ~/Applications", userApps + "/Games", false, false, false},
      {"already in /opt", localApps, false, false, false},
      {"debug flag", tempPath("build"), true, false, false},
      {"do not ask again", tempPath("build"), false, true, false},
      {"read-only mount ignores do not ask again", readOnlyRoot() + "/disk", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panels->shown.clear();
    defaults().setBool(c.skipFlag, DebugSkipMoveOffer);
    defaults().setBool(c.dontAskAgain, CLMoveToApplications::kDontAskAgainKey);
    // The user declines; a read-only copy then quits.
    panels->answers.push_back(AlertResult{AlertButton::Alternate, false});
    CLMoveToApplications move(envFor(c.folder));
    Outcome outcome = move.offer();
    EXPECT_EQ(panels->shown.size(), c.offered ? 1u : 0u);
    if (!c.offered) panels->answers.clear();
    Outcome expected = !c.offered ? Outcome::NotOffered : move.isOnReadOnlyMount() ? Outcome::Quit : Outcome::Stay;
    EXPECT_EQ(outcome, expected);
  }
}

TEST_F(MoveOfferTest, OnlyTheClientsOwnBundleIsOffered) {
  struct Case {
    const char* name;
    std::function<std::string()> make;  // answers the bundle path the client would see
    bool offered;
  };
  const Case cases[] = {
      {"the client's bundle", [&] { return envFor(tempPath("a")).bundlePath; }, true},
      // Outside a bundle the bundle path is the folder the program lies in.
      {"a bare program in Downloads",
       [&] {
         fs::create_directories(home() + "/Downloads");
         std::ofstream(home() + "/Downloads/Varnholt") << "program";
         return home() + "/Downloads";
       },
       false},
      {"a bundle folder without the .app name", [&] { return envFor(tempPath("b"), "Varnholt").bundlePath; }, false},
      {"another application", [&] { return envFor(tempPath("c"), "Varnholt.app", "com.example.other").bundlePath; },
       false},
      {"a bundle without an identifier", [&] { return envFor(tempPath("d"), "Varnholt.app", "").bundlePath; },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panels->shown.clear();
    panels->answers.clear();
    panels->answers.push_back(AlertResult{AlertButton::Alternate, false});
    CLMoveToApplications::Environment env = envFor(tempPath("unused"));
    env.bundlePath = c.make();
    EXPECT_EQ(CLMoveToApplications(env).offer(),
              c.offered ? CLMoveToApplications::Outcome::Stay : CLMoveToApplications::Outcome::NotOffered);
    EXPECT_EQ(panels->shown.size(), c.offered ? 1u : 0u);
  }
}

TEST_F(MoveOfferTest, ApplicationsFoldersReachedThroughLinks) {
  // The running program's path comes resolved; the user's folder is named
  // through a link. A client already there is not offered the move.
  const std::string real = tempPath("disk2/apps", true);
  fs::create_symlink(real, userApps);
  unwritable.insert(localApps);
  CLMoveToApplications::Environment env = envFor(real);
  EXPECT_EQ(CLMoveToApplications(env).offer(), CLMoveToApplications::Outcome::NotOffered);
  EXPECT_TRUE(panels->shown.empty());

  // The same through a linked /opt.
  const std::string realOpt = tempPath("disk3/opt", true);
  fs::remove_all(localApps);
  fs::create_symlink(realOpt, localApps);
  env = envFor(realOpt);
  EXPECT_EQ(CLMoveToApplications(env).offer(), CLMoveToApplications::Outcome::NotOffered);
  EXPECT_TRUE(panels->shown.empty());
  EXPECT_TRUE(fs::exists(env.bundlePath + "/Contents/MacOS/Varnholt"));
}

TEST_F(MoveOfferTest, AMoveIntoTheBundleItselfIsRefused) {
  // The target folder lies inside the bundle: the copy would be made into
  // what it copies, and the bundle then trashed with the copy in it.
  CLMoveToApplications::Environment env = envFor(tempPath("build"));
  env.localApplications = env.bundlePath + "/Contents/Resources";
  fs::create_directories(env.localApplications);
  panels->answers.push_back(AlertResult{AlertButton::Default, false});
  CLMoveToApplications move(env);
  EXPECT_EQ(move.offer(), CLMoveToApplications::Outcome::Stay);
  ASSERT_EQ(panels->shown.size(), 2u);
  EXPECT_EQ(panels->shown[1].title, "Could not move to Applications folder");
  EXPECT_TRUE(fs::exists(env.bundlePath + "/Contents/MacOS/Varnholt"));
  EXPECT_TRUE(fs::is_empty(env.localApplications));
}

TEST_F(MoveOfferTest, WhatTheOfferSays) {
  struct Case {
    const char* name;
    std::string folder;
    bool optWritable;
    std::string title, message, alternate;
    bool box;
  };
  const Case cases[] = {
      {"to /opt", tempPath("build"), true, "Move to Applications folder?",
       "I can move myself to the Applications folder if you'd like.", "Do Not Move", true},
      {"to the home folder", tempPath("build"), false, "Move to Applications folder in your Home folder?",
       "I can move myself to the Applications folder if you'd like.", "Do Not Move", true},
      {"from Downloads", home() + "/Downloads", true, "Move to Applications folder?",
       "I can move myself to the Applications folder if you'd like. This will keep your Downloads folder uncluttered.",
       "Do Not Move", true},
      {"from a read-only mount", readOnlyRoot() + "/disk", true, "Move to Applications folder",
       "I will move myself to the Applications folder.", "Quit", false},
      {"from a read-only mount to the home folder", readOnlyRoot() + "/disk", false,
       "Move to Applications folder in your Home folder", "I will move myself to the Applications folder.", "Quit",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unwritable.clear();
    if (!c.optWritable) unwritable.insert(localApps);
    platform::AlertContent content = CLMoveToApplications(envFor(c.folder)).offerContent();
    EXPECT_EQ(content.title, c.title);
    EXPECT_EQ(content.message, c.message);
    EXPECT_EQ(content.defaultButton, "Move to Applications Folder");
    EXPECT_EQ(content.alternateButton, c.alternate);
    EXPECT_EQ(content.suppressionTitle.has_value(), c.box);
  }
}

TEST_F(MoveOfferTest, DeclinedWithTheBoxTicked) {
  panels->answers.push_back(AlertResult{AlertButton::Alternate, true});
  CLMoveToApplications move(envFor(tempPath("build")));
  EXPECT_EQ(move.offer(), CLMoveToApplications::Outcome::Stay);
  EXPECT_EQ(domainOnDisk(VH_CLIENT_ID)->get(CLMoveToApplications::kDontAskAgainKey), platform::Value(true));
}

TEST_F(MoveOfferTest, TheMoveReplacesAnOlderCopyAndLeavesTheMountAlone) {
  const bool trashIsOurs = std::string(g_get_user_data_dir()) == std::string(std::getenv("XDG_DATA_HOME"));
  struct Case {
    const char* name;
    std::string folder;
    bool originalStays;
  };
  for (const Case& c : {Case{"from a folder", tempPath("build"), false},
                        Case{"from a read-only mount", readOnlyRoot() + "/disk", true}}) {
    SCOPED_TRACE(c.name);
    // An older copy in the way goes to the Trash (GLib fixes its Trash once
    // per process, so only where that is this test's).
    if (trashIsOurs) {
      fs::create_directories(localApps + "/Varnholt.app/Contents");
      std::ofstream(localApps + "/Varnholt.app/Contents/old") << "older copy";
    } else {
      fs::remove_all(localApps + "/Varnholt.app");
    }
    panels->answers.push_back(AlertResult{AlertButton::Default, false});
    CLMoveToApplications::Environment env = envFor(c.folder);
    CLMoveToApplications move(env);
    ASSERT_EQ(move.offer(), CLMoveToApplications::Outcome::Moved);
    EXPECT_EQ(move.movedTo(), localApps + "/Varnholt.app");
    EXPECT_TRUE(fs::exists(localApps + "/Varnholt.app/Contents/MacOS/Varnholt"));
    EXPECT_FALSE(fs::exists(localApps + "/Varnholt.app/Contents/old"));
    if (trashIsOurs || c.originalStays) {
      EXPECT_EQ(fs::exists(env.bundlePath), c.originalStays);
    }
    // Nothing half-made is left beside it.
    for (const auto& e : fs::directory_iterator(localApps)) EXPECT_EQ(e.path().filename(), "Varnholt.app");
  }
}

TEST_F(MoveOfferTest, AFailedMoveSaysSoAndTheClientStays) {
  // A plain file where the Applications folder should be.
  fs::remove_all(localApps);
  std::ofstream(localApps) << "in the way";
  panels->answers.push_back(AlertResult{AlertButton::Default, false});
  CLMoveToApplications::Environment env = envFor(tempPath("build"));
  CLMoveToApplications move(env);
  EXPECT_EQ(move.offer(), CLMoveToApplications::Outcome::Stay);
  ASSERT_EQ(panels->shown.size(), 2u);
  EXPECT_EQ(panels->shown[1].title, "Could not move to Applications folder");
  EXPECT_TRUE(fs::exists(env.bundlePath));
}

}  // namespace
