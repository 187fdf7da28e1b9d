// The folders the client uses and where games and demos are installed.
//
// Folders are answered by path and made (with the folders above them) when asked
// for, so callers can write at once; nothing is answered when a folder cannot be
// made. On this system "Application Support" is $XDG_DATA_HOME, "Caches" is
// $XDG_CACHE_HOME, the user's Applications folder is ~/Applications and the
// local domain's is /opt; an administrator is a member of the group sudo, admin
// or wheel.
//
// The install root (preference VNTInstallDirectory) is a folder whose "Demos"
// and "Games" hold the installed demos and games. It is chosen when the manager
// is made: the stored root when it can be written; for a user of an earlier
// client, the "VarnholtWeb" folder it installed into; else "Varnholt" in the
// local Applications folder for an administrator, else in the user's own.
//
// Used from the main thread and the install threads; it keeps no state besides
// the administrator flag, fixed when it is made.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Value.h"

namespace platform {
class UserDefaults;
}

inline constexpr const char* VNTInstallDirectory = "VNTInstallDirectory";
inline constexpr const char* AppFirstLaunch = "AppFirstLaunch";
// The notice copied into the install folders; also its key in the default table.
inline constexpr const char* kCLInstallFolderNoticeName = "Please don't move these files.rtf";
// What the preferences window shows when no install folder could be made again.
inline constexpr const char* kCLResetInstallDirectoryError = "Error trying to reset install folder";

class CLConfigurationManager : public platform::Object {
 public:
  // Where the manager finds the user's folders, whom it works for and where it
  // keeps its preference. Tests give their own, so they never touch the real home.
  struct Environment {
    std::string applicationSupport;  // "Application Support"
    std::string caches;              // the user's Caches folder
    std::string localApplications;   // the local domain's Applications folder
    std::string userApplications;    // the user's Applications folder
    std::string bundleIdentifier;    // names the web views' cache folder
    std::string noticeResourcePath;  // the notice file to copy; empty: the main bundle's
    std::function<bool()> isAdministrator;
    platform::UserDefaults* defaults = nullptr;  // null: the standard user defaults
  };
  // The folders of the running user, read from the environment now.
  static Environment standardEnvironment();

  // The shared instance, made on first use with the standard environment (or
  // the one set for it) and kept for the life of the process.
  static std::shared_ptr<CLConfigurationManager> defaultManager();
  // The environment the next shared instance is made with, dropping the current
  // one; null restores the standard environment. For tests.
  static void resetDefaultManager(std::optional<Environment> environment = std::nullopt);

  // Makes a manager and chooses its install root, as the shared one is made.
  explicit CLConfigurationManager(Environment environment);
  ~CLConfigurationManager() override;

  bool userHasAdminRights() const { return mUserHasAdminRights; }
  bool userCanWriteToGlobalApplicationsFolder() const;
  // Makes the folder (with the folders above it) and tries to write in it.
  bool makeInstallDirectoryAndTestForWrite(const std::string& path) const;
  // Chooses, makes and stores the install root; YES when one was found.
  bool createInstallDirectory(bool atCreation);
  // Forgets the stored root and chooses again; the new root, or nothing (after
  // the log line) when none could be made: the window then shows
  // kCLResetInstallDirectoryError.
  std::optional<std::string> resetInstallDirectory();

  std::optional<std::string> applicationSupportSubDirectory(const std::string& relativePath) const;
  std::optional<std::string> fullInstallPathForSubdir(const std::string& subdir);

  // The folder table.
  std::optional<std::string> applicationSupportHiddenDirectory() const;
  std::optional<std::string> notificationsDirectory() const { return applicationSupportSubDirectory("Notifications"); }
  std::optional<std::string> boxshotsDirectory() const { return applicationSupportSubDirectory("Boxshots"); }
  std::optional<std::string> productsDirectory() const { return applicationSupportSubDirectory("Products"); }
  std::optional<std::string> demosPlistDirectory() const { return applicationSupportSubDirectory("Demos"); }
  std::optional<std::string> demosDownloadDirectory() const { return applicationSupportSubDirectory("Demos/Downloads"); }
  std::optional<std::string> gamesPlistDirectory() const { return applicationSupportSubDirectory("Games"); }
  std::optional<std::string> gamesDownloadDirectory() const { return applicationSupportSubDirectory("Games/Downloads"); }
  std::optional<std::string> preOrdersPlistDirectory() const { return applicationSupportSubDirectory("PreOrders"); }
  std::optional<std::string> localsPlistDirectory() const { return applicationSupportSubDirectory("Locals"); }
  std::optional<std::string> imageCacheDirectory() const { return applicationSupportSubDirectory("Images"); }
  std::optional<std::string> metricsDirectory() const { return applicationSupportSubDirectory("Identity"); }
  std::optional<std::string> previous1Directory() const { return applicationSupportSubDirectory("Previous/1"); }
  std::optional<std::string> webKitCacheDirectory() const;
  // The older product's lists: only Application Support itself is made.
  std::optional<std::string> demosPlistDirectoryTMB() const { return tamberlinDirectory("Demos"); }
  std::optional<std::string> gamesPlistDirectoryTMB() const { return tamberlinDirectory("Profile"); }
  std::optional<std::string> demosInstallDirectory() { return installDirectoryWithNotice("Demos"); }
  std::optional<std::string> gamesInstallDirectory() { return installDirectoryWithNotice("Games"); }
  // The user's Application Support folder itself (not made).
  const std::string& applicationSupportDirectory() const { return env_.applicationSupport; }
  // The Applications folders of the local domain and of the user (not made).
  const std::string& localApplicationsDirectory() const { return env_.localApplications; }
  const std::string& userApplicationsDirectory() const { return env_.userApplications; }

  // Membership of the user in the group sudo, admin or wheel.
  static bool currentUserIsAdministrator();

 private:
  platform::UserDefaults& defaults() const;
  std::optional<std::string> storedRoot() const;
  void storeRoot(const std::string& root);
  std::optional<std::string> tamberlinDirectory(const std::string& name) const;
  std::optional<std::string> installDirectoryWithNotice(const std::string& subdir);
  bool writeTest(const std::string& folder) const;

  Environment env_;
  bool mUserHasAdminRights = false;
};
