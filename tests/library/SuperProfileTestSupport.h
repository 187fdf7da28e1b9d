// A library list for tests: a CLSuperProfile set up as a concrete list sets
// itself up (its file and drag type), owning its table as the layout would;
// and the main window the lists call.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/CLUIControllerHook.h"
#include "library/CLDemoControllerInterface.h"
#include "library/CLSuperProfile.h"
#include "tests/library/ListTestSupport.h"

namespace listtest {

class SuperProfileList : public CLSuperProfile {
 public:
  explicit SuperProfileList(std::string path, std::string dataType = "TestSuperProfileDataType") {
    mProfilePath = std::move(path);
    mTableViewDataType = std::move(dataType);
    setTableView(table);
  }
  void setItems(std::vector<CLGameRef> items) {
    std::lock_guard lock(_itemsLock);
    _items = std::move(items);
  }
  // The layout owns the tables; here the list does.
  std::shared_ptr<FakeTableView> table = std::make_shared<FakeTableView>();
};

// The demos list, as far as the base's own operations tell it apart (a found
// or installed record becomes a demo); its own operations do nothing.
class DemoSuperProfileList : public SuperProfileList, public CLDemoControllerInterface {
 public:
  using SuperProfileList::SuperProfileList;
  bool pushDemoToMyGamesWithProductID(const std::string&) override { return false; }
  bool setPurchasedDemo(const std::string&, bool) override { return false; }
  void removePurchasedDemo(const std::string&) override {}
  void installPurchasedDemo(const std::string&) override {}
  void whatsThisWithProductDict(const CLGameRef&) override {}
  void updatePricing() override {}
  void updatePricingFromGUI() override {}
};

// The main window as the lists see it: the view it shows, set by the test, and
// the view switches and manual windows the lists ask for. It has no store web view.
class FakeUIController : public CLUIControllerHook {
 public:
  using CLUIControllerHook::didUpdateData;
  int currentView() const override { return view; }
  void switchMainView(int v, const std::optional<std::string>& url, bool fromSidebar) override {
    switches.push_back({v, url, fromSidebar});
  }
  platform::PageLoader* defaultWebView() const override { return nullptr; }
  void showManualWindowForURLString(const std::string& url) override { manuals.push_back(url); }
  void hidePartialDownloadConversionWindow() override {}
  bool isCloudGamesToggleOn() const override { return true; }

  struct Switch {
    int view;
    std::optional<std::string> url;
    bool fromSidebar;
  };
  int view = -1;
  std::vector<Switch> switches;
  std::vector<std::string> manuals;
};

}  // namespace listtest
