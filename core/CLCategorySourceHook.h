// What the game lists and the downloads list ask of the sidebar controller:
// switching to the downloads view, the box-shot fly-in and the overall-progress
// row; and the main window's commands that go through the sidebar.
//
// The sidebar lives in the shell, a higher layer, and registers itself here when
// the main window layout makes it. Until then sharedSource() answers a stand-in
// that logs every call and does nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Value.h"

class CLCategorySourceHook {
 public:
  virtual ~CLCategorySourceHook() = default;

  // Clears the My Games badge, selects the Downloads entry and shows its view.
  virtual void onShowDownloads(const platform::Value& sender) = 0;
  // The sidebar's box-shot fly-in for that box-shot name (none: an empty name).
  virtual void animateBoxshotWithName(const std::optional<std::string>& name) = 0;
  // Shows or hides the overall-progress row; nothing when it already is so.
  virtual void showGlobalProgress(bool show) = 0;
  // The main window's commands the sidebar carries out: each selects the
  // Preferences, Store Help or Forum entry and shows the view or page it
  // names. Until the sidebar answers them they are logged and dropped.
  virtual void onShowPreferences(const platform::Value& sender);
  virtual void onShowVNTHelp(const platform::Value& sender);
  virtual void onShowVNTForum(const platform::Value& sender);

  // The registered sidebar, or the logging stand-in. Held weakly.
  static std::shared_ptr<CLCategorySourceHook> sharedSource();
  static void setSharedSource(const std::shared_ptr<CLCategorySourceHook>& source);
  static bool hasSharedSource();
};
