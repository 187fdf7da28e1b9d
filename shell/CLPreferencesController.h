// The preferences: main view 8 of the main window, a scrolling view from the
// layout "Preferences". Most of its controls simply show and edit a client
// default or a shared news setting; this controller owns the few that do more
// (the install folder, the disk image clean-up, the helper switch, the
// crash-report switch) and the help bubble of every setting.
//
// Main thread only.
#pragma once

#include <gtkmm.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/Timers.h"
#include "platform/Value.h"

class CLDemoControllerInterface;
class CLProfileControllerInterface;
class CLSharedPreferences;
class CLUIController;
struct CLMorvalenLayout;
template <class T>
struct CLMorvalenObject;

// What a folder chosen for the installed games becomes: the folder itself when
// it is named "Varnholt" or "VarnholtWeb", else "Varnholt" inside it. A folder
// at or inside `applicationSupport` (whole path components) is refused.
struct CLInstallFolderChoice {
  std::string path;
  bool refusedAsApplicationSupport = false;
};
std::optional<CLInstallFolderChoice> CLInstallFolderForChosenPath(const std::string& chosen,
                                                                  const std::string& applicationSupport);

// The title of the alert after a disk image clean-up that freed `bytes`.
std::string CLCleanUpResultTitle(uint64_t bytes);

// The helper's arguments for the switch's state: start when on, stop when
// off, nothing while mixed.
std::optional<std::vector<std::string>> CLHelperArgumentsForSwitch(bool on, bool mixed);

class CLPreferencesController : public platform::Object {
 public:
  // Starts a program without waiting for it (tests put their own in its place).
  using Launcher = std::function<std::optional<pid_t>(const std::string& executable,
                                                      const std::vector<std::string>& args)>;

  // The help bubble's arrow points this far right of a help button's centre.
  static constexpr int kHelpBubbleDistance = 8;
  // The help text's margins above and below, added to its measured height.
  static constexpr int kHelpTextVerticalMargins = 22;
  static constexpr int kHelpViewWidth = 320;

  // The twelve help buttons of the layout, with their texts (table "Help").
  struct HelpEntry {
    const char* button;
    const char* text;
  };
  static const std::vector<HelpEntry>& helpEntries();

  // Takes the controls from the layout "Preferences"; `valid()` is false (after
  // a log line) when it cannot be loaded.
  CLPreferencesController();
  ~CLPreferencesController() override;
  CLPreferencesController(const CLPreferencesController&) = delete;
  CLPreferencesController& operator=(const CLPreferencesController&) = delete;
  bool valid() const { return mScrollView != nullptr; }

  // The layout's outlets.
  void setUIController(CLUIController* ui) { mUIController = ui; }
  void setMainWindow(Gtk::Window* window) { mMainWindow = window; }
  void setDemoController(std::shared_ptr<CLDemoControllerInterface> demos) { mDemoController = std::move(demos); }
  void setProfileController(std::shared_ptr<CLProfileControllerInterface> purchases) {
    mProfileController = std::move(purchases);
  }
  void setSharedPreferences(std::shared_ptr<CLSharedPreferences> shared) { mSharedPreferences = std::move(shared); }
  // Puts the scrolling view into `view` (the main view container's page).
  void setPreferencesView(Gtk::Box* view);
  void setLauncher(Launcher launcher) { launcher_ = std::move(launcher); }

  // Shows the stored values, binds the plain controls, makes the help bubble
  // and starts listening to mouse-downs.
  void awakeFromNib();

  void scrollToTop();

  // Actions.
  void onVNTInstallDirectoryBrowse();
  void onVNTInstallDirectoryReset();
  void onCleanUpDownloads();
  void onCleanUpDownloadsResponse(const platform::Value& answer);
  void onVNTHelper();
  void onAutoSubmitCrashReports();
  void onHelp(Gtk::ToggleButton& button, const std::string& text);
  void showHelperStart();
  void showHelperStop();

  // The folder panel's answer: the chosen folder, or nothing for Cancel.
  void installFolderPanelDidEnd(const std::optional<std::string>& chosen);

  // The help bubble.
  void showHelpWindow(Gtk::ToggleButton& button, const std::string& text);
  void hideHelpWindow();
  void positionHelpWindow();
  void updateHelpWindow();
  void shouldHideHelpWindow(const platform::Notification& n);
  bool isHelpWindowVisible() const;

  // The helper's program inside the client's bundle.
  static std::string helperExecutable();

  bool respondsToAction(std::string_view name) const override;
  bool performAction(std::string_view name, const platform::Value& argument) override;

  // For tests.
  Glib::RefPtr<Gtk::Builder> builder() const { return builder_; }
  Gtk::ScrolledWindow* scrollView() const { return mScrollView; }
  Gtk::Popover* helpBubble() const { return mHelpWindow.get(); }
  Gtk::Box* helpView() const { return mHelpView; }
  Gtk::TextView* helpTextView() const { return mHelpText; }
  Gtk::ToggleButton* currentHelpButton() const { return mCurrentHelpButton; }
  Gtk::FileChooserDialog* folderPanel() const { return folderPanel_.get(); }
  std::string installDirectoryText() const;

 private:
  template <class W>
  W* widget(const char* name) const;
  void bindPlainControls();
  void bindSharedPreferences();
  void sharedPreferenceChanged(const std::string& key);
  void makeHelpWindow();
  int helpTextHeight(const std::string& text) const;
  uint64_t removeDMGs(bool ready);

  Glib::RefPtr<Gtk::Builder> builder_;
  CLUIController* mUIController = nullptr;
  Gtk::Window* mMainWindow = nullptr;
  std::shared_ptr<CLDemoControllerInterface> mDemoController;
  std::shared_ptr<CLProfileControllerInterface> mProfileController;
  std::shared_ptr<CLSharedPreferences> mSharedPreferences;
  Gtk::Box* mPreferencesView = nullptr;
  Gtk::Box* mPreferencesBox = nullptr;
  Gtk::ScrolledWindow* mScrollView = nullptr;
  Gtk::Entry* mVNTInstallDirectoryStr = nullptr;
  Gtk::Grid* mVNTHelperScreenCornerMatrix = nullptr;
  Gtk::CheckButton* mVNTHelperNews = nullptr;
  Gtk::CheckButton* mVNTHelper = nullptr;
  Gtk::CheckButton* mAutoSendFeedbackReport = nullptr;
  Gtk::Box* mHelpView = nullptr;
  Gtk::TextView* mHelpText = nullptr;
  Gtk::ToggleButton* mCurrentHelpButton = nullptr;
  Gtk::CheckButton* mDynamicActionButtons = nullptr;
  Gtk::ToggleButton* mDynamicActionButtonsHelp = nullptr;
  std::unique_ptr<Gtk::Popover> mHelpWindow;

  // The corner buttons by their value (0 top right, 1 bottom right, 2 bottom
  // left, 3 top left), and the news and corner handlers, blocked while the
  // controls follow the shared settings.
  std::vector<std::pair<int, Gtk::RadioButton*>> cornerButtons_;
  std::vector<sigc::connection> sharedConnections_;
  sigc::connection scrollConnection_;
  gulong scrollViewGone_ = 0;
  std::unique_ptr<Gtk::FileChooserDialog> folderPanel_;
  Launcher launcher_;
  platform::TimerId helperAlertTimer_ = 0;
  platform::NotificationCenter::Token mouseDownToken_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The main window layout's maker: the controller over the layout's lists and
// shared settings, its view in `view`.
CLMorvalenObject<CLPreferencesController> CLMakePreferencesController(CLMorvalenLayout& layout, Gtk::Box* view);
