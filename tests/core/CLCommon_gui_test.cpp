// The web engine's version as a real web view reports it.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "core/CLCommon.h"
#include "platform/ui/WebViewPageLoader.h"

namespace {

TEST(WebEngineVersionOfAWebView, IsNewEnoughForTheImageScrollers) {
  ASSERT_TRUE(testsupport::initGtk());
  GtkWidget* view = webkit_web_view_new();
  g_object_ref_sink(view);
  int major = 0, minor = 0, build = 0;
  GetWebKitVersion(platform::ui::WebViewPageLoader(WEBKIT_WEB_VIEW(view)), &major, &minor, &build);
  // The engine reports a frozen version in its User-Agent, far above the
  // 531.22.7 that the manual window's scrollers need.
  EXPECT_GE(major, 532);
  EXPECT_GT(minor + build, 0);
  gtk_widget_destroy(view);
  g_object_unref(view);
}

}  // namespace
