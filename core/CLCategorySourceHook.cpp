#include "core/CLCategorySourceHook.h"

#include "core/CLHookRegistration.h"
#include "platform/Log.h"

namespace {

class AbsentCategorySource final : public CLCategorySourceHook {
 public:
  void onShowDownloads(const platform::Value&) override {
    CLLog("CLCategorySource is not there: onShowDownloads ignored");
  }
  void animateBoxshotWithName(const std::optional<std::string>& name) override {
    CLLog("CLCategorySource is not there: animateBoxshotWithName %@ ignored", name.value_or(""));
  }
  void showGlobalProgress(bool show) override {
    CLLog("CLCategorySource is not there: showGlobalProgress %d ignored", show);
  }
};

CLHookRegistration<CLCategorySourceHook> gSource;

}  // namespace

void CLCategorySourceHook::onShowPreferences(const platform::Value&) {
  CLLog("CLCategorySource is not there: onShowPreferences ignored");
}

void CLCategorySourceHook::onShowVNTHelp(const platform::Value&) {
  CLLog("CLCategorySource is not there: onShowVNTHelp ignored");
}

void CLCategorySourceHook::onShowVNTForum(const platform::Value&) {
  CLLog("CLCategorySource is not there: onShowVNTForum ignored");
}

std::shared_ptr<CLCategorySourceHook> CLCategorySourceHook::sharedSource() {
  static const std::shared_ptr<CLCategorySourceHook> absent = std::make_shared<AbsentCategorySource>();
  if (auto registered = gSource.get()) return registered;
  return absent;
}

void CLCategorySourceHook::setSharedSource(const std::shared_ptr<CLCategorySourceHook>& source) { gSource.set(source); }

bool CLCategorySourceHook::hasSharedSource() { return gSource.get() != nullptr; }
