// Window tests of the main window layout: the toolkit, a local store that the
// launch chain the build queues asks (so the client goes online), modal panels
// answered from a script, the application delegate, and the layout loaded and
// let go again.
#pragma once

#include <gtkmm.h>
#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "core/CLAlertManager.h"
#include "core/CLGlobals.h"
#include "platform/StoreSession.h"
#include "shell/CLAppDelegate.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLMorvalenLayout.h"
#include "shell/CLUIController.h"
#include "tests/fixtures/store/StoreServer.h"
#include "tests/shell/ShellTestSupport.h"

namespace shelltest {

// A layout maker that hands over an object made beforehand, with no wake step.
template <class Interface>
CLMorvalenMaker<Interface> madeBeforehand(std::shared_ptr<Interface> object) {
  return [object](CLMorvalenLayout&, Gtk::Box*) { return CLMorvalenObject<Interface>{object, {}}; };
}

class MainWindowLayoutTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(testsupport::initGtk());
    std::string error;
    ASSERT_TRUE(store.start(&error)) << error;
    storeEnvironment = store.exportClientEnvironment();
    panels = std::make_shared<ScriptedPanels>();
    CLAlertManager::setPanelPresenter(panels);
    CLAppDelegate::Environment env;
    env.panels = panels;
    env.anotherCopyRunning = [] { return false; };
    delegate = std::make_unique<CLAppDelegate>(env);
  }
  void TearDown() override {
    unload();
    delegate.reset();
    store.stop();
    storeEnvironment.restore();
    ShellTest::TearDown();
  }

  void load(const CLMorvalenMakers& makers = CLStandardMorvalenMakers()) {
    layout = CLLoadMorvalenLayout(*delegate, makers);
    ASSERT_TRUE(layout);
    ui = layout->uiController.get();
  }
  // The layout goes, with what its launch set for the process.
  void unload() {
    layout.reset();
    ui = nullptr;
    testsupport::runMainLoopUntil([] { return CLUIController::webViewsBeingReleased() == 0; });
    testsupport::drainMainLoop();
    CLSetUserAgentString("");
    gLinkWhiteList.clear();
    gOnline = false;
    // The next launch starts on new connections, as a new process would.
    soup_session_abort(platform::StoreSession::shared());
  }
  bool windowShown() const {
    Glib::RefPtr<Gdk::Window> w = layout->mainWindow->get_window();
    return layout->mainWindow->get_mapped() && w && w->is_viewable();
  }
  // The launch chain shows the window once the client is online or offline.
  bool waitUntilShown() const {
    return testsupport::runMainLoopUntil([&] { return windowShown(); });
  }

  teststore::StoreServer store{teststore::StoreServer::Options{VH_TEST_STORE_CATALOGUE, ""}};
  testsupport::ScopedEnvironment storeEnvironment;
  std::shared_ptr<ScriptedPanels> panels;
  std::unique_ptr<CLAppDelegate> delegate;
  std::unique_ptr<CLMorvalenLayout> layout;
  CLUIController* ui = nullptr;
};

}  // namespace shelltest
