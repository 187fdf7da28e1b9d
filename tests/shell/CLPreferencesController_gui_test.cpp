// The preferences view on a real window: the help bubble's rules, the install
// folder panel and its outcomes, the clean-up sums, the helper switch, and the
// news switch following the helper without answering it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/CLAlertManager.h"
#include "core/CLConfigurationManager.h"
#include "core/CLSharedPreferences.h"
#include "platform/Bundle.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Timers.h"
#include "platform/ui/SheetHost.h"
#include "shell/CLCrashReporter.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLPreferences.h"
#include "shell/CLPreferencesController.h"
#include "tests/library/ListFakes.h"
#include "tests/shell/ShellTestSupport.h"

namespace fs = std::filesystem;
using platform::Value;

namespace {

// Lists whose clean-ups free the given byte counts and say in which order
// they were asked.
template <class Base>
class CleaningList : public Base {
 public:
  CleaningList(std::string path, std::string name, std::vector<std::string>* order, uint64_t ready, uint64_t abandoned)
      : Base(std::move(path)), name_(std::move(name)), order_(order), ready_(ready), abandoned_(abandoned) {}
  uint64_t removeReadyDMGs() override {
    order_->push_back(name_ + " ready");
    return ready_;
  }
  uint64_t removeAbandonedDMGs() override {
    order_->push_back(name_ + " abandoned");
    return abandoned_;
  }

 private:
  std::string name_;
  std::vector<std::string>* order_;
  uint64_t ready_, abandoned_;
};

// The alert queue's window: busy while the window has a sheet; keeps what it showed.
class WindowAlerts : public platform::AlertPresenter {
 public:
  explicit WindowAlerts(Gtk::Window& w) : window_(w) {}
  std::vector<platform::AlertContent> shown;
  bool hasSheet() const override { return platform::ui::SheetHost::forWindow(window_).hasSheet(); }
  void present(const platform::AlertContent& content, Ended ended, Gone gone) override {
    shown.push_back(content);
    if (ended) ended({});
    if (gone) gone();
  }
  void setSheetEndedHandler(std::function<void()>) override {}
  std::optional<platform::AlertResult> runModal(const platform::AlertContent& content) override {
    shown.push_back(content);
    return platform::AlertResult{};
  }

 private:
  Gtk::Window& window_;
};

class PreferencesTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    defaults().registerDefaults(CLRegisteredDefaults());
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(900, 400);
    page = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    window->add(*page);
    shared = std::make_shared<CLSharedPreferences>();
    prefs = std::make_shared<CLPreferencesController>();
    ASSERT_TRUE(prefs->valid());
    prefs->setMainWindow(window.get());
    prefs->setSharedPreferences(shared);
    prefs->setPreferencesView(page);
    prefs->setLauncher([this](const std::string& exe, const std::vector<std::string>& args) -> std::optional<pid_t> {
      launched.push_back(exe);
      for (const auto& a : args) launched.push_back(a);
      return 1;
    });
    prefs->awakeFromNib();
    window->show_all();
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return button("mHelpBetaParticipation")->get_allocated_width() > 1; }));
  }
  void TearDown() override {
    prefs.reset();
    window.reset();
    shared.reset();
    testsupport::drainMainLoop();
    platform::Bundle::setMainBundlePath(testsupport::clientBundlePath());
    platform::setTimerSource(nullptr);
    ShellTest::TearDown();
  }
  Gtk::ToggleButton* button(const char* name) {
    Gtk::ToggleButton* b = nullptr;
    prefs->builder()->get_widget(name, b);
    return b;
  }
  template <class W>
  W* control(const char* name) {
    W* w = nullptr;
    prefs->builder()->get_widget(name, w);
    return w;
  }
  // A left mouse-down in the main window at the centre of `w`, announced as
  // the main window announces it.
  void pressOn(Gtk::Widget& w) {
    int x = 0, y = 0;
    ASSERT_TRUE(w.translate_coordinates(*window, w.get_allocated_width() / 2, w.get_allocated_height() / 2, x, y));
    platform::NotificationCenter::defaultCenter().post(
        NSLeftMouseDown, Value(std::make_shared<CLMouseDownEvent>(x, y, 1, 0)));
  }
  void click(Gtk::ToggleButton& b) {
    pressOn(b);
    b.set_active(!b.get_active());
  }
  std::string helpText() {
    auto buffer = prefs->helpTextView()->get_buffer();
    return buffer->get_text();
  }

  std::unique_ptr<Gtk::Window> window;
  Gtk::Box* page = nullptr;
  std::shared_ptr<CLSharedPreferences> shared;
  std::shared_ptr<CLPreferencesController> prefs;
  std::vector<std::string> launched;
  listtest::AlertWatch alerts;
};

TEST_F(PreferencesTest, HelpBubbleOpensSwitchesAndCloses) {
  Gtk::ToggleButton* beta = button("mHelpBetaParticipation");
  Gtk::ToggleButton* helper = button("mHelpVNTHelper");
  click(*beta);
  ASSERT_TRUE(prefs->isHelpWindowVisible());
  EXPECT_EQ(prefs->helpBubble()->get_relative_to(), beta);
  EXPECT_EQ(prefs->helpBubble()->get_position(), Gtk::POS_RIGHT);
  EXPECT_FALSE(prefs->helpBubble()->get_modal());
  EXPECT_EQ(helpText().rfind("Allows you to get early access", 0), 0u);
  // The view is as tall as the text at its width, plus the margins.
  int w = 0, h = 0;
  prefs->helpView()->get_size_request(w, h);
  auto layout = prefs->helpTextView()->create_pango_layout(helpText());
  layout->set_width((w - 22) * PANGO_SCALE);
  layout->set_wrap(Pango::WRAP_WORD_CHAR);
  int tw = 0, th = 0;
  layout->get_pixel_size(tw, th);
  EXPECT_EQ(h, th + 22);
  Gdk::Rectangle tip;
  prefs->helpBubble()->get_pointing_to(tip);
  EXPECT_EQ(tip.get_x(), beta->get_allocated_width() / 2);
  EXPECT_EQ(tip.get_width(), CLPreferencesController::kHelpBubbleDistance);

  // Another help button: the press closes the open help, its toggle shows its own.
  click(*helper);
  EXPECT_TRUE(prefs->isHelpWindowVisible());
  EXPECT_FALSE(beta->get_active());
  EXPECT_TRUE(helper->get_active());
  EXPECT_EQ(prefs->helpBubble()->get_relative_to(), helper);
  EXPECT_EQ(helpText().rfind("The Varnholt Helper is a tiny application", 0), 0u);

  // The open button again: the press is left to it, and it closes the help.
  click(*helper);
  EXPECT_FALSE(prefs->isHelpWindowVisible());
  EXPECT_FALSE(helper->get_active());

  // A press anywhere else closes it.
  click(*helper);
  ASSERT_TRUE(prefs->isHelpWindowVisible());
  pressOn(*control<Gtk::Widget>("mVNTInstallDirectoryStr"));
  EXPECT_FALSE(prefs->isHelpWindowVisible());
  EXPECT_FALSE(helper->get_active());

  // Scrolling the preferences closes it; the main window's hide does too.
  window->resize(900, 200);
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] {
    auto adj = prefs->scrollView()->get_vadjustment();
    return adj->get_upper() - adj->get_page_size() > 10;
  }));
  click(*beta);
  ASSERT_TRUE(prefs->isHelpWindowVisible());
  prefs->updateHelpWindow();
  EXPECT_TRUE(prefs->isHelpWindowVisible());
  prefs->scrollView()->get_vadjustment()->set_value(10);
  EXPECT_FALSE(prefs->isHelpWindowVisible());
  EXPECT_FALSE(beta->get_active());
  prefs->scrollToTop();
  EXPECT_EQ(prefs->scrollView()->get_vadjustment()->get_value(), 0);
  click(*beta);
  prefs->hideHelpWindow();
  EXPECT_FALSE(prefs->isHelpWindowVisible());
  EXPECT_FALSE(beta->get_active());
}

TEST_F(PreferencesTest, ChosenInstallFolders) {
  auto manager = CLConfigurationManager::defaultManager();
  const std::string before = defaults().stringForKey(VNTInstallDirectory).value_or("");

  // Inside Application Support: refused, nothing made.
  const std::string inSupport = manager->applicationSupportDirectory() + "/Games";
  prefs->installFolderPanelDidEnd(inSupport);
  auto titles = alerts.newAlerts();
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0]->mTitle, "Folder Not Created");
  EXPECT_EQ(titles[0]->mMsg,
            "Sorry, but the Varnholt folder was not created (Application Support cannot be used for this purpose.)");
  EXPECT_FALSE(fs::exists(inSupport + "/Varnholt"));

  // A folder that cannot be made (a plain file stands in its way, which holds
  // even for root).
  const std::string blocked = tempPath("blocker");
  std::ofstream(blocked) << "x";
  prefs->installFolderPanelDidEnd(blocked);
  titles = alerts.newAlerts();
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0]->mMsg,
            "Sorry, but the Varnholt folder was not created (You do not have permission to write files to that folder.)");
  EXPECT_EQ(defaults().stringForKey(VNTInstallDirectory).value_or(""), before);

  // A look-alike of Application Support is a folder like any other.
  const std::string lookAlike = manager->applicationSupportDirectory() + "-games";
  fs::create_directories(lookAlike);
  prefs->installFolderPanelDidEnd(lookAlike);
  EXPECT_TRUE(alerts.newAlerts().empty());
  EXPECT_EQ(prefs->installDirectoryText(), lookAlike + "/Varnholt");
  EXPECT_EQ(defaults().stringForKey(VNTInstallDirectory), lookAlike + "/Varnholt");
  EXPECT_TRUE(fs::is_directory(lookAlike + "/Varnholt"));
  // Stored on disk, not only in memory.
  EXPECT_EQ(domainOnDisk(VH_CLIENT_ID)->get(VNTInstallDirectory), Value(lookAlike + "/Varnholt"));

  // Reset: the default root again.
  prefs->onVNTInstallDirectoryReset();
  EXPECT_EQ(prefs->installDirectoryText(), defaults().stringForKey(VNTInstallDirectory).value_or("?"));
  EXPECT_NE(prefs->installDirectoryText(), lookAlike + "/Varnholt");
}

TEST_F(PreferencesTest, FolderPanelIsASheetAndCancelShowsWhatWasQueued) {
  auto queue = std::make_shared<CLAlertManager>();
  auto presenter = std::make_shared<WindowAlerts>(*window);
  queue->setMainWindow(presenter);
  queue->awakeFromNib();

  prefs->onVNTInstallDirectoryBrowse();
  Gtk::FileChooserDialog* panel = prefs->folderPanel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->get_action(), Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_EQ(platform::ui::SheetHost::forWindow(*window).sheet(), GTK_WINDOW(panel->gobj()));
  // Not an administrator here: it starts in the user's Applications folder, made for it.
  const std::string apps = CLConfigurationManager::defaultManager()->userApplicationsDirectory();
  EXPECT_TRUE(fs::is_directory(apps));
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return panel->get_current_folder() == apps; }));

  CLQueueAlertSheet("Meanwhile", "m", "OK");
  testsupport::drainMainLoop();
  EXPECT_TRUE(presenter->shown.empty());
  panel->response(Gtk::RESPONSE_CANCEL);
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return !presenter->shown.empty(); }));
  EXPECT_FALSE(prefs->folderPanel());
  EXPECT_FALSE(platform::ui::SheetHost::forWindow(*window).hasSheet());
  ASSERT_EQ(presenter->shown.size(), 1u);
  EXPECT_EQ(presenter->shown[0].title, "Meanwhile");
}

TEST_F(PreferencesTest, CleanUpSumsAndTitles) {
  std::vector<std::string> order;
  struct Case {
    int code;
    uint64_t demoReady, demoAbandoned, gameReady, gameAbandoned;
    std::vector<std::string> asked;
    const char* title;  // null: no second alert
  } cases[] = {
      {1, 500000000, 250000000, 600000000, 150000000,
       {"demos ready", "demos abandoned", "games ready", "games abandoned"},
       "Found and removed 1.50 GB of VarnholtWeb DMG files from your Mac's startup volume."},
      {-1, 900000000, 1000000000, 900000000, 500000000, {"demos abandoned", "games abandoned"},
       "Found and removed 1.50 GB of VarnholtWeb DMG files from your Mac's startup volume."},
      {-1, 5, 0, 5, 0, {"demos abandoned", "games abandoned"},
       "No VarnholtWeb DMG files were removed from your Mac's startup volume."},
      {0, 5, 5, 5, 5, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    order.clear();
    prefs->setDemoController(std::make_shared<CleaningList<listtest::FakeDemoList>>(
        tempPath("Demos.plist"), "demos", &order, c.demoReady, c.demoAbandoned));
    prefs->setProfileController(std::make_shared<CleaningList<listtest::FakeProfileList>>(
        tempPath("Games.plist"), "games", &order, c.gameReady, c.gameAbandoned));
    prefs->onCleanUpDownloads();
    auto queued = alerts.newAlerts();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->mTitle, "Clean Up Downloads");
    EXPECT_EQ(queued[0]->mDefButton, "All DMGs");
    EXPECT_EQ(queued[0]->mAltButton, "Cancel");
    EXPECT_EQ(queued[0]->mOthButton, "Partial DMGs");
    EXPECT_NE(queued[0]->mMsg.find("\n\n\"Partial DMGs\" tries to remove"), std::string::npos);
    EXPECT_NE(queued[0]->mMsg.find("\"All DMGs\" does the same as Partial"), std::string::npos);
    // The answer comes back by name, as the queue sends it.
    ASSERT_TRUE(queued[0]->mDelegate->respondsToAction(queued[0]->mSelector));
    queued[0]->mDelegate->performAction(queued[0]->mSelector, Value(platform::Array{Value(int64_t{c.code})}));
    EXPECT_EQ(order, c.asked);
    auto result = alerts.newAlerts();
    if (!c.title) {
      EXPECT_TRUE(result.empty());
      continue;
    }
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]->mTitle, c.title);
    EXPECT_EQ(result[0]->mDefButton, "OK");
  }
}

TEST_F(PreferencesTest, HelperSwitchStartsOrStopsItThenTellsHalfASecondLater) {
  auto clock = std::make_shared<platform::ManualTimerSource>();
  platform::setTimerSource(clock);
  auto* box = control<Gtk::CheckButton>("mVNTHelper");
  EXPECT_TRUE(box->get_active());  // the registered default

  // A bundle of the test's own, without the helper first.
  platform::Bundle::setMainBundlePath(tempPath("Client.app", true));
  // Without the helper in the bundle nothing starts and nothing is said.
  const std::string exe = CLPreferencesController::helperExecutable();
  box->set_active(false);
  EXPECT_TRUE(launched.empty());
  EXPECT_EQ(clock->pendingCount(), 0u);
  EXPECT_FALSE(defaults().boolForKey(VNTHelper));

  fs::create_directories(fs::path(exe).parent_path());
  std::ofstream(exe) << "#!/bin/sh\n";
  struct Step {
    bool on;
    const char* command;
    const char* title;
  } steps[] = {{true, "start", "Varnholt Helper Starting Up"}, {false, "stop", "Varnholt Helper Shutting Down"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    launched.clear();
    box->set_active(s.on);
    EXPECT_EQ(launched, (std::vector<std::string>{exe, "-command", s.command}));
    EXPECT_EQ(defaults().boolForKey(VNTHelper), s.on);
    clock->advance(0.49);
    EXPECT_TRUE(alerts.newAlerts().empty());
    clock->advance(0.02);
    EXPECT_EQ(alerts.newAlertTitles(), std::vector<std::string>{s.title});
  }
}

TEST_F(PreferencesTest, CrashReportSwitchAndPlainControlsWriteTheirDefaults) {
  auto* crash = control<Gtk::CheckButton>("mAutoSendFeedbackReport");
  crash->set_active(false);
  EXPECT_FALSE(CLCrashReporter::sharedCrashReporter().autoSubmitCrashReport());
  crash->set_active(true);
  EXPECT_TRUE(CLCrashReporter::sharedCrashReporter().autoSubmitCrashReport());

  control<Gtk::CheckButton>("mBetaParticipation")->set_active(true);
  control<Gtk::CheckButton>("mSaveDownloadedDMGs")->set_active(false);
  control<Gtk::ComboBoxText>("mDefaultCategory")->set_active_id("1");
  control<Gtk::Scale>("mBandwidthAllocation")->set_value(2);
  auto disk = domainOnDisk(VH_CLIENT_ID);
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->get(BetaParticipation), Value(true));
  EXPECT_EQ(disk->get(SaveDownloadedDMGs), Value(false));
  EXPECT_EQ(disk->get(DefaultCategory).toInt(), 1);
  EXPECT_EQ(disk->get(BandwidthAllocation).toInt(), 2);
}

TEST_F(PreferencesTest, NewsBoxAndCornersGoToTheSharedSettings) {
  auto* news = control<Gtk::CheckButton>("mVNTHelperNews");
  auto* matrix = control<Gtk::Grid>("mVNTHelperScreenCornerMatrix");
  EXPECT_TRUE(news->get_active());
  EXPECT_TRUE(control<Gtk::RadioButton>("mCornerTopRight")->get_active());  // 0 is the top right
  struct Corner {
    const char* button;
    int64_t value;
  } corners[] = {{"mCornerBottomRight", 1}, {"mCornerBottomLeft", 2}, {"mCornerTopLeft", 3}, {"mCornerTopRight", 0}};
  for (const Corner& c : corners) {
    SCOPED_TRACE(c.button);
    control<Gtk::RadioButton>(c.button)->set_active(true);
    EXPECT_EQ(shared->helperScreenCorner(), c.value);
  }
  news->set_active(false);
  EXPECT_FALSE(shared->helperNews());
  EXPECT_FALSE(matrix->get_sensitive());
  // Set elsewhere: the controls follow.
  shared->setHelperScreenCorner(3);
  EXPECT_TRUE(control<Gtk::RadioButton>("mCornerTopLeft")->get_active());
  shared->setHelperNews(true);
  EXPECT_TRUE(news->get_active());
  EXPECT_TRUE(matrix->get_sensitive());
}

// At quit the main window goes before the controller: the help it showed
// closes with the window, and later changes of the shared settings find no
// controls to move.
TEST_F(PreferencesTest, WindowGoesFirst) {
  Gtk::ToggleButton* beta = button("mHelpBetaParticipation");
  click(*beta);
  ASSERT_TRUE(prefs->isHelpWindowVisible());
  window.reset();
  EXPECT_FALSE(prefs->valid());
  EXPECT_FALSE(prefs->isHelpWindowVisible());
  shared->setHelperNews(false);
  shared->setHelperScreenCorner(2);
  prefs->updateHelpWindow();
  prefs->hideHelpWindow();
  prefs.reset();
}

// The helper switches news off from another program: the box follows, and
// nothing goes back to the helper.
TEST_F(PreferencesTest, HelperNewsToggleFromAnotherProgramIsNotPostedBack) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) GTEST_SKIP() << "no session bus (the test command starts one)";
  g_object_unref(bus);
  std::vector<std::string> posted;
  auto& center = platform::DistributedNotificationCenter::defaultCenter();
  auto token = center.addObserver(kVNTClientNewsToggle, [&](const platform::Notification& n) {
    posted.push_back(n.object.toString());
  });
  auto* news = control<Gtk::CheckButton>("mVNTHelperNews");
  ASSERT_TRUE(news->get_active());

  const std::string signal = std::string(platform::DistributedNotificationCenter::kInterface) + "." +
                             platform::DistributedNotificationCenter::kMember;
  const std::string toggle = std::string("'") + kVNTHelperNewsToggle + "'";
  const gchar* argv[] = {"gdbus", "emit", "--session", "--object-path",
                         platform::DistributedNotificationCenter::kObjectPath, "--signal", signal.c_str(),
                         toggle.c_str(), "true", "'1'", "''", nullptr};
  gint status = -1;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                           nullptr, nullptr, &status, nullptr));
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return !news->get_active(); }));
  EXPECT_FALSE(shared->helperNews());

  // Our own post would come back to us too: a post of ours proves the bus is
  // through, and it must be the only one.
  news->set_active(true);
  EXPECT_TRUE(testsupport::runMainLoopUntil([&] { return !posted.empty(); }));
  testsupport::drainMainLoop();
  EXPECT_EQ(posted, std::vector<std::string>{"0"});
  center.removeObserver(token);
}

}  // namespace
