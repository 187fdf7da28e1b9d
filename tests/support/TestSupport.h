// What every test gets: a temporary home with its own XDG folders, and a way to
// run the main loop until something has happened.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/ScopedEnvironment.h"

namespace testsupport {

// The built client bundle (build/Varnholt.app).
std::string clientBundlePath();
// The source tree and the build tree.
std::string sourceDir();
std::string buildDir();

// Runs the GLib default main context until `done` answers true or `timeoutSeconds`
// pass; answers whether `done` became true.
bool runMainLoopUntil(const std::function<bool()>& done, double timeoutSeconds = 10);
// The same for a condition that changes on other threads, which wake no main
// loop: it is looked at every 10 ms.
bool pollMainLoopUntil(const std::function<bool()>& done, double timeoutSeconds = 10);
// Runs whatever the main context has ready now, without waiting.
void drainMainLoop();

// Opens GTK (and gtkmm) on the X display once per test program; answers whether
// a display could be opened. Window tests call it in their set-up (window test
// programs only: the headless ones link no toolkit).
bool initGtk();

// Gives each test a fresh HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME
// and XDG_STATE_HOME under one temporary folder, removed afterwards.
class TempHomeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::string& home() const { return home_; }
  // A path inside the temporary folder (made on demand for folders with mkdir=true).
  std::string tempPath(const std::string& name, bool mkdir = false) const;

 private:
  std::string root_;
  std::string home_;
  ScopedEnvironment environment_;
};

}  // namespace testsupport
