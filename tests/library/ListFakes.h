// Fakes of the lists that other lists call (purchases, demos, hand-added
// games, pre-orders, downloads): a real table controller (records, profile
// file) with the list's own operations recorded as text, e.g.
// "pushDemoToMyGamesWithProductID 1001". Answers of the recorded operations
// are set by the test. And a list whose row actions and row-menu hooks are
// recorded.
#pragma once

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "library/CLDemoControllerInterface.h"
#include "library/CLDownloadControllerInterface.h"
#include "library/CLLocalControllerInterface.h"
#include "library/CLMetaControllerInterface.h"
#include "library/CLPreOrderControllerInterface.h"
#include "library/CLProfileControllerInterface.h"
#include "library/CLRowMenu.h"
#include "tests/library/ListTestSupport.h"

namespace listtest {

// The operations every list on the library base answers, recorded.
template <class Interface>
class FakeSuperProfileList : public TestList, public Interface {
 public:
  using TestList::TestList;

  bool containsReadyGameWithProductID(const std::string& productID) const override {
    for (const CLGameRef& g : copyItems())
      if (g->isProductID(productID)) return g->isReady();
    return false;
  }
  bool containsGameWithAppPath(const std::string& appPath) const override {
    for (const CLGameRef& g : copyItems())
      if (g->appPath() == appPath) return true;
    return false;
  }
  bool isGameInstalling() const override { return answer; }
  void playWithProductDict(const CLGameRef& g) override { record("playWithProductDict", g); }
  bool findMissingProductDict(const CLGameRef& g, bool) override {
    record("findMissingProductDict", g);
    return answer;
  }
  void showManualWithProductDict(const CLGameRef& g) override { record("showManualWithProductDict", g); }
  void viewWithProductDict(const CLGameRef& g) override { record("viewWithProductDict", g); }
  void buyWithProductDict(const CLGameRef& g) override { record("buyWithProductDict", g); }
  void reinstallOrUpdateWithProductDict(const CLGameRef& g) override { record("reinstallOrUpdateWithProductDict", g); }
  void reinstallFromDMGWithProductDict(const CLGameRef& g) override { record("reinstallFromDMGWithProductDict", g); }
  void installFromDMGWithProductDict(const CLGameRef& g) override { record("installFromDMGWithProductDict", g); }
  void removeWithProductDict(const CLGameRef& g) override { record("removeWithProductDict", g); }
  void removeDMGWithProductDict(const CLGameRef& g) override { record("removeDMGWithProductDict", g); }
  void revealInFinderWithProductDict(const CLGameRef& g) override { record("revealInFinderWithProductDict", g); }
  void updateSoftware() override { calls.push_back("updateSoftware"); }
  void updateSoftwareFromGUI() override { calls.push_back("updateSoftwareFromGUI"); }
  uint32_t badgeReadyCount() const override { return readyCount; }
  void resetBadgeReadyCount() override {
    readyCount = 0;
    calls.push_back("resetBadgeReadyCount");
  }
  uint64_t removeReadyDMGs() override { return 0; }
  uint64_t removeAbandonedDMGs() override { return 0; }
  bool migrateTMB(const std::string& path, const std::shared_ptr<CLSuperProfileInterface>&) override {
    calls.push_back("migrateTMB " + path);
    return answer;
  }

  std::vector<std::string> calls;
  bool answer = false;
  uint32_t readyCount = 0;

 protected:
  void record(const std::string& operation, const std::string& argument) { calls.push_back(operation + " " + argument); }
  void record(const std::string& operation, const CLGameRef& g) { record(operation, g ? g->productID() : "(none)"); }
};

class FakeDemoList : public FakeSuperProfileList<CLDemoControllerInterface> {
 public:
  using FakeSuperProfileList::FakeSuperProfileList;
  bool pushDemoToMyGamesWithProductID(const std::string& p) override {
    record("pushDemoToMyGamesWithProductID", p);
    return answer;
  }
  bool setPurchasedDemo(const std::string& p, bool installReady) override {
    record("setPurchasedDemo", p + (installReady ? " ready" : " on hold"));
    return answer;
  }
  void removePurchasedDemo(const std::string& p) override { record("removePurchasedDemo", p); }
  void installPurchasedDemo(const std::string& p) override { record("installPurchasedDemo", p); }
  void whatsThisWithProductDict(const CLGameRef& g) override { record("whatsThisWithProductDict", g); }
  void updatePricing() override { calls.push_back("updatePricing"); }
  void updatePricingFromGUI() override { calls.push_back("updatePricingFromGUI"); }
};

class FakeProfileList : public FakeSuperProfileList<CLProfileControllerInterface> {
 public:
  using FakeSuperProfileList::FakeSuperProfileList;
  bool insertDemoWithDict(const CLGameRef& g) override {
    record("insertDemoWithDict", g);
    return answer;
  }
  void reinstallOrUpdateWithProductID(const std::string& p) override { record("reinstallOrUpdateWithProductID", p); }
  void reinstallFromDMGWithProductID(const std::string& p) override { record("reinstallFromDMGWithProductID", p); }
};

class FakeLocalList : public FakeSuperProfileList<CLLocalControllerInterface> {
 public:
  using FakeSuperProfileList::FakeSuperProfileList;
  bool containsLinkedGameWithProductID(const std::string& p) const override {
    for (const CLGameRef& g : copyItems())
      if (g->localCloudLinkedProductID() == p) return true;
    return false;
  }
  void auditCloudLinks() override { calls.push_back("auditCloudLinks"); }
  void linkOrUnlinkWithProductDict(const CLGameRef& g) override { record("linkOrUnlinkWithProductDict", g); }
  void addLocalGameWithCloudProductDict(const CLGameRef& g) override {
    record("addLocalGameWithCloudProductDict", g);
  }
  void onActionAddLocalGame(const platform::Value&) override { calls.push_back("onActionAddLocalGame"); }
  void hideHelpWindow() override { calls.push_back("hideHelpWindow"); }
  void updateHelpWindow() override { calls.push_back("updateHelpWindow"); }
};

// The pre-orders and account games list, its operations recorded the same way.
class FakePreOrderList : public TestList, public CLPreOrderControllerInterface {
 public:
  using TestList::TestList;
  bool isProfileListPopulated() const override { return answer; }
  bool containsProfiledGameWithProductID(const std::string& p) const override {
    return std::find(profiled.begin(), profiled.end(), p) != profiled.end();
  }
  void updatePreOrders() override { calls.push_back("updatePreOrders"); }
  void updatePreOrdersFromGUI() override { calls.push_back("updatePreOrdersFromGUI"); }
  void installWithProductID(const std::string& p) override { calls.push_back("installWithProductID " + p); }
  void installWithProductDict(const CLGameRef& g) override { record("installWithProductDict", g); }
  void findWithProductDict(const CLGameRef& g) override { record("findWithProductDict", g); }
  void showManualWithProductDict(const CLGameRef& g) override { record("showManualWithProductDict", g); }
  void viewWithProductDict(const CLGameRef& g) override { record("viewWithProductDict", g); }
  void whatsThisWithProductDict(const CLGameRef& g) override { record("whatsThisWithProductDict", g); }

  std::vector<std::string> calls;
  // Product IDs of the account's records of purchased games.
  std::vector<std::string> profiled;
  bool answer = false;

 private:
  void record(const std::string& operation, const CLGameRef& g) {
    calls.push_back(operation + " " + (g ? g->productID() : "(none)"));
  }
};

// A downloads list with rows for the product IDs it is given.
class FakeDownloadList : public CLDownloadControllerInterface {
 public:
  bool containsGameWithProductID(const std::string& productID) const override {
    for (const std::string& p : rows)
      if (p == productID) return true;
    return false;
  }
  size_t count() const override { return rows.size(); }
  bool isDownloadInProgress() const override { return inProgress; }
  bool isDownloadVerifying() const override { return verifying; }
  platform::Array itemsAsPrunedDictionaries() const override { return {}; }
  void downloadWithProductDict(const CLGameRef& g) override { calls.push_back("downloadWithProductDict " + g->productID()); }
  void removeWithProductDict(const CLGameRef& g) override { calls.push_back("removeWithProductDict " + g->productID()); }
  void downloadFromAccount(const CLGameRef& g) override { calls.push_back("downloadFromAccount " + g->productID()); }
  void downloadWithProductID(const std::string& p) override { calls.push_back("downloadWithProductID " + p); }
  // Answers YES for a record of a product it has a row for.
  bool retryWithProductDict(const CLGameRef& g) override {
    calls.push_back("retryWithProductDict " + g->productID());
    return containsGameWithProductID(g->productID());
  }
  void pauseAllDownloads() override { calls.push_back("pauseAllDownloads"); }
  void resumePartialDownloads() override { calls.push_back("resumePartialDownloads"); }

  std::vector<std::string> rows;
  std::vector<std::string> calls;
  bool inProgress = false;
  bool verifying = false;
};

// A My Games list: its rebuilds and cloud toggles recorded.
class FakeMetaList : public CLMetaControllerInterface {
 public:
  void rebuildItemsList() override { calls.push_back("rebuildItemsList"); }
  void toggleCloudGames() override { calls.push_back("toggleCloudGames"); }
  std::vector<std::string> calls;
};

// The list operations every concrete list fills in, recorded by name; the
// three row-menu hooks answer what the test sets.
class RecordingList : public TestList {
 public:
  using TestList::TestList;

  void onActionMissing(const platform::Value& s) override { record("onActionMissing:", s); }
  void onDoubleClick(const platform::Value& s) override { record("onDoubleClick:", s); }
  void onActionPlay(const platform::Value& s) override { record("onActionPlay:", s); }
  void onActionInstall(const platform::Value& s) override { record("onActionInstall:", s); }
  void onActionWhatsThis(const platform::Value& s) override { record("onActionWhatsThis:", s); }
  void onActionManual(const platform::Value& s) override { record("onActionManual:", s); }
  void onActionDetails(const platform::Value& s) override { record("onActionDetails:", s); }
  void onActionBuy(const platform::Value& s) override { record("onActionBuy:", s); }
  void onActionUpdate(const platform::Value& s) override { record("onActionUpdate:", s); }
  void onActionReinstall(const platform::Value& s) override { record("onActionReinstall:", s); }
  void onActionReinstallFromDMG(const platform::Value& s) override { record("onActionReinstallFromDMG:", s); }
  void onActionInstallFromDMG(const platform::Value& s) override { record("onActionInstallFromDMG:", s); }
  void onActionRemove(const platform::Value& s) override { record("onActionRemove:", s); }
  void onActionRemoveDMG(const platform::Value& s) override { record("onActionRemoveDMG:", s); }
  void onActionRevealInFinder(const platform::Value& s) override { record("onActionRevealInFinder:", s); }
  void onActionInstallPurchasedDemo(const platform::Value& s) override { record("onActionInstallPurchasedDemo:", s); }
  void onActionLink(const platform::Value& s) override { record("onActionLink:", s); }
  void onActionFind(const platform::Value& s) override { record("onActionFind:", s); }

  bool validateBuyMenuItem(CLRowMenuItem& item, const CLGameRef& g) override { return hook("buy", item, g, buy); }
  bool validateLinkMenuItem(CLRowMenuItem& item, const CLGameRef& g) override { return hook("link", item, g, link); }
  bool validateFindMenuItem(CLRowMenuItem& item, const CLGameRef& g) override { return hook("find", item, g, find); }

  struct Call {
    std::string action;
    platform::Value sender;
    bool lockHeld;  // another thread could not take the list's lock meanwhile
  };
  std::vector<Call> calls;
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.action);
    return out;
  }
  bool buy = false, link = false, find = false;
  std::vector<std::string> hooks;

 private:
  void record(const char* action, const platform::Value& sender) {
    std::atomic<bool> taken{false};
    std::thread other([&] {
      if (itemsLock().try_lock()) {
        taken = true;
        itemsLock().unlock();
      }
    });
    other.join();
    calls.push_back({action, sender, !taken});
  }
  bool hook(const char* name, CLRowMenuItem&, const CLGameRef& g, bool answer) {
    hooks.push_back(std::string(name) + " " + g->productID());
    return answer;
  }
};

}  // namespace listtest
