// What the sidebar's tests share: tables that keep what was asked of them, and a
// sidebar controller wired to three of them.
#pragma once

#include <memory>
#include <string>
#include <initializer_list>
#include <vector>

#include "shell/CLCategorySource.h"
#include "shell/CLSidebarTableInterface.h"

namespace sidebartest {

// An entry of a sidebar description: its name and any other keys.
inline platform::Dictionary entry(std::string name, std::initializer_list<platform::Dictionary::Entry> more = {}) {
  platform::Dictionary d{{kCatName, std::move(name)}};
  for (const auto& [k, v] : more) d.set(k, v);
  return d;
}

// A table that behaves as the sidebar's GTK tables do for selections: with an
// empty selection forbidden, clearing keeps the selected row.
class FakeSidebarTable : public CLSidebarTableInterface {
 public:
  void reloadData() override {
    ++reloads;
    calls.push_back("reload");
  }
  int selectedRow() const override { return selected; }
  void selectRow(int row) override {
    selected = row;
    calls.push_back("select " + std::to_string(row));
  }
  void deselectAll() override {
    if (allowsEmpty) selected = -1;
    calls.push_back("deselect");
  }
  void setAllowsEmptySelection(bool allow) override {
    allowsEmpty = allow;
    calls.push_back(allow ? "allow empty" : "forbid empty");
  }
  void forget() {
    calls.clear();
    reloads = 0;
  }

  int reloads = 0;
  int selected = -1;
  bool allowsEmpty = true;
  std::vector<std::string> calls;
};

struct SidebarTables {
  std::shared_ptr<FakeSidebarTable> parent = std::make_shared<FakeSidebarTable>();
  std::shared_ptr<FakeSidebarTable> child1 = std::make_shared<FakeSidebarTable>();
  std::shared_ptr<FakeSidebarTable> child2 = std::make_shared<FakeSidebarTable>();

  void attach(CLCategorySource& source) const {
    source.setParentTableView(parent);
    source.setChildTableViews(child1, child2);
  }
  void forget() const {
    parent->forget();
    child1->forget();
    child2->forget();
  }
  bool untouched() const { return parent->calls.empty() && child1->calls.empty() && child2->calls.empty(); }
};

// The names of a parent's rows, the header row first.
inline std::vector<std::string> rowNames(const CLCategoryRef& parent) {
  std::vector<std::string> out;
  if (parent && parent->children())
    for (const CLCategoryRef& child : *parent->children()) out.push_back(child->name());
  return out;
}

}  // namespace sidebartest
