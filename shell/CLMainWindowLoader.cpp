#include "shell/CLMainWindowLoader.h"

#include <gtkmm.h>

#include <memory>

#include "platform/Assert.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "shell/CLAppDelegate.h"

namespace {

CLMainWindowLoader gLoader;

// Stands in for the main window until its code is built.
class PlainMainWindow : public Gtk::Window {
 public:
  PlainMainWindow() {
    set_title("Varnholt");
    set_default_size(1024, 700);
    signal_delete_event().connect([this](GdkEventAny*) {
      hide();
      return true;
    });
    observers_.add(CLApplicationShouldHandleReopen, platform::Value(),
                   [this](const platform::Notification&) { present(); });
    // Nothing here ever needs a warning before quitting: the quit goes through
    // at the next pass, as the main window's handler does when nothing runs.
    observers_.add(CLApplicationShouldTerminate, platform::Value(), [](const platform::Notification&) {
      platform::postToMain([] {
        if (CLAppDelegate* app = CLAppDelegate::sharedDelegate()) {
          app->setQuitWarningsDisplayed(true);
          app->terminate();
        }
      });
    });
  }

 private:
  platform::ObserverScope observers_;
};

void openPlainMainWindow(CLAppDelegate& owner) {
  static std::unique_ptr<PlainMainWindow> window;
  if (!window) window = std::make_unique<PlainMainWindow>();
  if (auto app = owner.application()) app->add_window(*window);
  window->present();
}

}  // namespace

void CLSetMainWindowLoader(CLMainWindowLoader loader) { gLoader = std::move(loader); }

void CLLoadMainWindowLayout(CLAppDelegate& owner) {
  CL_ASSERT_MAIN_THREAD();
  if (gLoader)
    gLoader(owner);
  else
    openPlainMainWindow(owner);
}
