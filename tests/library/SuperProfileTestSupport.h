// A library list for tests: a CLSuperProfile set up as a concrete list sets
// itself up (its file and drag type), owning its table as the layout would.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

}  // namespace listtest
