#include "platform/Workspace.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/Bundle.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/ProcessState.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

std::function<bool(const std::string&)>& urlOpener() {
  static std::function<bool(const std::string&)> opener;
  return opener;
}

const ProcessStateReset kResetURLOpener([] { urlOpener() = nullptr; });

}  // namespace

std::string Workspace::executablePathForBundle(const std::string& bundlePath) {
  return Bundle(bundlePath).executablePath();
}

std::optional<pid_t> Workspace::launchExecutable(const std::string& executable, const std::vector<std::string>& args,
                                                 std::string* error) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  GPid pid = 0;
  GError* err = nullptr;
  // Descriptors other than the standard three are closed in the child, so no
  // listening socket or lock of ours reaches the started program.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &err)) {
    if (error) *error = err ? err->message : "spawn failed";
    if (err) g_error_free(err);
    return std::nullopt;
  }
  // Reaped by a thread of its own, so nothing depends on a running main loop.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

std::optional<pid_t> Workspace::launchApplication(const std::string& bundlePath, const std::vector<std::string>& args,
                                                  std::string* error) {
  auto executable = Bundle::executablePathOfBundle(bundlePath);
  if (!executable) {
    if (error) *error = bundlePath + " is not an application";
    return std::nullopt;
  }
  return launchExecutable(*executable, args, error);
}

bool Workspace::openURL(const std::string& url, std::string* error) {
  if (urlOpener()) return urlOpener()(url);
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
    if (error) *error = err ? err->message : "no handler";
    if (err) g_error_free(err);
    return false;
  }
  return true;
}

void Workspace::setURLOpenerForTesting(std::function<bool(const std::string& url)> opener) {
  urlOpener() = std::move(opener);
}

namespace {

// The object path GApplication exports for an application identifier.
std::string applicationObjectPath(const std::string& id) {
  std::string path = "/" + id;
  std::replace(path.begin(), path.end(), '.', '/');
  std::replace(path.begin(), path.end(), '-', '_');
  return path;
}

bool activateRunning(const std::string& id) {
  if (id.empty() || !g_dbus_is_name(id.c_str()) || g_dbus_is_unique_name(id.c_str())) return false;
  GDBusConnection* conn = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!conn) return false;
  bool done = false;
  GVariant* owner = g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", id.c_str()),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  gboolean has = FALSE;
  if (owner) {
    g_variant_get(owner, "(b)", &has);
    g_variant_unref(owner);
  }
  if (has) {
    GError* err = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        conn, id.c_str(), applicationObjectPath(id).c_str(), "org.freedesktop.Application", "Activate",
        g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
    if (reply) {
      done = true;
      g_variant_unref(reply);
    } else {
      log("Workspace: activating %s failed: %s", id, err ? err->message : "unknown");
      if (err) g_error_free(err);
    }
  }
  g_object_unref(conn);
  return done;
}

std::optional<uint64_t> startTicksOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold spaces and brackets; the fields follow the last ")".
  auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // Fields 3 onwards; the start time is field 22.
  for (int i = 3; i <= 22 && (fields >> field); ++i) {
    if (i == 22) {
      try {
        return std::stoull(field);
      } catch (...) {
        return std::nullopt;
      }
    }
  }
  return std::nullopt;
}

std::optional<RunningProcess> processInfo(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid);
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || st.st_uid != getuid()) return std::nullopt;
  std::error_code ec;
  fs::path exe = fs::read_symlink(dir + "/exe", ec);
  if (ec) return std::nullopt;
  RunningProcess p;
  p.pid = pid;
  p.executablePath = exe.string();
  // A program whose file was replaced since it started still names its old path.
  static const std::string deleted = " (deleted)";
  if (p.executablePath.size() > deleted.size() && p.executablePath.ends_with(deleted))
    p.executablePath.resize(p.executablePath.size() - deleted.size());
  if (auto bundle = Bundle::bundlePathContaining(p.executablePath)) {
    p.bundlePath = *bundle;
    p.bundleIdentifier = Bundle(*bundle).bundleIdentifier();
  }
  auto ticks = startTicksOf(pid);
  if (!ticks) return std::nullopt;
  p.startTicks = *ticks;
  return p;
}

}  // namespace

bool Workspace::openApplication(const std::string& bundlePath, std::string* error) {
  Bundle bundle(bundlePath);
  if (activateRunning(bundle.bundleIdentifier())) return true;
  return launchApplication(bundlePath, {}, error).has_value();
}

bool Workspace::openFile(const std::string& path, std::string* error) {
  GError* err = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &err);
  if (!uri) {
    if (error) *error = err ? err->message : "cannot open " + path;
    if (err) g_error_free(err);
    return false;
  }
  bool opened = openURL(uri, error);
  g_free(uri);
  return opened;
}

namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
// A file manager started on demand by the bus may take a moment.
constexpr int kFileManagerTimeoutMs = 10000;

struct Reveal {
  std::string path;
  std::function<void(Workspace::RevealOutcome)> done;

  // No file manager took the item: the folder that holds it, opened.
  void openFolder() {
    const std::string folder = fs::path(path).parent_path().string();
    std::string error;
    if (Workspace::openFile(folder.empty() ? std::string(".") : folder, &error)) {
      finish(Workspace::RevealOutcome::FolderOpened);
      return;
    }
    log("Workspace: cannot open the folder of %s: %s", path, error);
    finish(Workspace::RevealOutcome::Failed);
  }
  void finish(Workspace::RevealOutcome outcome) {
    if (done) done(outcome);
  }
};

void revealAnswered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  GError* err = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &err);
  if (reply) {
    g_variant_unref(reply);
    reveal->finish(Workspace::RevealOutcome::Shown);
    return;
  }
  log("Workspace: the file manager cannot show %s: %s", reveal->path, err ? err->message : "unknown");
  if (err) g_error_free(err);
  reveal->openFolder();
}

}  // namespace

void Workspace::revealItem(const std::string& path, std::function<void(RevealOutcome)> done) {
  auto reveal = std::make_unique<Reveal>(Reveal{path, std::move(done)});
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec).lexically_normal();
  gchar* uri = ec ? nullptr : g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  GDBusConnection* conn = uri ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr;
  if (!conn) {
    g_free(uri);
    // Answered after the caller has returned, as the bus would answer.
    Reveal* later = reveal.release();
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          static_cast<Reveal*>(data)->openFolder();
          return G_SOURCE_REMOVE;
        },
        later, [](gpointer data) { delete static_cast<Reveal*>(data); });
    return;
  }
  const gchar* uris[] = {uri, nullptr};
  g_dbus_connection_call(conn, kFileManagerName, kFileManagerPath, kFileManagerName, "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs,
                         nullptr, revealAnswered, reveal.release());
  g_free(uri);
  g_object_unref(conn);
}

std::vector<RunningProcess> Workspace::runningProcesses() {
  std::vector<RunningProcess> list;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    pid_t pid = 0;
    try {
      pid = static_cast<pid_t>(std::stol(name));
    } catch (...) {
      continue;
    }
    if (auto info = processInfo(pid)) list.push_back(std::move(*info));
  }
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  return list;
}

RunningProcess Workspace::currentProcess() {
  if (auto info = processInfo(getpid())) return *info;
  RunningProcess p;
  p.pid = getpid();
  return p;
}

std::optional<std::string> Workspace::environmentValue(pid_t pid, const std::string& name) {
  auto bytes = readFileBytes("/proc/" + std::to_string(pid) + "/environ");
  if (!bytes) return std::nullopt;
  std::string all(bytes->begin(), bytes->end());
  const std::string prefix = name + "=";
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (all.compare(start, prefix.size(), prefix) == 0) return all.substr(start + prefix.size(), end - start - prefix.size());
    start = end + 1;
  }
  return std::nullopt;
}

std::vector<std::string> Workspace::commandLine(pid_t pid) {
  std::vector<std::string> args;
  struct stat st {};
  const std::string dir = "/proc/" + std::to_string(pid);
  if (pid <= 0 || stat(dir.c_str(), &st) != 0 || st.st_uid != getuid()) return args;
  auto bytes = readFileBytes(dir + "/cmdline");
  if (!bytes) return args;
  // Each argument ends with a NUL.
  std::istringstream in(std::string(bytes->begin(), bytes->end()));
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  return args;
}

bool Workspace::terminateProcess(pid_t pid) { return pid > 0 && kill(pid, SIGTERM) == 0; }
bool Workspace::killProcess(pid_t pid) { return pid > 0 && kill(pid, SIGKILL) == 0; }

}  // namespace platform
