// The alert queue on a real window: GTK message dialogs as sheets and panels,
// answered by clicking their buttons.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>

#include "core/CLAlertManager.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertSheetPresenter.h"
#include "platform/ui/SheetHost.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetSearch.h"

using platform::Array;
using platform::Value;
using platform::ui::AlertSheetPresenter;
using platform::ui::SheetHost;

namespace {

using testsupport::findWidget;

// The dialog's push buttons (not the suppression box), by their titles.
std::vector<std::string> buttonTitles(Gtk::Dialog& dialog) {
  std::vector<std::string> titles;
  findWidget<Gtk::Button>(dialog, [&](Gtk::Button& b) {
    if (!dynamic_cast<Gtk::CheckButton*>(&b)) titles.push_back(b.get_label());
    return false;
  });
  return titles;
}

void click(Gtk::Dialog& dialog, const std::string& title) {
  Gtk::Button* button = findWidget<Gtk::Button>(dialog, [&](Gtk::Button& b) { return b.get_label() == title; });
  ASSERT_NE(button, nullptr) << title;
  gtk_button_clicked(button->gobj());
}

class AnswerSink : public platform::Object {
 public:
  bool performAction(std::string_view name, const Value& arg) override {
    if (name != "selfInstallerAlertResponse:") return false;
    answers.push_back(arg);
    return true;
  }
  std::vector<Value> answers;
};

class AlertSheetTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    platform::UserDefaults::resetStandardUserDefaults();
    window = std::make_unique<Gtk::Window>();
    window->set_title("Main");
    window->set_default_size(640, 480);
    window->show();
    presenter = std::make_shared<AlertSheetPresenter>(*window);
    manager = std::make_shared<CLAlertManager>();
    manager->setMainWindow(presenter);
    manager->awakeFromNib();
  }
  void TearDown() override {
    manager.reset();
    presenter.reset();
    window.reset();
    testsupport::drainMainLoop();
    TempHomeTest::TearDown();
  }

  Gtk::MessageDialog* waitForDialog(AlertSheetPresenter& p) {
    testsupport::runMainLoopUntil([&] { return p.currentDialog() && p.currentDialog()->get_mapped(); }, 10);
    return p.currentDialog();
  }

  std::unique_ptr<Gtk::Window> window;
  std::shared_ptr<AlertSheetPresenter> presenter;
  std::shared_ptr<CLAlertManager> manager;
};

TEST_F(AlertSheetTest, SheetOnTheWindowIsAnsweredByAClick) {
  auto sink = std::make_shared<AnswerSink>();
  CLQueueAlertSheetExt("Additional Installation Needed", "%@ comes with its own Installer program.", "Install",
                       "Find", "Cancel", sink, "selfInstallerAlertResponse:", "record", false);
  Gtk::MessageDialog* dialog = waitForDialog(*presenter);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->get_transient_for(), window.get());
  EXPECT_TRUE(dialog->get_modal());
  EXPECT_TRUE(SheetHost::forWindow(*window).hasSheet());
  EXPECT_EQ(dialog->property_text().get_value(), "Additional Installation Needed");
  EXPECT_EQ(dialog->property_secondary_text().get_value(), " comes with its own Installer program.");
  EXPECT_EQ(buttonTitles(*dialog), (std::vector<std::string>{"Cancel", "Find", "Install"}));

  click(*dialog, "Find");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return !sink->answers.empty(); }, 10));
  EXPECT_EQ(sink->answers[0], Value(Array{0, "record"}));
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return manager->queuedAlerts().empty(); }, 10));
  EXPECT_FALSE(SheetHost::forWindow(*window).hasSheet());
  EXPECT_EQ(presenter->currentDialog(), nullptr);
}

TEST_F(AlertSheetTest, ClosingTheDialogCountsAsTheButtonThatBacksOut) {
  struct Case {
    CLOptionalText alt, oth;
    int code;
  };
  const Case cases[] = {{{}, {}, 1}, {"Cancel", {}, 0}, {"Find", "Cancel", -1}};
  for (const auto& c : cases) {
    auto sink = std::make_shared<AnswerSink>();
    CLQueueAlertSheetExt("Question", "", "OK", c.alt, c.oth, sink, "selfInstallerAlertResponse:", Value(), false);
    Gtk::MessageDialog* dialog = waitForDialog(*presenter);
    ASSERT_NE(dialog, nullptr);
    gtk_dialog_response(GTK_DIALOG(dialog->gobj()), GTK_RESPONSE_DELETE_EVENT);
    ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return manager->queuedAlerts().empty(); }, 10));
    testsupport::drainMainLoop();
    ASSERT_EQ(sink->answers.size(), 1u);
    EXPECT_EQ(sink->answers[0], Value(Array{c.code})) << c.code;
  }
}

TEST_F(AlertSheetTest, TickedBoxWithTheDefaultButtonSilencesTheReminder) {
  CLQueueAlertSheetWithReminder("Link Complete", "The game is now linked.", "OK", RemindCloudLinked);
  Gtk::MessageDialog* dialog = waitForDialog(*presenter);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(buttonTitles(*dialog), std::vector<std::string>{"OK"});
  auto* box = findWidget<Gtk::CheckButton>(*dialog, [](Gtk::CheckButton&) { return true; });
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->get_label(), "Don't show this message again.");
  box->set_active(true);
  click(*dialog, "OK");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return manager->queuedAlerts().empty(); }, 10));
  EXPECT_TRUE(platform::UserDefaults::standardUserDefaults().boolForKey(RemindCloudLinked));

  CLQueueAlertSheetWithReminder("Link Complete", "The game is now linked.", "OK", RemindCloudLinked);
  EXPECT_TRUE(manager->queuedAlerts().empty());
}

TEST_F(AlertSheetTest, AlertWaitsForAnotherSheetAndFollowsWhenItCloses) {
  Gtk::Dialog foreign("Chooser", false);
  ASSERT_TRUE(SheetHost::forWindow(*window).beginSheet(foreign));
  CLQueueAlertSheet("Game Missing", "This game could not be located.", "OK");
  testsupport::runMainLoopUntil([] { return false; }, 0.3);
  EXPECT_EQ(presenter->currentDialog(), nullptr);

  // The other sheet closes without anyone asking the queue to go on.
  foreign.hide();
  Gtk::MessageDialog* dialog = waitForDialog(*presenter);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->property_text().get_value(), "Game Missing");
  click(*dialog, "OK");
  ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return manager->queuedAlerts().empty(); }, 10));
}

TEST_F(AlertSheetTest, BeforeTheMainWindowAlertsAreApplicationModalPanels) {
  manager.reset();
  auto panels = std::make_shared<AlertSheetPresenter>();
  CLAlertManager::setPanelPresenter(panels);
  CLQueueCriticalAlertSheet("Folder Error", "The folder could not be made.", "OK");
  Gtk::MessageDialog* dialog = waitForDialog(*panels);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->get_transient_for(), nullptr);
  EXPECT_TRUE(dialog->get_modal());
  EXPECT_EQ(dialog->property_message_type().get_value(), Gtk::MESSAGE_WARNING);
  EXPECT_FALSE(SheetHost::forWindow(*window).hasSheet());
  click(*dialog, "OK");
  ASSERT_TRUE(testsupport::runMainLoopUntil([] { return CLAlertManager::panelManager()->queuedAlerts().empty(); }, 10));
  CLAlertManager::setPanelPresenter(nullptr);
}

}  // namespace

TEST_F(AlertSheetTest, ModalPanelWithReminderAnswersAndSilences) {
  auto panels = std::make_shared<AlertSheetPresenter>();
  CLAlertManager::setPanelPresenter(panels);
  struct Case {
    const char* press;
    bool tick;
    int code;
    bool silenced;
  };
  const Case cases[] = {{"Later", true, 0, false}, {"Move", false, 1, false}, {"Move", true, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.press);
    // The panel runs its own loop; the click comes from inside it.
    bool clicked = false;
    auto answer = Glib::signal_timeout().connect(
        [&] {
          Gtk::MessageDialog* dialog = panels->currentDialog();
          if (!dialog || !dialog->get_mapped()) return true;
          if (c.tick) findWidget<Gtk::CheckButton>(*dialog, [](Gtk::CheckButton&) { return true; })->set_active(true);
          click(*dialog, c.press);
          clicked = true;
          return false;
        },
        20);
    bool suppressed = true;
    int code = CLRunAlertPanelWithReminder("Old builds", "Move them to the Trash?", "Move", "Later",
                                           RemindMoveOldBuildsToTrash, &suppressed);
    answer.disconnect();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(suppressed, c.silenced);
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().boolForKey(RemindMoveOldBuildsToTrash), c.silenced);
  }
  // Silenced: answered at once without a panel.
  EXPECT_EQ(CLRunAlertPanelWithReminder("Old builds", "", "Move", "Later", RemindMoveOldBuildsToTrash, nullptr), -1);
  CLAlertManager::setPanelPresenter(nullptr);
}
