// Running applications by bundle identifier: counting them and stopping them.
//
// A process belongs to an application when its program lies inside the
// application's bundle. A game whose program is a script runs as its
// interpreter, so for a process whose program lies in no bundle the script it
// was started with counts: the first argument that is not an option, when it
// is a script ("#!") in some X.app/Contents/MacOS.
//
// Only this user's processes are seen. Identifiers match exactly; an empty one
// matches nothing. Safe from any thread.
#pragma once

#include <string>

#include "platform/Workspace.h"

namespace NSWorkspaceEx {

// How many running applications have exactly that bundle identifier. Without
// `returnCount` the walk stops at the first one, so the answer is 0 or 1.
unsigned isApplicationRunning(const std::string& bundleIdentifier, bool returnCount);

// Sends SIGKILL to every running application with exactly that bundle identifier.
void killAllRunningApps(const std::string& bundleIdentifier);

// The bundle identifier a running process counts under; empty for none.
std::string bundleIdentifierOfProcess(const platform::RunningProcess& process);

}  // namespace NSWorkspaceEx
