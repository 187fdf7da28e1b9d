// The start-up on a display: the licence window at a first launch and not at a
// later one, the licence window's two uses, the User-Agents and the panels that
// must not take Escape for their destructive button.
#include "shell/CLAppDelegate.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit2/webkit2.h>

#include <fstream>

#include "platform/StoreSession.h"
#include "platform/ui/AlertSheetPresenter.h"
#include "platform/ui/SheetHost.h"
#include "shell/CLEULAWindowController.h"
#include "shell/CLPreferences.h"
#include "shell/CLUserAgent.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/WidgetSearch.h"

using platform::AlertButton;
using platform::AlertResult;
using platform::Value;
using platform::ui::SheetHost;

namespace {

constexpr const char* kLicenceTitle = "Varnholt License Agreement";

using testsupport::findWidget;

Gtk::Window* mappedWindowTitled(const std::string& title) {
  for (Gtk::Window* w : Gtk::Window::list_toplevels())
    if (w->get_title() == title && w->get_mapped()) return w;
  return nullptr;
}

void clickButton(Gtk::Window& window, const std::string& label) {
  Gtk::Button* button = findWidget<Gtk::Button>(window, [&](Gtk::Button& b) {
    return b.get_label() == label && !dynamic_cast<Gtk::CheckButton*>(&b);
  });
  ASSERT_NE(button, nullptr) << label;
  button->clicked();
}

// Agrees to the licence once its window is up: ticks the box and presses OK.
void agreeInWindow(Gtk::Window& window) {
  Gtk::CheckButton* box = findWidget<Gtk::CheckButton>(window, [](Gtk::CheckButton&) { return true; });
  ASSERT_NE(box, nullptr);
  box->set_active(true);
  clickButton(window, "OK");
}

class ShellWindowTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
  }
  void TearDown() override {
    testsupport::drainMainLoop();
    CLSetUserAgentString("");
    ShellTest::TearDown();
  }
};

using LicenceWindowTest = ShellWindowTest;

TEST_F(LicenceWindowTest, OKWithoutTheBoxRemindsAndTheBoxEndsTheWait) {
  CLEULAWindowController controller;
  ASSERT_NE(controller.window(), nullptr);
  EXPECT_NE(std::string(controller.textView->get_buffer()->get_text()).find("End-User License Agreement"),
            std::string::npos);
  int quits = 0;
  controller.setQuitAction([&] { ++quits; });
  int phase = 0;
  bool remindedWhileOpen = false;
  std::string reminder;
  // The window runs its own loop; the clicks come from inside it.
  auto driver = Glib::signal_timeout().connect(
      [&] {
        Gtk::Window* window = controller.window();
        if (!window->get_mapped()) return true;
        SheetHost& host = SheetHost::forWindow(*window);
        if (phase == 0) {
          EXPECT_TRUE(window->get_modal());
          controller.okayButton->clicked();
          phase = 1;
        } else if (phase == 1 && host.hasSheet()) {
          remindedWhileOpen = window->get_visible();
          Gtk::Window* sheet = Glib::wrap(host.sheet());
          if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(sheet)) reminder = dialog->property_text().get_value();
          // Quit and closing the window both decline; here they only count.
          controller.quitButton->clicked();
          window->close();
          clickButton(*sheet, "OK");
          phase = 2;
        } else if (phase == 2 && !host.hasSheet()) {
          agreeInWindow(*window);
          return false;
        }
        return true;
      },
      20);
  EXPECT_TRUE(controller.showEULAWindowAndWaitForResponse());
  driver.disconnect();
  EXPECT_TRUE(remindedWhileOpen);
  EXPECT_EQ(reminder, "Please select the \"I Agree...\" checkbox below.");
  EXPECT_EQ(quits, 2);
  EXPECT_FALSE(controller.window()->get_visible());
}

TEST_F(LicenceWindowTest, FromTheAboutBoxOneReadOnlyWindowAtATime) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CLEULAWindowController::showEULAWindowFromAboutBox();
    CLEULAWindowController* controller = CLEULAWindowController::aboutBoxController();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return controller->window()->get_mapped(); }));
    EXPECT_FALSE(controller->agreeCheckBox->get_visible());
    EXPECT_FALSE(controller->quitButton->get_visible());
    EXPECT_FALSE(controller->okayButton->get_visible());
    EXPECT_TRUE(controller->printButton->get_visible());
    EXPECT_FALSE(controller->window()->get_modal());
    EXPECT_TRUE(controller->window()->get_deletable());

    // Asking again brings the same window forward.
    CLEULAWindowController::showEULAWindowFromAboutBox();
    EXPECT_EQ(CLEULAWindowController::aboutBoxController(), controller);
    int open = 0;
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
      if (w->get_title() == kLicenceTitle && w->get_visible()) ++open;
    EXPECT_EQ(open, 1);

    // Closing the window lets its controller go.
    controller->window()->close();
    EXPECT_TRUE(testsupport::runMainLoopUntil([] { return CLEULAWindowController::aboutBoxController() == nullptr; }));
  }
}

TEST_F(LicenceWindowTest, PrintsTheAgreement) {
  CLEULAWindowController controller;
  std::string pdf = tempPath("EULA.pdf");
  ASSERT_TRUE(controller.exportToPDF(pdf));
  std::ifstream in(pdf);
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
}

class StartUpTest : public ShellWindowTest {
 protected:
  std::shared_ptr<CLAppDelegate> makeDelegate(std::shared_ptr<platform::AlertPresenter> panels, bool optionKey) {
    CLAppDelegate::Environment env;
    env.panels = std::move(panels);
    env.optionKeyDown = [optionKey] { return optionKey; };
    env.anotherCopyRunning = [] { return false; };
    return std::make_shared<CLAppDelegate>(env);
  }
  // A new launch in the same home: the process-wide state starts afresh.
  void newProcess() {
    platform::UserDefaults::resetStandardUserDefaults();
    CLCrashReporter::sharedCrashReporter().resetForTesting();
    defaults().setArgumentDomain({{DebugSkipMoveOffer, "YES"}});
  }

  struct Launch {
    bool licenceShown = false;
    bool preferencesAtLicence = false, specsAtLicence = false, doneAtLicence = true, reporterAtLicence = true;
    bool doneAtWindow = false, reporterAtWindow = false, acceptedAtWindow = false;
    int windowsLoaded = 0;
  };
  // One launch: the licence (if it comes) is agreed to, and what each step
  // found done is noted.
  Launch launch(CLAppDelegate& delegate) {
    Launch seen;
    CLSetMainWindowLoader([&](CLAppDelegate& owner) {
      ++seen.windowsLoaded;
      seen.doneAtWindow = owner.preWindowStepsDone();
      seen.reporterAtWindow = CLCrashReporter::sharedCrashReporter().isStarted();
      auto onDisk = domainOnDisk(VH_CLIENT_ID);
      seen.acceptedAtWindow = onDisk && onDisk->get(AcceptedEULA) == Value("1");
    });
    auto driver = Glib::signal_timeout().connect(
        [&] {
          Gtk::Window* window = mappedWindowTitled(kLicenceTitle);
          if (!window) return true;
          seen.licenceShown = true;
          seen.preferencesAtLicence = defaults().integerForKey(BandwidthAllocation) == 4;
          seen.specsAtLicence = !delegate.hardwareSpecs().empty();
          seen.doneAtLicence = delegate.preWindowStepsDone();
          seen.reporterAtLicence = CLCrashReporter::sharedCrashReporter().isStarted();
          agreeInWindow(*window);
          return false;
        },
        20);
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    driver.disconnect();
    return seen;
  }
};

TEST_F(StartUpTest, TheLicenceAtAFirstLaunchAndAfterAResetOnly) {
  newProcess();
  auto first = makeDelegate(nullptr, false);
  Launch seen = launch(*first);
  EXPECT_TRUE(seen.licenceShown);
  EXPECT_TRUE(seen.preferencesAtLicence);
  EXPECT_TRUE(seen.specsAtLicence);
  EXPECT_FALSE(seen.doneAtLicence);
  EXPECT_FALSE(seen.reporterAtLicence);
  EXPECT_EQ(seen.windowsLoaded, 1);
  EXPECT_TRUE(seen.doneAtWindow);
  EXPECT_TRUE(seen.reporterAtWindow);
  EXPECT_TRUE(seen.acceptedAtWindow);
  first.reset();

  newProcess();
  auto later = makeDelegate(nullptr, false);
  seen = launch(*later);
  EXPECT_FALSE(seen.licenceShown);
  EXPECT_EQ(seen.windowsLoaded, 1);
  later.reset();

  // Alt held and Reset chosen: the same launch is a first launch again.
  newProcess();
  auto panels = std::make_shared<shelltest::ScriptedPanels>();
  panels->answers.push_back(AlertResult{AlertButton::Alternate, false});
  auto reset = makeDelegate(panels, true);
  seen = launch(*reset);
  ASSERT_EQ(panels->shown.size(), 1u);
  EXPECT_EQ(panels->shown[0].title, "Reset Varnholt");
  EXPECT_TRUE(seen.licenceShown);
  EXPECT_TRUE(seen.acceptedAtWindow);
}

TEST_F(StartUpTest, TheUserAgentsCarryTheSpecsOnlyWhereTheyShould) {
  auto delegate = makeDelegate(nullptr, false);
  delegate->initHardwareSpecs();
  const std::string specs = delegate->hardwareSpecsAsString();
  WebKitSettings* main = webkit_settings_new();
  CLUserAgentTexts texts = CLBuildUserAgents(main, specs);

  EXPECT_EQ(gUserAgentStr, texts.full);
  EXPECT_EQ(platform::StoreSession::userAgent(), texts.full);
  const std::string marker = " VarnholtApp/2.4.50 (";
  auto at = texts.full.rfind(marker);
  ASSERT_NE(at, std::string::npos) << texts.full;
  ASSERT_TRUE(texts.full.ends_with(")"));
  std::string encoded = texts.full.substr(at + marker.size(), texts.full.size() - at - marker.size() - 1);
  gsize length = 0;
  guchar* decoded = g_base64_decode(encoded.c_str(), &length);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), length), specs);
  g_free(decoded);

  // Pages in the main web view see the application name without the specs.
  std::string pageAgent = webkit_settings_get_user_agent(main);
  EXPECT_TRUE(pageAgent.ends_with(" VarnholtApp/2.4.50")) << pageAgent;
  EXPECT_EQ(pageAgent.find(encoded), std::string::npos);
  EXPECT_EQ(texts.mainApplicationName, "VarnholtApp/2.4.50");
  EXPECT_EQ(texts.secondaryApplicationName, "VarnholtApp/2.4.50 subwebview");

  WebKitSettings* popup = webkit_settings_new();
  CLApplySecondaryWebViewUserAgent(popup);
  EXPECT_TRUE(std::string(webkit_settings_get_user_agent(popup)).ends_with(" VarnholtApp/2.4.50 subwebview"));
  g_object_unref(popup);
  g_object_unref(main);
}

using PanelTest = ShellWindowTest;

TEST_F(PanelTest, EscapeCountsAsTheButtonThePanelNames) {
  struct Case {
    const char* name;
    std::optional<AlertButton> cancelButton;
    AlertButton expected;
  };
  const Case cases[] = {{"the reset panel: Escape is Cancel", AlertButton::Default, AlertButton::Default},
                        {"other panels: Escape backs out", std::nullopt, AlertButton::Alternate}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ui::AlertSheetPresenter panels;
    platform::AlertContent content;
    content.title = "Reset Varnholt";
    content.defaultButton = "Cancel";
    content.alternateButton = "Reset";
    content.cancelButton = c.cancelButton;
    auto closer = Glib::signal_timeout().connect(
        [&] {
          Gtk::MessageDialog* dialog = panels.currentDialog();
          if (!dialog || !dialog->get_mapped()) return true;
          dialog->response(Gtk::RESPONSE_DELETE_EVENT);
          return false;
        },
        20);
    std::optional<AlertResult> result = panels.runModal(content);
    closer.disconnect();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->button, c.expected);
  }
}

}  // namespace
