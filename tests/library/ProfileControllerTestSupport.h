// The purchases list for tests: it owns its table as the layout would, takes
// its records from the test, and records its two seams to what is not built
// here or must not run in a test: the base reinstall and opening a package
// with the desktop's application.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "library/CLProfileController.h"
#include "tests/library/ListTestSupport.h"

namespace listtest {

class Purchases : public CLProfileController {
 public:
  Purchases() { setTableView(table); }
  void setItems(std::vector<CLGameRef> items) {
    std::lock_guard lock(_itemsLock);
    _items = std::move(items);
  }
  std::vector<std::string> reinstalls;
  std::vector<std::string> opened;
  bool openAnswer = true;
  std::shared_ptr<FakeTableView> table = std::make_shared<FakeTableView>();

 protected:
  void reinstallAsOwner(const CLGameRef& game, bool fromDMG) override {
    reinstalls.push_back((fromDMG ? "fromDMG " : "orUpdate ") + game->productID());
  }
  bool openInstallerFile(const std::string& path) override {
    opened.push_back(path);
    return openAnswer;
  }
};

}  // namespace listtest
