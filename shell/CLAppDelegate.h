// The client's application delegate: everything that happens before the main
// window exists, in a fixed order, then the main window layout; whether a quit
// request may end the program now; reopening; the last writes at termination;
// and the crash reporter's two questions.
//
// The application is a Gtk::Application owning the bundle identifier's name on
// the session bus. Its start-up runs the will-finish steps, its first activation
// the did-finish steps; a later activation (the helper or a launcher bringing
// the client forward) is a reopen. A second copy finding the name owned shows
// "Varnholt Is Already Running" and exits. The application is held, so closing
// the main window only hides it. SIGTERM, SIGINT and SIGHUP end the program
// through the termination steps at once; every termination ends the process
// right after them, as the platform's terminate does.
#pragma once

#include <gtkmm.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/AlertPresenter.h"
#include "platform/Value.h"
#include "shell/CLCrashReporter.h"

// Posted (object: the delegate) when a quit request needs the main window's
// warnings, and when the user reopens the client while no window is visible.
inline constexpr const char* CLApplicationShouldTerminate = "CLApplicationShouldTerminate";
inline constexpr const char* CLApplicationShouldHandleReopen = "CLApplicationShouldHandleReopen";

// The main window layout the launch ends with.
inline constexpr const char* kCLMainWindowLayoutName = "Morvalen";

// Whether the process that started `pid` cannot be identified (/proc/<ppid>/comm
// and cmdline unreadable); nothing when the process's own entry cannot be read.
// Read under platform::machineRoot().
std::optional<bool> CLParentProcessIsUnknown(pid_t pid);

class CLAppDelegate : public platform::Object, public CLCrashReporterDelegate {
 public:
  enum class TerminateReply { Now, Cancel };

  // What the program takes from its surroundings; tests give their own.
  struct Environment {
    // Application-modal panels (steps 3 to 7). Null: GTK's, made at start-up.
    std::shared_ptr<platform::AlertPresenter> panels;
    // Whether Alt (the Option key) is held now. Null: the keyboard's state.
    std::function<bool()> optionKeyDown;
    // Whether another copy of the client runs. Null: another owns the bus name
    // (or, without a session bus, an older process of the same bundle runs).
    std::function<bool()> anotherCopyRunning;
    // The helper's bundle identifier: its processes and its domain go at a reset.
    std::string helperBundleIdentifier = VH_HELPER_ID;
  };

  CLAppDelegate();
  explicit CLAppDelegate(Environment environment);
  ~CLAppDelegate() override;

  // The delegate of this process (the last one made), or null.
  static CLAppDelegate* sharedDelegate();

  // Runs the application until it quits and answers the exit status.
  int run();
  // The application, while run() runs (null in tests that drive the steps).
  Glib::RefPtr<Gtk::Application> application() const { return app_; }

  void applicationWillFinishLaunching();
  void applicationDidFinishLaunching();
  void initSoftwareUpdater();
  void initHardwareSpecs();
  void checkParentProcess();
  void checkRunningSingleInstance();
  void resetApplication();
  void initPreferences();
  void showEULA();

  bool applicationShouldHandleReopen(bool hasVisibleWindows);
  bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
  TerminateReply applicationShouldTerminate();
  void applicationWillTerminate();

  // The application's quit request: ends the program when
  // applicationShouldTerminate answers Now. Main thread only.
  void terminate();
  // Runs the termination steps and ends the process (signals, and an answered
  // quit request).
  [[noreturn]] void terminateNow(int status);

  std::string hardwareSpecsAsString() const;
  const platform::Dictionary& hardwareSpecs() const { return mHardwareSpecs; }

  // CLCrashReporterDelegate.
  std::string applicationLogForCrashReporter() override;
  std::string userIDForCrashReporter() override;

  bool parentProcessIsUpdaterOrUnknown() const { return parentProcessIsUpdaterOrUnknown_; }
  void setParentProcessIsUpdaterOrUnknown(bool v) { parentProcessIsUpdaterOrUnknown_ = v; }
  bool quitWarningsDisplayed() const { return quitWarningsDisplayed_; }
  void setQuitWarningsDisplayed(bool v) { quitWarningsDisplayed_ = v; }
  // Set once the steps before the main window layout have run.
  bool preWindowStepsDone() const { return mLaunchChainComplete; }

 private:
  void makeApplication(Gio::ApplicationFlags flags);
  void applicationStartup();
  void applicationActivated();
  bool hasVisibleWindows() const;
  bool anotherCopyRunning() const;
  bool optionKeyDown() const;
  void offerMoveToApplicationsFolder();
  void startCrashReporter();
  std::optional<platform::AlertResult> runPanel(const platform::AlertContent& content) const;
  [[noreturn]] void finishProcess(int status);

  Environment env_;
  Glib::RefPtr<Gtk::Application> app_;
  std::shared_ptr<platform::AlertPresenter> panels_;
  bool parentProcessIsUpdaterOrUnknown_ = false;
  bool quitWarningsDisplayed_ = false;
  platform::Dictionary mHardwareSpecs;
  bool mLaunchChainComplete = false;
  bool launchStarted_ = false;
  bool terminating_ = false;
  // A moved copy to start once this one has let go of the bus name.
  std::string relaunchPath_;
};
