#include "library/NSWorkspaceEx.h"

#include <filesystem>
#include <fstream>

#include "platform/Bundle.h"

namespace fs = std::filesystem;
using platform::RunningProcess;
using platform::Workspace;

namespace NSWorkspaceEx {

namespace {

bool isScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {};
  return in.read(magic, 2) && magic[0] == '#' && magic[1] == '!';
}

// The identifier of the bundle whose Contents/MacOS holds the script at `path`.
std::string scriptBundleIdentifier(const std::string& path) {
  if (path.empty() || path.front() != '/') return "";
  const fs::path script = fs::path(path).lexically_normal();
  auto bundle = platform::Bundle::bundlePathContaining(script.string());
  if (!bundle || script.parent_path() != fs::path(*bundle) / "Contents" / "MacOS") return "";
  if (!isScript(script.string())) return "";
  return platform::Bundle::bundleIdentifierOfBundle(*bundle).value_or("");
}

// Walks the running processes with the identifier until `each` answers NO;
// answers how many were met.
template <class F>
unsigned forEachRunning(const std::string& bundleIdentifier, F&& each) {
  unsigned count = 0;
  if (bundleIdentifier.empty()) return count;
  for (const RunningProcess& process : Workspace::runningProcesses()) {
    if (bundleIdentifierOfProcess(process) != bundleIdentifier) continue;
    ++count;
    if (!each(process)) break;
  }
  return count;
}

}  // namespace

std::string bundleIdentifierOfProcess(const RunningProcess& process) {
  if (!process.bundlePath.empty()) return process.bundleIdentifier;
  std::vector<std::string> args = Workspace::commandLine(process.pid);
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].starts_with("-")) continue;
    return scriptBundleIdentifier(args[i]);
  }
  return "";
}

unsigned isApplicationRunning(const std::string& bundleIdentifier, bool returnCount) {
  return forEachRunning(bundleIdentifier, [&](const RunningProcess&) { return returnCount; });
}

void killAllRunningApps(const std::string& bundleIdentifier) {
  // A process that ended meanwhile is simply not there to stop.
  forEachRunning(bundleIdentifier, [](const RunningProcess& process) {
    Workspace::killProcess(process.pid);
    return true;
  });
}

}  // namespace NSWorkspaceEx
