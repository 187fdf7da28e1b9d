// What the hand-added list's tests and the link controller's share: the Add
// Your Own sheet and the link sheet as plain objects that remember what the
// controllers asked of them, and a fixture that connects the hand-added list,
// the real link controller and fakes of the other lists as the main window's
// layout does.
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/CLAlertManager.h"
#include "core/CLUserManager.h"
#include "core/WebPageProtocol.h"
#include "library/CLAddLocalGameView.h"
#include "library/CLLibraryNotifications.h"
#include "library/CLLocalController.h"
#include "library/CLPreOrderLinkController.h"
#include "platform/NotificationCenter.h"
#include "tests/fixtures/images/GameBundleMaker.h"
#include "tests/library/ListFakes.h"
#include "tests/library/ListTestSupport.h"

namespace listtest {

// A panel whose choice the test makes.
class FakeBrowsePanel : public CLLocatePanelPresenter {
 public:
  void beginSheet(const CLLocatePanelOptions& o, Completion c) override {
    options.push_back(o);
    completion = std::move(c);
  }
  void answer(int response, const std::string& path) {
    Completion c = std::move(completion);
    completion = nullptr;
    c(response, path);
  }
  std::vector<CLLocatePanelOptions> options;
  Completion completion;
};

// The Add Your Own sheet: its fields, boxes and bubble as values.
class FakeAddLocalView : public CLAddLocalGameView {
 public:
  void setActions(Actions a) override { actions = std::move(a); }
  std::string titleField() const override { return title; }
  void setTitleField(const std::string& t) override { title = t; }
  std::string genreField() const override { return genre; }
  void setGenreField(const std::string& t) override { genre = t; }
  std::string pathField() const override { return path; }
  void setPathField(const std::string& t) override { path = t; }
  CLAddLocalLinkBoxState linkBox(CLAddLocalLinkBox b) const override {
    return b == CLAddLocalLinkBox::CloudToLocal ? cloudToLocal : localToCloud;
  }
  void setLinkBox(CLAddLocalLinkBox b, const CLAddLocalLinkBoxState& s) override {
    (b == CLAddLocalLinkBox::CloudToLocal ? cloudToLocal : localToCloud) = s;
  }
  bool beginSheet() override {
    if (shown || othersSheetUp) return false;
    shown = true;
    ++begun;
    return true;
  }
  void endSheet() override {
    shown = false;
    ++ended;
  }
  bool isSheetVisible() const override { return shown; }
  CLLocatePanelPresenter& browsePanel() override { return panel; }
  void showHelpWindow(const std::string& text) override {
    helpText = text;
    helpShown = true;
    ++positioned;
  }
  void hideHelpWindow() override {
    helpShown = false;
    helpButtonOn = false;
    ++hidden;
  }
  bool isHelpWindowVisible() const override { return helpShown; }
  void positionHelpWindow() override { ++positioned; }
  bool isClickOnHelpButtonThatIsOn(const platform::Value& event) const override {
    return helpButtonOn && event == platform::Value("on the help button");
  }
  // The user ticks a box, or presses the help button.
  void tick(CLAddLocalLinkBox b) { (b == CLAddLocalLinkBox::CloudToLocal ? cloudToLocal : localToCloud).ticked = true; }
  void toggleHelpButton() {
    helpButtonOn = !helpButtonOn;
    actions.help(helpButtonOn);
  }

  Actions actions;
  std::string title, genre, path;
  CLAddLocalLinkBoxState cloudToLocal, localToCloud;
  bool shown = false, othersSheetUp = false;
  int begun = 0, ended = 0;
  FakeBrowsePanel panel;
  std::string helpText;
  bool helpShown = false, helpButtonOn = false;
  int hidden = 0, positioned = 0;
};

// The link sheet's window: fixed table measures, and the heights it was shown at.
class FakeLinkView : public CLPreOrderLinkView {
 public:
  CLLinkTableMetrics tableMetrics() const override { return metrics; }
  bool beginSheet(double height) override {
    if (shown) return false;
    shown = true;
    heights.push_back(height);
    return true;
  }
  void endSheet() override { shown = false; }
  CLLinkTableMetrics metrics{17, 50, 1};
  bool shown = false;
  std::vector<double> heights;
};

// The hand-added list connected as the layout connects it: the purchases,
// demos and pre-orders lists (fakes), the real link controller with its sheet
// (fake window and table), the Add Your Own sheet (fake), and a signed-out
// account. Alerts go to the queue for panels, where the test reads them.
class LocalListTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    for (const auto& a : CLAlertManager::panelManager()->queuedAlerts()) alertsBefore.insert(a.get());
    account = std::make_shared<CLUserManager>();
    account->awakeFromNib();
    auto* config = CLConfigurationManager::defaultManager().get();
    purchases = std::make_shared<FakeProfileList>(*config->gamesPlistDirectory() + "/Games.plist", "ProfileTableViewDataType");
    demos = std::make_shared<FakeDemoList>(*config->demosPlistDirectory() + "/Demos.plist", "DemoTableViewDataType");
    preOrders =
        std::make_shared<FakePreOrderList>(*config->preOrdersPlistDirectory() + "/PreOrders.plist", "PreOrdersTableViewDataType");
    list = std::make_shared<CLLocalController>();
    list->setTableView(table);
    list->setProfileController(purchases);
    list->setDemoController(demos);
    list->setPreOrderController(preOrders);
    list->setPreOrderLinkController(link);
    list->setAddLocalGameWindow(sheet);
    link->setLocalController(list);
    link->setPreOrderController(preOrders);
    link->setLinkWindow(linkView);
    link->setTableView(linkTable);
    observers.add(CLLocalGameAdded, platform::Value(), [this](const platform::Notification& n) {
      added.push_back(n.object.object());
    });
  }
  void TearDown() override {
    observers.reset();
    list.reset();
    account.reset();
    testsupport::drainMainLoop();
    ListTest::TearDown();
  }

  void signIn() { account->loginWithResponseHeadersDict(platform::Dictionary{{kXAPIHeaderUID, "5"}}); }
  std::string localsFile() const { return list->profilePath(); }
  // A game application in its own folder under the temporary home.
  std::string makeApp(const std::string& name, bool icon = false, const std::string& folder = "Apps") {
    return testimages::makeGameBundle(tempPath(folder, true) + "/" + name,
                                      {.name = name, .identifier = "com.example." + std::to_string(++apps), .icon = icon});
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const CLGameRef& g : list->copyItems()) out.push_back(g->title());
    return out;
  }
  // The records the list's file holds, read back by a list of its own.
  std::vector<CLGameRef> saved() const {
    if (!std::filesystem::exists(localsFile())) return {};
    CLLocalController reread;
    reread.loadProfile();
    return reread.copyItems();
  }
  // Alerts queued since the test began, as "title | message".
  std::vector<std::string> newAlerts() {
    std::vector<std::string> out;
    for (const auto& a : CLAlertManager::panelManager()->queuedAlerts())
      if (alertsBefore.insert(a.get()).second) out.push_back(a->mTitle + " | " + a->mMsg);
    return out;
  }
  static CLGameRef accountGame(const std::string& productID, const std::string& title, const std::string& genre = "",
                               const std::string& boxshot = "") {
    CLGameRef g = makeGame(productID, title, "", boxshot);
    g->setIsAccountGame(true);
    g->setCategoryName(genre);
    return g;
  }

  std::shared_ptr<CLUserManager> account;
  std::shared_ptr<FakeProfileList> purchases;
  std::shared_ptr<FakeDemoList> demos;
  std::shared_ptr<FakePreOrderList> preOrders;
  std::shared_ptr<CLLocalController> list;
  std::shared_ptr<FakeTableView> table = std::make_shared<FakeTableView>();
  std::shared_ptr<CLPreOrderLinkController> link = std::make_shared<CLPreOrderLinkController>();
  std::shared_ptr<FakeLinkView> linkView = std::make_shared<FakeLinkView>();
  std::shared_ptr<FakeTableView> linkTable = std::make_shared<FakeTableView>();
  std::shared_ptr<FakeAddLocalView> sheet = std::make_shared<FakeAddLocalView>();
  std::vector<platform::ObjectRef> added;
  platform::ObserverScope observers;
  std::set<const void*> alertsBefore;
  int apps = 0;
};

}  // namespace listtest
