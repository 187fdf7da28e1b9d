// The least of the workspace the client and the helper need: starting an
// application bundle's program, opening a file with its default application,
// showing one in the file manager, finding running programs with the identifier of their bundle, and asking one
// to quit.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct RunningProcess {
  pid_t pid = 0;
  std::string executablePath;    // what /proc/<pid>/exe points at
  std::string bundlePath;        // the .app folder holding it; empty when none
  std::string bundleIdentifier;  // CFBundleIdentifier of that bundle; empty when none
  uint64_t startTicks = 0;       // start time after boot, in clock ticks (never goes back)
};

class Workspace {
 public:
  // The program of a bundle, by the one rule of Bundle::executablePath; empty
  // when the bundle names none.
  static std::string executablePathForBundle(const std::string& bundlePath);

  // Starts a program with an argument vector (no shell, no search path) and does
  // not wait for it; it is reaped when it ends. Answers its process id.
  static std::optional<pid_t> launchExecutable(const std::string& executable, const std::vector<std::string>& args,
                                               std::string* error = nullptr);
  // The program of an application (Bundle::executablePathOfBundle); fails for
  // anything that is not one.
  static std::optional<pid_t> launchApplication(const std::string& bundlePath, const std::vector<std::string>& args,
                                                std::string* error = nullptr);

  // Brings the application of a bundle forward: when a program already owns the
  // bundle identifier's name on the session bus it is asked to activate itself
  // (org.freedesktop.Application.Activate); otherwise the bundle's program is
  // started. Answers whether either happened.
  static bool openApplication(const std::string& bundlePath, std::string* error = nullptr);

  // Opens a file or folder with the application the desktop names for its
  // type, without waiting for it. Answers whether one was started.
  static bool openFile(const std::string& path, std::string* error = nullptr);
  // Opens an address with the desktop's handler for its scheme (the default
  // browser for http and https) and does not wait for it. Answers whether the
  // handler was started.
  static bool openURL(const std::string& url, std::string* error = nullptr);
  // Tests put a handler of their own in the browser's place; null restores the
  // desktop's.
  static void setURLOpenerForTesting(std::function<bool(const std::string& url)> opener);

  // Shows a file or folder selected in the desktop's file manager
  // (org.freedesktop.FileManager1.ShowItems on the session bus); when no file
  // manager takes it, the folder that holds it is opened instead (openFile).
  // Returns at once; `done`, when given, hears how it went on a later pass of
  // the calling thread's main loop. Failures are logged.
  enum class RevealOutcome { Shown, FolderOpened, Failed };
  static void revealItem(const std::string& path, std::function<void(RevealOutcome)> done = nullptr);

  // Programs of the current user, in process-id order.
  static std::vector<RunningProcess> runningProcesses();
  // This process's own entry.
  static RunningProcess currentProcess();
  // A variable of a process's starting environment (same user only).
  static std::optional<std::string> environmentValue(pid_t pid, const std::string& name);
  // A process's argument vector, its program name first; empty when it cannot
  // be read (gone, or not a process of this user).
  static std::vector<std::string> commandLine(pid_t pid);

  // Asks a program to quit (SIGTERM).
  static bool terminateProcess(pid_t pid);
  // Stops a program at once (SIGKILL); it gets no chance to clean up.
  static bool killProcess(pid_t pid);
};

}  // namespace platform
