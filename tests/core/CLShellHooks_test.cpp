// The main window controller's and the sidebar's services as the lower layers
// call them: without a registered shell every call is logged and dropped.
#include <gtest/gtest.h>

#include "core/CLCategorySourceHook.h"
#include "core/CLUIControllerHook.h"
#include "platform/Log.h"

namespace {

class RecordingUIController : public CLUIControllerHook {
 public:
  using CLUIControllerHook::didUpdateData;
  int currentView() const override { return view; }
  void switchMainView(int v, const std::optional<std::string>& url, bool fromSidebar) override {
    view = v;
    calls.push_back("switch " + std::to_string(v) + " " + url.value_or("-") + (fromSidebar ? " sidebar" : ""));
  }
  platform::PageLoader* defaultWebView() const override { return nullptr; }
  void showManualWindowForURLString(const std::string& url) override { calls.push_back("manual " + url); }
  void hidePartialDownloadConversionWindow() override { calls.push_back("hide"); }
  bool isCloudGamesToggleOn() const override { return false; }
  bool didUpdateData(const platform::Array& data, int32_t type, const platform::Value&) override {
    calls.push_back("reply " + std::to_string(type) + " " + std::to_string(data.size()));
    return true;
  }
  int view = 3;
  std::vector<std::string> calls;
};

class RecordingCategorySource : public CLCategorySourceHook {
 public:
  void onShowDownloads(const platform::Value&) override { calls.push_back("downloads"); }
  void animateBoxshotWithName(const std::optional<std::string>& name) override {
    calls.push_back("fly " + name.value_or("-"));
  }
  void showGlobalProgress(bool show) override { calls.push_back(show ? "progress on" : "progress off"); }
  std::vector<std::string> calls;
};

TEST(CLShellHooks, WithoutAShellEveryCallIsLoggedAndDropped) {
  ASSERT_FALSE(CLUIControllerHook::hasSharedController());
  ASSERT_FALSE(CLCategorySourceHook::hasSharedSource());
  platform::LogCapture log;
  auto ui = CLUIControllerHook::sharedController();
  ASSERT_TRUE(ui);
  EXPECT_EQ(ui->currentView(), -1);
  EXPECT_EQ(ui->defaultWebView(), nullptr);
  EXPECT_TRUE(ui->isCloudGamesToggleOn());
  ui->switchMainView(0, std::string("https://store/product/1"), false);
  ui->showManualWindowForURLString("https://store/manual.pdf");
  ui->hidePartialDownloadConversionWindow();
  // The migration reply still has a receiver, which drops it.
  EXPECT_TRUE(ui->didUpdateData(platform::Array{platform::Value("r")}, kCLMsgTypeMultiProductDetails, platform::Value()));
  auto sidebar = CLCategorySourceHook::sharedSource();
  sidebar->onShowDownloads(platform::Value());
  sidebar->animateBoxshotWithName(std::nullopt);
  sidebar->showGlobalProgress(true);
  for (const char* line :
       {"CLUIController is not there: currentView ignored", "CLUIController is not there: defaultWebView ignored",
        "CLUIController is not there: switchMainView 0 URL https://store/product/1 fromSidebar 0 ignored",
        "CLUIController is not there: showManualWindowForURLString https://store/manual.pdf ignored",
        "CLUIController is not there: hidePartialDownloadConversionWindow ignored",
        "CLUIController is not there: a reply of type 1015 with 1 records ignored",
        "CLCategorySource is not there: onShowDownloads ignored",
        "CLCategorySource is not there: animateBoxshotWithName  ignored",
        "CLCategorySource is not there: showGlobalProgress 1 ignored"})
    EXPECT_TRUE(log.contains(line)) << line;
}

TEST(CLShellHooks, ARegisteredShellGetsTheCallsWhileItLives) {
  auto ui = std::make_shared<RecordingUIController>();
  auto sidebar = std::make_shared<RecordingCategorySource>();
  CLUIControllerHook::setSharedController(ui);
  CLCategorySourceHook::setSharedSource(sidebar);
  EXPECT_EQ(CLUIControllerHook::sharedController()->currentView(), 3);
  CLUIControllerHook::sharedController()->switchMainView(7, std::nullopt, true);
  EXPECT_EQ(CLUIControllerHook::sharedController()->currentView(), 7);
  EXPECT_FALSE(CLUIControllerHook::sharedController()->isCloudGamesToggleOn());
  // The hook is the delegate the migration request names.
  {
    CLXMLRPCDelegateRef delegate = CLUIControllerHook::sharedController();
    delegate->didUpdateData(platform::Array{}, kCLMsgTypeMultiProductDetails, platform::Value());
  }
  CLCategorySourceHook::sharedSource()->animateBoxshotWithName(std::string("1001.png"));
  EXPECT_EQ(ui->calls, (std::vector<std::string>{"switch 7 - sidebar", "reply 1015 0"}));
  EXPECT_EQ(sidebar->calls, std::vector<std::string>{"fly 1001.png"});

  // Held weakly: once the shell is gone the stand-ins answer again.
  ui.reset();
  sidebar.reset();
  EXPECT_FALSE(CLUIControllerHook::hasSharedController());
  EXPECT_FALSE(CLCategorySourceHook::hasSharedSource());
  EXPECT_EQ(CLUIControllerHook::sharedController()->currentView(), -1);
}

}  // namespace
