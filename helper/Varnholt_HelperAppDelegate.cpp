#include "helper/Varnholt_HelperAppDelegate.h"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <filesystem>

#include "core/CLSharedPreferences.h"
#include "helper/ExternalNotificationFile.h"
#include "helper/HelperSettings.h"
#include "helper/VNTDesktopState.h"
#include "helper/VNTHelperWindowController.h"
#include "helper/VNTNewsManager.h"
#include "helper/VNTPromoWindowController.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/LoginItems.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

namespace fs = std::filesystem;

Varnholt_HelperAppDelegate::Varnholt_HelperAppDelegate(platform::Dictionary arguments,
                                                       platform::UserDefaults& defaults)
    : arguments_(std::move(arguments)), defaults_(defaults) {}

Varnholt_HelperAppDelegate::~Varnholt_HelperAppDelegate() {
  applicationWillTerminate();
  endpoint_.reset();
  if (loop_) g_main_loop_unref(loop_);
}

std::string Varnholt_HelperAppDelegate::ownBundlePath() const { return platform::Bundle::mainBundle().bundlePath(); }

std::optional<std::string> Varnholt_HelperAppDelegate::mAppPath() const {
  std::lock_guard lock(mutex_);
  return appPath_;
}

std::optional<std::string> Varnholt_HelperAppDelegate::mVersionInfo() const {
  std::lock_guard lock(mutex_);
  return versionInfo_;
}

std::optional<std::string> Varnholt_HelperAppDelegate::argumentOrDefault(const char* key) const {
  if (const platform::Value* v = arguments_.find(key); v && v->isString()) return *v->string();
  return defaults_.stringForKey(key);
}

int Varnholt_HelperAppDelegate::run() {
  loop_ = g_main_loop_new(nullptr, FALSE);
  // A quit asked for by the system or by a newer helper: a normal end, the
  // login item stays.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        sig,
        [](gpointer self) -> gboolean {
          static_cast<Varnholt_HelperAppDelegate*>(self)->terminate();
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  applicationDidFinishLaunching();
  if (!terminating_) g_main_loop_run(loop_);
  applicationWillTerminate();
  return 0;
}

void Varnholt_HelperAppDelegate::terminate() {
  terminating_ = true;
  if (loop_) g_main_loop_quit(loop_);
}

void Varnholt_HelperAppDelegate::terminateApp() {
  CL_ASSERT_MAIN_THREAD();
  platform::LoginItems::deleteAppFromLoginItems(ownBundlePath());
  terminate();
}

void Varnholt_HelperAppDelegate::applicationWillTerminate() {
  stopNews();
  {
    std::lock_guard lock(watchMutex_);
    stopWatching_ = true;
  }
  watchWake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  if (endpoint_) endpoint_->stop();
}

void Varnholt_HelperAppDelegate::applicationDidFinishLaunching() {
  std::optional<std::string> command = argumentOrDefault(kCommandKey);
  std::optional<std::string> path = argumentOrDefault(kAppPathKey);

  if (defaults_.objectForKey(kFirstRunDateKey).isNull()) {
    // A helper that ran before this key existed counts as long installed. The
    // property-list dates here cannot go back to year 1; the Unix epoch is just
    // as far in the past for every rule that reads this.
    bool ranBefore = defaults_.stringForKey(kPathToOwnerKey).has_value();
    defaults_.setObject(ranBefore ? platform::Value(platform::Date{0}) : platform::Value(platform::Date::now()),
                        kFirstRunDateKey);
    defaults_.synchronize();
  }

  if (!command) {
    command = "startWithPath";
    path = defaults_.stringForKey(kPathToOwnerKey);
  }

  if (*command == "start") {
    quitAllOtherHelpers(true);
    setWatchedApp(std::nullopt);
    std::optional<std::string> copy = copyAppToInstallLocation();
    std::optional<std::string> client = mAppPath();
    if (copy && client) {
      defaults_.setString(*client, kPathToOwnerKey);
      defaults_.synchronize();
      std::string error;
      if (!platform::Workspace::launchApplication(*copy, {"-command", "startWithPath", "-apppath", *client}, &error))
        CLLog("applicationDidFinishLaunching: could not start %s: %s", *copy, error);
    }
    terminate();
  } else if (*command == "stop") {
    quitAllOtherHelpers(false);
    terminateApp();
  } else if (*command == "startWithPath") {
    quitAllOtherHelpers(true);
    if (!path || path->empty()) {
      CLLog("applicationDidFinishLaunching: Error: No Watched App Path Was Specified");
      terminate();
      return;
    }
    setWatchedApp(path);
    // The helpers asked to quit give up the endpoint's port meanwhile.
    platform::timers().schedule(helperStartDelay(), false, [this] { startWithPath(); });
  }
  // Any other command: the helper stays idle until it is quit.
}

void Varnholt_HelperAppDelegate::startWithPath() {
  if (terminating_) return;
  runServer(5);
  startWatcher();
  platform::LoginItems::deleteAppFromLoginItems(ownBundlePath());
  platform::LoginItems::addAppToLoginItems(ownBundlePath());
  startNews();
}

void Varnholt_HelperAppDelegate::runServer(int attemptsLeft) {
  if (terminating_) return;
  const platform::Bundle& bundle = platform::Bundle::mainBundle();
  HelperEndpoint::Config config;
  config.listeningAddress = helperListeningAddress();
  config.documentRoot = bundle.resourcePath() + "/www/vnt";
  config.cgiRoot = bundle.resourcePath() + "/www/cgi";
  endpoint_ = std::make_unique<HelperEndpoint>(std::move(config), this);
  if (endpoint_->start()) return;
  endpoint_.reset();
  // A helper that was just asked to quit may still hold the port for a moment.
  if (attemptsLeft > 1) {
    platform::timers().schedule(1.0, false, [this, attemptsLeft] { runServer(attemptsLeft - 1); });
    return;
  }
  CLLog("runServer: VNT Helper Already Listening, Exiting");
  terminate();
}

void Varnholt_HelperAppDelegate::setWatchedApp(const std::optional<std::string>& path) {
  std::string bundlePath;
  if (path) {
    std::error_code ec;
    if (path->empty() || !fs::is_directory(*path, ec)) {
      CLLog("setWatchedApp: Error: Invalid Watched Path Specified: %@", *path);
      return;
    }
    bundlePath = *path;
  } else {
    // The client holds the helper at <client>.app/Contents/Resources/<helper>.app.
    std::string own = ownBundlePath();
    if (own.empty()) return;
    fs::path p(own);
    for (int i = 0; i < 3; ++i) p = p.parent_path();
    std::error_code ec;
    if (p.empty() || !fs::is_directory(p, ec)) return;
    bundlePath = p.string();
  }
  platform::Bundle bundle(bundlePath);
  if (!bundle.isValid()) return;
  std::lock_guard lock(mutex_);
  std::string version = bundle.shortVersion();
  versionInfo_ = version.empty() ? std::nullopt : std::optional<std::string>(version);
  appPath_ = bundlePath;
}

std::optional<std::string> Varnholt_HelperAppDelegate::copyAppToInstallLocation() {
  const std::string own = ownBundlePath();
  const std::string folder = helperInstallFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string target = folder + "/" + fs::path(own).filename().string();
  const platform::Bundle ownBundle(own);
  const platform::Bundle installed(target);
  if (installed.isValid() && installed.version() == ownBundle.version()) return target;

  // The copy is made beside the target and moved into place whole, so no half
  // copied helper is ever started.
  const std::string staging =
      folder + "/." + fs::path(own).filename().string() + ".copying-" + std::to_string(getpid());
  fs::remove_all(staging, ec);
  ec.clear();
  fs::copy(own, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    CLLog("copyAppToInstallLocation: copyItemAtPath Error: %@", ec.message());
    fs::remove_all(staging, ec);
    return std::nullopt;
  }
  if (fs::exists(fs::symlink_status(target, ec))) {
    fs::remove_all(target, ec);
    if (ec) CLLog("copyAppToInstallLocation: removeItemAtPath Error: %@", ec.message());
  }
  fs::rename(staging, target, ec);
  if (ec) {
    CLLog("copyAppToInstallLocation: copyItemAtPath Error: %@", ec.message());
    fs::remove_all(staging, ec);
    return std::nullopt;
  }
  return target;
}

namespace {

// The data folder ("Application Support") a process was started with.
std::string dataHomeOf(pid_t pid) {
  auto data = platform::Workspace::environmentValue(pid, "XDG_DATA_HOME");
  if (data && !data->empty() && (*data)[0] == '/') return *data;
  auto home = platform::Workspace::environmentValue(pid, "HOME");
  return (home && !home->empty() ? *home : platform::homeDirectory()) + "/.local/share";
}

bool isInTrash(const std::string& path) {
  if (path.find(".Trash") != std::string::npos) return true;
  const std::string trash = platform::dataHome() + "/Trash/";
  return path.compare(0, trash.size(), trash) == 0;
}

}  // namespace

void Varnholt_HelperAppDelegate::quitAllOtherHelpers(bool onlyOlder) {
  const platform::RunningProcess me = platform::Workspace::currentProcess();
  std::string id = platform::Bundle::mainBundle().bundleIdentifier();
  if (id.empty()) id = VH_HELPER_ID;
  const std::string myData = platform::dataHome();
  for (const auto& p : platform::Workspace::runningProcesses()) {
    if (p.pid == me.pid || p.bundleIdentifier != id) continue;
    // Helpers of another data folder serve another setup (another user's
    // session, a test) and are left alone.
    if (dataHomeOf(p.pid) != myData) continue;
    // Started together, the newest stays: ties go by process id.
    bool older = p.startTicks < me.startTicks || (p.startTicks == me.startTicks && p.pid < me.pid);
    if (onlyOlder && !older) continue;
    platform::Workspace::terminateProcess(p.pid);
  }
}

void Varnholt_HelperAppDelegate::startWatcher() {
  if (watcher_.joinable()) return;
  watcher_ = std::thread([this] { checkForStop(); });
}

bool Varnholt_HelperAppDelegate::clientIsGone() const {
  std::optional<std::string> app = mAppPath();
  std::error_code ec;
  if (!app || !fs::exists(*app, ec)) return true;
  return isInTrash(*app) || isInTrash(ownBundlePath());
}

void Varnholt_HelperAppDelegate::checkForStop() {
  const auto interval = std::chrono::duration<double>(helperWatchInterval());
  std::unique_lock lock(watchMutex_);
  while (!stopWatching_) {
    if (watchWake_.wait_for(lock, interval, [this] { return stopWatching_; })) return;
    if (clientIsGone()) {
      platform::postToMain([this] { terminateApp(); });
      return;
    }
  }
}

bool Varnholt_HelperAppDelegate::requestDownloads(const platform::Dictionary& products) {
  if (!SetupDataForClient(products, kRequestTypeDownload)) return false;
  launchClient(mAppPath());
  return true;
}

void Varnholt_HelperAppDelegate::launchAndNotifyClient() { launchClient(mAppPath()); }

void Varnholt_HelperAppDelegate::quitFromEndpoint() {
  // The page's own reply is still on its way out; stopping the server at once
  // would cut it off, so the quit waits a moment.
  platform::postToMain([this] { platform::timers().schedule(0.5, false, [this] { terminateApp(); }); });
}

bool VNTNewsSwitchedOff(platform::UserDefaults& defaults) {
  auto shared = defaults.persistentDomainForName(VH_SHARED_DOMAIN);
  return shared && shared->get(VNTHelperNewsDisabled2).toBool();
}

bool VNTWriteNewsSwitch(platform::UserDefaults& defaults, bool disabled) {
  platform::Dictionary domain = defaults.persistentDomainForName(VH_SHARED_DOMAIN).value_or(platform::Dictionary{});
  domain.set(VNTHelperNewsDisabled2, platform::Value(disabled));
  if (disabled)
    domain.set(VNTHelperNewsDisabledDate, platform::Value(platform::timers().now()));
  else
    domain.remove(VNTHelperNewsDisabledDate);
  bool written = defaults.setPersistentDomain(domain, VH_SHARED_DOMAIN) && defaults.synchronize();
  if (written)
    platform::DistributedNotificationCenter::defaultCenter().post(kVNTHelperNewsToggle,
                                                                  platform::Value(disabled ? "1" : "0"));
  else
    CLLog("onVNTHelperNewsToggle: the news setting could not be written");
  return written;
}

void Varnholt_HelperAppDelegate::onVNTHelperNewsToggle() {
  CL_ASSERT_MAIN_THREAD();
  if (!mDisableCheckBox) return;
  VNTWriteNewsSwitch(defaults_, mDisableCheckBox->isTicked());
}

void Varnholt_HelperAppDelegate::onVNTHelperNewsToggleWithNotification(const platform::Notification& n) {
  if (mDisableCheckBox) mDisableCheckBox->setTicked(n.object.toBool());
}

namespace {

// The toolkit, on its X11 backend (corner placement, keep-above and the
// full-screen query need it); false without a display.
bool openToolkit() {
  static const bool ok = [] {
    g_setenv("GDK_BACKEND", "x11", FALSE);
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  return ok;
}

}  // namespace

void Varnholt_HelperAppDelegate::startNews() {
  if (mNewsManager) return;
  if (!openToolkit()) {
    CLLog("Helper: no display, news windows are not shown");
    return;
  }
  desktop_ = std::make_unique<VNTDesktopState>();
  mNewsWindowController = std::make_unique<VNTHelperWindowController>();
  mNewsWindowController->awakeFromNib();
  mPromoWindowController = std::make_unique<VNTPromoWindowController>();
  mPromoWindowController->awakeFromNib();
  mPromoWindowController->setClientPath([this] { return mAppPath(); });
  newsCheckButton_ =
      std::make_unique<VNTNewsCheckButton>(*mNewsWindowController->checkButton(), [this] { onVNTHelperNewsToggle(); });
  mDisableCheckBox = newsCheckButton_.get();
  mNewsWindowController->setDisableCheckBox(mDisableCheckBox);
  mPromoWindowController->setDisableCheckBox(mDisableCheckBox);
  mNewsManager = std::make_unique<VNTNewsManager>(
      defaults_, VNTNewsManager::Outlets{mNewsWindowController.get(), mPromoWindowController.get(), mDisableCheckBox,
                                         desktop_.get()});
  mNewsWindowController->setNewsManager(mNewsManager.get());
  mPromoWindowController->setNewsManager(mNewsManager.get());

  mDisableCheckBox->setTicked(VNTNewsSwitchedOff(defaults_));
  mNewsManager->start();
  newsToggleObservation_ = platform::DistributedNotificationCenter::defaultCenter().addObserver(
      kVNTClientNewsToggle, [this](const platform::Notification& n) { onVNTHelperNewsToggleWithNotification(n); });
}

void Varnholt_HelperAppDelegate::stopNews() {
  if (newsToggleObservation_) platform::DistributedNotificationCenter::defaultCenter().removeObserver(newsToggleObservation_);
  newsToggleObservation_ = 0;
  if (mNewsManager) mNewsManager->stop();
}
