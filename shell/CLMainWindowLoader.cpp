#include "shell/CLMainWindowLoader.h"

#include <memory>

#include "platform/Assert.h"
#include "shell/CLAppDelegate.h"
#include "shell/CLGesturedWindow.h"
#include "shell/CLMorvalenLayout.h"

namespace {

CLMainWindowLoader gLoader;

// The main window layout of this process: loaded once, kept until the end.
void loadMorvalen(CLAppDelegate& owner) {
  static std::unique_ptr<CLMorvalenLayout> layout;
  if (layout) return;
  layout = CLLoadMorvalenLayout(owner, CLStandardMorvalenMakers());
  if (!layout) return;
  if (auto app = owner.application()) app->add_window(*layout->mainWindow);
}

}  // namespace

void CLSetMainWindowLoader(CLMainWindowLoader loader) { gLoader = std::move(loader); }

void CLLoadMainWindowLayout(CLAppDelegate& owner) {
  CL_ASSERT_MAIN_THREAD();
  if (gLoader)
    gLoader(owner);
  else
    loadMorvalen(owner);
}
