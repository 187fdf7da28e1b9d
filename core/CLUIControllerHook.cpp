#include "core/CLUIControllerHook.h"

#include "core/CLHookRegistration.h"
#include "platform/Log.h"

namespace {

// Answers what a main window that is not there would: no view, no web view, the
// cloud games shown (the check box's registered default); everything else is
// logged and dropped.
class AbsentUIController final : public CLUIControllerHook {
 public:
  using CLUIControllerHook::didUpdateData;
  int currentView() const override {
    ignored("currentView");
    return -1;
  }
  void switchMainView(int view, const std::optional<std::string>& url, bool fromSidebar) override {
    CLLog("CLUIController is not there: switchMainView %d URL %@ fromSidebar %d ignored", view, url.value_or(""),
          fromSidebar);
  }
  platform::PageLoader* defaultWebView() const override {
    ignored("defaultWebView");
    return nullptr;
  }
  void showManualWindowForURLString(const std::string& url) override {
    CLLog("CLUIController is not there: showManualWindowForURLString %@ ignored", url);
  }
  void hidePartialDownloadConversionWindow() override { ignored("hidePartialDownloadConversionWindow"); }
  bool isCloudGamesToggleOn() const override {
    ignored("isCloudGamesToggleOn");
    return true;
  }
  bool didUpdateData(const platform::Array& data, int32_t type, const platform::Value&) override {
    CLLog("CLUIController is not there: a reply of type %d with %u records ignored", type,
          static_cast<unsigned>(data.size()));
    return true;
  }

 private:
  static void ignored(const char* operation) { CLLog("CLUIController is not there: %s ignored", operation); }
};

CLHookRegistration<CLUIControllerHook> gController;

}  // namespace

std::shared_ptr<CLUIControllerHook> CLUIControllerHook::sharedController() {
  static const std::shared_ptr<CLUIControllerHook> absent = std::make_shared<AbsentUIController>();
  if (auto registered = gController.get()) return registered;
  return absent;
}

void CLUIControllerHook::setSharedController(const std::shared_ptr<CLUIControllerHook>& controller) {
  gController.set(controller);
}

bool CLUIControllerHook::hasSharedController() { return gController.get() != nullptr; }
