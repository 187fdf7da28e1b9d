// The main window's menus and its small window commands: the menu bar on
// window actions whose state one rule sets, bringing the main window back,
// full screen, closing the key window, the About box with the release notes
// and the licence, and the feedback dialog.
#include <gtkmm.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "core/CLGlobals.h"
#include "core/CLUserManager.h"
#include "platform/Assert.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/PropertyList.h"
#include "platform/StoreSettings.h"
#include "platform/Strings.h"
#include "platform/ui/SheetHost.h"
#include "shell/CLChatWindowController.h"
#include "shell/CLEULAWindowController.h"
#include "shell/CLFeedbackReporter.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLJSWindowController.h"
#include "shell/CLManualWindowController.h"
#include "shell/CLUIController.h"
#include "shell/CLUIControllerCommands.h"

namespace {

std::string text(const char* key) { return CLLocalizedString(key); }

// The menus: each item by its title, the action it is bound to and the
// command it sends.
struct MenuItem {
  const char* title;
  const char* action;    // in the window's "win" group
  const char* selector;  // sent to the controller
  const char* accelerator = nullptr;
};
struct Menu {
  const char* title;
  std::vector<std::vector<MenuItem>> sections;
};

const std::vector<Menu>& menus() {
  static const std::vector<Menu> all = {
      {"Varnholt",
       {{{"About Varnholt", "about", "onAboutAction:"}},
        {{"Preferences…", "preferences", "onPreferences:", "<Primary>comma"}},
        {{"Quit Varnholt", "quit", "onQuit:"}}}},
      {"Account",
       {{{"View Account", "view-account", "onAccount:"},
         {"Sync Account With Server", "sync-account", "onSyncAccount:"},
         {"Sign Out", "sign-out", "onLogout:"}}}},
      {"View", {{{"Enter Full Screen", "toggle-full-screen", "onToggleFullScreen:", "F11"}}}},
      {"Window",
       {{{"Close", "close-window", "closeChildWindowView:", "<Primary>w"}},
        {{"Varnholt", "main-window", "onMainWindow:"}}}},
      {"Help",
       {{{"Varnholt Help", "help", "onVNTHelp:"},
         {"Varnholt Forum", "forum", "onVNTForum:"},
         {"Varnholt Feedback", "feedback", "onVNTFeedback:"}}}},
  };
  return all;
}

// Runs an item's command when its rule lets it: a shortcut can come while the
// menu was not open, and the state may have changed since it was set.
void runItem(CLUIController& controller, const std::string& title, const std::string& selector) {
  if (controller.validateMenuItem(title).enabled) controller.performAction(selector, platform::Value());
}

bool isKey(Gtk::Window* window) { return window && window->get_visible() && window->is_active(); }

std::string infoString(const char* key) {
  const platform::Value* value = platform::Bundle::mainBundle().infoDictionary().find(key);
  return value ? value->toString() : std::string();
}

}  // namespace

CLMenuItemState CLValidateMenuItem(const std::string& title, const CLMenuState& state) {
  auto enabledIf = [](bool on) { return CLMenuItemState{on, std::nullopt, std::nullopt}; };
  if (!state.launchChainComplete || state.sheetAttached) return enabledIf(false);
  if (title == text("Preferences…")) return enabledIf(true);
  if (title == text("View Account") || title == text("Sign Out") || title == text("Sync Account With Server"))
    return enabledIf(state.online && state.loggedIn);
  if (title == text("Varnholt")) return {true, state.mainWindowVisible, std::nullopt};
  if (title == text("Enter Full Screen") || title == text("Exit Full Screen"))
    return {true, std::nullopt, text(state.fullScreen ? "Exit Full Screen" : "Enter Full Screen")};
  if (title == text("Varnholt Help") || title == text("Varnholt Forum") || title == text("Varnholt Feedback"))
    return enabledIf(state.online);
  return enabledIf(true);
}

// ---- The menu bar ----

void CLUIController::buildMenuBar() {
  CL_ASSERT_MAIN_THREAD();
  menuActions_ = Gio::SimpleActionGroup::create();
  menuModel_ = Gio::Menu::create();
  std::weak_ptr<CLUIController> weakSelf = std::static_pointer_cast<CLUIController>(shared_from_this());
  for (const Menu& menu : menus()) {
    Glib::RefPtr<Gio::Menu> submenu = Gio::Menu::create();
    for (const std::vector<MenuItem>& section : menu.sections) {
      Glib::RefPtr<Gio::Menu> part = Gio::Menu::create();
      for (const MenuItem& item : section) {
        const std::string title = text(item.title);
        Glib::RefPtr<Gio::MenuItem> entry = Gio::MenuItem::create(title, std::string("win.") + item.action);
        if (item.accelerator) entry->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create(item.accelerator));
        part->append_item(entry);
        const std::string selector = item.selector;
        auto run = [weakSelf, title, selector](const Glib::VariantBase&) {
          if (auto self = weakSelf.lock()) runItem(*self, title, selector);
        };
        Glib::RefPtr<Gio::SimpleAction> action =
            std::string(item.action) == "main-window"
                ? Gio::SimpleAction::create_bool(item.action, false)
                : Gio::SimpleAction::create(item.action);
        action->signal_activate().connect(run);
        menuActions_->add_action(action);
        menuItems_.push_back({title, action, part, part->get_n_items() - 1, item.accelerator});
      }
      submenu->append_section(part);
    }
    menuModel_->append_submenu(text(menu.title), submenu);
  }
  mMainWindow->insert_action_group("win", menuActions_);

  // The bar goes above everything else in the window.
  menuBar_ = Gtk::manage(new Gtk::MenuBar(menuModel_));
  if (Gtk::Widget* content = mMainWindow->get_child()) {
    auto* frame = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    content->reference();
    mMainWindow->remove();
    frame->pack_start(*menuBar_, Gtk::PACK_SHRINK);
    frame->pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
    content->unreference();
    mMainWindow->add(*frame);
    frame->show_all_children(false);
    frame->show();
    menuBar_->show_all();
  }
  // Shortcuts of the items, taken by the window before its widgets.
  windowConnections_.push_back(mMainWindow->signal_key_press_event().connect(
      [weakSelf](GdkEventKey* event) {
        auto self = weakSelf.lock();
        if (!self) return false;
        const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
        for (const Menu& menu : menus())
          for (const std::vector<MenuItem>& section : menu.sections)
            for (const MenuItem& item : section) {
              if (!item.accelerator) continue;
              guint key = 0;
              GdkModifierType wanted = GdkModifierType(0);
              gtk_accelerator_parse(item.accelerator, &key, &wanted);
              if (gdk_keyval_to_lower(event->keyval) != key || mods != guint(wanted)) continue;
              runItem(*self, text(item.title), item.selector);
              return true;
            }
        return false;
      },
      false));

  // The rule runs again whenever one of its inputs changes.
  windowConnections_.push_back(mMainWindow->signal_show().connect([this] { validateMenuItems(); }));
  windowConnections_.push_back(mMainWindow->signal_hide().connect([this] { validateMenuItems(); }));
  windowConnections_.push_back(mMainWindow->signal_window_state_event().connect(
      [this](GdkEventWindowState*) {
        platform::postToMain([weak = std::weak_ptr<platform::Object>(shared_from_this())] {
          if (auto self = std::static_pointer_cast<CLUIController>(weak.lock())) self->validateMenuItems();
        });
        return false;
      },
      true));
  for (Gtk::Widget* top : menuBar_->get_children())
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(top))
      windowConnections_.push_back(item->signal_select().connect([this] { validateMenuItems(); }));
  platform::ui::SheetHost::forWindow(*mMainWindow).addSheetEndedObserver([weakSelf] {
    if (auto self = weakSelf.lock()) self->validateMenuItems();
  });
  for (const char* name : {CLUserLogin, CLUserLogout})
    observers_.add(name, platform::Value(), [weakSelf](const platform::Notification&) {
      platform::postToMain([weakSelf] {
        if (auto self = weakSelf.lock()) self->validateMenuItems();
      });
    });
  validateMenuItems();
}

CLMenuState CLUIController::menuState() const {
  CLMenuState state;
  state.launchChainComplete = mLaunchChainComplete;
  state.sheetAttached = mMainWindow && platform::ui::SheetHost::forWindow(*mMainWindow).hasSheet();
  state.online = gOnline;
  state.loggedIn = mUserManager && mUserManager->isLoggedIn();
  state.fullScreen = fullScreen_;
  state.mainWindowVisible = mMainWindow && mMainWindow->get_visible();
  return state;
}

CLMenuItemState CLUIController::validateMenuItem(const std::string& title) const {
  return CLValidateMenuItem(title, menuState());
}

void CLUIController::validateMenuItems() {
  CL_ASSERT_MAIN_THREAD();
  for (MenuEntry& entry : menuItems_) {
    const CLMenuItemState state = validateMenuItem(entry.title);
    entry.action->set_enabled(state.enabled);
    if (state.checked) entry.action->set_state(Glib::Variant<bool>::create(*state.checked));
    if (state.title && *state.title != entry.title) {
      // A retitled item is put back in its place under its new title.
      Glib::RefPtr<Gio::MenuItem> item = Gio::MenuItem::create(*state.title, "win." + entry.action->get_name());
      if (entry.accelerator)
        item->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create(entry.accelerator));
      entry.section->remove(entry.position);
      entry.section->insert_item(entry.position, item);
      entry.title = *state.title;
    }
  }
}

std::vector<std::string> CLUIController::menuItemTitles() const {
  std::vector<std::string> titles;
  for (const MenuEntry& entry : menuItems_) titles.push_back(entry.title);
  return titles;
}

Glib::RefPtr<Gio::SimpleAction> CLUIController::menuAction(const std::string& title) const {
  for (const MenuEntry& entry : menuItems_)
    if (entry.title == title) return entry.action;
  return {};
}

// ---- Window commands ----

void CLUIController::onMainWindow() {
  if (!mMainWindow) return;
  mMainWindow->present();
}

void CLUIController::onToggleFullScreen() {
  if (!mMainWindow) return;
  if (fullScreen_)
    mMainWindow->unfullscreen();
  else
    mMainWindow->fullscreen();
}

void CLUIController::closeChildWindowView() {
  CL_ASSERT_MAIN_THREAD();
  if (isKey(mMainWindow)) {
    mMainWindow->hide();
  } else if (isKey(mJSWindow)) {
    if (mJSWindowController)
      mJSWindowController->closeJSWindow();
    else
      mJSWindow->hide();
  } else if (isKey(mChatWindow)) {
    if (mChatWindowController)
      mChatWindowController->closeChatWindow();
    else
      mChatWindow->hide();
  } else if (isKey(mManualWindow)) {
    if (mManualWindowController)
      mManualWindowController->closeManualWindow();
    else
      mManualWindow->hide();
  } else if (isKey(mAboutVNT)) {
    mAboutVNT->hide();
  } else if (isKey(mBackgroundUpdaterWindow)) {
    mBackgroundUpdaterWindow->hide();
  }
}

// ---- The About box ----

void CLUIController::buildAboutBox() {
  aboutBox_ = std::make_unique<Gtk::Window>();
  Gtk::Window& box = *aboutBox_;
  box.set_title(text("About Varnholt"));
  box.set_resizable(false);
  box.set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  content->set_border_width(20);
  auto* name = Gtk::manage(new Gtk::Label());
  name->set_markup("<b>" + Glib::Markup::escape_text(text("Varnholt")) + "</b>");
  mAboutVersion = Gtk::manage(new Gtk::Label());
  mAboutBuild = Gtk::manage(new Gtk::Label());
  mAboutCopyright = Gtk::manage(new Gtk::Label());
  mAboutCopyright->set_line_wrap(true);
  mAboutCopyright->set_justify(Gtk::JUSTIFY_CENTER);
  auto* buttons = Gtk::manage(new Gtk::ButtonBox(Gtk::ORIENTATION_HORIZONTAL));
  buttons->set_layout(Gtk::BUTTONBOX_CENTER);
  buttons->set_spacing(8);
  auto* notes = Gtk::manage(new Gtk::Button(text("Release Notes")));
  auto* licence = Gtk::manage(new Gtk::Button(text("License Agreement")));
  buttons->add(*notes);
  buttons->add(*licence);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{name, mAboutVersion, mAboutBuild, mAboutCopyright, buttons})
    content->pack_start(*w, Gtk::PACK_SHRINK);
  box.add(*content);
  content->show_all();
  notes->signal_clicked().connect([this] { onShowReleaseNotes(); });
  licence->signal_clicked().connect([this] { onShowEULA(); });
  // Closing only hides it; the next About shows the same box.
  box.signal_delete_event().connect([&box](GdkEventAny*) {
    box.hide();
    return true;
  });
  mAboutVNT = &box;
}

void CLUIController::onAboutAction() {
  CL_ASSERT_MAIN_THREAD();
  if (!aboutBox_) buildAboutBox();
  mAboutCopyright->set_text(infoString("CFBundleGetInfoString"));
  mAboutVersion->set_text(platform::format(text("Version %@"), infoString("CFBundleShortVersionString")));
  mAboutBuild->set_text(platform::format(text("Build %@"), infoString("CFBundleVersion")));
  if (mMainWindow) mAboutVNT->set_transient_for(*mMainWindow);
  mAboutVNT->set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
  mAboutVNT->present();
}

void CLUIController::onShowReleaseNotes() {
  if (mAboutVNT) mAboutVNT->hide();
  switchMainView(0, platform::storeHTTPBase() + "/news/appupdates/", false);
}

void CLUIController::onShowEULA() { CLEULAWindowController::showEULAWindowFromAboutBox(); }

// ---- Feedback ----

void CLUIController::onVNTFeedback() {
  CL_ASSERT_MAIN_THREAD();
  Gtk::Dialog dialog(text("Varnholt Feedback"), true);
  if (mMainWindow) dialog.set_transient_for(*mMainWindow);
  dialog.set_default_size(480, 320);
  auto* intro = Gtk::manage(new Gtk::Label(text("Tell us what you think of Varnholt, or what went wrong:")));
  intro->set_xalign(0);
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  scroller->set_shadow_type(Gtk::SHADOW_IN);
  scroller->set_vexpand(true);
  auto* entry = Gtk::manage(new Gtk::TextView());
  entry->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  scroller->add(*entry);
  Gtk::Box* area = dialog.get_content_area();
  area->set_spacing(8);
  area->set_border_width(12);
  area->pack_start(*intro, Gtk::PACK_SHRINK);
  area->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  dialog.add_button(text("Cancel"), Gtk::RESPONSE_CANCEL);
  dialog.add_button(text("Save Report"), Gtk::RESPONSE_OK);
  dialog.set_default_response(Gtk::RESPONSE_OK);
  area->show_all();
  feedbackDialog_ = &dialog;
  const int response = dialog.run();
  feedbackDialog_ = nullptr;
  if (response != Gtk::RESPONSE_OK) return;
  if (std::optional<std::string> path = writeFeedbackReport(entry->get_buffer()->get_text()))
    CLLog("Feedback report saved to %@", *path);
}

std::optional<std::string> CLUIController::writeFeedbackReport(const std::string& report) {
  // There is no feedback service: the report stays with the client's logs.
  // The parameters come from whoever answers the reporter, else from here.
  std::shared_ptr<CLFeedbackReporterDelegate> answers = CLFeedbackReporter::sharedReporter().delegate();
  const platform::Dictionary parameters =
      answers ? answers->customParametersForFeedbackReport() : feedbackReportCustomParameters();
  const std::filesystem::path folder = platform::logsDirectory();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  std::filesystem::path path = folder / (std::string("Feedback-") + stamp + ".plist");
  for (int n = 2; std::filesystem::exists(path, error); ++n)
    path = folder / (std::string("Feedback-") + stamp + "-" + std::to_string(n) + ".plist");
  const platform::Dictionary document{{"Report", platform::Value(report)},
                                      {"Parameters", platform::Value(parameters)}};
  if (!platform::writePropertyListFile(platform::Value(document), path.string())) {
    CLLog("Could not save the feedback report to %@", path.string());
    return std::nullopt;
  }
  return path.string();
}
