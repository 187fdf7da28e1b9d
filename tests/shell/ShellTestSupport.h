// What the shell's tests share: a temporary home with the process-wide state of
// the start-up put back afterwards, and a panel presenter answering from a script.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/CLConfigurationManager.h"
#include "core/CLGlobals.h"
#include "core/CLUserIdentity.h"
#include "platform/AlertPresenter.h"
#include "platform/UserDefaults.h"
#include "shell/CLCrashReporter.h"
#include "shell/CLMainWindowLoader.h"
#include "tests/support/TestSupport.h"

namespace shelltest {

// Answers modal panels from a script (the default button once it runs out) and
// keeps what each showed.
class ScriptedPanels : public platform::AlertPresenter {
 public:
  std::vector<platform::AlertContent> shown;
  std::deque<platform::AlertResult> answers;

  bool hasSheet() const override { return false; }
  void present(const platform::AlertContent& content, Ended ended, Gone gone) override {
    shown.push_back(content);
    if (ended) ended(next());
    if (gone) gone();
  }
  void setSheetEndedHandler(std::function<void()>) override {}
  std::optional<platform::AlertResult> runModal(const platform::AlertContent& content) override {
    shown.push_back(content);
    return next();
  }

 private:
  platform::AlertResult next() {
    if (answers.empty()) return {};
    platform::AlertResult r = answers.front();
    answers.pop_front();
    return r;
  }
};

class ShellTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    platform::UserDefaults::resetStandardUserDefaults();
    CLUserIdentity::resetSharedIdentity();
    // Installs go to folders inside the temporary home, also for root.
    CLConfigurationManager::Environment env = CLConfigurationManager::standardEnvironment();
    env.localApplications = tempPath("opt", true);
    env.isAdministrator = [] { return false; };
    CLConfigurationManager::resetDefaultManager(env);
    CLSetUserAgentString("");
    gHomeBytesFree = 0;
  }
  void TearDown() override {
    CLSetMainWindowLoader(nullptr);
    CLCrashReporter::sharedCrashReporter().resetForTesting();
    CLConfigurationManager::resetDefaultManager();
    CLUserIdentity::resetSharedIdentity();
    platform::UserDefaults::resetStandardUserDefaults();
    TempHomeTest::TearDown();
  }
  static platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }
  // A domain as it is on disk now.
  std::optional<platform::Dictionary> domainOnDisk(const std::string& name) {
    return platform::UserDefaults("reader").persistentDomainForName(name);
  }
};

}  // namespace shelltest
