// The helper's application delegate: its start modes ("-command" start,
// startWithPath, stop), the per-user copy, the rule that one helper runs, the
// login item, the watch on the client and every way the helper quits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "helper/HelperEndpoint.h"
#include "platform/Value.h"

typedef struct _GMainLoop GMainLoop;

namespace platform {
class UserDefaults;
}

class Varnholt_HelperAppDelegate : public HelperEndpointDelegate {
 public:
  // Keys of the helper's preferences.
  static constexpr const char* kCommandKey = "command";
  static constexpr const char* kAppPathKey = "apppath";
  static constexpr const char* kPathToOwnerKey = "pathToOwner";
  static constexpr const char* kFirstRunDateKey = "First Run Date";

  // `arguments`: the "-key value" pairs of the command line, read before the
  // helper's own preferences for the life of the process.
  Varnholt_HelperAppDelegate(platform::Dictionary arguments, platform::UserDefaults& defaults);
  ~Varnholt_HelperAppDelegate() override;

  // Runs the start, then the main loop until the helper is asked to quit;
  // answers the exit status.
  int run();

  void applicationDidFinishLaunching();
  void applicationWillTerminate();

  std::optional<std::string> copyAppToInstallLocation();
  // Removes the login item and quits. Main thread only; other threads hand it over.
  void terminateApp();
  // Quits at the next pass of the main loop (login item untouched).
  void terminate();
  void setWatchedApp(const std::optional<std::string>& path);
  // Asks the other helpers of this user's data folder to quit. With
  // `onlyOlder`, only those started before this one: of helpers started
  // together, the newest stays.
  void quitAllOtherHelpers(bool onlyOlder);

  std::optional<std::string> mAppPath() const;
  std::optional<std::string> mVersionInfo() const;

  // HelperEndpointDelegate (worker threads).
  std::optional<std::string> watchedAppPath() const override { return mAppPath(); }
  std::optional<std::string> watchedAppVersion() const override { return mVersionInfo(); }
  void requestDownloads(const platform::Dictionary& products) override;
  void launchAndNotifyClient() override;
  void quitFromEndpoint() override;

 private:
  std::string ownBundlePath() const;
  std::optional<std::string> argumentOrDefault(const char* key) const;
  void startWithPath();
  void runServer(int attemptsLeft);
  void startWatcher();
  void checkForStop();
  bool clientIsGone() const;
  // The news windows start and stop here.
  void startNews() {}
  void stopNews() {}

  platform::Dictionary arguments_;
  platform::UserDefaults& defaults_;
  mutable std::mutex mutex_;
  std::optional<std::string> appPath_;
  std::optional<std::string> versionInfo_;
  std::unique_ptr<HelperEndpoint> endpoint_;
  GMainLoop* loop_ = nullptr;
  std::atomic<bool> terminating_{false};
  std::thread watcher_;
  std::mutex watchMutex_;
  std::condition_variable watchWake_;
  bool stopWatching_ = false;
};
