// The client program, started from its bundle: its window on the display, the
// licence at a first launch, one copy at a time, reopening and quitting.
#include <gio/gio.h>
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
#include <vector>

#include "platform/Bundle.h"
#include "platform/FileUtil.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/fixtures/store/StoreWebProtocol.h"
#include "tests/support/TestSupport.h"

// Xlib's macros (None, Bool) clash with other headers, so it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

constexpr const char* kLicenceTitle = "Varnholt License Agreement";

// The viewable windows of the display with their titles and programs.
struct XWindow {
  Window id;
  std::string title;
  long pid;
};

void collectWindows(Display* dpy, Window w, Atom pidAtom, std::vector<XWindow>& out) {
  XWindowAttributes attrs;
  if (XGetWindowAttributes(dpy, w, &attrs) && attrs.map_state == IsViewable) {
    XWindow found{w, "", -1};
    char* title = nullptr;
    if (XFetchName(dpy, w, &title) && title) {
      found.title = title;
      XFree(title);
    }
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      if (count == 1) found.pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
      XFree(data);
    }
    if (found.pid > 0) out.push_back(found);
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return;
  for (unsigned i = 0; i < n; ++i) collectWindows(dpy, children[i], pidAtom, out);
  if (children) XFree(children);
}

// Other programs' windows come and go while the tree is walked (tests share the
// display); a window gone meanwhile is simply passed over.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

class ClientProgramTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    XSetErrorHandler(ignoreXErrors);
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "needs a display";
    // The clients started here ask this store at launch.
    std::string error;
    ASSERT_TRUE(store.start(&error)) << error;
    storeEnvironment = store.exportClientEnvironment();
  }
  void TearDown() override {
    for (pid_t pid : running) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (dpy) XCloseDisplay(dpy);
    store.stop();
    storeEnvironment.restore();
    TempHomeTest::TearDown();
  }

  pid_t start(const std::vector<std::string>& arguments) {
    std::string exe = platform::Bundle(testsupport::clientBundlePath()).executablePath();
    std::vector<std::string> args = {exe};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    running.push_back(pid);
    return pid;
  }
  // Waits for the program to end; its exit status, or -1.
  int waitForExit(pid_t pid, double seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(running, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  bool hasExited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) != 0;
  }

  std::vector<XWindow> windows() {
    std::vector<XWindow> out;
    collectWindows(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_WM_PID", False), out);
    return out;
  }
  // The first viewable window that matches, waiting for it up to 20 s.
  std::optional<XWindow> waitForWindow(const std::function<bool(const XWindow&)>& match) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& w : windows())
        if (match(w)) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }
  bool waitUntilGone(Window id) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      auto now = windows();
      if (std::none_of(now.begin(), now.end(), [&](const XWindow& w) { return w.id == id; })) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // What the window manager's close button sends.
  void closeWindow(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
  }
  std::optional<platform::Dictionary> clientDomain() {
    return platform::UserDefaults("reader").persistentDomainForName(VH_CLIENT_ID);
  }
  std::string logText() {
    auto bytes = platform::readFileBytes(home() + "/.local/share/VarnholtWeb/Logs/Varnholt.log");
    return bytes ? std::string(bytes->begin(), bytes->end()) : "";
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  Display* dpy = nullptr;
  std::vector<pid_t> running;
  teststore::StoreServer store{teststore::StoreServer::Options{VH_TEST_STORE_CATALOGUE, ""}};
  testsupport::ScopedEnvironment storeEnvironment;
  // No helper is started: it would outlive the test.
  const std::vector<std::string> skipLicenceAndMove = {"-DebugSkipEULA", "YES", "-DebugSkipMoveOffer", "YES",
                                                       "-VNTHelper",     "NO"};
  const std::vector<std::string> skipMove = {"-DebugSkipMoveOffer", "YES", "-VNTHelper", "NO"};
};

TEST_F(ClientProgramTest, OpensItsWindowHidesItOnCloseAndQuits) {
  pid_t pid = start(skipLicenceAndMove);
  auto window = waitForWindow([&](const XWindow& w) { return w.pid == pid && w.title == "Varnholt"; });
  ASSERT_TRUE(window) << "no window";
  // Closing the main window hides it; the program keeps running, and a reopen
  // (the helper's, through the session bus) brings it back.
  closeWindow(window->id);
  ASSERT_TRUE(waitUntilGone(window->id));
  EXPECT_FALSE(hasExited(pid));
  EXPECT_TRUE(platform::Workspace::openApplication(testsupport::clientBundlePath()));
  EXPECT_TRUE(waitForWindow([&](const XWindow& w) { return w.pid == pid && w.title == "Varnholt"; }));

  // The application's quit (Ctrl+Q; here through the session bus): nothing
  // needs a warning, so the program ends after one pass.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, VH_CLIENT_ID, "/com/varnholt/Client2", "org.gtk.Actions", "Activate",
      g_variant_new("(s@av@a{sv})", "quit", g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
      nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
  g_object_unref(bus);
  EXPECT_EQ(waitForExit(pid), 0);
  auto domain = clientDomain();
  ASSERT_TRUE(domain);
  EXPECT_EQ(domain->get("AppFirstLaunch"), platform::Value("1"));
  EXPECT_FALSE(domain->contains("AcceptedEULA"));
  EXPECT_EQ(count(logText(), "Varnholt 2.4.50 is shutting down."), 1u);
}

TEST_F(ClientProgramTest, QuittingAtTheLicenceWritesOnlyAppFirstLaunch) {
  pid_t pid = start(skipMove);
  auto licence = waitForWindow([&](const XWindow& w) { return w.pid == pid && w.title == kLicenceTitle; });
  ASSERT_TRUE(licence);
  // Closing the licence window declines it, as Quit does.
  closeWindow(licence->id);
  EXPECT_EQ(waitForExit(pid), 0);
  auto domain = clientDomain();
  ASSERT_TRUE(domain);
  EXPECT_EQ(domain->get("AppFirstLaunch"), platform::Value("1"));
  EXPECT_FALSE(domain->contains("AcceptedEULA"));

  // The agreement is asked for again at the next launch.
  pid = start(skipMove);
  EXPECT_TRUE(waitForWindow([&](const XWindow& w) { return w.pid == pid && w.title == kLicenceTitle; }));
  kill(pid, SIGTERM);
  EXPECT_EQ(waitForExit(pid), 0);
}

TEST_F(ClientProgramTest, OfTwoCopiesStartedTogetherOneStays) {
  pid_t a = start(skipLicenceAndMove);
  pid_t b = start(skipLicenceAndMove);
  auto main = waitForWindow([&](const XWindow& w) { return (w.pid == a || w.pid == b) && w.title == "Varnholt"; });
  ASSERT_TRUE(main);
  pid_t stays = static_cast<pid_t>(main->pid);
  pid_t leaves = stays == a ? b : a;
  // The other copy says it is not alone and, once told, ends without a trace.
  auto alert = waitForWindow([&](const XWindow& w) { return w.pid == leaves; });
  ASSERT_TRUE(alert);
  closeWindow(alert->id);
  EXPECT_EQ(waitForExit(leaves), 0);
  EXPECT_FALSE(hasExited(stays));
  std::string log = logText();
  EXPECT_EQ(count(log, "Application terminated because another instance was already running"), 1u);
  EXPECT_EQ(count(log, "Hardware Specs: "), 1u);

  // A system's request to end (logout) is a normal end: the last state is written.
  kill(stays, SIGTERM);
  EXPECT_EQ(waitForExit(stays), 0);
  auto domain = clientDomain();
  ASSERT_TRUE(domain);
  EXPECT_EQ(domain->get("AppFirstLaunch"), platform::Value("1"));
}

TEST_F(ClientProgramTest, AClientThatMustBeUpdatedSaysSoAndQuits) {
  store.switches().set(teststore::kSwitchAppLaunchResult, 2);
  pid_t pid = start(skipLicenceAndMove);
  // The panel: the main window is never shown.
  auto panel = waitForWindow([&](const XWindow& w) { return w.pid == pid; });
  ASSERT_TRUE(panel);
  // Closing it stands for "Quit": the client ends without opening the page.
  closeWindow(panel->id);
  EXPECT_EQ(waitForExit(pid), 0);
  std::string log = logText();
  EXPECT_EQ(count(log, "QAS Ttl: Software Update Required"), 1u);
  EXPECT_EQ(count(log, "Opening "), 0u);
  EXPECT_EQ(count(log, "Client going"), 0u);
  EXPECT_EQ(count(log, "Varnholt 2.4.50 is shutting down."), 1u);
}

}  // namespace
