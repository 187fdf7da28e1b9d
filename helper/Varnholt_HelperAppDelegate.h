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
struct Notification;
}
class VNTNewsManager;
class VNTHelperWindowController;
class VNTPromoWindowController;
class VNTNewsCheckBox;
class VNTDesktopState;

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
  bool requestDownloads(const platform::Dictionary& products) override;
  void launchAndNotifyClient() override;
  void quitFromEndpoint() override;

  // The news switch. The user changed the box: the shared domain is written
  // whole and the client is told once it is on disk. The client changed it:
  // the box follows, nothing is written or posted. Main thread.
  void onVNTHelperNewsToggle();
  void onVNTHelperNewsToggleWithNotification(const platform::Notification& n);
  // The check box that switches news off; the news window's box once news
  // runs. Not owned.
  void setDisableCheckBox(VNTNewsCheckBox* box) { mDisableCheckBox = box; }
  VNTNewsCheckBox* disableCheckBox() const { return mDisableCheckBox; }

 private:
  std::string ownBundlePath() const;
  std::optional<std::string> argumentOrDefault(const char* key) const;
  void startWithPath();
  void runServer(int attemptsLeft);
  void startWatcher();
  void checkForStop();
  bool clientIsGone() const;
  // The news windows; without a display the helper serves without them.
  void startNews();
  void stopNews();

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

  std::unique_ptr<VNTDesktopState> desktop_;
  std::unique_ptr<VNTHelperWindowController> mNewsWindowController;
  std::unique_ptr<VNTPromoWindowController> mPromoWindowController;
  std::unique_ptr<VNTNewsCheckBox> newsCheckButton_;
  std::unique_ptr<VNTNewsManager> mNewsManager;
  VNTNewsCheckBox* mDisableCheckBox = nullptr;
  uint64_t newsToggleObservation_ = 0;
};

// Writes the news switch into the shared domain (read whole, written whole, so
// the client's keys stay) and, only once that is on disk, posts
// "VNT.Helper.News.Toggle" with "1" (off) or "0" (on). Answers whether it was
// written.
bool VNTWriteNewsSwitch(platform::UserDefaults& defaults, bool disabled);
// "VNTHelperNewsDisabled2" of the shared domain.
bool VNTNewsSwitchedOff(platform::UserDefaults& defaults);
