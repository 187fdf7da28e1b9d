// The client's update check: the address of its feed and its settings. It
// checks only when the client asks for a check; it never checks or downloads
// on its own.
#pragma once

#include <string>

class CLSoftwareUpdater {
 public:
  // The user's remembered choices, kept in the client's defaults and forgotten
  // at every launch.
  static constexpr const char* kAutomaticallyUpdateKey = "CLUpdaterAutomaticallyUpdate";
  static constexpr const char* kSkippedVersionKey = "CLUpdaterSkippedVersion";
  // The feed's path below the store's HTTPS base.
  static constexpr const char* kFeedPath = "/api_clientapp/clientupdates/public/update.xml";
  // Posted on the default notification centre when a check has ended, however
  // it ended.
  static constexpr const char* kDidFinishUpdateCycleNotification = "CLSoftwareUpdaterDidFinishUpdateCycle";

  static CLSoftwareUpdater& sharedUpdater();

  void setFeedURL(const std::string& url) { feedURL_ = url; }
  const std::string& feedURL() const { return feedURL_; }
  void setAutomaticallyChecksForUpdates(bool on) { automaticChecks_ = on; }
  bool automaticallyChecksForUpdates() const { return automaticChecks_; }
  void setAutomaticallyDownloadsUpdates(bool on) { automaticDownloads_ = on; }
  bool automaticallyDownloadsUpdates() const { return automaticDownloads_; }

 private:
  std::string feedURL_;
  bool automaticChecks_ = false;
  bool automaticDownloads_ = false;
};
