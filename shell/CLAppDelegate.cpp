#include "shell/CLAppDelegate.h"

#include <gdk/gdk.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/CLAlertManager.h"
#include "core/CLCommon.h"
#include "core/CLConfigurationManager.h"
#include "core/CLGame.h"
#include "core/CLGlobals.h"
#include "core/CLUIControllerHook.h"
#include "core/CLUserIdentity.h"
#include "core/CLXMLRPCParser.h"
#include "platform/Bundle.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/MachineFacts.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/StoreSettings.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/AlertSheetPresenter.h"
#include "shell/CLAnalyticsFiles.h"
#include "shell/CLEULAWindowController.h"
#include "shell/CLHardwareSpecs.h"
#include "shell/CLMainWindowLoader.h"
#include "shell/CLMoveToApplications.h"
#include "shell/CLPreferences.h"
#include "shell/CLSoftwareUpdater.h"

namespace fs = std::filesystem;

namespace {

CLAppDelegate* gSharedDelegate = nullptr;

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

platform::AlertContent panel(std::string title, std::string message, std::string defaultButton) {
  platform::AlertContent content;
  content.title = std::move(title);
  content.message = std::move(message);
  content.defaultButton = std::move(defaultButton);
  return content;
}

std::string bundleIdentifierOrDefault() {
  std::string id = platform::Bundle::mainBundle().bundleIdentifier();
  return id.empty() ? std::string(VH_CLIENT_ID) : id;
}

// Whether a copy of the client started before this one (by start time, then
// process id) still runs. Without a session bus this settles which of two
// copies stays: the older one.
bool olderCopyRunning(const std::string& identifier) {
  platform::RunningProcess me = platform::Workspace::currentProcess();
  for (const auto& p : platform::Workspace::runningProcesses()) {
    if (p.pid == me.pid || p.bundleIdentifier != identifier) continue;
    if (p.startTicks < me.startTicks || (p.startTicks == me.startTicks && p.pid < me.pid)) return true;
  }
  return false;
}

// A file or folder that is there (a link counts as itself).
bool exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

void trashIfPresent(const std::optional<std::string>& path) {
  if (path && exists(*path)) MoveItemToTrash(*path);
}

std::optional<std::string> inFolder(const std::optional<std::string>& folder, const char* name) {
  if (!folder) return std::nullopt;
  return *folder + "/" + name;
}

std::optional<platform::Data> readIfPresent(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return platform::readFileBytes(*path);
}

}  // namespace

std::optional<bool> CLParentProcessIsUnknown(pid_t pid) {
  std::optional<std::string> status = platform::readMachineFile("/proc/" + std::to_string(pid) + "/status");
  if (!status) return std::nullopt;
  long parent = -1;
  if (auto at = status->find("\nPPid:"); at != std::string::npos) {
    try {
      parent = std::stol(status->substr(at + 6));
    } catch (...) {
      parent = -1;
    }
  }
  if (parent <= 0) return true;
  const std::string dir = "/proc/" + std::to_string(parent);
  return !platform::readMachineFile(dir + "/comm") && !platform::readMachineFile(dir + "/cmdline");
}

CLAppDelegate::CLAppDelegate() : CLAppDelegate(Environment{}) {}

CLAppDelegate::CLAppDelegate(Environment environment) : env_(std::move(environment)), panels_(env_.panels) {
  gSharedDelegate = this;
}

CLAppDelegate::~CLAppDelegate() {
  if (gSharedDelegate == this) gSharedDelegate = nullptr;
  CLCrashReporter& reporter = CLCrashReporter::sharedCrashReporter();
  if (reporter.delegate() == this) reporter.configure(reporter.applicationIdentifier(), nullptr);
}

CLAppDelegate* CLAppDelegate::sharedDelegate() { return gSharedDelegate; }

// ---- The application ----

void CLAppDelegate::makeApplication(Gio::ApplicationFlags flags) {
  app_ = Gtk::Application::create(bundleIdentifierOrDefault(), flags);
  app_->signal_startup().connect([this] { applicationStartup(); });
  app_->signal_activate().connect([this] { applicationActivated(); });
}

int CLAppDelegate::run() {
  CL_ASSERT_MAIN_THREAD();
  // A quit asked for by the system (logout, a terminal, a service manager) is a
  // normal end: the last state is written.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        sig,
        [](gpointer self) -> gboolean {
          static_cast<CLAppDelegate*>(self)->terminateNow(0);
        },
        this);
  }
  makeApplication(Gio::APPLICATION_FLAGS_NONE);
  // Registering decides which copy owns the name; the owner's start-up runs here.
  try {
    app_->register_application();
  } catch (const Glib::Error& e) {
    CLLog("Could not register %@ on the session bus: %@", bundleIdentifierOrDefault(), std::string(e.what()));
    makeApplication(Gio::APPLICATION_NON_UNIQUE);
    app_->register_application();
  }
  if (app_->is_remote()) {
    // Another copy owns the name. This one starts nothing and only says so.
    if (!panels_ && gtk_init_check(nullptr, nullptr)) panels_ = std::make_shared<platform::ui::AlertSheetPresenter>();
    checkRunningSingleInstance();
    return 0;
  }
  app_->hold();
  int status = app_->run();
  // The loop ended without a quit request (the application was told to quit
  // from outside): the termination steps still run.
  terminateNow(status);
}

void CLAppDelegate::applicationStartup() {
  if (!panels_) panels_ = std::make_shared<platform::ui::AlertSheetPresenter>();
  // Alerts before the main window are application-modal panels.
  CLAlertManager::setPanelPresenter(panels_);
  std::weak_ptr<platform::AlertPresenter> weakPanels = panels_;
  CLGame::setConversionAlertHandler([weakPanels](const std::string& title, const std::string& message,
                                                 const std::string& button) {
    auto show = [weakPanels, content = panel(title, message, button)] {
      if (auto panels = weakPanels.lock()) panels->runModal(content);
    };
    if (platform::isMainThread())
      show();
    else
      platform::postToMain(show);
  });
  app_->add_action("quit", [this] { terminate(); });
  app_->set_accel_for_action("app.quit", "<Primary>q");
  applicationWillFinishLaunching();
}

void CLAppDelegate::applicationActivated() {
  if (!launchStarted_) {
    launchStarted_ = true;
    applicationDidFinishLaunching();
  } else {
    applicationShouldHandleReopen(hasVisibleWindows());
  }
}

bool CLAppDelegate::hasVisibleWindows() const {
  if (!app_) return false;
  for (Gtk::Window* w : app_->get_windows())
    if (w->get_visible()) return true;
  return false;
}

std::optional<platform::AlertResult> CLAppDelegate::runPanel(const platform::AlertContent& content) const {
  if (!panels_) {
    CLLog("Alert not shown (no display): %@", content.title);
    return std::nullopt;
  }
  return panels_->runModal(content);
}

// ---- Launch ----

void CLAppDelegate::applicationWillFinishLaunching() {
  CLLog("Varnholt %s is launching...", VH_VERSION);
  CLLog("%@", platform::Bundle::mainBundle().bundlePath());
  initSoftwareUpdater();
}

void CLAppDelegate::initSoftwareUpdater() {
  platform::UserDefaults& d = defaults();
  d.removeObjectForKey(CLSoftwareUpdater::kAutomaticallyUpdateKey);
  d.removeObjectForKey(CLSoftwareUpdater::kSkippedVersionKey);
  CLSoftwareUpdater& updater = CLSoftwareUpdater::sharedUpdater();
  updater.setAutomaticallyChecksForUpdates(false);
  updater.setAutomaticallyDownloadsUpdates(false);
  updater.setFeedURL(platform::storeHTTPSBase() + CLSoftwareUpdater::kFeedPath);
}

void CLAppDelegate::applicationDidFinishLaunching() {
  CL_ASSERT_MAIN_THREAD();
  initHardwareSpecs();
  checkParentProcess();
  checkRunningSingleInstance();
  resetApplication();
  initPreferences();
  showEULA();
  offerMoveToApplicationsFolder();
  mLaunchChainComplete = true;
  startCrashReporter();
  CLLoadMainWindowLayout(*this);
}

void CLAppDelegate::initHardwareSpecs() {
  uint64_t freeBytes = 0;
  mHardwareSpecs = CLCollectHardwareSpecs(&freeBytes);
  gHomeBytesFree = freeBytes;
  CLLog("Hardware Specs: %@", hardwareSpecsAsString());
}

std::string CLAppDelegate::hardwareSpecsAsString() const { return CLHardwareSpecsText(mHardwareSpecs); }

void CLAppDelegate::checkParentProcess() {
  // Our update check installs nothing and starts no copy of the client, so
  // only a parent that cannot be identified counts.
  if (std::optional<bool> unknown = CLParentProcessIsUnknown(getpid()); unknown && *unknown)
    setParentProcessIsUpdaterOrUnknown(true);
}

bool CLAppDelegate::anotherCopyRunning() const {
  if (env_.anotherCopyRunning) return env_.anotherCopyRunning();
  const std::string id = platform::Bundle::mainBundle().bundleIdentifier();
  if (app_ && app_->is_registered()) {
    if (app_->is_remote()) return true;
    // The owner of the name is this copy.
    if (g_application_get_dbus_connection(G_APPLICATION(app_->gobj()))) return false;
  }
  return olderCopyRunning(id);
}

void CLAppDelegate::checkRunningSingleInstance() {
  if (platform::Bundle::mainBundle().bundleIdentifier().empty()) return;
  if (!anotherCopyRunning()) return;
  runPanel(panel(CLLocalizedString("Varnholt Is Already Running", "Alerts"),
                 CLLocalizedString("This Mac is already running a copy of the Varnholt software. Only one copy of "
                                   "this application may be run at a time.",
                                   "Alerts"),
                 CLLocalizedString("Quit", "Alerts")));
  CLLog("Application terminated because another instance was already running");
  // At once: nothing of this copy's state is written.
  std::fflush(nullptr);
  _exit(0);
}

bool CLAppDelegate::optionKeyDown() const {
  if (env_.optionKeyDown) return env_.optionKeyDown();
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  GdkKeymap* keymap = gdk_keymap_get_for_display(display);
  return keymap && (gdk_keymap_get_modifier_state(keymap) & GDK_MOD1_MASK) != 0;
}

void CLAppDelegate::resetApplication() {
  if (!optionKeyDown()) return;
  platform::AlertContent content = panel(
      CLLocalizedString("Reset Varnholt", "Alerts"),
      CLLocalizedString("Are you sure you want to reset Varnholt? Clicking Reset will clear all of VNT's application "
                        "Preferences and restore them to their default settings.\n\nNote: Games and Demos downloaded "
                        "and installed from VarnholtWeb will NOT be removed. However, you may want to manually add "
                        "them back to My Games.",
                        "Alerts"),
      CLLocalizedString("Cancel", "Alerts"));
  content.alternateButton = CLLocalizedString("Reset");
  // Escape and closing the panel must not reset: they count as Cancel.
  content.cancelButton = platform::AlertButton::Default;
  std::optional<platform::AlertResult> answer = runPanel(content);
  if (!answer || answer->button != platform::AlertButton::Alternate) return;

  CLLog("Varnholt performing reset");
  for (const auto& p : platform::Workspace::runningProcesses())
    if (p.bundleIdentifier == env_.helperBundleIdentifier) kill(p.pid, SIGKILL);

  platform::UserDefaults& d = defaults();
  d.removePersistentDomainForName(env_.helperBundleIdentifier);
  d.removePersistentDomainForName(d.applicationDomain());
  d.removePersistentDomainForName(VH_SHARED_DOMAIN);
  d.synchronize();

  auto config = CLConfigurationManager::defaultManager();
  trashIfPresent(config->webKitCacheDirectory());
  trashIfPresent(inFolder(config->demosPlistDirectory(), "Demos.plist"));
  trashIfPresent(inFolder(config->gamesPlistDirectory(), "Games.plist"));
  trashIfPresent(inFolder(config->preOrdersPlistDirectory(), "PreOrders.plist"));
  trashIfPresent(inFolder(config->localsPlistDirectory(), "Locals.plist"));
  trashIfPresent(inFolder(config->metricsDirectory(), kCLAnalyticsIdentityFileName));
  for (const char* folder : {"Images", "Notifications", "Helper"})
    trashIfPresent(config->applicationSupportSubDirectory(folder));
}

void CLAppDelegate::initPreferences() {
  platform::UserDefaults& d = defaults();
  d.registerDefaults(CLRegisteredDefaults());
  if (d.objectForKey(CLCrashReporter::kLastCrashCheckKey).isNull())
    d.setObject(platform::Date::now(), CLCrashReporter::kLastCrashCheckKey);
  d.setString("1", Version);
  d.synchronize();
  d.addSuiteNamed(platform::UserDefaults::runtimeDebugFlagsSuiteName(VH_CLIENT_ID));
}

void CLAppDelegate::showEULA() {
  platform::UserDefaults& d = defaults();
  if (d.boolForKey(DebugSkipEULA) || d.boolForKey(AcceptedEULA)) return;
  bool agreed = false;
  {
    CLEULAWindowController controller;
    agreed = controller.showEULAWindowAndWaitForResponse();
  }
  // Without its window the agreement could not be asked; it is asked next time.
  if (!agreed) return;
  d.setString("1", AcceptedEULA);
  d.synchronize();
}

void CLAppDelegate::offerMoveToApplicationsFolder() {
  CLMoveToApplications move(CLMoveToApplications::standardEnvironment(panels_));
  switch (move.offer()) {
    case CLMoveToApplications::Outcome::Moved:
      relaunchPath_ = move.movedTo();
      terminate();
      break;
    case CLMoveToApplications::Outcome::Quit:
      terminate();
      break;
    case CLMoveToApplications::Outcome::NotOffered:
    case CLMoveToApplications::Outcome::Stay:
      break;
  }
}

void CLAppDelegate::startCrashReporter() {
  platform::UserDefaults& d = defaults();
  CLCrashReporter& reporter = CLCrashReporter::sharedCrashReporter();
  reporter.configure(CLCrashReporter::buildApplicationIdentifier(), this);
  reporter.setAutoSubmitCrashReport(d.boolForKey(AutoSendFeedbackReport));
  if (d.boolForKey(DebugSkipCrashReporting))
    reporter.setCrashManagerDisabled(true);
  else
    CLLog("Crash reporter initialised");
  reporter.startManager();
}

// ---- Reopen and quit ----

bool CLAppDelegate::applicationShouldHandleReopen(bool windowsVisible) {
  if (!windowsVisible)
    platform::NotificationCenter::defaultCenter().post(CLApplicationShouldHandleReopen,
                                                       platform::Value(weak_from_this().lock()));
  return true;
}

CLAppDelegate::TerminateReply CLAppDelegate::applicationShouldTerminate() {
  if (!mLaunchChainComplete || quitWarningsDisplayed_) return TerminateReply::Now;
  platform::NotificationCenter::defaultCenter().post(CLApplicationShouldTerminate,
                                                     platform::Value(weak_from_this().lock()));
  return TerminateReply::Cancel;
}

void CLAppDelegate::terminate() {
  CL_ASSERT_MAIN_THREAD();
  if (terminating_) return;
  if (applicationShouldTerminate() == TerminateReply::Cancel) return;
  terminateNow(0);
}

void CLAppDelegate::terminateNow(int status) {
  CL_ASSERT_MAIN_THREAD();
  if (!terminating_) {
    terminating_ = true;
    platform::NotificationCenter::defaultCenter().post(NSApplicationWillTerminateNotification);
    applicationWillTerminate();
  }
  finishProcess(status);
}

void CLAppDelegate::applicationWillTerminate() {
  // Logs how many calls are still pending; nothing waits for them.
  CLXMLRPCParser::hasActiveRequest();
  platform::UserDefaults& d = defaults();
  d.setString("1", AppFirstLaunch);
  d.synchronize();
  CLLog("Varnholt %s is shutting down.", VH_VERSION);
}

void CLAppDelegate::finishProcess(int status) {
  std::fflush(nullptr);
  if (!relaunchPath_.empty()) {
    // The moved copy must find the name free, or it would take itself for a
    // second copy.
    if (GDBusConnection* bus = app_ ? g_application_get_dbus_connection(G_APPLICATION(app_->gobj())) : nullptr) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
          g_variant_new("(s)", app_->get_id().c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
          nullptr);
      if (reply) g_variant_unref(reply);
    }
    std::string error;
    if (!platform::Workspace::launchApplication(relaunchPath_, {}, &error))
      CLLog("Could not start %@: %@", relaunchPath_, error);
  }
  _exit(status);
}

// ---- Crash reporter ----

std::string CLAppDelegate::applicationLogForCrashReporter() {
  std::string logText;
  if (auto bytes = platform::readFileBytes(platform::logFilePath())) logText.assign(bytes->begin(), bytes->end());
  auto config = CLConfigurationManager::defaultManager();
  CLCrashReportListFiles lists;
  lists.games = readIfPresent(inFolder(config->gamesPlistDirectory(), "Games.plist"));
  lists.demos = readIfPresent(inFolder(config->demosPlistDirectory(), "Demos.plist"));
  lists.locals = readIfPresent(inFolder(config->localsPlistDirectory(), "Locals.plist"));
  lists.preOrders = readIfPresent(inFolder(config->preOrdersPlistDirectory(), "PreOrders.plist"));
  return CLCrashReportApplicationLog(logText, platform::Date::now(), lists);
}

std::string CLAppDelegate::userIDForCrashReporter() { return CLUserIdentity::userIdentity(); }
