// What one game list asks of another about its records: a snapshot, the count,
// whether it holds a record (by identity or by product ID), its table, saving
// its profile file, and the row-menu questions about its own records that My
// Games passes on to the list owning a record. CLDefaultTableController
// answers all of it.
//
// The interfaces of the single lists (CLSuperProfileInterface,
// CLPreOrderControllerInterface, ...) build on this one as a virtual base, and
// so does CLDefaultTableController. A list class therefore derives from its
// table-controller base and its own interface, and the table controller's
// answers serve the interface without forwarding code:
//
//     class CLDemoController : public CLSuperProfile, public CLDemoControllerInterface { ... };
//
// Tests make fakes the same way (CLDefaultTableController plus the interface,
// with the list-specific operations recorded).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/CLGame.h"
#include "platform/Value.h"

class CLTableViewInterface;
struct CLRowMenuItem;

class CLDefaultTableControllerInterface {
 public:
  virtual ~CLDefaultTableControllerInterface() = default;

  // The records in list order; the records themselves are shared.
  virtual std::vector<CLGameRef> copyItems() const = 0;
  // Each record's dictionary without null values, for diagnostic reports.
  virtual platform::Array itemsAsPrunedDictionaries() const = 0;
  virtual size_t countItems() const = 0;
  // Whether the list holds this very record object.
  virtual bool containsProductDict(const CLGame& game) const = 0;
  virtual bool containsGameWithProductID(const std::string& productID) const = 0;
  virtual std::shared_ptr<CLTableViewInterface> tableView() const = 0;
  virtual void saveProfile() = 0;

  // Whether the row menu shows Buy, Link and Find for this record of the list;
  // a list may retitle the item. NO unless the list says otherwise.
  virtual bool validateBuyMenuItem(CLRowMenuItem& item, const CLGameRef& game) = 0;
  virtual bool validateLinkMenuItem(CLRowMenuItem& item, const CLGameRef& game) = 0;
  virtual bool validateFindMenuItem(CLRowMenuItem& item, const CLGameRef& game) = 0;
};
