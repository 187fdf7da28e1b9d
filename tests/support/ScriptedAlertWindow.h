// The main window as the alert queue sees it, for tests without a display:
// it shows one alert at a time and presses what the test says.
#pragma once

#include <functional>
#include <vector>

#include "platform/AlertPresenter.h"
#include "platform/MainThread.h"

namespace testsupport {

class ScriptedAlertWindow : public platform::AlertPresenter {
 public:
  bool hasSheet() const override { return static_cast<bool>(ended); }
  void present(const platform::AlertContent& c, Ended e, Gone g) override {
    shown.push_back(c);
    ended = std::move(e);
    gone = std::move(g);
  }
  void setSheetEndedHandler(std::function<void()> handler) override { sheetEnded = std::move(handler); }
  void press(platform::AlertButton button) {
    Ended e = std::move(ended);
    ended = nullptr;
    if (sheetEnded) sheetEnded();
    e({button, false});
    if (gone) platform::postToMain(gone);
  }
  std::vector<platform::AlertContent> shown;
  Ended ended;
  Gone gone;
  std::function<void()> sheetEnded;
};

}  // namespace testsupport
