#include "shell/CLPreferencesController.h"

#include <glib.h>

#include <filesystem>

#include "core/CLAlertManager.h"
#include "core/CLConfigurationManager.h"
#include "core/CLSharedPreferences.h"
#include "core/NSImageEx.h"
#include "library/CLAlertsTable.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "platform/Actions.h"
#include "platform/Assert.h"
#include "platform/Bundle.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/HelpBubble.h"
#include "platform/ui/SheetHost.h"
#include "platform/ui/WindowLayout.h"
#include "shell/CLCrashReporter.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLMorvalenLayout.h"
#include "shell/CLPreferences.h"

namespace {

constexpr const char* kLayoutName = "Preferences";
constexpr const char* kProductFolder = "Varnholt";
constexpr const char* kOlderProductFolder = "VarnholtWeb";
constexpr const char* kHelperProgram = "Varnholt Helper.app/Contents/MacOS/Varnholt Helper";
constexpr double kHelperAlertDelay = 0.5;
constexpr double kBytesPerGB = 1000000000.0;

std::string text(const char* key) { return CLLocalizedString(key); }

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

void storeDefault(const platform::Value& value, const char* key) {
  defaults().setObject(value, key);
  defaults().synchronize();
}

// The corners as the shared setting counts them, in the matrix's order.
struct Corner {
  const char* button;
  int value;
  const char* image;
};
constexpr Corner kCorners[] = {{"mCornerTopLeft", 3, "prefs_corner_tl"},
                               {"mCornerTopRight", 0, "prefs_corner_tr"},
                               {"mCornerBottomLeft", 2, "prefs_corner_bl"},
                               {"mCornerBottomRight", 1, "prefs_corner_br"}};

int cornerValue(int64_t stored) { return stored == 1 || stored == 2 || stored == 3 ? static_cast<int>(stored) : 0; }

}  // namespace

// ---- Rules ----

std::optional<CLInstallFolderChoice> CLInstallFolderForChosenPath(const std::string& chosen,
                                                                  const std::string& applicationSupport) {
  if (chosen.empty()) return std::nullopt;
  std::string path = chosen;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::string last = std::filesystem::path(path).filename().string();
  if (last != kProductFolder && last != kOlderProductFolder) path += (path == "/" ? "" : "/") + std::string(kProductFolder);

  CLInstallFolderChoice choice{path, false};
  std::string support = applicationSupport;
  while (support.size() > 1 && support.back() == '/') support.pop_back();
  // Whole components: a sibling that merely starts with the same letters is fine.
  if (!support.empty())
    choice.refusedAsApplicationSupport =
        path == support || (path.compare(0, support.size(), support) == 0 &&
                            (support == "/" || path[support.size()] == '/'));
  return choice;
}

std::string CLCleanUpResultTitle(uint64_t bytes) {
  if (bytes == 0) return CLAlertsText("No VarnholtWeb DMG files were removed from your Mac's startup volume.");
  return platform::format(
      CLAlertsText("Found and removed %.2f GB of VarnholtWeb DMG files from your Mac's startup volume.").c_str(),
      static_cast<double>(bytes) / kBytesPerGB);
}

std::optional<std::vector<std::string>> CLHelperArgumentsForSwitch(bool on, bool mixed) {
  if (mixed) return std::nullopt;
  return std::vector<std::string>{"-command", on ? "start" : "stop"};
}

// ---- The controller ----

const std::vector<CLPreferencesController::HelpEntry>& CLPreferencesController::helpEntries() {
  static const std::vector<HelpEntry> entries = {
      {"mHelpDefaultCategory",
       "This is the Sidebar category that's selected when you first start the Varnholt application."},
      {"mHelpEnableSidebarAnimations",
       "When enabled, the Sidebar will scroll between between the various main categories."},
      {"mHelpBandwidthAllocation",
       "Controls how aggressively the Varnholt application downloads games from its Servers. If you notice other "
       "Internet-based apps operating slowly, try reducing this setting.\n\nPlease note this is not a limiter and "
       "does not provide fine control over the speed of individual downloads."},
      {"mHelpVNTInstallDirectory",
       "New Games & Demos downloaded from VarnholtWeb will be installed into this folder. If you change the location "
       "of this folder, Games & Demos that have already been installed will not be moved to the new "
       "location.\n\nClicking the Reset button sets the folder back to its original location."},
      {"mHelpSaveDownloadedDMGs",
       "Games & Demos downloaded from VarnholtWeb utilize the Mac OS X disk image (DMG) file format. After a Game or "
       "Demo is downloaded, you can choose to automatically delete the Download file to help save space on your "
       "Mac's hard disk.\n\nSome Games (such as those that come with special installer programs) cannot have their "
       "Downloads automatically deleted at this time."},
      {"mHelpCleanUpDownloads",
       "Reclaim space on your Mac's startup disk by removing OS X disk images (DMGs) downloaded from VarnholtWeb."},
      {"mHelpDynamicActionButtons",
       "When enabled, the Action buttons in the My Games tables will appear and disappear based on the location of "
       "your cursor."},
      {"mHelpVNTHelper",
       "The Varnholt Helper is a tiny application that runs in the background to help with communications between "
       "this program and the VarnholtWeb server.\n\nWe recommend that the Varnholt Helper remain active at all "
       "times."},
      {"mHelpVNTHelperNews",
       "Want to keep up with the latest Varnholt releases, sales, specials, and more? News Notifications can "
       "help!\n\nWhen News Notifications are active, the Varnholt Helper will periodically check for the latest "
       "info and let you know when something big happens."},
      {"mHelpVNTHelperScreenCorner",
       "Allows you to choose which corner of the screen News Notifications will appear."},
      {"mHelpAutoSendFeedbackReport",
       "Help us make VarnholtWeb even better! In the event the Varnholt app crashes, a report is generated and "
       "automatically sent to us the next time you launch the app (note: no personal information will be sent). "
       "This reduces the clutter you see and lets us track down problems more quickly.\n\nDisable this option if "
       "you prefer to have full control over all crash reports."},
      {"mHelpBetaParticipation",
       "Allows you to get early access to new features and improvements to the Varnholt software. If you choose to "
       "participate please keep the following in mind:\n\n1. In some cases, changes to the VNT software will have "
       "had minimal testing prior to being installed to your Mac.\n\n2. Beta builds of VNT may perform in an "
       "unpredictable manner.\n\n3. Once your VNT software is updated it may be difficult or impossible to "
       "downgrade."},
  };
  return entries;
}

CLPreferencesController::CLPreferencesController() {
  launcher_ = [](const std::string& executable, const std::vector<std::string>& args) {
    std::string error;
    auto pid = platform::Workspace::launchExecutable(executable, args, &error);
    if (!pid) CLLog("Could not run Varnholt Helper: %@", error);
    return pid;
  };
  builder_ = platform::ui::loadWindowLayout(kLayoutName);
  if (!builder_) return;
  mPreferencesBox = widget<Gtk::Box>("mPreferencesBox");
  mVNTInstallDirectoryStr = widget<Gtk::Entry>("mVNTInstallDirectoryStr");
  mVNTHelperScreenCornerMatrix = widget<Gtk::Grid>("mVNTHelperScreenCornerMatrix");
  mVNTHelperNews = widget<Gtk::CheckButton>("mVNTHelperNews");
  mVNTHelper = widget<Gtk::CheckButton>("mVNTHelper");
  mAutoSendFeedbackReport = widget<Gtk::CheckButton>("mAutoSendFeedbackReport");
  mDynamicActionButtons = widget<Gtk::CheckButton>("mDynamicActionButtons");
  mDynamicActionButtonsHelp = widget<Gtk::ToggleButton>("mHelpDynamicActionButtons");
  for (const Corner& c : kCorners)
    if (auto* b = widget<Gtk::RadioButton>(c.button)) cornerButtons_.emplace_back(c.value, b);
  bool complete = mPreferencesBox && mVNTInstallDirectoryStr && mVNTHelperScreenCornerMatrix && mVNTHelperNews &&
                  mVNTHelper && mAutoSendFeedbackReport && mDynamicActionButtons && cornerButtons_.size() == 4;
  for (const HelpEntry& e : helpEntries()) complete = complete && widget<Gtk::ToggleButton>(e.button);
  Gtk::ScrolledWindow* scroll = widget<Gtk::ScrolledWindow>("mScrollView");
  if (!complete || !scroll) {
    platform::ui::logWindowLayoutIncomplete(kLayoutName);
    return;
  }
  mScrollView = scroll;
}

CLPreferencesController::~CLPreferencesController() {
  *alive_ = false;
  if (mouseDownToken_) platform::NotificationCenter::defaultCenter().removeObserver(mouseDownToken_);
  if (helperAlertTimer_) platform::timers().cancel(helperAlertTimer_);
  scrollConnection_.disconnect();
  for (auto& c : sharedConnections_) c.disconnect();
  // The main window may be gone already: a sheet that is destroyed ends by itself.
  folderPanel_.reset();
  if (mHelpWindow) mHelpWindow->hide();
  // The view leaves its page when the page outlives this controller; once the
  // page's window is destroyed the view is gone with it.
  if (mScrollView && scrollViewGone_) g_signal_handler_disconnect(mScrollView->gobj(), scrollViewGone_);
  if (mScrollView && mScrollView->get_parent()) mScrollView->get_parent()->remove(*mScrollView);
}

template <class W>
W* CLPreferencesController::widget(const char* name) const {
  W* w = nullptr;
  if (builder_) builder_->get_widget(name, w);
  return w;
}

void CLPreferencesController::setPreferencesView(Gtk::Box* view) {
  mPreferencesView = view;
  if (!view || !mScrollView) return;
  mScrollView->show();
  view->pack_start(*mScrollView, Gtk::PACK_EXPAND_WIDGET);
  scrollViewGone_ = g_signal_connect(mScrollView->gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                       auto* me = static_cast<CLPreferencesController*>(self);
                                       me->hideHelpWindow();
                                       me->mCurrentHelpButton = nullptr;
                                       me->mScrollView = nullptr;
                                       me->scrollViewGone_ = 0;
                                     }),
                                     this);
}

std::string CLPreferencesController::installDirectoryText() const {
  return mVNTInstallDirectoryStr ? std::string(mVNTInstallDirectoryStr->get_text()) : std::string();
}

std::string CLPreferencesController::helperExecutable() {
  return platform::Bundle::mainBundle().resourcePath() + "/" + kHelperProgram;
}

void CLPreferencesController::awakeFromNib() {
  CL_ASSERT_MAIN_THREAD();
  if (!valid()) return;
  // The corner images dim by themselves while their buttons are insensitive.
  for (const Corner& c : kCorners) {
    auto* image = widget<Gtk::Image>((std::string(c.button) + "Image").c_str());
    if (auto art = NSImageEx::resourceImageNamed(c.image); art && image && art->pixbuf())
      gtk_image_set_from_pixbuf(image->gobj(), art->pixbuf());
  }
  if (auto stored = defaults().stringForKey(VNTInstallDirectory)) mVNTInstallDirectoryStr->set_text(*stored);
  bindPlainControls();
  bindSharedPreferences();
  makeHelpWindow();

  std::weak_ptr<bool> alive = alive_;
  mouseDownToken_ = platform::NotificationCenter::defaultCenter().addObserver(
      this, NSLeftMouseDown, [this, alive](const platform::Notification& n) {
        if (alive.lock()) shouldHideHelpWindow(n);
      });

  widget<Gtk::Button>("mVNTInstallDirectoryBrowse")->signal_clicked().connect([this] { onVNTInstallDirectoryBrowse(); });
  widget<Gtk::Button>("mVNTInstallDirectoryReset")->signal_clicked().connect([this] { onVNTInstallDirectoryReset(); });
  widget<Gtk::Button>("mCleanUpDownloads")->signal_clicked().connect([this] { onCleanUpDownloads(); });
  mVNTHelper->signal_toggled().connect([this] { onVNTHelper(); });
  mAutoSendFeedbackReport->signal_toggled().connect([this] { onAutoSubmitCrashReports(); });
  for (const HelpEntry& e : helpEntries()) {
    Gtk::ToggleButton* button = widget<Gtk::ToggleButton>(e.button);
    const std::string help = CLLocalizedString(e.text, "Help");
    button->signal_toggled().connect([this, button, help] { onHelp(*button, help); });
  }
}

// The plain controls show their defaults and write each change back.
void CLPreferencesController::bindPlainControls() {
  for (const char* key : {SidebarAnimations, SaveDownloadedDMGs, DynamicActionButtons, VNTHelper,
                          AutoSendFeedbackReport, BetaParticipation}) {
    Gtk::CheckButton* box = widget<Gtk::CheckButton>(("m" + std::string(key)).c_str());
    if (!box) continue;
    box->set_active(defaults().boolForKey(key));
    // Connected first, so the stored value is in place when a control's own action runs.
    box->signal_toggled().connect([box, key] { storeDefault(platform::Value(box->get_active()), key); });
  }
  if (auto* category = widget<Gtk::ComboBoxText>("mDefaultCategory")) {
    category->set_active_id(std::to_string(defaults().integerForKey(DefaultCategory)));
    category->signal_changed().connect([category] {
      const Glib::ustring id = category->get_active_id();
      if (!id.empty()) storeDefault(platform::Value(static_cast<int64_t>(std::stoll(id))), DefaultCategory);
    });
  }
  if (auto* bandwidth = widget<Gtk::Scale>("mBandwidthAllocation")) {
    bandwidth->set_value(static_cast<double>(defaults().integerForKey(BandwidthAllocation)));
    bandwidth->signal_value_changed().connect([bandwidth] {
      storeDefault(platform::Value(static_cast<int64_t>(bandwidth->get_value() + 0.5)), BandwidthAllocation);
    });
  }
}

// The news box and the corner matrix go through the shared settings' write
// path; while they follow a change made elsewhere (the helper's toggle) their
// handlers are blocked, so nothing is written or posted back.
void CLPreferencesController::bindSharedPreferences() {
  if (!mSharedPreferences) return;
  sharedConnections_.push_back(mVNTHelperNews->signal_toggled().connect([this] {
    mSharedPreferences->setValueForKey(platform::Value(mVNTHelperNews->get_active()), "helperNews");
  }));
  for (auto& [value, button] : cornerButtons_) {
    sharedConnections_.push_back(button->signal_toggled().connect([this, value = value, button = button] {
      if (button->get_active())
        mSharedPreferences->setValueForKey(platform::Value(static_cast<int64_t>(value)), "helperScreenCorner");
    }));
  }
  std::weak_ptr<bool> alive = alive_;
  mSharedPreferences->addChangeHandler([this, alive](const std::string& key) {
    if (alive.lock()) sharedPreferenceChanged(key);
  });
  sharedPreferenceChanged("helperNews");
  sharedPreferenceChanged("helperScreenCorner");
}

void CLPreferencesController::sharedPreferenceChanged(const std::string& key) {
  if (!mScrollView) return;  // the controls are gone with their window
  for (auto& c : sharedConnections_) c.block();
  if (key == "helperNews") mVNTHelperNews->set_active(mSharedPreferences->helperNews());
  if (key == "helperScreenCorner") {
    const int corner = cornerValue(mSharedPreferences->helperScreenCorner());
    for (auto& [value, button] : cornerButtons_)
      if (value == corner) button->set_active(true);
  }
  // The corner only matters while news are shown.
  mVNTHelperScreenCornerMatrix->set_sensitive(mSharedPreferences->helperNews());
  for (auto& c : sharedConnections_) c.unblock();
}

void CLPreferencesController::scrollToTop() {
  if (!mScrollView) return;
  mScrollView->get_vadjustment()->set_value(0);
  mScrollView->get_hadjustment()->set_value(0);
}

// ---- The install folder ----

void CLPreferencesController::onVNTInstallDirectoryBrowse() {
  CL_ASSERT_MAIN_THREAD();
  if (!mMainWindow || folderPanel_) return;
  auto manager = CLConfigurationManager::defaultManager();
  std::string start;
  if (manager->userHasAdminRights()) {
    start = manager->localApplicationsDirectory();
  } else {
    start = manager->userApplicationsDirectory();
    std::error_code ec;
    std::filesystem::create_directories(start, ec);
  }
  std::error_code ec;
  if (start.empty() || !std::filesystem::is_directory(start, ec)) start = g_get_home_dir();

  folderPanel_ = std::make_unique<Gtk::FileChooserDialog>(*mMainWindow, text("VNT Installation Folder"),
                                                          Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  folderPanel_->set_create_folders(true);
  folderPanel_->set_select_multiple(false);
  // The panel's message stands where the platform's panel shows it: above the folders.
  auto* message = Gtk::manage(new Gtk::Label(text("Select a new location for the Varnholt folder...")));
  message->show();
  folderPanel_->get_content_area()->pack_start(*message, Gtk::PACK_SHRINK);
  folderPanel_->get_content_area()->reorder_child(*message, 0);
  folderPanel_->add_button(CLAlertsText("Cancel"), Gtk::RESPONSE_CANCEL);
  folderPanel_->add_button(CLAlertsText("Select"), Gtk::RESPONSE_OK);
  folderPanel_->set_default_response(Gtk::RESPONSE_OK);
  folderPanel_->set_current_folder(start);
  folderPanel_->signal_response().connect([this](int response) {
    std::optional<std::string> chosen;
    if (response == Gtk::RESPONSE_OK) chosen = folderPanel_->get_filename();
    // The dialog goes after its own signal has returned.
    platform::postToMain([alive = std::weak_ptr<bool>(alive_), this, chosen] {
      if (alive.lock()) installFolderPanelDidEnd(chosen);
    });
  });
  if (!platform::ui::SheetHost::forWindow(*mMainWindow).beginSheet(*folderPanel_)) {
    CLLog("CLPreferencesController: the install folder panel cannot be shown now");
    folderPanel_.reset();
  }
}

void CLPreferencesController::installFolderPanelDidEnd(const std::optional<std::string>& chosen) {
  CL_ASSERT_MAIN_THREAD();
  auto manager = CLConfigurationManager::defaultManager();
  if (chosen) {
    if (auto choice = CLInstallFolderForChosenPath(*chosen, manager->applicationSupportDirectory())) {
      std::optional<std::string> reason;
      if (choice->refusedAsApplicationSupport)
        reason = text("Application Support cannot be used for this purpose.");
      else if (!manager->makeInstallDirectoryAndTestForWrite(choice->path))
        reason = text("You do not have permission to write files to that folder.");
      if (reason) {
        CLQueueAlertSheet(CLAlertsText("Folder Not Created"),
                          platform::format(CLAlertsText("Sorry, but the Varnholt folder was not created (%@)").c_str(),
                                           *reason),
                          CLAlertsText("OK"));
      } else {
        mVNTInstallDirectoryStr->set_text(choice->path);
        defaults().setString(choice->path, VNTInstallDirectory);
        defaults().synchronize();
      }
    }
  }
  if (folderPanel_) {
    if (mMainWindow) platform::ui::SheetHost::forWindow(*mMainWindow).endSheet(*folderPanel_);
    folderPanel_->hide();
    folderPanel_.reset();
  }
  if (auto queue = CLAlertManager::existingManager()) queue->showQueuedAlertSheet();
}

void CLPreferencesController::onVNTInstallDirectoryReset() {
  auto root = CLConfigurationManager::defaultManager()->resetInstallDirectory();
  if (mVNTInstallDirectoryStr) mVNTInstallDirectoryStr->set_text(root.value_or(kCLResetInstallDirectoryError));
}

// ---- Disk image clean-up ----

void CLPreferencesController::onCleanUpDownloads() {
  const std::string message =
      CLAlertsText("Use the buttons below to remove Mac OS X disk image (DMG) files downloaded from VarnholtWeb to reclaim "
             "space on your startup disk.") +
      "\n\n\"" + text("Partial DMGs") + "\"" +
      CLAlertsText(" tries to remove broken, partial, and abandoned disk image files. ") + "\"" + text("All DMGs") + "\"" +
      CLAlertsText(" does the same as Partial, but also removes complete disk images for games and demos that have been "
             "installed and are ready to play.") +
      "\n\n" + CLAlertsText("Note: DMGs for games and demos that are currently being downloaded will not be affected.");
  CLQueueAlertSheetExt(CLAlertsText("Clean Up Downloads"), message, text("All DMGs"), CLAlertsText("Cancel"),
                       text("Partial DMGs"), shared_from_this(), "onCleanUpDownloadsResponse:", platform::Value(),
                       false);
}

uint64_t CLPreferencesController::removeDMGs(bool ready) {
  uint64_t sum = 0;
  for (CLSuperProfileInterface* list : {static_cast<CLSuperProfileInterface*>(mDemoController.get()),
                                        static_cast<CLSuperProfileInterface*>(mProfileController.get())}) {
    if (!list) continue;
    if (ready) sum += list->removeReadyDMGs();
    sum += list->removeAbandonedDMGs();
  }
  return sum;
}

void CLPreferencesController::onCleanUpDownloadsResponse(const platform::Value& answer) {
  const platform::Array* a = answer.array();
  CL_ASSERT(a && a->size() == 1 && (*a)[0].isNumber());
  const int64_t code = (*a)[0].toInt();
  if (code != 1 && code != -1) return;
  const uint64_t sum = removeDMGs(code == 1);
  CLQueueAlertSheet(CLCleanUpResultTitle(sum), CLAlertsText(" "), CLAlertsText("OK"));
}

// ---- The helper and the crash reports ----

void CLPreferencesController::onVNTHelper() {
  const std::string executable = helperExecutable();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(executable, ec)) return;
  auto args = CLHelperArgumentsForSwitch(mVNTHelper->get_active(), mVNTHelper->get_inconsistent());
  if (!args) return;
  const bool start = (*args)[1] == "start";
  launcher_(executable, *args);
  if (helperAlertTimer_) platform::timers().cancel(helperAlertTimer_);
  helperAlertTimer_ = platform::timers().schedule(kHelperAlertDelay, false,
                                                  [this, alive = std::weak_ptr<bool>(alive_), start] {
                                                    if (!alive.lock()) return;
                                                    helperAlertTimer_ = 0;
                                                    start ? showHelperStart() : showHelperStop();
                                                  });
}

void CLPreferencesController::showHelperStart() {
  CLQueueAlertSheet(CLAlertsText("Varnholt Helper Starting Up"),
                    CLAlertsText("The Varnholt Helper is starting up. It may be a few moments before the service is fully "
                           "operational."),
                    CLAlertsText("OK"));
}

void CLPreferencesController::showHelperStop() {
  CLQueueAlertSheet(CLAlertsText("Varnholt Helper Shutting Down"),
                    CLAlertsText("The Varnholt Helper is shutting down. It may be a few moments before the service is "
                           "completely disabled."),
                    CLAlertsText("OK"));
}

void CLPreferencesController::onAutoSubmitCrashReports() {
  CLCrashReporter::sharedCrashReporter().setAutoSubmitCrashReport(mAutoSendFeedbackReport->get_active());
}

// ---- The help bubble ----

void CLPreferencesController::makeHelpWindow() {
  platform::ui::installHelpBubbleStyle();
  mHelpView = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  mHelpView->set_size_request(kHelpViewWidth, kHelpTextVerticalMargins);
  mHelpText = Gtk::manage(new Gtk::TextView);
  mHelpText->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  mHelpText->set_left_margin(kHelpTextVerticalMargins / 2);
  mHelpText->set_right_margin(kHelpTextVerticalMargins / 2);
  mHelpText->set_top_margin(kHelpTextVerticalMargins / 2);
  mHelpText->set_bottom_margin(kHelpTextVerticalMargins / 2);
  mHelpText->set_editable(false);
  mHelpText->set_cursor_visible(false);
  mHelpText->get_buffer()->set_text(" ");
  // Shown, never edited or selected.
  mHelpText->signal_button_press_event().connect([](GdkEventButton*) { return true; }, false);
  mHelpView->pack_start(*mHelpText, Gtk::PACK_EXPAND_WIDGET);
  mHelpView->show_all();

  // Not modal: a click elsewhere reaches its widget, and the announced
  // mouse-down closes the bubble first.
  mHelpWindow = std::make_unique<Gtk::Popover>();
  mHelpWindow->set_modal(false);
  mHelpWindow->set_transitions_enabled(false);
  mHelpWindow->set_position(Gtk::POS_RIGHT);
  mHelpWindow->get_style_context()->add_class(platform::ui::kHelpBubbleClass);
  mHelpWindow->add(*mHelpView);
}

int CLPreferencesController::helpTextHeight(const std::string& help) const {
  const int textWidth = std::max(1, kHelpViewWidth - mHelpText->get_left_margin() - mHelpText->get_right_margin());
  Glib::RefPtr<Pango::Layout> layout = mHelpText->create_pango_layout(help);
  layout->set_width(textWidth * PANGO_SCALE);
  layout->set_wrap(Pango::WRAP_WORD_CHAR);
  int width = 0, height = 0;
  layout->get_pixel_size(width, height);
  return height;
}

void CLPreferencesController::onHelp(Gtk::ToggleButton& button, const std::string& help) {
  if (button.get_active())
    showHelpWindow(button, help);
  else if (&button == mCurrentHelpButton)
    hideHelpWindow();
}

void CLPreferencesController::showHelpWindow(Gtk::ToggleButton& button, const std::string& help) {
  CL_ASSERT_MAIN_THREAD();
  if (!mHelpWindow || !mScrollView) return;
  if (mCurrentHelpButton && mCurrentHelpButton != &button && isHelpWindowVisible()) hideHelpWindow();
  mCurrentHelpButton = &button;
  mHelpText->get_buffer()->set_text(help);
  mHelpView->set_size_request(kHelpViewWidth, helpTextHeight(help) + kHelpTextVerticalMargins);
  mHelpWindow->set_relative_to(button);
  positionHelpWindow();
  mHelpWindow->show();
  // Scrolling the preferences closes the help.
  scrollConnection_.disconnect();
  scrollConnection_ = mScrollView->get_vadjustment()->signal_value_changed().connect([this] { hideHelpWindow(); });
}

void CLPreferencesController::hideHelpWindow() {
  CL_ASSERT_MAIN_THREAD();
  scrollConnection_.disconnect();
  if (mHelpWindow) mHelpWindow->hide();
  if (Gtk::ToggleButton* button = mCurrentHelpButton) button->set_active(false);
}

bool CLPreferencesController::isHelpWindowVisible() const { return mHelpWindow && mHelpWindow->get_visible(); }

void CLPreferencesController::positionHelpWindow() {
  if (!mHelpWindow || !mCurrentHelpButton) return;
  // The arrow's tip lies the bubble's distance right of the button's centre.
  const int x = mCurrentHelpButton->get_allocated_width() / 2;
  const int y = mCurrentHelpButton->get_allocated_height() / 2;
  mHelpWindow->set_pointing_to(Gdk::Rectangle(x, y, kHelpBubbleDistance, 1));
}

void CLPreferencesController::updateHelpWindow() {
  if (isHelpWindowVisible()) positionHelpWindow();
}

void CLPreferencesController::shouldHideHelpWindow(const platform::Notification& n) {
  if (!isHelpWindowVisible()) return;
  // A press on the open help button is left to the button, which closes the help itself.
  if (auto click = n.object.objectAs<CLMouseDownEvent>(); click && mCurrentHelpButton && mMainWindow &&
                                                          mCurrentHelpButton->get_active()) {
    int left = 0, top = 0;
    if (mCurrentHelpButton->translate_coordinates(*mMainWindow, 0, 0, left, top) && click->x >= left &&
        click->x < left + mCurrentHelpButton->get_allocated_width() && click->y >= top &&
        click->y < top + mCurrentHelpButton->get_allocated_height())
      return;
  }
  hideHelpWindow();
}

// ---- Actions by name (the alert queue's answer) ----

bool CLPreferencesController::respondsToAction(std::string_view name) const {
  return name == "onCleanUpDownloadsResponse:";
}

bool CLPreferencesController::performAction(std::string_view name, const platform::Value& argument) {
  if (name != "onCleanUpDownloadsResponse:") return platform::Object::performAction(name, argument);
  onCleanUpDownloadsResponse(argument);
  return true;
}

CLMorvalenObject<CLPreferencesController> CLMakePreferencesController(CLMorvalenLayout& layout, Gtk::Box* view) {
  auto prefs = std::make_shared<CLPreferencesController>();
  if (!prefs->valid()) return {};
  prefs->setUIController(layout.uiController.get());
  prefs->setMainWindow(layout.mainWindow.get());
  prefs->setDemoController(layout.demoController);
  prefs->setProfileController(layout.profileController);
  prefs->setSharedPreferences(layout.sharedPreferences);
  prefs->setPreferencesView(view);
  return {prefs, [prefs] { prefs->awakeFromNib(); }};
}
