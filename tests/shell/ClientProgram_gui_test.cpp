// The client program, started from its bundle, opens a window on the display.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/Bundle.h"
#include "tests/support/TestSupport.h"

// Xlib's macros (None, Bool) clash with other headers, so it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

bool findWindowNamed(Display* dpy, Window w, const std::string& name) {
  char* title = nullptr;
  if (XFetchName(dpy, w, &title) && title) {
    bool match = name == title;
    XFree(title);
    if (match) return true;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return false;
  bool found = false;
  for (unsigned i = 0; i < n && !found; ++i) found = findWindowNamed(dpy, children[i], name);
  if (children) XFree(children);
  return found;
}

}  // namespace

class ClientProgramTest : public testsupport::TempHomeTest {};

TEST_F(ClientProgramTest, OpensItsWindow) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr) << "needs a display";
  std::string exe = platform::Bundle(testsupport::clientBundlePath()).executablePath();
  char* argv[] = {exe.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);

  bool shown = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the client exited early";
    shown = findWindowNamed(dpy, DefaultRootWindow(dpy), "Varnholt");
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(shown);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  XCloseDisplay(dpy);
}
