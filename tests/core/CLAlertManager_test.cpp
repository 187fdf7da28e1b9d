// The alert queue without a display: a scripted window stands where the sheets
// would appear and presses buttons the way the GTK presenter reports them.
#include "core/CLAlertManager.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

using platform::AlertButton;
using platform::AlertContent;
using platform::Array;
using platform::Value;

namespace {

class ScriptedWindow : public platform::AlertPresenter {
 public:
  struct Shown {
    AlertContent content;
    Ended ended;
    Gone gone;
  };

  bool hasSheet() const override { return foreignSheet || up; }
  void present(const AlertContent& content, Ended ended, Gone gone) override {
    ASSERT_FALSE(hasSheet()) << "an alert was shown over another sheet";
    up = true;
    shown.push_back({content, std::move(ended), std::move(gone)});
  }
  void setSheetEndedHandler(std::function<void()> handler) override { sheetEnded = std::move(handler); }

  // As a dialog answers: the sheet leaves the window, the end step runs, and the
  // dialog's window is released at a later pass.
  void press(AlertButton button, bool ticked = false) {
    ASSERT_TRUE(up);
    up = false;
    Shown& s = shown.back();
    if (sheetEnded) sheetEnded();
    s.ended({button, ticked});
    platform::postToMain(s.gone);
  }
  // Another component's sheet closes; `tell` says whether the window reports it.
  void endForeignSheet(bool tell) {
    foreignSheet = false;
    if (tell && sheetEnded) sheetEnded();
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> t;
    for (const auto& s : shown) t.push_back(s.content.title);
    return t;
  }

  bool foreignSheet = false;
  bool up = false;
  std::vector<Shown> shown;
  std::function<void()> sheetEnded;
};

// A delegate that keeps every answer it was sent.
class AnswerSink : public platform::Object {
 public:
  bool performAction(std::string_view name, const Value& arg) override {
    if (name != "onAlertResponse:") return false;
    answers.push_back(arg);
    return true;
  }
  std::vector<Value> answers;
};

class AlertManagerTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    platform::UserDefaults::resetStandardUserDefaults();
    window = std::make_shared<ScriptedWindow>();
    manager = std::make_shared<CLAlertManager>();
    manager->setMainWindow(window);
    manager->awakeFromNib();
    sink = std::make_shared<AnswerSink>();
  }
  void TearDown() override {
    manager.reset();
    TempHomeTest::TearDown();
  }

  bool runUntilShown(size_t n) {
    return testsupport::runMainLoopUntil([&] { return window->shown.size() >= n; }, 5);
  }
  // Answers every alert with the default button until the queue is empty.
  void answerAll() {
    while (true) {
      testsupport::drainMainLoop();
      if (!window->up) break;
      size_t before = window->shown.size();
      window->press(AlertButton::Default);
      testsupport::runMainLoopUntil([&] { return window->shown.size() > before || manager->queuedAlerts().empty(); },
                                    5);
    }
  }

  std::shared_ptr<ScriptedWindow> window;
  std::shared_ptr<CLAlertManager> manager;
  std::shared_ptr<AnswerSink> sink;
};

TEST_F(AlertManagerTest, ShowsAlertsInQueueOrderWithCriticalOnesFirst) {
  // Steps: a title queues that alert ("!" at the end: critical); "run" lets the
  // main loop show what comes first. Then every alert is answered in turn.
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"plain alerts in the order queued", {"A", "B", "C"}, {"A", "B", "C"}},
      {"critical while A is on screen comes next", {"A", "run", "B", "C!"}, {"A", "C", "B"}},
      {"several critical ones: newest first", {"A", "run", "B!", "C!"}, {"A", "C", "B"}},
      {"critical before anything was shown", {"A", "B!"}, {"B", "A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window->shown.clear();
    for (const auto& step : c.steps) {
      if (step == "run") {
        ASSERT_TRUE(runUntilShown(1));
      } else if (step.back() == '!') {
        CLQueueCriticalAlertSheet(step.substr(0, step.size() - 1), "message", "OK");
      } else {
        CLQueueAlertSheet(step, "message", "OK");
      }
    }
    answerAll();
    EXPECT_EQ(window->titles(), c.order);
    EXPECT_TRUE(manager->queuedAlerts().empty());
  }
}

TEST_F(AlertManagerTest, WaitsForAForeignSheetAndDoesNotStall) {
  // How the window becomes free again, and whether the alert then comes without
  // anyone calling showQueuedAlertSheet.
  enum class FreedBy { ExplicitCall, WindowNotice, LaterQueueing };
  for (FreedBy how : {FreedBy::ExplicitCall, FreedBy::WindowNotice, FreedBy::LaterQueueing}) {
    SCOPED_TRACE(static_cast<int>(how));
    window->shown.clear();
    window->foreignSheet = true;
    platform::LogCapture log;
    CLQueueAlertSheet("A", "message", "OK");
    testsupport::drainMainLoop();
    EXPECT_TRUE(window->shown.empty());
    EXPECT_TRUE(log.contains("Sheet is already being displayed on the main window!"));

    window->endForeignSheet(how == FreedBy::WindowNotice);
    if (how == FreedBy::ExplicitCall) manager->showQueuedAlertSheet();
    if (how == FreedBy::LaterQueueing) CLQueueAlertSheet("B", "message", "OK");
    ASSERT_TRUE(runUntilShown(1));
    EXPECT_EQ(window->shown[0].content.title, "A");
    answerAll();
  }
}

TEST_F(AlertManagerTest, AnswersTheDelegateAfterTheEndStepOnTheMainLoop) {
  struct Case {
    const char* name;
    CLOptionalText alt, oth;
    bool reminder;
    AlertButton press;
    Value arg;
    Array expected;
  };
  const Case cases[] = {
      {"default, no argument: one element", {}, {}, false, AlertButton::Default, Value(), Array{1}},
      {"alternate with argument", "Cancel", {}, false, AlertButton::Alternate, "record", Array{0, "record"}},
      {"other with argument", "Find", "Cancel", false, AlertButton::Other, 7, Array{-1, 7}},
      {"reminder alternate", "Cancel", {}, true, AlertButton::Alternate, Value(), Array{0}},
      {"reminder other", "Find", "Cancel", true, AlertButton::Other, "x", Array{-1, "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sink->answers.clear();
    window->shown.clear();
    if (c.reminder)
      CLQueueAlertSheetWithReminderExt("T", "M", "OK", c.alt, c.oth, sink, "onAlertResponse:", c.arg, "RemindTest");
    else
      CLQueueAlertSheetExt("T", "M", "OK", c.alt, c.oth, sink, "onAlertResponse:", c.arg, false);
    ASSERT_TRUE(runUntilShown(1));
    window->press(c.press);
    EXPECT_TRUE(sink->answers.empty()) << "answered inside the end step";
    testsupport::drainMainLoop();
    ASSERT_EQ(sink->answers.size(), 1u);
    EXPECT_EQ(sink->answers[0], Value(c.expected));
    EXPECT_TRUE(manager->queuedAlerts().empty());
  }
}

TEST_F(AlertManagerTest, SuppressionBoxSilencesOnlyWithTheDefaultButton) {
  struct Case {
    AlertButton press;
    bool ticked;
    bool silenced;
  };
  const Case cases[] = {
      {AlertButton::Default, true, true},
      {AlertButton::Default, false, false},
      {AlertButton::Alternate, true, false},
      {AlertButton::Other, true, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string key = "RemindCase" + std::to_string(n++);
    SCOPED_TRACE(key);
    window->shown.clear();
    CLQueueAlertSheetWithReminderExt("Are you sure?", "This will cancel and remove the game from Downloads.", "Remove",
                                     "Cancel", "Later", nullptr, "", Value(), key);
    ASSERT_TRUE(runUntilShown(1));
    window->press(c.press, c.ticked);
    testsupport::drainMainLoop();
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().boolForKey(key), c.silenced);
    // Written to disk at once: a fresh reader of the same domain sees it.
    platform::UserDefaults reader(platform::UserDefaults::standardUserDefaults().applicationDomain());
    EXPECT_EQ(reader.boolForKey(key), c.silenced);

    CLQueueAlertSheetWithReminder("Link Complete", "linked", "OK", key);
    EXPECT_EQ(manager->queuedAlerts().size(), c.silenced ? 0u : 1u);
    answerAll();
  }
}

TEST_F(AlertManagerTest, SilencedReminderAnswersAsTheDefaultButtonWithoutShowing) {
  platform::UserDefaults::standardUserDefaults().setBool(true, RemindRemoveItem);
  CLQueueAlertSheetWithReminderExt("Are you sure?", "M", "Remove", "Cancel", std::nullopt, sink,
                                   "onAlertResponse:", "row", RemindRemoveItem);
  CLQueueAlertSheetWithReminderExt("Are you sure?", "M", "Remove", "Cancel", std::nullopt, nullptr, "", Value(),
                                   RemindRemoveItem);
  EXPECT_TRUE(sink->answers.empty()) << "the answer must come on a later pass";
  testsupport::drainMainLoop();
  ASSERT_EQ(sink->answers.size(), 1u);
  EXPECT_EQ(sink->answers[0], Value(Array{1, "row"}));
  EXPECT_TRUE(window->shown.empty());
  EXPECT_TRUE(manager->queuedAlerts().empty());
}

TEST_F(AlertManagerTest, WhatASheetShows) {
  struct Case {
    const char* name;
    std::function<void()> queue;
    AlertContent expected;
  };
  const Case cases[] = {
      {"reminder with only a default button",
       [] { CLQueueAlertSheetWithReminder("Link Complete", "now linked", "OK", RemindCloudLinked); },
       {"Link Complete", "now linked", "OK", {}, {}, false, "Don't show this message again.", {}}},
      {"critical plain alert",
       [] { CLQueueCriticalAlertSheet("XML RPC Undefined Callback Code", "text", "OK"); },
       {"XML RPC Undefined Callback Code", "text", "OK", {}, {}, true, {}, {}}},
      {"three buttons",
       [] {
         CLQueueAlertSheetExt("Additional Installation Needed", "Game comes with its own Installer", "Install",
                              "Find", "Cancel", nullptr, "", Value(), false);
       },
       {"Additional Installation Needed", "Game comes with its own Installer", "Install", "Find", "Cancel", false, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window->shown.clear();
    c.queue();
    ASSERT_TRUE(runUntilShown(1));
    const AlertContent& got = window->shown[0].content;
    EXPECT_EQ(got.title, c.expected.title);
    EXPECT_EQ(got.message, c.expected.message);
    EXPECT_EQ(got.defaultButton, c.expected.defaultButton);
    EXPECT_EQ(got.alternateButton, c.expected.alternateButton);
    EXPECT_EQ(got.otherButton, c.expected.otherButton);
    EXPECT_EQ(got.critical, c.expected.critical);
    EXPECT_EQ(got.suppressionTitle, c.expected.suppressionTitle);
    answerAll();
  }
}

TEST(AlertStoredText, DropsThreePlaceholdersAndNeverFormats) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Download of %@ failed", "Download of  failed"},
      {"100%% done", "100% done"},
      {"%@%@%@%@ left", "%@ left"},
      {"%d %s %x %n %.02f", "%d %s %x %n %.02f"},
      {"%%@ stays", "%@ stays"},
      {"trailing %", "trailing %"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CLAlertStoredText(c.in), c.out) << c.in;
}

TEST_F(AlertManagerTest, LogsTitleAndMessageAsPlainText) {
  platform::LogCapture log;
  CLQueueAlertSheet("Server says %d%s", "Error %@ %n 50%%", "OK");
  ASSERT_TRUE(runUntilShown(1));
  EXPECT_TRUE(log.contains("QAS Ttl: Server says %d%s"));
  EXPECT_TRUE(log.contains("QAS Msg: Error  %n 50%"));
  answerAll();
}

TEST_F(AlertManagerTest, AlertsBeforeTheMainWindowGoToPanels) {
  manager.reset();
  ASSERT_EQ(CLAlertManager::existingManager(), nullptr);
  auto panels = CLAlertManager::panelManager();
  CLQueueAlertSheet("Folder could not be made", "recovery", "OK");
  testsupport::drainMainLoop();
  ASSERT_EQ(panels->queuedAlerts().size(), 1u) << "waits until something can show it";

  auto panelWindow = std::make_shared<ScriptedWindow>();
  CLAlertManager::setPanelPresenter(panelWindow);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return panelWindow->shown.size() == 1; }, 5));
  EXPECT_EQ(panelWindow->shown[0].content.title, "Folder could not be made");
  panelWindow->press(AlertButton::Default);
  testsupport::drainMainLoop();
  EXPECT_TRUE(panels->queuedAlerts().empty());
  CLAlertManager::setPanelPresenter(nullptr);
}

TEST_F(AlertManagerTest, AlertsNoPanelCouldShowComeOnTheMainWindow) {
  manager.reset();
  CLQueueAlertSheet("Early", "before the window", "OK");
  CLQueueCriticalAlertSheet("Early critical", "before the window", "OK");
  manager = std::make_shared<CLAlertManager>();
  manager->setMainWindow(window);
  manager->awakeFromNib();
  CLQueueAlertSheet("Late", "after the window", "OK");
  answerAll();
  EXPECT_EQ(window->titles(), (std::vector<std::string>{"Early critical", "Early", "Late"}));
  EXPECT_TRUE(CLAlertManager::panelManager()->queuedAlerts().empty());
}

TEST_F(AlertManagerTest, AlertsFromManyThreadsAreAllShownOnce) {
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i)
        CLQueueAlertSheet("T" + std::to_string(t) + "-" + std::to_string(i), "M", "OK");
    });
  for (auto& th : threads) th.join();
  answerAll();
  auto titles = window->titles();
  EXPECT_EQ(titles.size(), size_t{kThreads * kEach});
  EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()).size(), size_t{kThreads * kEach});
}

}  // namespace
